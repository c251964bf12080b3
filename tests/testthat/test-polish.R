# The local polish from the best point, and the stagnation rule of restarts.

ackley <- function(x) {
  -20 * exp(-0.2 * sqrt(mean(x^2))) - exp(mean(cos(2 * pi * x))) + 20 + exp(1)
}
# Zero on the square [-1, 1]^2 and rising outside it: a population on the
# floor never contracts, and its best value never changes.
flat_floor <- function(x) sum(pmax(abs(x) - 1, 0)^2)
run_fields <- c("par", "value", "counts", "iterations", "termination", "history",
                "restarts", "polish")

test_that("the polish refines the best point within the bounds and the budget", {
  lower <- rep(-3, 4)
  upper <- rep(7, 4)
  for (when in c("end", "each", "both")) {
    fit <- plexor(ackley, lower, upper,
                  control = plexor_control(seed = 3, max_evaluations = 8000, restarts = Inf,
                                           polish = when, keep_evaluations = TRUE))
    points <- as.matrix(fit$evaluations[, 2:5])
    expect_true(all(t(points) >= lower & t(points) <= upper))
    expect_lte(fit$counts, 8000L)
    expect_identical(nrow(fit$evaluations), fit$counts)
    expect_gte(fit$polish$polishes, 1L)
    expect_gt(fit$polish$evaluations, 0L)
    # The searches' own best is in the history; the polish only improves on it.
    expect_identical(fit$polish$value_before, min(fit$history$best_f))
    expect_lte(fit$polish$value_after, fit$polish$value_before)
    expect_identical(fit$value, min(fit$evaluations$value))
    expect_identical(fit$polish$value_after, fit$value)
    # Each polish is placed in the run where it ended, with the best value
    # of the point it polished: one the run had by then.
    ends <- fit$polish$ends
    expect_identical(nrow(ends), fit$polish$polishes)
    expect_true(all(diff(ends$evaluations) > 0L))
    expect_lte(ends$evaluations[[nrow(ends)]], fit$counts)
    for (i in seq_len(nrow(ends))) {
      expect_true(ends$value[[i]] %in% fit$evaluations$value[seq_len(ends$evaluations[[i]])])
    }
    if (when != "each") expect_identical(ends$evaluations[[nrow(ends)]], fit$counts)
  }
  expect_lt(fit$value, 1e-6)
  expect_output(print(fit), "Polish:     .* -> .* in [0-9]+ evaluations")
  expect_output(print(summary(fit)), sprintf(
    "Polish: %d polishes of best points, %d evaluations \\(part of the %d above\\)",
    fit$polish$polishes, fit$polish$evaluations, fit$counts))
  # The history holds the searches' loops only; the plot shows the polished
  # value too, where the run ended.
  grDevices::pdf(NULL)
  plot(fit)
  region <- graphics::par("usr")
  polished <- if (graphics::par("ylog")) log10(fit$value) else fit$value
  grDevices::dev.off()
  expect_true(region[[1]] <= fit$counts && fit$counts <= region[[2]])
  expect_true(region[[3]] <= polished && polished <= region[[4]])
  # A final polish that converges before the budget is spent says so.
  if (fit$counts < 8000L) {
    expect_match(fit$message, sprintf("polish converged with %d evaluations left",
                                      8000L - fit$counts), fixed = TRUE)
  }
})

test_that("a run whose final polish converges early does not claim the budget was spent", {
  fit <- plexor(function(x) sum(x^2), c(-1, -1), c(1, 1),
                control = plexor_control(seed = 3, restarts = Inf, polish = TRUE,
                                         max_evaluations = 3000))
  expect_lt(fit$counts, 3000L)
  expect_identical(fit$termination, "max_evaluations")
  expect_identical(fit$message, sprintf(paste0(
    "the searches spent their share of the budget of 3000 evaluations, and the ",
    "final polish converged with %d evaluations left"), 3000L - fit$counts))
})

test_that("a polish cut short by the budget spends it exactly", {
  # The search spends all but the polish's share, and the polish, far from
  # converged after five calls, spends that share.
  fit <- plexor(ackley, rep(-3, 4), rep(7, 4),
                control = plexor_control(seed = 3, max_evaluations = 700, polish = "end",
                                         polish_evaluations = 5))
  expect_identical(fit$counts, 700L)
  expect_identical(fit$polish$evaluations, 5L)
  expect_identical(max(fit$history$evaluations), 695L)
  expect_null(fit$restarts)
  # Without restarts and without a polish asked for, there is none.
  plain <- plexor(ackley, rep(-3, 4), rep(7, 4),
                  control = plexor_control(seed = 3, max_evaluations = 700))
  expect_null(plain$polish)
  expect_identical(plain$counts, 700L)
})

test_that("a polished run is resumed from its log exactly, and runs alike on a cluster", {
  path <- tempfile(fileext = ".csv")
  control <- function(...) {
    plexor_control(seed = 4, max_evaluations = 6000, restarts = Inf, polish = "both",
                   log = path, ...)
  }
  whole <- plexor(ackley, rep(-3, 3), rep(7, 3), control = control())
  lines <- readLines(path)
  expect_match(lines, "^# polish: both$", all = FALSE)
  # Cut the log inside the final polish, after the searches' last row.
  rows <- grep("^[0-9]", lines)
  searched <- max(whole$history$evaluations)
  cut <- rows[searched + (whole$counts - searched) %/% 2L]
  writeLines(lines[seq_len(cut)], path)
  resumed <- plexor(ackley, rep(-3, 3), rep(7, 3), control = control(resume = TRUE))
  expect_identical(unclass(resumed)[run_fields], unclass(whole)[run_fields])
  expect_identical(readLines(path), lines)

  parallel_control <- function(...) {
    plexor_control(seed = 4, max_evaluations = 4000, restarts = Inf, polish = "both",
                   parallel = TRUE, ...)
  }
  alone <- plexor(ackley, rep(-3, 3), rep(7, 3), control = parallel_control())
  expect_gt(alone$polish$evaluations, 0L)
  skip_if_valgrind()
  cluster <- parallel::makeCluster(2L)
  on.exit(parallel::stopCluster(cluster))
  on_cluster <- plexor(ackley, rep(-3, 3), rep(7, 3),
                       control = parallel_control(cluster = cluster))
  expect_identical(unclass(on_cluster)[run_fields], unclass(alone)[run_fields])
})

test_that("a search stopped inside its polish reports the polish so far", {
  control <- plexor_control(seed = 4, max_evaluations = 3000, polish = TRUE)
  whole <- plexor(ackley, rep(-3, 3), rep(7, 3), control = control)
  final <- max(whole$history$evaluations)
  calls <- 0L
  fn <- function(x) {
    calls <<- calls + 1L
    if (calls == final + 6L) stop("licence lost")
    ackley(x)
  }
  fit <- tryCatch(plexor(fn, rep(-3, 3), rep(7, 3), control = control),
                  plexor_error = function(e) e$result)
  expect_identical(fit$counts, final + 5L)
  expect_identical(fit$polish, list(polishes = 1L, evaluations = 5L,
                                    value_before = whole$polish$value_before,
                                    value_after = fit$value, stopped = TRUE))
  expect_output(print(fit), "Polish: .* in 5 evaluations, stopped inside polish 1")
  expect_output(print(summary(fit)), "The search stopped inside polish 1")
})

test_that("a polished search killed or interrupted inside a polish resumes exactly", {
  skip_on_os("windows")
  control <- function(path, ...) {
    plexor_control(seed = 4, max_evaluations = 6000, restarts = Inf, polish = "both",
                   log = path, ...)
  }
  whole <- plexor(ackley, rep(-3, 3), rep(7, 3), control = control(tempfile(fileext = ".csv")))
  # The polish after the first search fills the gap before the second one's
  # initial population; the final polish comes after the searches' last loop.
  searches <- split(whole$history$evaluations, whole$history$restart)
  after_first <- max(searches[[1L]])
  final <- max(whole$history$evaluations)
  expect_gt(min(searches[[2L]]) - 35L * 2L - after_first, 10L)
  expect_gt(whole$counts - final, 10L)
  for (stop_at in list(list(call = after_first + 5L, signal = "kill"),
                       list(call = final + 5L, signal = "interrupt"))) {
    path <- tempfile(fileext = ".csv")
    child <- start_child(c(
      "library(plexor)",
      sprintf("ackley <- %s", paste(deparse(ackley), collapse = "\n")),
      "calls <- 0L",
      sprintf(paste0("fn <- function(x) { calls <<- calls + 1L; if (calls == %dL) ",
                     "{ writeLines('go', paths$ready); Sys.sleep(120) }; ackley(x) }"),
              stop_at$call),
      sprintf(paste0("result <- tryCatch(plexor(fn, rep(-3, 3), rep(7, 3), control = plexor_control(",
                     "seed = 4, max_evaluations = 6000, restarts = Inf, polish = 'both', log = %s)),",
                     " interrupt = function(i) 'not caught')"), deparse(path)),
      "saveRDS(result, paths$answer)"))
    wait_for_file(child$ready)
    if (stop_at$signal == "kill") {
      kill_child(child)
    } else {
      tools::pskill(child_pid(child), tools::SIGINT)
      stopped <- readRDS(wait_for_file(child$answer))
      expect_identical(stopped$termination, "interrupted")
      expect_identical(stopped$counts, stop_at$call - 1L)
      # An interrupt in the final polish keeps the searches' best point.
      expect_lte(stopped$value, whole$polish$value_before)
      # and reports the polishes so far, the stopped one's evaluations included.
      expect_true(stopped$polish$stopped)
      expect_identical(stopped$polish$evaluations,
                       whole$polish$evaluations - (whole$counts - stopped$counts))
      expect_identical(stopped$polish$value_before, whole$polish$value_before)
    }
    expect_identical(nrow(plexor_read_log(path)), stop_at$call - 1L)
    # The child's fn is another function of the same values: resumed by force.
    expect_message(
      resumed <- plexor(ackley, rep(-3, 3), rep(7, 3), control = control(path, resume = "force")),
      "fn (its body or arguments) changed", fixed = TRUE)
    expect_identical(unclass(resumed)[run_fields], unclass(whole)[run_fields])
  }
})

test_that("with restarts, a search whose best value stalls ends for the next one", {
  control <- function(...) {
    plexor_control(seed = 2, max_evaluations = 3000, restarts = Inf, ...)
  }
  stalled <- plexor(flat_floor, c(-3, -3), c(7, 7), control = control(stagnation = 1e-4))
  expect_gte(stalled$restarts, 2L)
  expect_identical(stalled$counts, 3000L)
  # Without the rule the first search never converges and spends the budget.
  unruled <- plexor(flat_floor, c(-3, -3), c(7, 7), control = control(stagnation = 0))
  expect_identical(unruled$restarts, 0L)
  expect_identical(unruled$termination, "max_evaluations")
  # It is on by default with a polish, off without one.
  expect_identical(plexor(flat_floor, c(-3, -3), c(7, 7), control = control())$restarts, 0L)
  polished <- plexor(flat_floor, c(-3, -3), c(7, 7), control = control(polish = TRUE))
  expect_gte(polished$restarts, 2L)
  # Without restarts the rule does nothing.
  single <- plexor(flat_floor, c(-3, -3), c(7, 7),
                   control = plexor_control(seed = 2, max_evaluations = 3000))
  expect_identical(single$termination, "max_evaluations")
  expect_identical(single$counts, 3000L)
})

test_that("the polish and stagnation options are checked", {
  expect_error(plexor_control(polish = "sometimes"), "`polish` must be one of")
  expect_error(plexor_control(stagnation = -1), "`stagnation` must be a finite number")
  expect_error(plexor_control(polish_evaluations = 0), "`polish_evaluations` must be")
  expect_identical(plexor_control(polish = TRUE)$polish, "both")
  expect_identical(plexor_control(polish = FALSE)$polish, "none")
})

test_that("the polish never calls fn on a bound", {
  # log(1 - x) is -Inf on the upper bound, and the minimum lies next to it:
  # a step clipped onto the bound would end the run as "`fn` returned Inf".
  barrier <- function(x) sum((x - 0.999)^2) - 1e-6 * sum(log(1 - x)) - 1e-6 * sum(log(x))
  fit <- plexor(barrier, rep(0, 3), rep(1, 3),
                control = plexor_control(seed = 1, max_evaluations = 3000, restarts = Inf,
                                         polish = TRUE, keep_evaluations = TRUE))
  points <- as.matrix(fit$evaluations[, 2:4])
  expect_true(all(points > 0 & points < 1))
  expect_gt(fit$polish$evaluations, 0L)
  expect_lt(fit$value, fit$polish$value_before)
  expect_true(all(fit$par > 0.99 & fit$par < 1))
})

test_that("a non-finite value in a polish ends the run under \"stop\" and is a rejected step under \"worst\"", {
  control <- function(...) {
    plexor_control(seed = 3, max_evaluations = 700, polish = "end", ...)
  }
  whole <- plexor(ackley, rep(-3, 4), rep(7, 4), control = control())
  searched <- max(whole$history$evaluations)
  bad_call <- searched + 3L
  calls <- 0L
  fn <- function(x) {
    calls <<- calls + 1L
    if (calls == bad_call) NaN else ackley(x)
  }
  error <- tryCatch(plexor(fn, rep(-3, 4), rep(7, 4), control = control()),
                    plexor_error = function(e) e)
  expect_s3_class(error, "plexor_error")
  expect_match(conditionMessage(error), sprintf(
    "`fn` returned NaN at evaluation %d, x = .* in a polish of the best point", bad_call))
  expect_match(conditionMessage(error), "The run ended in the polish", fixed = TRUE)
  # The result holds the work done: the searches' best, polished by two calls.
  expect_identical(error$result$counts, bad_call - 1L)
  expect_lte(error$result$value, whole$polish$value_before)
  expect_identical(error$result$history, whole$history)
  expect_identical(plexor_last_error()$result, error$result)

  calls <- 0L
  worst <- plexor(fn, rep(-3, 4), rep(7, 4), control = control(nonfinite = "worst"))
  expect_identical(worst$nonfinite, 1L)
  expect_identical(worst$counts, whole$counts)
  expect_identical(worst$polish$value_before, whole$polish$value_before)
})

test_that("the stagnation rule on the spread of the values does not depend on where zero is", {
  # Values are multiples of 2^-20, so adding 1024 is exact.
  bowl <- function(x) floor(sum((x - 1.5)^2) * 2^20) / 2^20
  shifted <- function(x) bowl(x) + 1024
  control <- function(scale) {
    plexor_control(seed = 5, max_evaluations = 4000, restarts = Inf, polish = TRUE,
                   stagnation_scale = scale, keep_evaluations = TRUE)
  }
  low <- plexor(bowl, rep(-3, 3), rep(7, 3), control = control("spread"))
  high <- plexor(shifted, rep(-3, 3), rep(7, 3), control = control("spread"))
  expect_identical(high$evaluations[, 1:4], low$evaluations[, 1:4])
  expect_identical(high$restarts, low$restarts)
  expect_identical(high$value, low$value + 1024)
  expect_gte(low$restarts, 1L)
  # Measured against the value, the same searches end at other places.
  by_value <- plexor(shifted, rep(-3, 3), rep(7, 3), control = control("value"))
  expect_false(identical(by_value$evaluations[, 1:4], high$evaluations[, 1:4]))

  expect_identical(plexor_control()$stagnation_scale, "value")
  expect_error(plexor_control(stagnation_scale = "range"),
               "`stagnation_scale` must be one of \"value\", \"spread\"")
})
