# Several searches through one session: one ask holds every search's
# points, each id names its search, and the values told reach the result of
# plexor(searches = k); the log is plexor()'s log of several searches.

rosenbrock <- function(x) 100 * (x[2] - x[1]^2)^2 + (1 - x[1])^2
searches_lower <- c(a = -2, b = -2)
searches_upper <- c(2, 2)

# Drives a session to its end, each ask's values told in reverse order.
drive_searches <- function(session, fn) {
  while (!plexor_session_finished(session)) {
    points <- plexor_ask(session)
    ids <- rev(attr(points, "id"))
    plexor_tell(session, apply(points[as.character(ids), , drop = FALSE], 1, fn),
                id = ids)
  }
  session
}

# A logged session's result names its log (searches_log) as plexor()'s does.
without <- function(result, fields = c("call", "searches_log")) {
  result[fields] <- NULL
  result
}

test_that("several searches told fn's values give plexor()'s result, and plexor() resumes their log", {
  cases <- list(
    restarts_polish = plexor_control(seed = 4, searches = 2, max_evaluations = 3001,
                                     restarts = 2, polish = TRUE),
    independent = plexor_control(seed = 5, searches = 3, parallel = TRUE,
                                 max_evaluations = 1500, keep_evaluations = TRUE))
  for (name in names(cases)) {
    control <- cases[[name]]
    k <- control$searches
    fit <- plexor(rosenbrock, searches_lower, searches_upper, control = control)
    log <- tempfile(fileext = ".csv")
    session <- plexor_session(searches_lower, searches_upper, control = control, log = log)
    first <- plexor_ask(session)
    # Every search's initial population, ids unique across the session.
    expect_identical(attr(first, "search"), rep(seq_len(k), each = 25L), label = name)
    expect_identical(attr(first, "id"),
                     as.integer(outer(k * (0:24), seq_len(k), `+`)), label = name)
    result <- plexor_session_result(drive_searches(session, rosenbrock))
    expect_identical(result$searches_log, normalizePath(log), label = name)
    expect_identical(without(result), without(fit), label = name)
    # The session's log is plexor()'s: a resume from it calls no fn.
    resumed <- plexor(function(x) stop("not called"), searches_lower, searches_upper,
                      control = utils::modifyList(control, list(log = log, resume = TRUE)))
    expect_identical(without(resumed, c("call", "control", "searches_log")),
                     without(fit, c("call", "control")), label = name)
  }
})

test_that("several searches re-open from their log in another R process and go on exactly", {
  log <- tempfile(fileext = ".csv")
  control <- plexor_control(seed = 8, searches = 2, max_evaluations = 800, restarts = 1)
  session <- plexor_session(searches_lower, searches_upper, control = control, log = log)
  for (i in 1:30) {
    points <- plexor_ask(session)
    plexor_tell(session, apply(points, 1, rosenbrock))
  }
  # Part of an ask told: the child asks only for the rest, with the same ids.
  points <- plexor_ask(session)
  plexor_tell(session, rosenbrock(points[1L, ]), id = attr(points, "id")[[1L]])
  waiting <- attr(plexor_ask(session), "id")
  saved <- tempfile(fileext = ".rds")
  saveRDS(session, saved)
  child <- start_child(c(
    "library(plexor)",
    paste("rosenbrock <-", paste(deparse(rosenbrock), collapse = " ")),
    paste("session <- plexor_session(c(a = -2, b = -2), c(2, 2), log =", deparse(log), ","),
    "  control = plexor_control(seed = 8, searches = 2, max_evaluations = 800, restarts = 1))",
    "waiting <- attr(plexor_ask(session), 'id')",
    "while (!plexor_session_finished(session)) {",
    "  points <- plexor_ask(session)",
    "  plexor_tell(session, apply(points, 1, rosenbrock))",
    "}",
    "saveRDS(list(waiting = waiting, result = plexor_session_result(session)), paths$answer)"))
  answer <- readRDS(wait_for_file(child$answer, seconds = 300))
  expect_identical(answer$waiting, waiting)
  fit <- plexor(rosenbrock, searches_lower, searches_upper, control = control)
  expect_identical(without(answer$result), without(fit))
  # The session saved here re-opens from the log the child finished.
  back <- readRDS(saved)
  expect_true(plexor_session_finished(back))
  expect_identical(without(plexor_session_result(back)), without(fit))
})

test_that("a tell that mixes the searches is refused whole, and a log of other searches is refused", {
  log <- tempfile(fileext = ".csv")
  control <- plexor_control(seed = 1, searches = 2)
  session <- plexor_session(searches_lower, searches_upper, control = control, log = log)
  plexor_tell(session, c(`1` = 5, `2` = 6))
  rows <- length(readLines(log))
  refusals <- list(
    list(quote(plexor_tell(session, c(7, 8), id = c(3, 99))), "id 99 was not asked"),
    list(quote(plexor_tell(session, c(7, 8), id = c(3, 0))), "id 0 was not asked"),
    list(quote(plexor_tell(session, c(7, 8), id = c(4, 2))), "id 2 was told already"),
    list(quote(plexor_tell(session, c(7, 8), id = c(3, 3))), "id 3 is told twice"),
    list(quote(plexor_tell(session, c(7, 8, 9), id = c(3, 4))), "3 values but 2 ids"),
    list(quote(plexor_tell(session, c(7, 8))), "2 values told without ids, but 48 points"),
    list(quote(plexor_tell(session, "1", id = 3)), "`values` must be numeric"))
  for (refusal in refusals) {
    expect_error(eval(refusal[[1L]]), refusal[[2L]], fixed = TRUE)
  }
  expect_identical(length(readLines(log)), rows)
  expect_identical(attr(plexor_ask(session), "id"), c(seq(3L, 49L, 2L), seq(4L, 50L, 2L)))
  expect_output(print(session), "Told:    2 values \\(search 1: 1, search 2: 1\\)")
  expect_error(plexor_session_result(session), "48 points are waiting")
  # Re-opened, the searches ask for the rest of their asks only.
  expect_identical(plexor_ask(plexor_session(searches_lower, searches_upper, log = log,
                                             control = plexor_control(searches = 2))),
                   plexor_ask(session))
  expect_error(plexor_session(searches_lower, searches_upper, log = log,
                              control = plexor_control(seed = 2, searches = 2)),
               "seed: 1 in the log, 2 now", fixed = TRUE)
  expect_error(plexor_session(searches_lower, searches_upper, log = log,
                              control = plexor_control(seed = 1)),
               "is not a plexor session log", fixed = TRUE)
  expect_error(plexor_session(searches_lower, searches_upper,
                              control = plexor_control(searches = 3, max_evaluations = 2)),
               "cannot be shared by 3 searches", fixed = TRUE)
})
