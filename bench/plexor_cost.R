# What a user pays per evaluation: plexor(), plexor_minimize() and optim()'s
# Nelder-Mead, each against the floor (the same R function called as often
# from C through R_tryEval, with a fresh double vector per call), measured
# in one run with their rounds interleaved so that a slow spell of a shared
# machine reaches all of them alike. From the package root, against an
# installed plexor:
#   R_LIBS=<library> Rscript bench/plexor_cost.R [evaluations] [rounds]
library(plexor)

arguments <- commandArgs(trailingOnly = TRUE)
evaluations <- if (length(arguments) >= 1) as.integer(arguments[[1]]) else 60000L
rounds <- if (length(arguments) >= 2) as.integer(arguments[[2]]) else 7L

floor_dll <- local({
  build_dir <- tempfile("plexor-floor-")
  dir.create(build_dir)
  file.copy("bench/r_overhead_floor.c", build_dir)
  old <- setwd(build_dir)
  on.exit(setwd(old))
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "SHLIB", "-o", "floor.so", "r_overhead_floor.c"),
                    stdout = FALSE, stderr = FALSE)
  if (status != 0) stop("could not build the floor")
  dyn.load(file.path(build_dir, "floor.so"))
})

sum_of_squares <- function(x) sum(x * x)

# The whole budget is spent: no convergence test can stop the search.
spend_all <- plexor_control(max_evaluations = evaluations, parameter_epsilon = 1e-300,
                            seed = 1, complexes = 4)

measures <- list(
  floor = function(n) {
    .Call(floor_dll$floor_reused_call, sum_of_squares, n, evaluations)
    evaluations
  },
  plexor = function(n) {
    plexor(sum_of_squares, rep(-5, n), rep(5, n), control = spend_all)$counts
  },
  plexor_minimize = function(n) {
    plexor_minimize(sum_of_squares, rep(-5, n), rep(5, n), evaluations, 5L, 0, 1L, 4L,
                    NULL, NULL, NULL, NULL, FALSE, NULL, 1e-300)$counts
  },
  optim_nelder_mead = function(n) {
    start <- seq(-4, 4, length.out = n)
    fit <- optim(start, sum_of_squares, method = "Nelder-Mead",
                 control = list(maxit = evaluations, reltol = -1, abstol = -Inf))
    fit$counts[["function"]]
  }
)

seconds_per_evaluation <- function(measure, n) {
  gc()
  start <- proc.time()[["elapsed"]]
  calls <- measure(n)
  (proc.time()[["elapsed"]] - start) / calls
}

rows <- lapply(c(2L, 10L, 30L), function(n) {
  times <- matrix(NA_real_, rounds, length(measures), dimnames = list(NULL, names(measures)))
  for (round in seq_len(rounds)) {
    for (name in names(measures)) times[round, name] <- seconds_per_evaluation(measures[[name]], n)
  }
  # Ratios within a round, then the median over rounds.
  ratio <- function(name) median(times[, name] / times[, "floor"])
  data.frame(n = n, floor_ns = round(median(times[, "floor"]) * 1e9),
             plexor = ratio("plexor"), plexor_minimize = ratio("plexor_minimize"),
             optim_nelder_mead = ratio("optim_nelder_mead"),
             plexor_over_minimize = median(times[, "plexor"] / times[, "plexor_minimize"]))
})
table <- do.call(rbind, rows)
cat(sprintf(paste0("Cost per evaluation against the floor, sum(x * x), %d evaluations, ",
                   "median of %d rounds\n\n"), evaluations, rounds))
print(format(table, digits = 3), row.names = FALSE)
cat("\ntarget: plexor <= 1.30 (n = 2, 10), <= 1.70 (n = 30); plexor_over_minimize <= 1.10\n")
