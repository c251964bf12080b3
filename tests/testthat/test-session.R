# Ask and tell: a session told the values fn would give reaches plexor()'s
# result; a tell is taken whole or not at all; the log re-opens the session.

rosenbrock <- function(x) 100 * (x[2] - x[1]^2)^2 + (1 - x[1])^2
session_lower <- c(a = -2, b = -2)
session_upper <- c(2, 2)

# Drives a session to its end with fn, each ask's values told in the order
# that `shuffle` gives (by default in reverse, to show that order is free).
drive <- function(session, fn, shuffle = rev) {
  while (!plexor_session_finished(session)) {
    points <- plexor_ask(session)
    ids <- shuffle(attr(points, "id"))
    values <- apply(points[as.character(ids), , drop = FALSE], 1, fn)
    plexor_tell(session, values, id = ids)
  }
  session
}

without_call <- function(result) {
  result$call <- NULL
  result
}

test_that("a session told fn's values gives plexor()'s result, whatever the search's settings", {
  bumpy <- function(x) if (x[1] > 1.5) NaN else rosenbrock(x) + sin(5 * x[2])
  cases <- list(
    defaults = list(fn = rosenbrock, control = plexor_control(seed = 3)),
    restarts_polish = list(fn = rosenbrock, control = plexor_control(
      seed = 4, max_evaluations = 3000, restarts = 2, polish = TRUE)),
    independent = list(fn = rosenbrock, control = plexor_control(
      seed = 5, parallel = TRUE, max_evaluations = 1500, keep_evaluations = TRUE)),
    nonfinite_worst = list(fn = bumpy, control = plexor_control(
      seed = 6, nonfinite = "worst", fnscale = 2, max_evaluations = 800)))
  for (name in names(cases)) {
    case <- cases[[name]]
    fit <- plexor(case$fn, session_lower, session_upper, control = case$control)
    session <- drive(plexor_session(session_lower, session_upper, control = case$control),
                     case$fn)
    result <- plexor_session_result(session)
    expect_s3_class(result, "plexor")
    expect_identical(without_call(result), without_call(fit), label = name)
  }
})

test_that("the first ask is the whole initial population, later ones one point at a time", {
  session <- plexor_session(session_lower, session_upper, control = plexor_control(seed = 1))
  first <- plexor_ask(session)
  expect_identical(dim(first), c(25L, 2L))
  expect_identical(colnames(first), c("a", "b"))
  expect_identical(attr(first, "id"), 1:25)
  expect_identical(rownames(first), as.character(1:25))
  # Told in two parts: the ask waits for the rest, asking only for it.
  plexor_tell(session, apply(first[1:10, ], 1, rosenbrock))
  expect_identical(attr(plexor_ask(session), "id"), 11:25)
  plexor_tell(session, apply(first[11:25, ], 1, rosenbrock))
  expect_identical(attr(plexor_ask(session), "id"), 26L)
  expect_output(print(session), "Waiting: 1 point \\(ids 26\\)")
})

test_that("a tell of points not asked, told twice or of the wrong length is refused whole", {
  log <- tempfile(fileext = ".csv")
  session <- plexor_session(session_lower, session_upper,
                            control = plexor_control(seed = 1), log = log)
  points <- plexor_ask(session)
  plexor_tell(session, c(`1` = 5, `2` = 6))
  rows <- length(readLines(log))
  refusals <- list(
    list(call = quote(plexor_tell(session, c(7, 8), id = c(3, 99))), text = "id 99 was not asked"),
    list(call = quote(plexor_tell(session, c(7, 8), id = c(3, 2))), text = "id 2 was told already"),
    list(call = quote(plexor_tell(session, c(7, 8), id = c(3, 3))), text = "id 3 is told twice"),
    list(call = quote(plexor_tell(session, c(7, 8, 9), id = c(3, 4))), text = "3 values but 2 ids"),
    list(call = quote(plexor_tell(session, c(7, 8))), text = "2 values told without ids, but 23 points"),
    list(call = quote(plexor_tell(session, "1", id = 3)), text = "`values` must be numeric"),
    list(call = quote(plexor_tell(session, 1, id = 3.5)), text = "`id` must be whole numbers"))
  for (refusal in refusals) {
    expect_error(eval(refusal$call), refusal$text, fixed = TRUE)
  }
  expect_identical(length(readLines(log)), rows)
  expect_identical(attr(plexor_ask(session), "id"), 3:25)
  # Re-opened, the session asks for the rest of the ask only.
  reopened <- plexor_session(session_lower, session_upper,
                             control = plexor_control(seed = 1), log = log)
  expect_identical(plexor_ask(reopened), plexor_ask(session))
  expect_error(plexor_session_result(session), "the search has not ended: 23 points are waiting")
})

test_that("a non-finite value with nonfinite = \"stop\" ends the search as it ends plexor()", {
  fn <- function(x) if (x[1] > 1) NA_real_ else rosenbrock(x)
  control <- plexor_control(seed = 2)
  fit <- tryCatch(plexor(fn, session_lower, session_upper, control = control),
                  plexor_error = function(e) e)
  session <- drive(plexor_session(session_lower, session_upper, control = control), fn)
  ended <- tryCatch(plexor_session_result(session), plexor_error = function(e) e)
  expect_s3_class(ended, "plexor_error")
  expect_identical(conditionMessage(ended), conditionMessage(fit))
  expect_identical(without_call(ended$result), without_call(fit$result))
})

test_that("settings a session cannot take are refused with the way to go", {
  expect_error(plexor_session(0, 1, control = plexor_control(log = tempfile())),
               "give `log` to plexor_session()", fixed = TRUE)
  expect_error(plexor_ask(list()), "`session` must be made by plexor_session()", fixed = TRUE)
})

test_that("a session re-opened from its log in another R process goes on exactly", {
  log <- tempfile(fileext = ".csv")
  control <- plexor_control(seed = 8, max_evaluations = 600, restarts = 1)
  session <- plexor_session(session_lower, session_upper, control = control, log = log)
  for (i in 1:40) {
    points <- plexor_ask(session)
    plexor_tell(session, apply(points, 1, rosenbrock))
  }
  child <- start_child(c(
    "library(plexor)",
    paste("rosenbrock <-", paste(deparse(rosenbrock), collapse = " ")),
    paste("session <- plexor_session(c(a = -2, b = -2), c(2, 2), log =", deparse(log), ","),
    "  control = plexor_control(seed = 8, max_evaluations = 600, restarts = 1))",
    "told <- session$answered",
    "while (!plexor_session_finished(session)) {",
    "  points <- plexor_ask(session)",
    "  plexor_tell(session, apply(points, 1, rosenbrock))",
    "}",
    "saveRDS(list(told = told, result = plexor_session_result(session)), paths$answer)"))
  answer <- readRDS(wait_for_file(child$answer, seconds = 300))
  expect_gt(answer$told, 40)
  fit <- plexor(rosenbrock, session_lower, session_upper, control = control)
  expect_identical(without_call(answer$result), without_call(fit))
  # And once more here, from the finished log: nothing left to ask.
  again <- plexor_session(session_lower, session_upper, control = control, log = log)
  expect_true(plexor_session_finished(again))
  expect_identical(without_call(plexor_session_result(again)), without_call(fit))
})

test_that("a log is re-opened only with its own settings, and rows the search never asked are refused", {
  log <- tempfile(fileext = ".csv")
  session <- plexor_session(session_lower, session_upper,
                            control = plexor_control(seed = 8), log = log)
  plexor_tell(session, apply(plexor_ask(session), 1, rosenbrock))
  expect_error(plexor_session(session_lower, session_upper,
                              control = plexor_control(seed = 9), log = log),
               "seed: 8 in the log, 9 now", fixed = TRUE)
  expect_error(plexor_session(session_lower, c(3, 3),
                              control = plexor_control(seed = 8), log = log),
               "upper: ", fixed = TRUE)
  # The seed comes from the log when the settings leave it out.
  reopened <- plexor_session(session_lower, session_upper, log = log)
  expect_identical(reopened$seed, 8L)
  # A torn last line (a process killed while writing) is left out.
  cat("999,0.5,0.5", file = log, append = TRUE)
  reopened <- plexor_session(session_lower, session_upper, log = log)
  expect_identical(attr(plexor_ask(reopened), "id"), 26L)
  cat(",1\n", file = log, append = TRUE)
  expect_error(plexor_session(session_lower, session_upper, log = log),
               "holds a value for id 999, which the search does not ask for", fixed = TRUE)
})

test_that("with independent complexes an ask holds one point of each complex, and the result is plexor()'s on a cluster", {
  cluster <- new_cluster(2L)
  on.exit(parallel::stopCluster(cluster))
  # Non-finite near the optimum: only the loops reach it.
  fn <- function(x) if (rosenbrock(x) < 0.05) NaN else rosenbrock(x)
  cases <- list(
    completed = list(fn = rosenbrock, control = plexor_control(
      seed = 12, parallel = TRUE, complexes = 4, max_evaluations = 1200,
      keep_evaluations = TRUE)),
    worst = list(fn = fn, control = plexor_control(
      seed = 13, parallel = TRUE, complexes = 3, nonfinite = "worst", max_evaluations = 900)),
    stopped = list(fn = fn, control = plexor_control(
      seed = 14, parallel = TRUE, complexes = 4, max_evaluations = 900)))
  for (name in names(cases)) {
    case <- cases[[name]]
    on_cluster <- case$control
    on_cluster$cluster <- cluster
    fit <- tryCatch(plexor(case$fn, session_lower, session_upper, control = on_cluster),
                    plexor_error = function(e) e)
    session <- plexor_session(session_lower, session_upper, control = case$control)
    sizes <- integer()
    while (!plexor_session_finished(session)) {
      points <- plexor_ask(session)
      sizes <- c(sizes, nrow(points))
      plexor_tell(session, rev(apply(points, 1, case$fn)), id = rev(attr(points, "id")))
    }
    expect_identical(max(sizes[-1L]), case$control$complexes, label = name)
    result <- tryCatch(plexor_session_result(session), plexor_error = function(e) e)
    if (inherits(fit, "plexor_error")) {
      expect_s3_class(result, "plexor_error")
      expect_identical(conditionMessage(result), conditionMessage(fit), label = name)
      fit <- fit$result
      result <- result$result
    }
    fit$control["cluster"] <- list(NULL)
    expect_identical(without_call(result), without_call(fit), label = name)
  }
})

test_that("a session read back from a file re-opens from its log, or says that it cannot", {
  log <- tempfile(fileext = ".csv")
  saved <- tempfile(fileext = ".rds")
  control <- plexor_control(seed = 15, max_evaluations = 300)
  session <- plexor_session(session_lower, session_upper, control = control, log = log)
  plexor_tell(session, apply(plexor_ask(session), 1, rosenbrock))
  saveRDS(session, saved)
  back <- readRDS(saved)
  expect_identical(attr(plexor_ask(back), "id"), 26L)
  result <- plexor_session_result(drive(back, rosenbrock))
  fit <- plexor(rosenbrock, session_lower, session_upper, control = control)
  expect_identical(without_call(result), without_call(fit))
  without_log <- plexor_session(session_lower, session_upper, control = control)
  saveRDS(without_log, saved)
  expect_error(plexor_ask(readRDS(saved)), "has none, so open a new one", fixed = TRUE)
})

test_that("a session's search thread ends with the session", {
  skip_on_os("windows")
  threads <- function() length(list.files("/proc/self/task"))
  skip_if_not(dir.exists("/proc/self/task"))
  gc()
  before <- threads()
  sessions <- lapply(1:3, function(i) plexor_session(session_lower, session_upper))
  expect_identical(threads(), before + 3L)
  rm(sessions)
  gc()
  expect_identical(threads(), before)
})

test_that("a forked process cannot hang on a session's thread", {
  skip_on_os("windows")
  # A forked child has no copy of the session's thread, so valgrind finds
  # the thread's memory unreachable in it and ends the child with an error
  # exit that disturbs the parent's reading of its script.
  skip_if_valgrind("valgrind reports a forked child's missing threads' memory as lost")
  threads <- function() length(list.files("/proc/self/task"))
  skip_if_not(dir.exists("/proc/self/task"))
  gc()
  before <- threads()
  sessions <- lapply(1:3, function(i) plexor_session(session_lower, session_upper))
  expect_identical(threads(), before + 3L)
  session <- sessions[[1L]]
  # A forked child finds the session's thread missing: a clear refusal,
  # no wait, and its exit does not touch the parent's thread.
  job <- parallel::mcparallel(tryCatch(plexor_tell(session, rep(1, 25)),
                                       error = conditionMessage))
  told <- parallel::mccollect(job, wait = TRUE, timeout = 120)[[1L]]
  expect_match(told, "not by a forked one", fixed = TRUE)
  # A FORK cluster's workers end (running finalizers) without waiting on it.
  cluster <- parallel::makeCluster(1L, type = "FORK")
  expect_identical(parallel::clusterEvalQ(cluster, 1L)[[1L]], 1L)
  parallel::stopCluster(cluster)
  expect_identical(attr(plexor_ask(session), "id"), 1:25)
  rm(sessions, session)
  gc()
  expect_identical(threads(), before)
})

test_that("a parameter that its bounds fix is asked with the others, and the result is plexor()'s", {
  fn <- function(x) rosenbrock(x[1:2]) + x[[3]]
  lower <- c(a = -2, b = -2, c = 0.5)
  upper <- c(2, 2, 0.5)
  control <- plexor_control(seed = 8, max_evaluations = 600)
  session <- plexor_session(lower, upper, control = control)
  expect_identical(colnames(plexor_ask(session)), c("a", "b", "c"))
  expect_true(all(plexor_ask(session)[, "c"] == 0.5))
  result <- plexor_session_result(drive(session, fn))
  expect_identical(without_call(result), without_call(plexor(fn, lower, upper, control = control)))
})
