# The parallel search, plexor_control(parallel = TRUE): the independent-complex
# search, in this process (cluster = NULL) or with its jobs on the workers of
# an R cluster. The library asks the dispatcher made here to run the jobs of
# each batch or loop, and reads the answers in the search's own order, so the
# outcome for a seed does not depend on the cluster.

# One parallel search in the library, with the same inputs and the same
# result list as run_search().
run_parallel_search <- function(fn, frame, bounds, control, seed, record) {
    arguments <- search_arguments(fn, bounds, control, seed)
    worst <- identical(control$nonfinite, "worst")
    cluster <- control$cluster
    dispatch <- NULL
    workers <- 1L
    if (!is.null(cluster)) {
        # `...` is forced here and sent once to each worker, with fn.
        dots <- eval(quote(list(...)), frame)
        start_workers(cluster, list(arguments = arguments, dots = dots,
                                    names = bounds$names,
                                    fnscale = control$fnscale,
                                    nonfinite_worst = worst))
        on.exit(end_workers(cluster), add = TRUE)
        dispatch <- function(jobs) run_jobs(cluster, jobs)
        workers <- length(cluster)
    }
    progress <- search_progress(control)
    on.exit(progress$done(), add = TRUE)
    options <- list(frame, bounds$names, control$fnscale, dispatch, workers,
                    progress$reporter, progress$report_every, 0.5, worst,
                    search_strategy(control))
    raw <- tryCatch(
        progress$around(.Call(wrap__plexor_parallel_search$address, arguments,
                              options, record)),
        error = function(e) stop(conditionMessage(e), call. = FALSE))
    if (isTRUE(raw$cluster_stopped) && identical(raw$status, "failed") &&
        inherits(raw$condition, "error")) {
        raw$log_error <- conditionMessage(raw$condition)
    }
    raw
}

search_arguments <- function(fn, bounds, control, seed) {
    list(fn, bounds$lower, bounds$upper, control$max_evaluations,
         control$kstop, control$pcento, seed, control$complexes,
         control$points_per_complex, control$simplex_size,
         control$evolution_steps, control$min_complexes,
         !is.null(bounds$x0), bounds$x0, control$parameter_epsilon)
}

# ---- the workers --------------------------------------------------------

# What a worker keeps between the jobs of one search: fn, the search's
# arguments, a frame that holds `...`, the names and fnscale.
worker_state <- new.env(parent = emptyenv())

# Makes the package loadable on every worker (a PSOCK worker does not know
# the library paths of this session unless told) and sends the search once.
start_workers <- function(cluster, search) {
    # Runs before the worker has loaded plexor, so it must not need it.
    load_plexor <- function(paths) {
        .libPaths(unique(c(paths, .libPaths())))
        loadNamespace("plexor")
        TRUE
    }
    environment(load_plexor) <- baseenv()
    cluster_call(cluster, load_plexor, .libPaths())
    cluster_call(cluster, begin_worker_search, search)
    invisible()
}

# Ends the search on the workers; a worker that went away is left alone.
end_workers <- function(cluster) {
    try(cluster_call(cluster, end_worker_search), silent = TRUE)
    invisible()
}

cluster_call <- function(cluster, fun, ...) {
    tryCatch(parallel::clusterCall(cluster, fun, ...), error = function(e) {
        cluster_error(sprintf("the cluster could not start the search: %s",
                              conditionMessage(e)))
    })
}

begin_worker_search <- function(search) {
    frame <- do.call(dots_frame, search$dots, quote = TRUE)
    worker_state$search <- list(arguments = search$arguments, frame = frame,
                                names = search$names, fnscale = search$fnscale,
                                nonfinite_worst = search$nonfinite_worst)
    TRUE
}

end_worker_search <- function() {
    worker_state$search <- NULL
    TRUE
}

dots_frame <- function(...) environment()

# A job of the search, on a worker.
run_worker_job <- function(job) {
    search <- worker_state$search
    if (is.null(search)) {
        stop("this worker has no plexor search to run jobs for", call. = FALSE)
    }
    .Call(wrap__plexor_worker$address, job, search$arguments, search$frame,
          search$names, search$fnscale, search$nonfinite_worst)
}

# ---- load-balanced jobs ---------------------------------------------------

# Runs the jobs on the cluster, each on the first worker that is free, and
# returns their answers in the jobs' order. However this ends (an interrupt,
# a failing worker), every job sent is waited for before it returns, so that
# no job is left running and the cluster stays usable.
run_jobs <- function(cluster, jobs) {
    send_call <- utils::getFromNamespace("sendCall", "parallel")
    receive <- utils::getFromNamespace("recvData", "parallel")
    count <- length(jobs)
    answers <- vector("list", count)
    busy <- integer(length(cluster))  # the job each worker runs, 0 when free
    next_job <- 1L
    failure <- NULL

    give <- function(node) {
        send_call(cluster[[node]], run_worker_job, list(jobs[[next_job]]),
                  tag = next_job)
        busy[node] <<- next_job
        next_job <<- next_job + 1L
    }
    # Waits for one answer: the wait can be interrupted, the reading cannot,
    # so an answer is never half read or lost.
    take <- function() {
        nodes <- which(busy > 0L)
        connections <- lapply(cluster[nodes], `[[`, "con")
        repeat {
            ready <- socketSelect(connections)
            if (any(ready)) break
        }
        node <- nodes[which.max(ready)]
        suspendInterrupts({
            message <- receive(cluster[[node]])
            job <- busy[node]
            busy[node] <<- 0L
            if (isTRUE(message$success)) {
                answers[job] <<- list(message$value)
            } else if (is.null(failure)) {
                failure <<- as.character(message$value)
            }
        })
        node
    }
    drain <- function() {
        while (any(busy > 0L)) take()
    }
    on.exit(suspendInterrupts(drain()))

    suspendInterrupts(for (node in seq_len(min(length(cluster), count))) give(node))
    while (any(busy > 0L)) {
        node <- take()
        if (next_job <= count && is.null(failure)) suspendInterrupts(give(node))
    }
    if (!is.null(failure)) {
        cluster_error(sprintf("a worker of the cluster failed: %s",
                              sub("\n$", "", failure)))
    }
    answers
}

cluster_error <- function(message) {
    stop(structure(class = c("plexor_cluster_error", "error", "condition"),
                   list(message = message, call = NULL)))
}

# ---- options ------------------------------------------------------------

is_cluster <- function(value) {
    inherits(value, "cluster") && length(value) >= 1L &&
        all(vapply(unclass(value), function(node) {
            is.list(node) && inherits(node[["con"]], "connection")
        }, logical(1)))
}

as_cluster <- function(cluster, parallel) {
    if (is.null(cluster)) {
        return(NULL)
    }
    if (!is_cluster(cluster)) {
        stop(sprintf(paste0("`cluster` must be NULL or a cluster made by ",
                            "parallel::makeCluster() (PSOCK or FORK) or ",
                            "parallelly::makeClusterPSOCK(), not %s"),
                     describe_value(cluster)), call. = FALSE)
    }
    if (!parallel) {
        stop(paste0("`cluster` needs `parallel = TRUE`: the parallel search ",
                    "draws other random numbers than the serial one, so it ",
                    "gives another result for the same seed"), call. = FALSE)
    }
    cluster
}
