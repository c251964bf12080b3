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
