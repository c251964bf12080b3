# A batch fn on a PSOCK cluster of 2 workers with parallel = TRUE: each
# worker evolves its share of a loop's complexes side by side, so fn gets one
# row of each per call, against the one-point fn on the same cluster (one
# call per point). fn is a vectorisable Rosenbrock with a fixed cost per
# call (a model's start-up, simulated by `start` repetitions of a small sum),
# n = 10; the whole budget is spent. Elapsed seconds, the same outcome
# checked. From the package root:
#   R_LIBS=<library> nice Rscript bench/batch_on_cluster.R [evaluations]
library(plexor)

arguments <- commandArgs(trailingOnly = TRUE)
evaluations <- if (length(arguments) >= 1) as.integer(arguments[[1]]) else 20000L
n <- 10L

start_up <- function() { s <- 0; for (i in 1:200) s <- s + i; s }
rows_fn <- function(x) {
  start_up()
  rowSums(100 * (x[, -1, drop = FALSE] - x[, -ncol(x), drop = FALSE]^2)^2 +
            (1 - x[, -ncol(x), drop = FALSE])^2)
}
point_fn <- function(x) {
  start_up()
  sum(100 * (x[-1] - x[-length(x)]^2)^2 + (1 - x[-length(x)])^2)
}

cluster <- parallel::makePSOCKcluster(2L)
on.exit(parallel::stopCluster(cluster))
rows <- list()
for (complexes in c(4L, 10L, 20L)) {
  control <- function(batch) {
    plexor_control(seed = 1, parallel = TRUE, complexes = complexes, batch = batch,
                   max_evaluations = evaluations, parameter_epsilon = 1e-300,
                   cluster = cluster, globals = "start_up")
  }
  one <- system.time(a <- plexor(point_fn, rep(-2, n), rep(2, n), control = control(FALSE)))
  batch <- system.time(b <- plexor(rows_fn, rep(-2, n), rep(2, n), control = control(TRUE)))
  rows[[length(rows) + 1L]] <- data.frame(
    complexes = complexes, rows_per_call = ceiling(complexes / 2),
    one_point_s = round(one[["elapsed"]], 2), batch_s = round(batch[["elapsed"]], 2),
    ratio = round(batch[["elapsed"]] / one[["elapsed"]], 2),
    same_outcome = identical(a$par, b$par) && identical(a$value, b$value))
}
cat(sprintf("Batch fn on 2 PSOCK workers, n = %d, %d evaluations, parallel = TRUE\n\n",
            n, evaluations))
print(do.call(rbind, rows), row.names = FALSE)
