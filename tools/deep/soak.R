# A soak: many short calls, failures and successes in turn, with the process's
# resident memory and R's own count of objects in use measured before and
# after. Whatever a call holds, locks or allocates must be gone when it ends,
# so neither may grow beyond noise.
#
#   Rscript soak.R [calls]
deep_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(deep_dir, "common.R"))

command_line <- as.numeric(commandArgs(TRUE))
calls <- if (length(command_line) >= 1) command_line[1] else 100000

# Long bounds make any hold left behind by a call expensive enough to see.
n <- 20
lower <- rep(-5, n)
upper <- rep(5, n)
quick <- function(...) minimize_with(lower = lower, upper = upper, max_evaluations = 12L, ...)

failing <- list(
  function() quick(upper = 0:1),                                     # decoding
  function() quick(max_evaluations = 1.5),                           # decoding, whole number
  function() quick(kstop = 0L),                                      # configuration
  function() quick(initial_point = rep(9, n)),                       # configuration, bounds
  function() quick(fun = "sum"),                                     # not a function
  function() quick(fun = function(x) stop("the objective fails")),   # R error in the objective
  function() quick(fun = function(x) if (x[1] > 0) NaN else 1),      # non-finite value
  function() quick(fun = function(x) quick(kstop = 0L)$value),       # nested refusal
  function() .Call(wrappers_call, NA, "plexor"))
succeeding <- list(
  function() quick(),
  function() quick(fun = function(x) quick(max_evaluations = 3L)$value + sum(x)),
  function() .Call(metadata_call),
  function() .Call(wrappers_call, FALSE, "plexor"))

run <- function(count) {
  for (i in seq_len(count)) {
    call <- if (i %% 2 == 1) failing[[(i %/% 2) %% length(failing) + 1L]]
            else succeeding[[(i %/% 2) %% length(succeeding) + 1L]]
    outcome <- outcome_of(call())
    if (i %% 2 == 0 && identical(names(outcome), "error")) {
      fail("call ", i, " should have succeeded: ", outcome$error)
      return(invisible())
    }
    if (i %% 2 == 1 && !identical(names(outcome), "error")) {
      fail("call ", i, " should have failed")
      return(invisible())
    }
  }
}

in_use <- function() {
  invisible(gc())
  gc()[, "used"]
}

started <- proc.time()[["elapsed"]]
with_messages_to(tempfile("soak-objective-errors-"), {
  run(min(calls, 5000))  # warm-up: the registry and R's heap reach their working size
  rss_before <- resident_kb()
  cells_before <- in_use()
  run(calls)
  rss_after <- resident_kb()
  cells_after <- in_use()
})

rss_growth <- rss_after - rss_before
cells_growth <- cells_after - cells_before
cat(sprintf("soak: %d calls in %.0f s; resident memory %.0f kB -> %.0f kB (%+.0f kB); R objects %+.0f cells, %+.0f vector cells\n",
            as.integer(calls), proc.time()[["elapsed"]] - started, rss_before, rss_after, rss_growth,
            cells_growth[["Ncells"]], cells_growth[["Vcells"]]))
# One leaked hold per call of a 20-element bound alone would keep 100 000
# vectors alive: about 25 MB, and 2 000 000 vector cells.
if (rss_growth > 4096) fail("resident memory grew by ", rss_growth, " kB")
if (cells_growth[["Ncells"]] > 1000 || cells_growth[["Vcells"]] > 10000) {
  fail("R objects in use grew by ", cells_growth[["Ncells"]], " cells and ", cells_growth[["Vcells"]], " vector cells")
}
finish("soak")
