# The local CMA-ES polish, the alternating restart schedule and the presets.

# An ellipsoid of condition 1e6 turned 30 degrees in each pair of
# coordinates, with its minimum 76.27 at `centre`.
rotated_valley <- function(centre) {
  n <- length(centre)
  weights <- 1e6^((seq_len(n) - 1) / (n - 1))
  function(x) {
    d <- x - centre
    for (i in seq(1, n - 1, by = 2)) {
      d[i:(i + 1)] <- c(cos(pi / 6) * d[i] - sin(pi / 6) * d[i + 1],
                        sin(pi / 6) * d[i] + cos(pi / 6) * d[i + 1])
    }
    76.27 + sum(weights * d^2)
  }
}
valley <- rotated_valley(c(1.2, -2.1, 0.4, 3.1, -1.7, 0.9))
lower <- rep(-5, 6)
upper <- rep(5, 6)
run_fields <- c("par", "value", "counts", "iterations", "termination", "history",
                "restarts", "polish")

test_that("the local CMA-ES reaches the bottom of a rotated, ill-conditioned valley inside the bounds", {
  control <- function(method) {
    plexor_control(seed = 5, max_evaluations = 30000, restarts = Inf, polish = TRUE,
                   stagnation_scale = "spread", polish_method = method,
                   keep_evaluations = TRUE)
  }
  compass <- plexor(valley, lower, upper, control = control("compass"))
  for (method in c("cmaes", "cmaes+compass")) {
    fit <- plexor(valley, lower, upper, control = control(method))
    expect_lt(fit$value - 76.27, 1e-10)
    expect_lt(fit$value, compass$value)
    expect_lte(fit$counts, 30000L)
    expect_identical(nrow(fit$evaluations), fit$counts)
    points <- as.matrix(fit$evaluations[, 2:7])
    expect_true(all(t(points) > lower & t(points) < upper))
    expect_identical(fit$value, min(fit$evaluations$value))
    # One outcome for a seed.
    again <- plexor(valley, lower, upper, control = control(method))
    expect_identical(unclass(again)[run_fields], unclass(fit)[run_fields])
  }
})

test_that("a run with the local CMA-ES and alternating restarts resumes exactly and runs alike on a cluster", {
  path <- tempfile(fileext = ".csv")
  control <- function(...) {
    plexor_control(seed = 4, max_evaluations = 12000, preset = "thorough", ...)
  }
  whole <- plexor(valley, lower, upper, control = control(log = path))
  lines <- readLines(path)
  expect_match(lines, "^# polish_method: cmaes\\+compass$", all = FALSE)
  expect_match(lines, "^# restart_schedule: alternating$", all = FALSE)
  expect_gt(whole$polish$evaluations, 0L)
  # Cut the log in the middle of the polishes' evaluations and after the
  # searches' first restart.
  rows <- grep("^[0-9]", lines)
  for (cut in c(rows[whole$counts - whole$polish$evaluations %/% 2L],
                rows[max(whole$history$evaluations[whole$history$restart == 1L])])) {
    writeLines(lines[seq_len(cut)], path)
    resumed <- plexor(valley, lower, upper, control = control(log = path, resume = TRUE))
    expect_identical(unclass(resumed)[run_fields], unclass(whole)[run_fields])
    expect_identical(readLines(path), lines)
  }

  alone <- plexor(valley, lower, upper, control = control(parallel = TRUE))
  skip_if_valgrind()
  cluster <- parallel::makeCluster(2L)
  on.exit(parallel::stopCluster(cluster))
  on_cluster <- plexor(valley, lower, upper,
                       control = control(parallel = TRUE, cluster = cluster))
  expect_identical(unclass(on_cluster)[run_fields], unclass(alone)[run_fields])
})

test_that("the alternating schedule runs small searches beside the doubling ones", {
  ring <- function(x) (sqrt(sum(x^2)) - 2)^2 + 0.1 * sum(cos(3 * x))
  control <- function(schedule) {
    plexor_control(seed = 2, max_evaluations = 20000, restarts = Inf, polish = TRUE,
                   restart_schedule = schedule)
  }
  doubling <- plexor(ring, rep(-5, 3), rep(5, 3), control = control("doubling"))
  alternating <- plexor(ring, rep(-5, 3), rep(5, 3), control = control("alternating"))
  expect_gt(alternating$restarts, doubling$restarts)
  expect_lte(alternating$counts, 20000L)
  # Its first search is the doubling schedule's.
  first <- function(fit) fit$history[fit$history$restart == 0L, ]
  expect_identical(first(alternating), first(doubling))
})

test_that("the new options and presets are checked, and a preset gives way to what is given", {
  expect_error(plexor_control(polish_method = "newton"), "`polish_method` must be one of")
  expect_error(plexor_control(restart_schedule = "bipop"), "`restart_schedule` must be one of")
  expect_error(plexor_control(preset = "fast"), "`preset` must be one of")
  thorough <- plexor_control(preset = "thorough")
  expect_identical(thorough[c("complexes", "parameter_epsilon", "restarts", "restart_schedule",
                              "stagnation_scale", "polish", "polish_method")],
                   list(complexes = 3L, parameter_epsilon = 1e-2, restarts = Inf,
                        restart_schedule = "alternating",
                        stagnation_scale = "spread", polish = "both",
                        polish_method = "cmaes+compass"))
  frugal <- plexor_control(preset = "frugal", complexes = 3, polish = FALSE)
  expect_identical(frugal$complexes, 3L)
  expect_identical(frugal$polish, "none")
  expect_identical(frugal$restarts, Inf)
  # The default is no preset: the options' own defaults.
  expect_identical(unclass(plexor_control())[names(formals(plexor_control))[-1]][1:5],
                   unclass(plexor_control(preset = "none"))[names(formals(plexor_control))[-1]][1:5])
})
