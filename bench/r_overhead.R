# Cost of a search per evaluation against the floor: the same R objective
# called the same number of times from C with a fresh double vector per call
# through R_tryEval. Run from the package root against an installed plexor:
#   R_LIBS=<library> Rscript bench/r_overhead.R [evaluations] [runs]
library(plexor)

arguments <- commandArgs(trailingOnly = TRUE)
evaluations <- if (length(arguments) >= 1) as.integer(arguments[[1]]) else 100000L
runs <- if (length(arguments) >= 2) as.integer(arguments[[2]]) else 7L

floor_source <- normalizePath(file.path("bench", "r_overhead_floor.c"))
build_dir <- tempfile("plexor-floor-")
dir.create(build_dir)
file.copy(floor_source, build_dir)
old <- setwd(build_dir)
status <- system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", "r_overhead_floor.c"),
                  stdout = FALSE, stderr = FALSE)
setwd(old)
if (status != 0) stop("could not build the floor routine")
floor_dll <- dyn.load(file.path(build_dir, paste0("r_overhead_floor", .Platform$dynlib.ext)))

sum_of_squares <- function(x) sum(x^2)

seconds <- function(expr) {
  gc()
  unname(system.time(expr)[["elapsed"]])
}

search <- function(n) {
  # pcento 0 and a parameter threshold below any reachable range: the search
  # spends its whole budget.
  plexor_minimize(sum_of_squares, rep(-5, n), rep(5, n), evaluations, 5L, 0, 1L, 4L,
                  NULL, NULL, NULL, NULL, FALSE, NULL, 1e-300)
}

rows <- lapply(c(2L, 10L, 30L), function(n) {
  counts <- search(n)$counts
  search_times <- floor_times <- new_call_times <- numeric(runs)
  for (run in seq_len(runs)) {
    search_times[run] <- seconds(search(n))
    floor_times[run] <- seconds(.Call(floor_dll$floor_reused_call, sum_of_squares, n, counts))
    new_call_times[run] <- seconds(.Call(floor_dll$floor_new_call, sum_of_squares, n, counts))
  }
  per_eval <- function(times) median(times) / counts * 1e9
  data.frame(n = n, evaluations = counts,
             search_ns = per_eval(search_times), floor_ns = per_eval(floor_times),
             ratio = median(search_times) / median(floor_times),
             floor_new_call_ns = per_eval(new_call_times),
             ratio_new_call = median(search_times) / median(new_call_times))
})
table <- do.call(rbind, rows)

cat(sprintf("plexor: search cost per evaluation against the floor (median of %d runs)\n", runs))
cat("floor: fresh vector per call in a call built once; floor_new_call: call built anew per evaluation\n\n")
print(format(table, digits = 3), row.names = FALSE)
cat("\ntarget: ratio <= 1.20\n")
