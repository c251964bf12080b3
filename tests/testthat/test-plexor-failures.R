# What a user keeps when fn fails or the search is interrupted.

quietly <- function(expr) suppressWarnings(expr)

test_that("a failing fn gives a plexor_error that carries the work done", {
  for (fail_at in c(7L, 180L)) {  # during the initial population, and mid-loop
    seen <- numeric(0)
    model <- function(params, offset) {
      if (length(seen) + 1L == fail_at) {
        stop(structure(class = c("model_failure", "error", "condition"),
                       list(message = "solver diverged", call = sys.call())))
      }
      value <- sum((params - offset)^2)
      seen <<- c(seen, value)
      value
    }
    error <- tryCatch(
      plexor(model, c(a = -2, b = -2), c(2, 2), offset = 0.5,
             control = plexor_control(seed = 3)),
      plexor_error = function(e) e)
    # fn's own class comes along, so that a handler for it matches too.
    expect_s3_class(error, c("plexor_error", "model_failure", "error", "condition"),
                    exact = TRUE)
    expect_match(conditionMessage(error), sprintf(
      "^`fn` failed at evaluation %d, x = \\(a = [-0-9.e]+, b = [-0-9.e]+\\): solver diverged\nThe work done is kept: plexor_last_error\\(\\)\\$result$", fail_at))
    expect_identical(error$evaluation, fail_at)
    expect_named(error$x, c("a", "b"))
    expect_null(error$value)
    expect_s3_class(error$parent, "model_failure")
    expect_identical(conditionMessage(error$parent), "solver diverged")

    result <- error$result
    expect_s3_class(result, "plexor")
    expect_identical(result$termination, "failed")
    expect_true(result$convergence != 0L)
    expect_identical(result$counts, fail_at - 1L)
    expect_identical(result$value, min(seen))
    expect_named(result$par, c("a", "b"))
    expect_identical(result$value, sum((result$par - 0.5)^2))
    # The history holds the loops completed before the failure.
    expect_identical(nrow(result$history), result$iterations + if (fail_at < 25L) 0L else 1L)
    expect_true(all(result$history$evaluations < fail_at))
    # Every method works on the partial result.
    expect_output(print(result), "the best point before the failure")
    expect_output(print(summary(result)), "Stopped after")
    expect_identical(as.data.frame(result), result$history)
    png(tempfile(fileext = ".png"))
    expect_silent(plot(result, what = c("value", "par")))
    dev.off()
  }
})

test_that("a value fn cannot use names itself and is kept in the error", {
  cases <- list(list(NA, "returned NA \\(logical\\)"),
                list(-Inf, "`fn` returned -Inf at evaluation 4"),
                list(c(1, 2), "a numeric vector of length 2"))
  for (case in cases) {
    calls <- 0L
    fn <- function(x) {
      calls <<- calls + 1L
      if (calls == 4L) case[[1L]] else sum(x)
    }
    error <- tryCatch(plexor(fn, 0, c(1, 1), control = plexor_control(seed = 2)),
                      plexor_error = function(e) e)
    expect_match(conditionMessage(error), case[[2L]])
    expect_identical(error$value, case[[1L]])
    expect_null(error$parent)
    expect_identical(error$result$counts, 3L)
  }
})

test_that("a logical NA from fn points to nonfinite = \"worst\", which takes it", {
  patchy <- function(x) if (x[[1L]] > 0.5) NA else sum(x^2)
  error <- tryCatch(plexor(patchy, c(-1, -1), c(1, 1), control = plexor_control(seed = 2)),
                    plexor_error = identity)
  expect_match(conditionMessage(error),
               sprintf("returned NA (logical) at evaluation %d, x = ", error$evaluation), fixed = TRUE)
  expect_match(conditionMessage(error),
               "; or plexor_control(nonfinite = \"worst\") counts NA as worse than every finite value",
               fixed = TRUE)
  taken <- plexor(patchy, c(-1, -1), c(1, 1),
                  control = plexor_control(seed = 2, nonfinite = "worst"))
  expect_gt(taken$nonfinite, 0L)
})

test_that("a search inside fn that fails is named once, with one hint to the work kept", {
  inner <- function(x) {
    plexor(function(y) stop("model diverged"), c(-1, -1), c(1, 1),
           control = plexor_control(seed = 1, max_evaluations = 50))$value + sum(x^2)
  }
  error <- tryCatch(plexor(inner, c(-1, -1), c(1, 1), control = plexor_control(seed = 3)),
                    plexor_error = identity)
  expect_match(conditionMessage(error), "model diverged", fixed = TRUE)
  hints <- gregexpr("plexor_last_error()$result", conditionMessage(error), fixed = TRUE)[[1L]]
  expect_length(hints, 1L)
  expect_identical(plexor_last_error(), error)
})

test_that("fn is called positionally with plexor()'s ... and the parameter names", {
  received <- NULL
  fn <- function(p, arguments, frame, bounds, seed, raw, n, fun) {
    received <<- list(p = p, extra = list(arguments, frame, bounds, seed, raw, n, fun))
    sum((p - arguments)^2)
  }
  # Names that plexor() itself uses inside reach fn untouched.
  result <- plexor(fn, c(u = 0, v = 0), c(1, 1), arguments = c(0.2, 0.7), frame = "f",
                   bounds = 3, seed = "s", raw = NULL, n = 99L, fun = sum,
                   control = plexor_control(seed = 4, max_evaluations = 500))
  expect_named(received$p, c("u", "v"))
  expect_identical(received$extra, list(c(0.2, 0.7), "f", 3, "s", NULL, 99L, sum))
  expect_equal(result$par, c(u = 0.2, v = 0.7), tolerance = 1e-2)
  # The search is the one plexor_minimize makes with the same seed.
  direct <- plexor_minimize(function(x) sum((x - c(0.2, 0.7))^2), c(0, 0), c(1, 1), 500L, 5L, 0,
                            4L, 5L, NULL, NULL, NULL, NULL, FALSE, NULL, 1e-4)
  expect_identical(unname(result$par), direct$par)
  expect_identical(result$counts, direct$counts)
})

test_that("an interrupt returns the best point so far and the session goes on", {
  skip_on_os("windows")
  for (stop_after in c(5L, 120L)) {  # during the initial population, and mid-loop
    child <- start_child(c(
      "library(plexor)",
      "seen <- numeric(0)",
      sprintf("slow <- function(x) { v <- sum(x^2); Sys.sleep(0.02); seen <<- c(seen, v); if (length(seen) == %dL) writeLines('go', paths$ready); v }", stop_after),
      "warned <- NULL",
      "result <- withCallingHandlers(plexor(slow, -1, c(1, 1), control = plexor_control(seed = 9)),",
      "  warning = function(w) { warned <<- conditionMessage(w); invokeRestart('muffleWarning') })",
      "saveRDS(list(result = result, seen = seen, warned = warned, after = 'went on'), paths$answer)"))
    wait_for_file(child$ready)
    tools::pskill(child_pid(child), tools::SIGINT)
    answer <- readRDS(wait_for_file(child$answer))
    result <- answer$result
    expect_identical(result$termination, "interrupted")
    expect_identical(result$counts, length(answer$seen))
    expect_gte(result$counts, stop_after)
    expect_identical(result$value, min(answer$seen))
    expect_match(answer$warned, sprintf("interrupted at evaluation %d", result$counts + 1L))
    expect_identical(answer$after, "went on")
  }
})
