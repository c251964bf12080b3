# The parallel search, plexor_control(parallel = TRUE): the independent-complex
# search, in this process (cluster = NULL) or with its jobs on the workers of
# an R cluster. The library asks the dispatcher made here to run the jobs of
# each batch or loop, and reads the answers in the search's own order, so the
# outcome for a seed does not depend on the cluster.

# ---- the workers' life ----------------------------------------------------

# Loads plexor on every worker and sends the search once. An interrupt here
# waits for the workers' answers like one during the search, and the search
# then ends as an interrupted search ends, at its first request for jobs.
start_workers <- function(engine, dispatcher, arguments, frame, control, fn) {
    # `...` is forced here and sent once to each worker, with fn; its own
    # errors are not the cluster's.
    search <- list(id = engine$search_id,
                   arguments = worker_arguments(arguments),
                   dots = eval(quote(list(...)), frame),
                   globals = worker_globals(control$globals, fn),
                   packages = control$packages)
    waiting <- paste0("the cluster's workers to receive `fn` and its data; ",
                      "the search then stops as interrupted")
    tryCatch(dispatcher$guard(function() {
        engine$prepare(load_plexor_on_worker,
                        list(dirname(getNamespaceInfo("plexor", "path")),
                             .libPaths(),
                             as.character(getNamespaceVersion("plexor"))),
                        "loading plexor")
        engine$prepare(begin_worker_search, list(search), "starting the search")
    }, waiting), interrupt = function(condition) NULL)
    invisible()
}

# Ends the search on the workers, however it ended: every job sent is waited
# for, then the workers drop the search. A worker that died is left alone.
# The search's result is in hand: an interrupt here (workers that never
# answer) gives the workers up and keeps the result.
end_workers <- function(engine, dispatcher) {
    tryCatch({
        try(dispatcher$finish(), silent = TRUE)
        if (engine$usable()) {
            try(dispatcher$guard(function() {
                engine$call_all(end_worker_search, list(), "ending the search")
            }), silent = TRUE)
        }
    }, interrupt = function(condition) {
        message("plexor: the workers were left without ending the search on them")
    })
    invisible()
}

# The globals fn needs on the workers: a named list, or names looked up from
# fn's environment.
worker_globals <- function(globals, fn) {
    if (is.null(globals)) return(list())
    if (is.list(globals)) return(globals)
    where <- environment(fn) %||% globalenv()
    found <- vapply(globals, exists, logical(1), envir = where)
    if (!all(found)) {
        stop(sprintf("`globals`: %s not found from `fn`'s environment",
                     paste0("`", globals[!found], "`", collapse = ", ")),
             call. = FALSE)
    }
    mget(globals, envir = where, inherits = TRUE)
}

# ---- options ------------------------------------------------------------

# Any cluster of the parallel package's interface; its nodes are the
# business of the cluster's own methods.
is_cluster <- function(value) {
    inherits(value, "cluster") && length(value) >= 1L
}

as_cluster <- function(cluster, parallel) {
    if (is.null(cluster)) {
        return(NULL)
    }
    if (!is_cluster(cluster) && !identical(cluster, "mirai")) {
        stop(sprintf(paste0("`cluster` must be NULL or a cluster made by ",
                            "parallel::makeCluster(), parallelly or ",
                            "mirai::make_cluster(), or \"mirai\" for the ",
                            "daemons of mirai::daemons(), not %s"),
                     describe_value(cluster)), call. = FALSE)
    }
    if (!parallel) {
        stop(paste0("`cluster` needs `parallel = TRUE`: the parallel search ",
                    "draws other random numbers than the serial one, so it ",
                    "gives another result for the same seed"), call. = FALSE)
    }
    cluster
}

# Objects and packages fn needs on the workers: names or a named list; names
# of packages.
as_globals <- function(globals) {
    if (is.null(globals)) return(NULL)
    named <- is.list(globals) && length(globals) > 0L &&
        !is.null(names(globals)) && all(nzchar(names(globals)))
    if (!(is.character(globals) && !anyNA(globals) && all(nzchar(globals))) &&
        !named) {
        stop(sprintf(paste0("`globals` must be NULL, the names of the objects ",
                            "`fn` uses, or a named list of them, not %s"),
                     describe_value(globals)), call. = FALSE)
    }
    globals
}

as_packages <- function(packages) {
    if (is.null(packages)) return(NULL)
    if (!is.character(packages) || anyNA(packages) || !all(nzchar(packages))) {
        stop(sprintf(paste0("`packages` must be NULL or the names of the ",
                            "packages `fn` uses, not %s"),
                     describe_value(packages)), call. = FALSE)
    }
    packages
}
