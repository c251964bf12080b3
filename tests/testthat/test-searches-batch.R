# Several searches with a batch fn: fn takes a matrix of points, one row each,
# and the outcome is the one-point fn's. In this process a call carries the
# points that every search waits for; on a cluster, a job's points.

batch_of <- function(seen) {
  function(x, centre, width) {
    seen$rows <- c(seen$rows, nrow(x))
    stopifnot(is.matrix(x), identical(colnames(x), c("a", "b", "c")))
    apply(x, 1L, bumpy, centre = centre, width = width)
  }
}

batch_searches <- function(fn, ...) {
  plexor(fn, bounds$lower, bounds$upper, centre = 0.3, width = 5,
         control = plexor_control(seed = 8, max_evaluations = 900, complexes = 3,
                                  searches = 3, ...))
}

test_that("a batch fn gives the one-point fn's outcome, a call carrying every search's points", {
  for (parallel in c(FALSE, TRUE)) {
    one_point <- batch_searches(bumpy, parallel = parallel)
    for (log in list(NULL, tempfile(fileext = ".csv"))) {
      seen <- new.env()
      batched <- batch_searches(batch_of(seen), parallel = parallel, batch = TRUE, log = log)
      label <- sprintf("parallel = %s, log = %s", parallel, !is.null(log))
      batched$searches_log <- NULL
      kept <- setdiff(names(one_point), c("call", "control"))
      expect_identical(batched[kept], one_point[kept],
                       label = label)
      expect_identical(sum(seen$rows), sum(batched$searches$evaluations), label = label)
      # The three searches' initial populations of 3 x 7 points, in one call.
      expect_identical(seen$rows[[1L]], 63L, label = label)
    }
  }
  cluster <- new_cluster(2)
  on.exit(parallel::stopCluster(cluster))
  there <- suppressMessages(batch_searches(batch_of(new.env()), batch = TRUE, parallel = TRUE,
                                           globals = list(bumpy = bumpy),
                                           cluster = cluster))
  expect_identical(there[kept], one_point[kept])
  expect_error(batch_searches(function(x, ...) 1, batch = TRUE),
               "must return one number for each row of its matrix, but returned 1 (numeric) for a batch of 63 points of searches 1 to 3",
               fixed = TRUE)
})
