# Models that return NA, NaN or Inf for some parameter sets: with
# nonfinite = "worst" such a value counts as worse than every finite one.

test_that("non-finite values count as the worst, and the search still finds the optimum", {
  nonfinite_calls <- 0L
  patchy <- function(x) {
    value <- if (x[[1]] > 1.5 && x[[2]] > 1.5) {
      NA                                      # a region where the model cannot run
    } else if (any(abs(x) > 1.99)) {
      Inf                                     # next to the bounds
    } else if ((floor(abs(x[[1]]) * 1e6) %% 13) == 0) {
      NaN                                     # scattered points
    } else {
      sum((x - c(0.4, -0.3))^2)
    }
    if (!is.finite(value)) nonfinite_calls <<- nonfinite_calls + 1L
    value
  }
  path <- tempfile(fileext = ".csv")
  fit <- plexor(patchy, c(a = -2, b = -2), c(2, 2),
                control = plexor_control(seed = 4, nonfinite = "worst", log = path,
                                         keep_evaluations = TRUE))
  expect_equal(unname(fit$par), c(0.4, -0.3), tolerance = 1e-3)
  expect_gt(fit$nonfinite, 0L)
  expect_identical(fit$nonfinite, nonfinite_calls)
  # The log and the kept evaluations hold the values fn returned.
  kept <- as.data.frame(fit, what = "evaluations")
  expect_identical(sum(!is.finite(kept$value)), nonfinite_calls)
  expect_identical(sum(!is.finite(plexor_read_log(path)$value)), nonfinite_calls)
  expect_output(print(fit), sprintf("Non-finite: %d evaluations", nonfinite_calls))
  expect_output(print(summary(fit)), "Non-finite values")
  # The worst value shows as Inf in the history.
  expect_true(all(fit$history$worst_f == Inf | is.finite(fit$history$worst_f)))

  resumed <- plexor(patchy, c(a = -2, b = -2), c(2, 2),
                    control = plexor_control(seed = 4, nonfinite = "worst", log = path,
                                             resume = TRUE))
  expect_identical(resumed$par, fit$par)
  expect_identical(resumed$nonfinite, fit$nonfinite)
})

test_that("nonfinite = \"stop\" keeps the search as it was, and an R error still stops", {
  sphere <- function(x) sum(x^2)
  control <- function(...) plexor_control(seed = 2, max_evaluations = 800, ...)
  by_default <- plexor(sphere, -1, c(1, 1), control = control())
  stopping <- plexor(sphere, -1, c(1, 1), control = control(nonfinite = "stop"))
  worst <- plexor(sphere, -1, c(1, 1), control = control(nonfinite = "worst"))
  fields <- c("par", "value", "counts", "iterations", "termination", "history")
  expect_identical(unclass(stopping)[fields], unclass(by_default)[fields])
  expect_identical(unclass(worst)[fields], unclass(by_default)[fields])
  expect_identical(worst$nonfinite, 0L)

  calls <- 0L
  failing <- function(x) {
    calls <<- calls + 1L
    if (calls == 50L) stop("solver crashed")
    sum(x^2)
  }
  expect_error(plexor(failing, -1, c(1, 1), control = control(nonfinite = "worst")),
               "solver crashed", class = "plexor_error")
})

test_that("an initial population without a single finite value is a clear error", {
  calls <- 0L
  nothing <- function(x) {
    calls <<- calls + 1L
    NaN
  }
  expect_error(plexor(nothing, -1, c(1, 1), control = plexor_control(nonfinite = "worst")),
               "every point of the initial population \\(25 evaluations\\) gave a value that is not a finite number")
  expect_identical(calls, 25L)
  expect_error(plexor_control(nonfinite = "skip"), "`nonfinite` must be one of \"stop\", \"worst\"")
})

test_that("an initial population without a finite value is a plexor_error with the work done", {
  for (parallel in c(FALSE, TRUE)) {
    error <- tryCatch(plexor(function(x) NaN, -1, c(1, 1),
                             control = plexor_control(seed = 3, nonfinite = "worst",
                                                      parallel = parallel,
                                                      keep_evaluations = TRUE)),
                      plexor_error = identity)
    expect_s3_class(error, "plexor_error")
    expect_match(conditionMessage(error), "nothing to search from")
    expect_identical(plexor_last_error(), error)
    expect_identical(nrow(error$result$evaluations), 25L)
    expect_identical(error$evaluation, 25L)
  }
})

test_that("the parallel search counts non-finite values alike with and without a cluster", {
  patchy <- function(x) if (x[[1]] > 1) NA else sum((x - 0.3)^2)
  search <- function(cluster = NULL) {
    plexor(patchy, c(-2, -2), c(2, 2),
           control = plexor_control(seed = 8, max_evaluations = 2000, parallel = TRUE,
                                    cluster = cluster, nonfinite = "worst"))
  }
  alone <- search()
  expect_gt(alone$nonfinite, 0L)
  expect_equal(unname(alone$par), c(0.3, 0.3), tolerance = 1e-3)
  skip_if_valgrind()
  cluster <- parallel::makeCluster(2L)
  on.exit(parallel::stopCluster(cluster))
  on_cluster <- search(cluster)
  fields <- c("par", "value", "counts", "iterations", "termination", "history", "nonfinite")
  expect_identical(unclass(on_cluster)[fields], unclass(alone)[fields])
})
