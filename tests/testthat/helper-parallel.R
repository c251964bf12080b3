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

# The workers' own `target` and `fresh` after a search whose globals shadow
# `target` and add `fresh`; `on_workers(expr)` evaluates expr on every worker.
workers_after_shadowing_search <- function(cluster, on_workers) {
  fn <- function(x) sum((x - target)^2) + fresh
  environment(fn) <- globalenv()
  plexor(fn, c(-1, -1), c(1, 1),
         control = plexor_control(seed = 1, max_evaluations = 100, parallel = TRUE,
                                  cluster = cluster, globals = list(target = 0.3, fresh = 0)))
  on_workers(quote(list(target = get0("target"), fresh = exists("fresh"))))
}
on_cluster_workers <- function(cluster) {
  function(expr) parallel::clusterCall(cluster, eval, expr, envir = globalenv())
}
