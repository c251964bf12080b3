# What the mapping between the search's space and fn's parameters costs per
# evaluation, as a share of the floor (the same R function called as often
# from C through R_tryEval, with a fresh double vector per call): plexor()
# with plain bounds (no mapping at all), with one parameter fixed (the
# mapping on, no transform), and with every free parameter on the log scale.
# Rounds interleaved, so that a slow spell of a shared machine reaches all
# alike. From the package root, against an installed plexor:
#   R_LIBS=<library> Rscript bench/parameter_mapping_cost.R [evaluations] [rounds]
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

# The fixed case searches the same n parameters and puts one more, fixed,
# back for fn: the search's own work is the plain one's.
measures <- list(
  floor = function(n) {
    .Call(floor_dll$floor_reused_call, sum_of_squares, n, evaluations)
    evaluations
  },
  plain = function(n) {
    plexor(sum_of_squares, rep(0.1, n), rep(5, n), control = spend_all)$counts
  },
  one_fixed = function(n) {
    plexor(sum_of_squares, rep(0.1, n + 1L), c(rep(5, n), 0.1), control = spend_all)$counts
  },
  all_log = function(n) {
    plexor(sum_of_squares, rep(0.1, n), rep(5, n), transform = rep("log", n),
           control = spend_all)$counts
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
  # Differences to the plain search within a round, as a share of the floor.
  share <- function(name) median((times[, name] - times[, "plain"]) / times[, "floor"])
  data.frame(n = n, floor_ns = round(median(times[, "floor"]) * 1e9),
             plain_over_floor = median(times[, "plain"] / times[, "floor"]),
             fixed_mapping = share("one_fixed"), log_transform = share("all_log"))
})
table <- do.call(rbind, rows)
cat(sprintf(paste0("The mapping's cost per evaluation as a share of the floor, sum(x * x), ",
                   "%d evaluations, median of %d rounds\n\n"), evaluations, rounds))
print(format(table, digits = 3), row.names = FALSE)
cat("\nfixed_mapping: the mapping on with no transform (one parameter fixed); target <= 0.02\n")
cat("log_transform: every parameter on the log scale (exp per parameter and evaluation)\n")
