test_that("a failure leaves nothing behind: the next call behaves as if it never happened", {
  reference <- minimize_with()
  failures <- list(
    function() minimize_with(lower = 0:1),
    function() minimize_with(kstop = 0L),
    function() minimize_with(fun = function(x) stop("objective fails")),
    function() minimize_with(fun = function(x) if (x[1] > 0) NaN else sum(x^2)),
    function() .Call(plexor:::wrap__make_plexor_wrappers, NA, "plexor")
  )
  for (fail in failures) {
    run <- run_quietly(fail())
    expect_false(is.na(run$message))
    expect_identical(minimize_with(), reference)
  }
})

test_that("two failures in a row each report their own text", {
  expect_identical(error_message(minimize_with(lower = 0:1)), "Expected Doubles got Integers")
  expect_identical(error_message(minimize_with(upper = NULL)), "Expected Doubles got Null")
})

test_that("a failure is an ordinary R error with the text and no prefix", {
  condition <- tryCatch(minimize_with(kstop = 0L), error = identity)
  expect_s3_class(condition, "simpleError")
  expect_identical(conditionMessage(condition),
                   "invalid PLEXOR configuration: kstop must be in 1..=9 for Orvel Fortran compatibility")
})

# Every hold of the protection registry keeps an R object alive. Holds left
# behind by a call would pile up over many calls; R's own count of the cells
# and vector memory in use shows whether they do.
test_that("many failing and succeeding calls leave R's memory use where it was", {
  lower <- rep(-5, 30)
  upper <- rep(5, 30)
  calls <- list(
    function() minimize_with(lower = lower + 0, upper = upper, kstop = 0L),
    function() minimize_with(lower = lower + 0, upper = upper, initial_point = 1:30),
    function() minimize_with(lower = lower + 0, upper = upper, fun = function(x) stop("no")),
    function() minimize_with(lower = lower + 0, upper = upper, fun = function(x) minimize_with(kstop = 0L)),
    function() minimize_with(lower = lower + 0, upper = upper, max_evaluations = 100L),
    function() .Call(plexor:::wrap__get_plexor_metadata),
    function() .Call(plexor:::wrap__make_plexor_wrappers, NA, "plexor")
  )
  many_calls <- function() {
    for (i in 1:100) for (call in calls) error_message(call())
  }
  in_use <- function() {
    invisible(gc())
    gc()[, "used"]
  }
  # The objective's errors are printed; capturing them per call would itself
  # hold memory, so they go to one file for the whole run.
  printed <- file(tempfile(), open = "wt")
  sink(printed, type = "message")
  on.exit({
    sink(type = "message")
    close(printed)
  })
  many_calls()
  before <- in_use()
  many_calls()
  after <- in_use()
  # One leaked hold of a 30-element bound per call would add 700 objects and
  # over 20 000 vector cells.
  expect_lt(unname(after[["Ncells"]] - before[["Ncells"]]), 200)
  expect_lt(unname(after[["Vcells"]] - before[["Vcells"]]), 2000)
})
