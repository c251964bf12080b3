# Ask and tell: what a session costs per evaluation, with its log, against
# plexor() calling the same fn; and how long a session takes to re-open from
# a log of many evaluations. The same for several searches in one session
# (plexor_control(searches = 4)), against plexor() with the same settings. The fn is sum(x * x) over 4 parameters; the whole
# budget is spent (no convergence test can stop the search), and every ask
# after the initial population holds one point. From the package root:
#   R_LIBS=<library> nice Rscript bench/ask_tell.R [evaluations] [log_evaluations]
library(plexor)

arguments <- commandArgs(trailingOnly = TRUE)
evaluations <- if (length(arguments) >= 1) as.integer(arguments[[1]]) else 20000L
logged <- if (length(arguments) >= 2) as.integer(arguments[[2]]) else 100000L

f <- function(x) sum(x * x)
n <- 4L
control <- function(budget, ...) {
  plexor_control(max_evaluations = budget, parameter_epsilon = 1e-300, seed = 1, ...)
}

drive <- function(budget, log = NULL, ...) {
  session <- plexor_session(rep(-5, n), rep(5, n), control = control(budget, ...), log = log)
  while (!plexor_session_finished(session)) {
    points <- plexor_ask(session)
    plexor_tell(session, apply(points, 1, f))
  }
  session
}

# Elapsed time, and this process's CPU time (user and system; the session's
# search thread included), which other processes on a loaded machine do not
# inflate.
seconds <- function(expr) {
  gc()
  start <- proc.time()
  force(expr)
  used <- proc.time() - start
  c(elapsed = used[["elapsed"]], cpu = used[["user.self"]] + used[["sys.self"]])
}

with_plexor <- seconds(plexor(f, rep(-5, n), rep(5, n), control = control(evaluations)))
in_memory <- seconds(session <- drive(evaluations))
result <- seconds(plexor_session_result(session))
log <- tempfile(fileext = ".csv")
with_log <- seconds(drive(evaluations, log))
times <- rbind(with_plexor, in_memory, with_log, result)
cost <- data.frame(
  way = c("plexor(fn)", "session, no log", "session, with log", "plexor_session_result()"),
  us_per_evaluation = round(times[, "elapsed"] / evaluations * 1e6, 1),
  cpu_us_per_evaluation = round(times[, "cpu"] / evaluations * 1e6, 1))
cat(sprintf("Per evaluation, %d evaluations of sum(x * x), n = %d\n\n", evaluations, n))
print(cost, row.names = FALSE)

# The big log as its session would write it, in one go.
big_log <- tempfile(fileext = ".csv")
write_seconds <- seconds({
  big <- drive(logged)
  plexor:::write_session_log_header(
    big_log, plexor:::log_settings(big$bounds, big$control, big$seed), big$columns)
  plexor:::append_session_rows(big_log, seq_len(big$answered),
                               big$points[seq_len(big$answered), , drop = FALSE],
                               big$values[seq_len(big$answered)])
})
reopen <- seconds(reopened <- plexor_session(rep(-5, n), rep(5, n), control = control(logged),
                                             log = big_log))
stopifnot(plexor_session_finished(reopened))
cat(sprintf(paste0("\nA log of %d evaluations (%.1f MB): driven and written in %.1f s; ",
                   "re-opened in %.2f s elapsed, %.2f s CPU (%.1f us per evaluation)\n"),
            logged, file.size(big_log) / 1e6, write_seconds[["elapsed"]], reopen[["elapsed"]],
            reopen[["cpu"]], reopen[["cpu"]] / logged * 1e6))

# Several searches: each ask holds one point of each search still going on.
k <- 4L
several <- function(...) control(evaluations, searches = k, ...)
plexor_log <- tempfile(fileext = ".csv")
times <- rbind(
  seconds(plexor(f, rep(-5, n), rep(5, n), control = several())),
  seconds(plexor(f, rep(-5, n), rep(5, n), control = several(log = plexor_log))),
  seconds(searches_session <- drive(evaluations, searches = k)),
  seconds(drive(evaluations, tempfile(fileext = ".csv"), searches = k)),
  seconds(plexor_session_result(searches_session)))
cost <- data.frame(
  way = c("plexor(fn)", "plexor(fn), with log", "session, no log", "session, with log",
          "plexor_session_result()"),
  us_per_evaluation = round(times[, 1L] / evaluations * 1e6, 1),
  cpu_us_per_evaluation = round(times[, 2L] / evaluations * 1e6, 1))
cat(sprintf("\nSeveral searches (searches = %d), per evaluation, %d evaluations in all\n\n",
            k, evaluations))
print(cost, row.names = FALSE)

# A log of several searches as plexor() writes it, re-opened by a session.
big_log <- tempfile(fileext = ".csv")
write_seconds <- seconds(plexor(f, rep(-5, n), rep(5, n),
                                control = control(logged, searches = k, log = big_log)))
reopen <- seconds(reopened <- plexor_session(rep(-5, n), rep(5, n),
                                             control = control(logged, searches = k),
                                             log = big_log))
stopifnot(plexor_session_finished(reopened))
cat(sprintf(paste0("\nA log of %d searches, %d evaluations (%.1f MB): written by plexor() in ",
                   "%.1f s; re-opened in %.2f s elapsed, %.2f s CPU (%.1f us per evaluation)\n"),
            k, logged, file.size(big_log) / 1e6, write_seconds[["elapsed"]],
            reopen[["elapsed"]], reopen[["cpu"]], reopen[["cpu"]] / logged * 1e6))
