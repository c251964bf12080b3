# A batch objective: fn takes a matrix of points, one row each, and gives a
# value per row; the search's outcome is the one-point fn's.

batch_rosenbrock <- function(x) 100 * (x[, 2] - x[, 1]^2)^2 + (1 - x[, 1])^2
point_rosenbrock <- function(x) 100 * (x[2] - x[1]^2)^2 + (1 - x[1])^2

# The result of a batch search as the one-point search's would read.
as_one_point <- function(result) {
  result$call <- NULL
  result$control$batch <- FALSE
  result
}

test_that("a batch fn gives the one-point fn's result, and gets the initial population in one call", {
  rows <- integer()
  columns <- NULL
  batch_fn <- function(x) {
    rows[length(rows) + 1L] <<- nrow(x)
    columns <<- colnames(x)
    batch_rosenbrock(x)
  }
  cases <- list(
    defaults = plexor_control(seed = 3),
    restarts_polish = plexor_control(seed = 4, max_evaluations = 3000, restarts = 2,
                                     polish = TRUE, keep_evaluations = TRUE),
    independent_worst = plexor_control(seed = 5, parallel = TRUE, nonfinite = "worst",
                                       fnscale = -1, max_evaluations = 1500))
  for (name in names(cases)) {
    control <- cases[[name]]
    sign <- control$fnscale
    one <- plexor(function(x) sign * point_rosenbrock(x), c(a = -2, b = -2), c(2, 2),
                  control = control)
    rows <- integer()
    control$batch <- TRUE
    batch <- plexor(function(x) sign * batch_fn(x), c(a = -2, b = -2), c(2, 2),
                    control = control)
    expect_identical(as_one_point(batch), as_one_point(one), label = name)
    expect_identical(rows[[1L]], 25L)
    expect_identical(sum(rows), batch$counts)
    expect_identical(columns, c("a", "b"))
  }
})

test_that("a batch fn's wrong answer ends the search with the work kept and a message that says so", {
  cases <- list(
    list(fn = function(x) rep(1, nrow(x) - 1L), text = "one number for each row of its matrix, but returned a numeric vector of length 24"),
    list(fn = function(x) ifelse(x[, 1] > 0, NA, 1), text = "`fn` returned NA at evaluation"))
  for (case in cases) {
    failure <- tryCatch(plexor(case$fn, c(-1, -1), c(1, 1),
                               control = plexor_control(seed = 1, batch = TRUE)),
                        plexor_error = function(e) e)
    expect_s3_class(failure, "plexor_error")
    expect_match(conditionMessage(failure), case$text, fixed = TRUE)
    expect_s3_class(failure$result, "plexor")
  }
})

test_that("a resumed batch search calls fn only for the points its log does not hold", {
  log <- tempfile(fileext = ".csv")
  control <- plexor_control(seed = 6, max_evaluations = 400, log = log, batch = TRUE)
  failing <- TRUE
  rows <- integer()
  fn <- function(x) {
    rows[length(rows) + 1L] <<- nrow(x)
    if (failing && length(rows) == 2L) stop("the cluster went down")
    batch_rosenbrock(x)
  }
  # The first batch (the 25 points of the population) is logged; the second
  # call fails.
  expect_error(plexor(fn, c(-2, -2), c(2, 2), control = control), "the cluster went down")
  failing <- FALSE
  rows <- integer()
  control$resume <- "force"  # fn differs only by `failing`
  resumed <- plexor(fn, c(-2, -2), c(2, 2), control = control)
  whole <- plexor(point_rosenbrock, c(-2, -2), c(2, 2),
                  control = plexor_control(seed = 6, max_evaluations = 400))
  expect_identical(resumed$par, whole$par)
  expect_identical(resumed$counts, whole$counts)
  # The check of the log calls fn at a few logged points, one at a time; the
  # search asks for no logged point again.
  expect_true(all(rows == 1L))
})

test_that("on a cluster a batch fn evaluates each worker's chunk of the population in one call", {
  cluster <- new_cluster(2)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  batch_bumpy <- function(x, centre, width) {
    stopifnot(is.matrix(x))
    rowSums((x - centre)^2) + 0.2 * rowSums(cos(width * x))
  }
  here <- search_with(NULL)
  batched <- search_with(cluster, fn = batch_bumpy, batch = TRUE)
  expect_identical(as_one_point(batched), outcome(here))
})

test_that("with independent complexes each call of a batch fn holds one point of each complex", {
  rows <- integer()
  batch_fn <- function(x) {
    rows[length(rows) + 1L] <<- nrow(x)
    batch_rosenbrock(x)
  }
  control <- plexor_control(seed = 16, parallel = TRUE, complexes = 4, max_evaluations = 1000,
                            keep_evaluations = TRUE)
  one <- plexor(point_rosenbrock, c(a = -2, b = -2), c(2, 2), control = control)
  control$batch <- TRUE
  batch <- plexor(batch_fn, c(a = -2, b = -2), c(2, 2), control = control)
  expect_identical(rows[[1L]], 20L)
  expect_identical(max(rows[-1L]), 4L)
  expect_identical(as_one_point(batch), as_one_point(one))
  # The log keeps the search's order, so a resumed search replays it whole:
  # fn checks three of its points, one row each, and evaluates nothing else.
  control$log <- tempfile(fileext = ".csv")
  logged <- plexor(batch_fn, c(a = -2, b = -2), c(2, 2), control = control)
  expect_identical(logged$evaluations, one$evaluations)
  rows <- integer()
  control$resume <- TRUE
  resumed <- plexor(batch_fn, c(a = -2, b = -2), c(2, 2), control = control)
  expect_identical(rows, c(1L, 1L, 1L))
  expect_identical(resumed$par, one$par)
})

test_that("a batch fn gets its points on the model's scale, fixed parameters included", {
  seen <- NULL
  batch_fn <- function(x) {
    seen <<- rbind(seen, x)
    (log(x[, "k"]) - 0.5)^2 + (x[, "b"] - 0.2)^2 + x[, "c"]
  }
  point_fn <- function(x) (log(x[["k"]]) - 0.5)^2 + (x[["b"]] - 0.2)^2 + x[["c"]]
  for (parallel in c(FALSE, TRUE)) {
    control <- plexor_control(seed = 17, max_evaluations = 600, parallel = parallel)
    one <- plexor(point_fn, c(k = 0.01, b = -1, c = 3), c(100, 1, 3), transform = c(k = "log"),
                  control = control)
    seen <- NULL
    control$batch <- TRUE
    batch <- plexor(batch_fn, c(k = 0.01, b = -1, c = 3), c(100, 1, 3),
                    transform = c(k = "log"), control = control)
    expect_identical(as_one_point(batch), as_one_point(one))
    expect_identical(colnames(seen), c("k", "b", "c"))
    expect_true(all(seen[, "k"] >= 0.01 & seen[, "k"] <= 100 & seen[, "c"] == 3))
    expect_identical(nrow(seen), batch$counts)
  }
})

test_that("on a cluster a worker evolves its share of the complexes side by side, one row of each per call", {
  cluster <- new_cluster(2)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  calls <- tempfile()
  # Each call's rows go to a file that the workers share with this process.
  batch_fn <- function(x) {
    cat(nrow(x), "\n", file = calls, append = TRUE)
    100 * (x[, 2] - x[, 1]^2)^2 + (1 - x[, 1])^2
  }
  control <- plexor_control(seed = 17, parallel = TRUE, complexes = 5, max_evaluations = 1500,
                            keep_evaluations = TRUE, restarts = 1)
  one <- plexor(point_rosenbrock, c(a = -2, b = -2), c(2, 2), control = control)
  control$batch <- TRUE
  control$cluster <- cluster
  control$globals <- list(calls = calls)
  batch <- plexor(batch_fn, c(a = -2, b = -2), c(2, 2), control = control)
  expect_identical(as_one_point(batch), as_one_point(one))
  # Five complexes on two workers: three and two to a job (one row a call
  # otherwise, and the populations' chunks are of seven and four).
  expect_true(all(c(2, 3) %in% scan(calls, quiet = TRUE)))
  # A warning of a call goes with that call's first point in the search's
  # order; fn's error ends the search with its message.
  control$globals <- NULL
  control$keep_evaluations <- FALSE
  warns <- function(x) {
    if (any(x[, 1] > 1.9)) warning("near the edge")
    100 * (x[, 2] - x[, 1]^2)^2 + (1 - x[, 1])^2
  }
  warned <- 0L
  quiet <- withCallingHandlers(
    plexor(warns, c(a = -2, b = -2), c(2, 2), control = control),
    warning = function(w) {
      expect_match(conditionMessage(w), "near the edge")
      warned <<- warned + 1L
      invokeRestart("muffleWarning")
    })
  expect_gt(warned, 1L)
  expect_identical(as_one_point(quiet),
                   as_one_point(plexor(batch_rosenbrock, c(a = -2, b = -2), c(2, 2),
                                       control = control)))
  fails <- function(x) if (nrow(x) < 3L) stop("model crashed") else batch_rosenbrock(x)
  expect_error(plexor(fails, c(a = -2, b = -2), c(2, 2), control = control), "model crashed")
  # In this process the failure names the failing call's first point in the
  # search's order, as the one-point search names its failing point.
  control$cluster <- NULL
  here <- tryCatch(plexor(fails, c(a = -2, b = -2), c(2, 2), control = control),
                   plexor_error = function(e) e)
  control$batch <- FALSE
  control$keep_evaluations <- TRUE
  points <- plexor(point_rosenbrock, c(a = -2, b = -2), c(2, 2), control = control)$evaluations
  expect_gt(here$evaluation, 25L)
  expect_identical(here$x, unlist(points[here$evaluation, c("a", "b")]))
})

test_that("fn's error in a side-by-side job on a worker keeps the evaluations before it, and the log resumes", {
  cluster <- new_cluster(2)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  control <- function(...) {
    plexor_control(seed = 17, parallel = TRUE, complexes = 5, max_evaluations = 1500, ...)
  }
  whole_log <- tempfile(fileext = ".csv")
  whole <- plexor(point_rosenbrock, c(a = -2, b = -2), c(2, 2),
                  control = control(keep_evaluations = TRUE, log = whole_log))
  ends <- whole$history$evaluations
  # The model crashes, this once, on the third point of the third loop's
  # first complex: the third call of the job that evolves it.
  crash <- as.numeric(whole$evaluations[ends[[3L]] + 3L, c("a", "b")])
  crashing <- tempfile()
  file.create(crashing)
  model <- function(x) {
    if (file.exists(crashing) && any(x[, 1] == crash[[1]] & x[, 2] == crash[[2]])) {
      stop("model crashed")
    }
    100 * (x[, 2] - x[, 1]^2)^2 + (1 - x[, 1])^2
  }
  path <- tempfile(fileext = ".csv")
  failure <- tryCatch(plexor(model, c(a = -2, b = -2), c(2, 2),
                             control = control(batch = TRUE, cluster = cluster, log = path)),
                      plexor_error = function(e) e)
  expect_match(conditionMessage(failure), "model crashed", fixed = TRUE)
  # The error names the crashing call's first point in the search's order,
  # which the worker made: the crashing point, of the first complex.
  expect_identical(failure$evaluation, ends[[3L]] + 3L)
  expect_identical(unname(failure$x), crash)
  rows <- utils::read.csv(path, comment.char = "#")
  whole_rows <- utils::read.csv(whole_log, comment.char = "#")
  # Kept: the loops before, and the evaluations of the crashing job that
  # come before its crashing call in the search's order.
  expect_identical(nrow(rows), ends[[3L]] + 2L)
  expect_identical(rows[c("a", "b", "value")],
                   whole_rows[seq_len(nrow(rows)), c("a", "b", "value")])
  unlink(crashing)
  resumed <- plexor(model, c(a = -2, b = -2), c(2, 2),
                    control = control(batch = TRUE, cluster = cluster, log = path,
                                      resume = TRUE))
  expect_identical(resumed$par, whole$par)
  expect_identical(resumed$value, whole$value)
  expect_identical(resumed$counts, whole$counts)
  expect_identical(utils::read.csv(path, comment.char = "#")[c("a", "b", "value")],
                   whole_rows[c("a", "b", "value")])
})

test_that("a batch fn that keeps its matrices finds them as they were given", {
  kept <- list()
  copies <- list()
  # Keeps every third x, so that matrices are both kept and let go.
  keeping_fn <- function(x) {
    if (length(copies) %% 3L == 0L) kept[[length(kept) + 1L]] <<- x
    copies[[length(copies) + 1L]] <<- x * 1
    batch_rosenbrock(x)
  }
  control <- plexor_control(seed = 18, parallel = TRUE, complexes = 4, max_evaluations = 600)
  one <- plexor(point_rosenbrock, c(a = -2, b = -2), c(2, 2), control = control)
  control$batch <- TRUE
  batch <- plexor(keeping_fn, c(a = -2, b = -2), c(2, 2), control = control)
  expect_identical(as_one_point(batch), as_one_point(one))
  expect_identical(kept, copies[seq(1L, length(copies), by = 3L)])
  expect_identical(colnames(kept[[length(kept)]]), c("a", "b"))
})
