# What a batch objective (plexor_control(batch = TRUE)) costs per evaluation,
# against the floor of bench/plexor_cost.R (the one-point fn called from C
# with a fresh vector per call). The fn is vectorised: sum of squares of each
# row. Times are this process's CPU time. From the package root:
#   R_LIBS=<library> nice Rscript bench/batch_objective.R [rounds] [evaluations]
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
rows_fn <- function(x) rowSums(x * x)
# This process's CPU time (user and system), so that other processes on a
# loaded machine do not count.
cpu <- function() sum(proc.time()[c("user.self", "sys.self")])

timed <- function(expr_fn, times) {
  gc()
  start <- cpu()
  for (i in seq_len(times)) expr_fn()
  (cpu() - start) / times
}

# Within a search: the independent-complex search with `complexes` = B and
# no reduction of the complexes, so that every call of a batch fn holds up
# to B points (one of each complex); the same search with the one-point fn
# makes the same evaluations and the same search work, so the difference of
# the two searches' CPU times is the difference of the two objective paths.
# The one-point path costs the floor per evaluation (plus the stack, which
# both share), so the batch path's cost against the floor is
# 1 - (one-point search - batch search) / (evaluations x floor).
#
# fn_own: the batch fn's own cost per point, called from C on a matrix of
# `rows` rows (no search), against the same floor: what the batch path pays
# whatever the search does. batch_over_floor - fn_own is the search's part.
within_search <- function(n, b, evaluations, rows) {
  control <- function(batch) {
    plexor_control(max_evaluations = evaluations, complexes = b, min_complexes = b,
                   parameter_epsilon = 1e-300, seed = 1, parallel = TRUE, batch = batch)
  }
  floor_eval <- {
    calls <- 200000L
    gc()
    start <- cpu()
    .Call(floor_dll$floor_reused_call, one_point, n, calls)
    (cpu() - start) / calls
  }
  fn_own <- {
    calls <- max(1L, as.integer(200000L / rows))
    gc()
    start <- cpu()
    .Call(floor_dll$floor_batch_call, rows_fn, n, rows, calls)
    (cpu() - start) / (calls * rows)
  }
  batch <- timed(function() plexor(rows_fn, rep(-5, n), rep(5, n), control = control(TRUE)), 3L)
  one <- timed(function() plexor(one_point, rep(-5, n), rep(5, n), control = control(FALSE)), 3L)
  fit <- plexor(one_point, rep(-5, n), rep(5, n), control = control(FALSE))
  c(floor_ns = floor_eval * 1e9, batch = 1 - (one - batch) / (fit$counts * floor_eval),
    fn_own = fn_own / floor_eval)
}

# The mean number of rows of the batch fn's calls in the loops.
mean_rows <- function(n, b, evaluations) {
  sizes <- integer()
  counting <- function(x) {
    sizes[length(sizes) + 1L] <<- nrow(x)
    rowSums(x * x)
  }
  plexor(counting, rep(-5, n), rep(5, n),
         control = plexor_control(max_evaluations = evaluations, complexes = b,
                                  min_complexes = b, parameter_epsilon = 1e-300, seed = 1,
                                  parallel = TRUE, batch = TRUE))
  mean(sizes[-1L])
}

evaluations <- if (length(arguments) >= 2) as.integer(arguments[[2]]) else 20000L
table <- NULL
for (n in c(2L, 10L, 30L)) {
  for (b in c(5L, 10L, 20L, 25L, 50L, 100L)) {
    rows <- mean_rows(n, b, evaluations)
    values <- replicate(rounds, within_search(n, b, evaluations, max(1L, round(rows))))
    table <- rbind(table, data.frame(n = n, complexes = b, mean_rows = round(rows, 1),
                                     floor_ns = round(median(values["floor_ns", ])),
                                     batch_over_floor = round(median(values["batch", ]), 3),
                                     fn_own = round(median(values["fn_own", ]), 3)))
  }
}
cat(sprintf(paste0("Cost per evaluation of a batch fn against the floor (one-point fn called ",
                   "from C), within searches of %d evaluations with parallel = TRUE and ",
                   "`complexes` points per call (mean_rows: the loops' calls' mean rows; ",
                   "fn_own: the batch fn alone, called from C with mean_rows rows); ",
                   "median of %d rounds, CPU time\n\n"), evaluations, rounds))
print(table, row.names = FALSE)
cat("\ntarget: batch_over_floor <= 0.3 where the batch holds 20 points or more\n")
