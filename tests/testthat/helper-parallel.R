# The parallel search on real clusters: a search of a small bumpy problem,
# run with or without a cluster.

new_cluster <- function(workers, type = "PSOCK") {
  skip_if_valgrind()
  cluster <- parallel::makeCluster(workers, type = type)
  cluster
}

parallel_control <- function(cluster = NULL, ...) {
  plexor_control(seed = 11, max_evaluations = 500, complexes = 4, parallel = TRUE,
                 cluster = cluster, ...)
}

# A result without the call, which names the control given.
outcome <- function(result) {
  result$call <- NULL
  result
}

bumpy <- function(p, centre, width) sum((p - centre)^2) + 0.2 * sum(cos(width * p))
bounds <- list(lower = c(a = -2, b = -2, c = -2), upper = c(2, 2, 2))

search_with <- function(cluster, fn = bumpy, ...) {
  plexor(fn, bounds$lower, bounds$upper, centre = 0.3, width = 5,
         control = parallel_control(cluster, ...))
}
