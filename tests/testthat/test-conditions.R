# R's condition semantics around plexor(): handlers and restarts of the
# caller run as around any R function, once plexor() has cleaned up, and the
# last failed search is kept.

# fn that does `act()` at its `at`-th evaluation and is a sphere otherwise.
acting_at <- function(at, act) {
  calls <- 0L
  function(x) {
    calls <<- calls + 1L
    if (calls == at) act()
    sum(x^2)
  }
}

test_that("a handler or restart beyond plexor() takes over after the search is reported", {
  cases <- list(
    warning = function(fn) tryCatch(
      plexor(fn, c(-1, -1), c(1, 1), control = control),
      warning = function(w) list(conditionMessage(w), plexor_last_error())),
    custom = function(fn) tryCatch(
      plexor(fn, c(-1, -1), c(1, 1), control = control),
      model_event = function(e) list(conditionMessage(e), plexor_last_error())),
    restart = function(fn) withRestarts(
      plexor(fn, c(-1, -1), c(1, 1), control = control),
      my_restart = function(value) list(value, plexor_last_error())),
    calling_handler = function(fn) withRestarts(
      withCallingHandlers(plexor(fn, c(-1, -1), c(1, 1), control = control),
                          warning = function(w) invokeRestart("my_restart", "from handler")),
      my_restart = function(value) list(value, plexor_last_error())))
  acts <- list(
    warning = function() warning("careful"),
    custom = function() signalCondition(structure(
      class = c("model_event", "condition"), list(message = "event", call = NULL))),
    restart = function() invokeRestart("my_restart", "restarted"),
    calling_handler = function() warning("careful"))
  expected <- c(warning = "careful", custom = "event", restart = "restarted",
                calling_handler = "from handler")
  for (at in c(10L, 150L)) {  # in the initial population and in a loop
    for (case in names(cases)) {
      path <- tempfile(fileext = ".csv")
      control <- plexor_control(seed = 4, log = path)
      got <- cases[[case]](acting_at(at, acts[[case]]))
      expect_identical(got[[1L]], expected[[case]], info = case)
      # The handler ran after plexor() had kept its work and closed its log.
      kept <- got[[2L]]
      expect_s3_class(kept, "plexor_error")
      expect_match(conditionMessage(kept), sprintf(
        "^the search ended at evaluation %d, .*a handler or restart outside plexor\\(\\) took over$", at))
      expect_identical(kept$result$counts, at - 1L, info = case)
      expect_identical(kept$result$termination, "failed")
      expect_identical(nrow(plexor_read_log(path)), at - 1L, info = case)
    }
  }
})

test_that("the parallel search in this process hands over to the caller's handler alike", {
  got <- tryCatch(
    plexor(acting_at(150L, function() warning("careful")), c(-1, -1), c(1, 1),
           control = plexor_control(seed = 4, parallel = TRUE)),
    warning = function(w) list(conditionMessage(w), plexor_last_error()))
  expect_identical(got[[1L]], "careful")
  expect_identical(got[[2L]]$result$counts, 149L)
})

test_that("handlers established inside fn, unhandled warnings and messages leave the search alone", {
  reference <- plexor(function(x) sum(x^2), c(-1, -1), c(1, 1),
                      control = plexor_control(seed = 5))
  fn <- acting_at(40L, function() {
    tryCatch(stop("inner"), error = function(e) NULL)
    message("a note from fn")
    warning("a warning from fn")
  })
  expect_message(expect_warning(
    result <- plexor(fn, c(-1, -1), c(1, 1), control = plexor_control(seed = 5)),
    "a warning from fn"), "a note from fn")
  expect_identical(result$par, reference$par)
  expect_identical(result$counts, reference$counts)
})

test_that("fn's error class reaches handlers for it, and the handler listed first wins", {
  run <- function() {
    failing <- acting_at(30L, function() stop(structure(
      class = c("model_fail", "error", "condition"),
      list(message = "the model broke", call = NULL))))
    plexor(failing, c(-1, -1), c(1, 1), control = plexor_control(seed = 6))
  }
  error <- tryCatch(run(), model_fail = function(e) e)
  expect_s3_class(error, c("plexor_error", "model_fail", "error", "condition"), exact = TRUE)
  expect_s3_class(error$parent, "model_fail")
  expect_identical(error$result$counts, 29L)
  expect_identical(tryCatch(run(), model_fail = function(e) "model_fail",
                            plexor_error = function(e) "plexor_error"), "model_fail")
  expect_identical(tryCatch(run(), plexor_error = function(e) "plexor_error",
                            model_fail = function(e) "model_fail"), "plexor_error")
  # A plain stop() adds no class: simpleError is not what went wrong.
  plain <- tryCatch(plexor(acting_at(3L, function() stop("no")), 0, 1),
                    error = function(e) e)
  expect_s3_class(plain, c("plexor_error", "error", "condition"), exact = TRUE)
})

test_that("a failed search is kept for plexor_last_error(), as its message says", {
  # try() stands for the top level: nothing handles the error for the user.
  failed <- try(plexor(acting_at(60L, function() stop("lost it")), c(-1, -1), c(1, 1),
                       control = plexor_control(seed = 7)), silent = TRUE)
  expect_match(attr(failed, "condition")$message,
               "lost it\nThe work done is kept: plexor_last_error()$result", fixed = TRUE)
  expect_identical(plexor_last_error(), attr(failed, "condition"))
  expect_identical(plexor_last_error()$result$counts, 59L)
  expect_s3_class(plexor_last_error()$result, "plexor")
})

test_that("fn's messages are written above the progress bar, and handlers beyond plexor() still see them once", {
  saved <- options(plexor.progress_bar = TRUE, cli.progress_show_after = 0,
                   cli.dynamic = FALSE)
  on.exit(options(saved))
  noting <- function() {
    calls <- 0L
    function(x) {
      calls <<- calls + 1L
      Sys.sleep(0.003)
      if (calls %% 100L == 0L) message("model run ", calls)
      sum(x^2)
    }
  }
  run <- function(wrap = identity) {
    seen <- 0L
    printed <- character()
    shown <- utils::capture.output(type = "message", printed <- utils::capture.output(
      result <- withCallingHandlers(
        wrap(plexor(noting(), c(-1, -1), c(1, 1),
                    control = plexor_control(seed = 1, max_evaluations = 400))),
        message = function(m) if (!inherits(m, "cliMessage")) seen <<- seen + 1L)))
    list(shown = c(shown, printed), seen = seen, result = result)
  }
  plain <- run()
  expect_identical(plain$seen, 4L)
  expect_identical(sum(grepl("model run [0-9]+$", plain$shown)), 4L)
  muted <- run(suppressMessages)
  expect_identical(muted$seen, 0L)
  expect_identical(muted$result$par, plain$result$par)
  # Not shown by cli when muffled beyond plexor(); shown by it otherwise.
  expect_false(any(grepl("model run", muted$shown)))
})
