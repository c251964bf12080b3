# The check of a resumed log's points on one worker of the search's cluster,
# where fn may need what only the workers have: a package loaded there, or
# the globals and packages that plexor_control() sends. The worker is set up
# as for a job (packages attached, globals assigned), and left as it was.

evaluate_on_worker <- function(cluster, points, dots, globals, packages,
                               call_arguments) {
    arguments <- list(points = points, dots = dots, globals = globals,
                      packages = packages, attach_packages = attach_packages,
                      load_plexor = load_plexor_on_worker,
                      plexor = list(dirname(getNamespaceInfo("plexor", "path")),
                                    .libPaths(),
                                    as.character(getNamespaceVersion("plexor"))),
                      call_arguments = call_arguments)
    tryCatch(
        if (identical(cluster, "mirai")) on_mirai_daemon(check_points, arguments)
        else parallel::clusterCall(cluster[1L], check_points, arguments)[[1L]],
        error = function(e) {
            stop(sprintf(paste0("the log could not be checked on a worker ",
                                "of the cluster: %s"), conditionMessage(e)),
                 call. = FALSE)
        })
}

# On the worker: fn's value or error at each point, called by the library
# with the `...` values as the search's jobs call it.
check_points <- function(arguments) {
    # The workers' own loading and attaching, sent along: plexor may not be
    # loaded here yet.
    do.call(arguments$load_plexor, arguments$plexor)
    arguments$attach_packages(arguments$packages)
    env <- globalenv()
    global_names <- as.character(names(arguments$globals))
    had <- global_names[vapply(global_names, exists, TRUE, envir = env, inherits = FALSE)]
    saved <- mget(had, envir = env)
    on.exit({
        rm(list = intersect(global_names, ls(env, all.names = TRUE)), envir = env)
        list2env(saved, envir = env)
    })
    list2env(arguments$globals, envir = env)
    plexor <- asNamespace("plexor")
    frame <- do.call(plexor$dots_frame, arguments$dots, quote = TRUE)
    call_arguments <- c(arguments$call_arguments, list(frame = frame))
    lapply(arguments$points, function(x) plexor$library_evaluate(call_arguments, x))
}
# Needs nothing of plexor on the worker.
environment(check_points) <- baseenv()

# One task on the user's mirai daemons, waited for.
on_mirai_daemon <- function(fun, arguments) {
    mirai_engine()  # its refusals: no mirai package, no daemons
    # A language object in a variable, as the engine sends its jobs, so that
    # R's code check sees no undefined `run`.
    check_call <- quote(run(arguments))
    task <- mirai::mirai(check_call, .args = list(run = fun, arguments = arguments))
    value <- mirai::call_mirai(task)$data
    if (mirai::is_mirai_error(value) || mirai::is_error_value(value)) {
        stop(sub("\n$", "", if (mirai::is_mirai_error(value)) conditionMessage(value)
                            else error_value_text(value)), call. = FALSE)
    }
    value
}
