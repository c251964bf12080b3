# Restarts: searches that converge with budget left are followed by larger
# ones, and the best of all is reported.

rastrigin <- function(x) 10 * length(x) + sum(x^2 - 10 * cos(2 * pi * x))
run_fields <- c("par", "value", "counts", "iterations", "termination", "history", "restarts")

test_that("restarts spend the budget, grow the population and report the best of all", {
  values <- numeric(0)
  recorded <- function(x) {
    value <- rastrigin(x)
    values <<- c(values, value)
    value
  }
  fit <- plexor(recorded, rep(-4, 3), rep(5, 3),
                control = plexor_control(seed = 5, max_evaluations = 12000, restarts = Inf))
  expect_identical(fit$counts, 12000L)
  expect_identical(fit$termination, "max_evaluations")
  expect_gte(fit$restarts, 1L)
  expect_identical(sort(unique(fit$history$restart)), 0:fit$restarts)
  # Each search starts again at loop 0, with twice the complexes (until the cap).
  starts <- fit$history[fit$history$loop_index == 0L, ]
  expect_identical(starts$complexes[1:2], c(5L, 10L))
  expect_identical(fit$value, min(values))
  expect_identical(fit$iterations, sum(fit$history$loop_index > 0L))
  expect_output(print(fit), "Restarts:   [0-9]+ \\(until the budget is spent\\)")
  expect_output(print(summary(fit)), "Restarts: ")

  limited <- plexor(rastrigin, rep(-4, 3), rep(5, 3),
                    control = plexor_control(seed = 5, max_evaluations = 50000, restarts = 1))
  expect_identical(limited$restarts, 1L)
  expect_lt(limited$counts, 50000L)
  expect_identical(limited$termination, "parameter_convergence")
  again <- plexor(rastrigin, rep(-4, 3), rep(5, 3),
                  control = plexor_control(seed = 5, max_evaluations = 50000, restarts = 1))
  expect_identical(unclass(again)[run_fields], unclass(limited)[run_fields])
  expect_error(plexor_control(restarts = -1), "`restarts` must be a whole number")
})

test_that("a failure in a later search keeps the best point of all searches", {
  values <- numeric(0)
  fails_late <- function(x) {
    if (length(values) == 6000L) stop("the model crashed")
    value <- rastrigin(x)
    values <<- c(values, value)
    value
  }
  error <- tryCatch(plexor(fails_late, rep(-4, 3), rep(5, 3),
                           control = plexor_control(seed = 5, max_evaluations = 12000,
                                                    restarts = Inf)),
                    plexor_error = function(e) e)
  expect_s3_class(error, "plexor_error")
  expect_gte(max(error$result$history$restart), 1L)
  expect_identical(error$result$value, min(values))
  expect_identical(error$result$counts, 6000L)

  # A search that fails in its initial population has no loop in the history,
  # but it is counted among the restarts all the same.
  control <- plexor_control(seed = 5, max_evaluations = 12000, restarts = Inf)
  whole <- plexor(rastrigin, rep(-4, 3), rep(5, 3), control = control)
  first_search <- max(whole$history$evaluations[whole$history$restart == 0L])
  calls <- 0L
  fails_early <- function(x) {
    calls <<- calls + 1L
    if (calls == first_search + 3L) stop("the model crashed")
    rastrigin(x)
  }
  error <- tryCatch(plexor(fails_early, rep(-4, 3), rep(5, 3), control = control),
                    plexor_error = function(e) e)
  expect_identical(max(error$result$history$restart), 0L)
  expect_identical(error$result$restarts, 1L)
})

test_that("restarts are logged, resumed exactly, and run alike on a cluster", {
  path <- tempfile(fileext = ".csv")
  control <- function(...) plexor_control(seed = 5, max_evaluations = 9000, restarts = Inf,
                                          log = path, ...)
  whole <- plexor(rastrigin, rep(-4, 3), rep(5, 3), control = control())
  lines <- readLines(path)
  expect_length(grep("^# restart [0-9]+: seed [0-9]+, complexes [0-9]+", lines), whole$restarts)
  # Cut the log in the second search and resume.
  first_row <- grep("^[0-9]", lines)[1L]
  writeLines(lines[seq_len(first_row + whole$history$evaluations[[
    which(whole$history$restart == 1L)[3L]]])], path)
  resumed <- plexor(rastrigin, rep(-4, 3), rep(5, 3), control = control(resume = TRUE))
  expect_identical(unclass(resumed)[run_fields], unclass(whole)[run_fields])
  expect_identical(readLines(path), lines)

  parallel_control <- function(...) {
    plexor_control(seed = 5, max_evaluations = 6000, restarts = Inf, parallel = TRUE, ...)
  }
  alone <- plexor(rastrigin, rep(-4, 3), rep(5, 3), control = parallel_control())
  skip_if_valgrind()
  cluster <- parallel::makeCluster(2L)
  on.exit(parallel::stopCluster(cluster))
  on_cluster <- plexor(rastrigin, rep(-4, 3), rep(5, 3),
                       control = parallel_control(cluster = cluster))
  expect_identical(unclass(on_cluster)[run_fields], unclass(alone)[run_fields])
  expect_identical(alone$counts, 6000L)
})
