# What an evaluation log costs: the time per evaluation that writing it adds
# to a search (with a cheap objective, and as a share of a 1 ms model run),
# and how fast a resumed search replays a log of 100 000 evaluations. From
# the package root, against an installed plexor:
#   R_LIBS=<library> Rscript bench/evaluation_log.R [evaluations] [rounds]
library(plexor)

arguments <- commandArgs(trailingOnly = TRUE)
evaluations <- if (length(arguments) >= 1) as.integer(arguments[[1]]) else 100000L
rounds <- if (length(arguments) >= 2) as.integer(arguments[[2]]) else 5L

sum_of_squares <- function(x) sum(x * x)
control <- function(...) {
  plexor_control(max_evaluations = evaluations, parameter_epsilon = 1e-300, seed = 1,
                 complexes = 4, ...)
}
elapsed <- function(expr) {
  gc()
  start <- proc.time()[["elapsed"]]
  force(expr)
  proc.time()[["elapsed"]] - start
}

rows <- lapply(c(2L, 10L, 30L), function(n) {
  times <- matrix(NA_real_, rounds, 4, dimnames = list(NULL, c("plain", "logged", "read", "resumed")))
  for (round in seq_len(rounds)) {
    path <- tempfile(fileext = ".csv")
    times[round, "plain"] <- elapsed(plexor(sum_of_squares, rep(-5, n), rep(5, n), control = control()))
    times[round, "logged"] <- elapsed(plexor(sum_of_squares, rep(-5, n), rep(5, n),
                                             control = control(log = path)))
    times[round, "read"] <- elapsed(plexor_read_log(path))
    times[round, "resumed"] <- elapsed(plexor(sum_of_squares, rep(-5, n), rep(5, n),
                                              control = control(log = path, resume = TRUE)))
    size <- file.size(path)
    unlink(path)
  }
  best <- apply(times, 2, min)
  data.frame(n = n, evaluations = evaluations,
             plain_ns = round(best[["plain"]] / evaluations * 1e9),
             log_adds_ns = round((best[["logged"]] - best[["plain"]]) / evaluations * 1e9),
             share_of_1ms_model = sprintf("%.2f%%", 100 * (best[["logged"]] - best[["plain"]]) /
                                            evaluations / 1e-3),
             log_mb = round(size / 2^20, 1),
             read_s = best[["read"]], resume_s = best[["resumed"]],
             replay_ns = round(best[["resumed"]] / evaluations * 1e9))
})
table <- do.call(rbind, rows)
cat(sprintf(paste0("Evaluation log: cost of writing it and speed of resuming from it ",
                   "(sum(x * x), %d evaluations, best of %d rounds)\n"), evaluations, rounds))
cat("log_adds_ns: time per evaluation that writing the log adds (one row, one write call)\n")
cat("resume_s: a resumed search that replays the whole log (reading it included)\n\n")
options(width = 150)
print(table, row.names = FALSE)

# ---- the start of a logged search: the problem's fingerprint and the lock ----
# A model with 50 MB of data in `...`: hashing the data is most of what a log
# adds to the start of a search, and of a resume (which also runs fn at the
# log's first, best and last points). One evaluation per search, so that the
# start is all that is timed.
data <- data.frame(a = runif(50 * 2^20 / 32), b = runif(50 * 2^20 / 32),
                   c = runif(50 * 2^20 / 32), d = runif(50 * 2^20 / 32))
model <- function(x, data) sum(x * x) + data$a[[1]]
start_control <- function(...) plexor_control(max_evaluations = 1, seed = 1, ...)
starts <- matrix(NA_real_, rounds, 5,
                 dimnames = list(NULL, c("plain", "fingerprint", "logged", "logged_small", "resumed")))
for (round in seq_len(rounds)) {
  path <- tempfile(fileext = ".csv")
  small <- tempfile(fileext = ".csv")
  starts[round, "plain"] <- elapsed(plexor(model, c(-1, -1), c(1, 1), data = data,
                                           control = start_control()))
  starts[round, "fingerprint"] <- elapsed(plexor:::problem_fingerprint(model, list(data = data)))
  starts[round, "logged"] <- elapsed(plexor(model, c(-1, -1), c(1, 1), data = data,
                                            control = start_control(log = path)))
  starts[round, "logged_small"] <- elapsed(plexor(model, c(-1, -1), c(1, 1), data = data[1, ],
                                                  control = start_control(log = small)))
  starts[round, "resumed"] <- elapsed(plexor(model, c(-1, -1), c(1, 1), data = data,
                                             control = start_control(log = path, resume = TRUE)))
  unlink(c(path, small))
}
best <- apply(starts, 2, min)
cat(sprintf(paste0("\nThe start of a search with %.0f MB in `...` (one evaluation; best of %d ",
                   "rounds), in milliseconds\n"), as.numeric(object.size(data)) / 2^20, rounds))
cat("fingerprint: hashing fn, its variables and `...` (serialized to a temporary file, MD5)\n")
cat("log_start: a new log (fingerprint, header, create and lock) over the search without a log\n")
cat("log_start_1_row: the same with one row of the data in `...`: the header, the file and the lock\n")
cat("resume_start: resuming that log (fingerprint, reading it, lock, fn at its logged points)\n\n")
print(data.frame(plain_ms = round(best[["plain"]] * 1e3, 1),
                 fingerprint_ms = round(best[["fingerprint"]] * 1e3, 1),
                 log_start_ms = round((best[["logged"]] - best[["plain"]]) * 1e3, 1),
                 log_start_1_row_ms = round(best[["logged_small"]] * 1e3 - best[["plain"]] * 1e3, 1),
                 resume_start_ms = round((best[["resumed"]] - best[["plain"]]) * 1e3, 1)),
      row.names = FALSE)
