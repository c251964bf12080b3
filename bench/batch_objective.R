# What a batch objective (plexor_control(batch = TRUE)) costs per evaluation,
# against the floor of bench/plexor_cost.R (the one-point fn called from C
# with a fresh vector per call). The fn is vectorised: sum of squares of each
# row. A batch of b points is a search's initial population of b points
# (complexes = b / 5, points_per_complex = 5), with the budget b, so that
# every evaluation is in it; plexor()'s fixed cost per call (argument checks,
# the result) is taken out: it is measured as a one-point search with a
# budget of 1, less one floor evaluation. From the package root:
#   R_LIBS=<library> nice Rscript bench/batch_objective.R [rounds] [searches]
library(plexor)

arguments <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(arguments) >= 1) as.integer(arguments[[1]]) else 3L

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

one_point <- function(x) sum(x * x)
rows <- function(x) rowSums(x * x)
repeats <- if (length(arguments) >= 2) as.integer(arguments[[2]]) else 200L  # searches per measure

timed <- function(expr_fn, times) {
  gc()
  start <- proc.time()[["elapsed"]]
  for (i in seq_len(times)) expr_fn()
  (proc.time()[["elapsed"]] - start) / times
}

measure <- function(n, b) {
  control <- function(budget, batch) {
    plexor_control(max_evaluations = budget, complexes = b / 5, points_per_complex = 5,
                   simplex_size = 2, seed = 1, batch = batch)
  }
  floor_eval <- {
    calls <- 200000L
    gc()
    start <- proc.time()[["elapsed"]]
    .Call(floor_dll$floor_reused_call, one_point, n, calls)
    (proc.time()[["elapsed"]] - start) / calls
  }
  fixed <- timed(function() plexor(one_point, rep(-5, n), rep(5, n), control = control(1, FALSE)),
                 repeats) - floor_eval
  batch <- timed(function() plexor(rows, rep(-5, n), rep(5, n), control = control(b, TRUE)),
                 repeats)
  one <- timed(function() plexor(one_point, rep(-5, n), rep(5, n), control = control(b, FALSE)),
               repeats)
  c(floor_ns = floor_eval * 1e9, batch = (batch - fixed) / b / floor_eval,
    one_point = (one - fixed) / b / floor_eval)
}

table <- NULL
for (n in c(2L, 10L, 30L)) {
  for (b in c(5L, 10L, 20L, 50L, 100L)) {
    values <- replicate(rounds, measure(n, b))
    table <- rbind(table, data.frame(n = n, batch_points = b,
                                     floor_ns = round(median(values["floor_ns", ])),
                                     batch_over_floor = median(values["batch", ]),
                                     one_point_over_floor = median(values["one_point", ])))
  }
}
cat(sprintf(paste0("Cost per evaluation of a search's batch of points against the floor ",
                   "(one-point fn called from C), median of %d rounds of %d searches\n\n"),
            rounds, repeats))
print(format(table, digits = 3), row.names = FALSE)
cat("\ntarget: batch_over_floor <= 0.3 where the batch holds 20 points or more\n")
