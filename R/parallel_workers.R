# The workers' side of a parallel search, whatever the engine: loading
# plexor, receiving the search once, running its jobs.

# What a worker keeps between the jobs of one search: the search's
# arguments for the worker, with a frame that holds `...`.
worker_state <- new.env(parent = emptyenv())

# Loads plexor on a worker from the library this session loaded it from, so
# that no other installed version answers; a worker that has no such
# directory (another machine) looks in this session's library paths, then
# in its own. Runs before the worker has loaded plexor, so it must not need
# it: its environment is base.
load_plexor_on_worker <- function(library, paths, version) {
    loaded <- isNamespaceLoaded("plexor")
    if (!loaded) {
        if (dir.exists(file.path(library, "plexor"))) {
            loadNamespace("plexor", lib.loc = library)
        } else {
            .libPaths(unique(c(paths, .libPaths())))
            loadNamespace("plexor")
        }
    }
    found <- as.character(getNamespaceVersion("plexor"))
    if (!identical(found, version)) {
        stop(sprintf(paste0("the worker has plexor %s loaded, this session %s: ",
                            "start the cluster's workers anew"), found, version),
             call. = FALSE)
    }
    TRUE
}
environment(load_plexor_on_worker) <- baseenv()

# The search, once per worker: the packages fn needs are attached and the
# globals it uses assigned in the worker's global environment, where a
# function defined at the top level of a script looks for them. What they
# shadow there is kept, and put back when the search ends.
begin_worker_search <- function(search) {
    attach_packages(search$packages)
    end_worker_search()
    env <- globalenv()
    global_names <- as.character(names(search$globals))
    had <- global_names[vapply(global_names, exists, logical(1), envir = env,
                               inherits = FALSE)]
    worker_state$shadowed <- mget(had, envir = env)
    worker_state$globals <- global_names
    list2env(search$globals, envir = env)
    frame <- do.call(dots_frame, search$dots, quote = TRUE)
    # The number of the job's evaluation running, which the library sets.
    worker_state$search <- c(search$arguments,
                             list(frame = frame, evaluation = integer(1L)))
    worker_state$id <- search$id
    TRUE
}

# The worker keeps nothing of the search (the packages stay attached), and
# its own variables are as they were.
end_worker_search <- function() {
    env <- globalenv()
    rm(list = intersect(worker_state$globals, ls(env, all.names = TRUE)), envir = env)
    list2env(as.list(worker_state$shadowed), envir = env)
    worker_state$globals <- NULL
    worker_state$shadowed <- NULL
    worker_state$search <- NULL
    worker_state$id <- NULL
    TRUE
}

# Attaches the packages fn needs, those not attached yet. Runs also where
# plexor is not loaded (the check of a resumed log), so its environment is
# base.
attach_packages <- function(packages) {
    for (package in packages) {
        if (!paste0("package:", package) %in% search()) {
            suppressPackageStartupMessages(
                attachNamespace(loadNamespace(package)))
        }
    }
}
environment(attach_packages) <- baseenv()

dots_frame <- function(...) environment()

# A warning raised by fn itself names its call as fn(x), not by the
# function's whole text, and keeps its own x: the library puts each point
# into one call that it reuses.
relayed_warning <- function(condition) {
    call <- conditionCall(condition)
    if (is.call(call) && is.function(call[[1L]])) {
        call[[1L]] <- quote(fn)
        condition$call <- call
    }
    condition
}

# A job of the search, on a worker: list(answer, warnings, at), the warnings
# that fn raised, in order, and the job's evaluation (from 1) that raised
# each, for this session to raise again as it reads that evaluation. A
# worker that holds no search of the job's token (it joined after the search
# was sent, or was restarted) says so, and is set up before the job comes
# again.
run_worker_job <- function(job, id = NULL) {
    search <- worker_state$search
    if (is.null(search) || !identical(worker_state$id, id)) {
        return(structure(list(), class = "plexor_unprepared"))
    }
    warnings <- list()
    at <- integer()
    evaluation <- search$evaluation
    answer <- withCallingHandlers(
        .Call(wrap__plexor_worker$address, job, search),
        warning = function(w) {
            warnings[[length(warnings) + 1L]] <<- relayed_warning(w)
            at[[length(at) + 1L]] <<- evaluation[[1L]]
            invokeRestart("muffleWarning")
        })
    # Complexes run side by side number their warnings by round; each round
    # goes with its first evaluation in the search's order.
    rounds <- attr(answer, "evaluation_of_round")
    if (!is.null(rounds)) {
        attr(answer, "evaluation_of_round") <- NULL
        if (length(rounds) > 0L) at <- rounds[pmin(pmax(at, 1L), length(rounds))]
    }
    list(answer, warnings, at)
}
