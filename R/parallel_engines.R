# The engines that run a parallel search's jobs, each an S3 class that
# supplies what R/parallel_queue.R asks of it (send, receive, liveness):
# - cluster_engine: any cluster that the `parallel` package serves (PSOCK,
#   FORK, MPI, parallelly's, mirai::make_cluster()): jobs go to free
#   workers, one at a time each, and their answers are read as they arrive;
# - mirai_engine: mirai daemons set up by the user (cluster = "mirai"): jobs
#   are mirai tasks, sent as daemons free up and read as they resolve.
# A failure of the engine itself (no worker left, a stopped cluster) is an
# error of class plexor_worker_died; an R error on a worker outside fn is a
# plexor_cluster_error. fn's own failures travel in the answers.

# parallel has no public call that returns answers one by one:
# clusterApplyLB() returns when all are in. It is built on sendCall() and
# on reading a node's data (recvData(), recvOneResult()), whose methods
# every cluster type that it serves implements, mirai::make_cluster()'s
# included. They are unexported: they are looked up at each call, from the
# parallel package of the running R, so that a change in it shows at once.
parallel_function <- function(name) utils::getFromNamespace(name, "parallel")

# The search's token travels with each job: a worker set up for another
# search (or for none) answers that it is not set up, never with another
# search's fn.
send_call <- function(node, job, number, search_id) {
    parallel_function("sendCall")(node, worker_job_entry, list(job, search_id),
                                  tag = number)
}

# Each search's own token; no random draw, which would move R's stream.
search_token <- local({
    count <- 0L
    function() {
        count <<- count + 1L
        sprintf("%d-%s-%d", Sys.getpid(), format(Sys.time(), "%Y%m%d%H%M%OS6"), count)
    }
})

# A worker's answer that it holds no search of this token.
is_unprepared <- function(value) inherits(value, "plexor_unprepared")

# ---- clusters of the parallel package ---------------------------------------

cluster_engine <- function(cluster, search_id = search_token()) {
    # Nodes that talk over a socket (PSOCK, FORK) are watched one by one:
    # the state of each node's connection says which answered and which
    # died. Other nodes are read through the cluster's own method, which
    # cannot say which node failed.
    sockets <- all(vapply(cluster, function(node) {
        inherits(node$con, "sockconn")
    }, logical(1)))
    new_engine("cluster_engine", list(
        cluster = cluster, search_id = search_id, sockets = sockets,
        alive = rep(TRUE, length(cluster)),
        running = integer(length(cluster)),  # the job on each worker, or 0
        stopped = FALSE))
}

# The cluster's workers are stopped: once they are out of step (answers of
# others may be waiting unread), or given up, or none is left.
stop_cluster_workers <- function(engine) {
    if (!engine$stopped) {
        engine$stopped <- TRUE
        engine$running[] <- 0L
        engine$alive[] <- FALSE
        try(parallel::stopCluster(engine$cluster), silent = TRUE)
    }
}

cluster_lost <- function(engine, why) {
    stop_cluster_workers(engine)
    worker_died(sprintf(paste0(
        "a worker of the cluster died or cannot be reached (%s); plexor ",
        "stopped the cluster's workers, as answers of the others could ",
        "not be read in step: make a new cluster"), why))
}

engine_capacity.cluster_engine <- function(engine) {
    sum(engine$alive & engine$running == 0L)
}

engine_workers.cluster_engine <- function(engine) sum(engine$alive)

engine_send.cluster_engine <- function(engine, number, job) {
    node <- which(engine$alive & engine$running == 0L)[[1L]]
    failed <- tryCatch({
        send_call(engine$cluster[[node]], job, number, engine$search_id)
        NULL
    }, error = function(e) conditionMessage(e))
    if (is.null(failed)) {
        engine$running[[node]] <- number
        return(TRUE)
    }
    if (!engine$sockets) cluster_lost(engine, failed)
    engine$alive[[node]] <- FALSE
    failed
}

engine_receive.cluster_engine <- function(engine, seconds) {
    if (!engine$sockets) return(receive_one_answer(engine))
    busy <- which(engine$running != 0L)
    connections <- lapply(engine$cluster[busy], function(node) node$con)
    ready <- socketSelect(connections, timeout = if (is.finite(seconds)) seconds)
    lapply(busy[ready], function(node) {
        number <- engine$running[[node]]
        engine$running[[node]] <- 0L
        message <- tryCatch(parallel_function("recvData")(engine$cluster[[node]]),
                            error = function(e) e)
        if (inherits(message, "error")) {
            # A worker that died or whose machine went away: its socket
            # reads as closed.
            engine$alive[[node]] <- FALSE
            return(list(number = number, lost = sub("\n$", "", conditionMessage(message))))
        }
        if (!identical(as.integer(message$tag), number)) {
            cluster_lost(engine, "an answer came from a worker that was not running a job of this search")
        }
        list(number = number, value = cluster_answer(engine, message$value))
    })
}

# One answer through the cluster's own method: a failure to read says no
# node, so the cluster is out of step.
receive_one_answer <- function(engine) {
    got <- tryCatch(parallel_function("recvOneResult")(engine$cluster),
                    error = function(e) cluster_lost(engine, conditionMessage(e)))
    node <- got$node
    if (!is.numeric(node) || length(node) != 1L || is.na(node) ||
        node < 1 || node > length(engine$running) || engine$running[[node]] == 0L ||
        !identical(as.integer(got$tag), engine$running[[node]])) {
        cluster_lost(engine, "an answer came from a worker that was not running a job of this search")
    }
    number <- engine$running[[node]]
    engine$running[[node]] <- 0L
    value <- got$value
    # A connection's failure as mirai reports it (an errorValue that is no
    # R error): this node is lost.
    if (inherits(value, "errorValue") && !inherits(value, "miraiError")) {
        engine$alive[[node]] <- FALSE
        return(list(list(number = number,
                         lost = sprintf("its answer is \"%s\"", error_value_text(value)))))
    }
    list(list(number = number, value = cluster_answer(engine, value)))
}

cluster_answer <- function(engine, value) {
    # An R error on the worker outside fn.
    if (inherits(value, "try-error")) {
        cluster_error(sprintf("a job failed on a worker: %s",
                              sub("\n$", "", as.character(value)[[1L]])))
    }
    # A cluster's workers are all set up before the first job.
    if (is_unprepared(value)) {
        cluster_error(paste0("a job failed on a worker: this worker has no plexor ",
                             "search to run jobs for (it joined after the search had ",
                             "started, or was restarted)"))
    }
    value
}

engine_call.cluster_engine <- function(engine, fun, args, what) {
    if (!engine$sockets) {
        return(tryCatch(
            do.call(parallel::clusterCall, c(list(engine$cluster, fun), args)),
            error = function(e) {
                text <- conditionMessage(e)
                # parallel's calls report errors raised on the workers so.
                if (grepl("nodes? produced (an )?errors?", text)) {
                    cluster_error(sprintf("%s failed on a worker: %s", what, text))
                }
                cluster_lost(engine, sub("\n$", "", text))
            }))
    }
    # As clusterCall(), node by node, so that a worker that died is one
    # worker fewer and the others' answers are still read.
    nodes <- which(engine$alive)
    lost <- character()
    drop <- function(node, e) {
        engine$alive[[node]] <- FALSE
        lost[[length(lost) + 1L]] <<- sub("\n$", "", conditionMessage(e))
    }
    for (node in nodes) {
        tryCatch(parallel_function("sendCall")(engine$cluster[[node]], fun, args),
                 error = function(e) drop(node, e))
    }
    values <- list()
    for (node in nodes[engine$alive[nodes]]) {
        tryCatch(values[[length(values) + 1L]] <-
                     parallel_function("recvData")(engine$cluster[[node]])$value,
                 error = function(e) drop(node, e))
    }
    if (length(lost) > 0L) {
        left <- sum(engine$alive)
        text <- sprintf("%s of the cluster %s lost while %s (%s); %s",
                        count_of(length(lost), "worker"),
                        if (length(lost) == 1L) "was" else "were", what, lost[[1L]],
                        if (left > 0L) sprintf("the search goes on with %s",
                                               count_of(left, "worker"))
                        else "no worker is left")
        message("plexor: ", text)
        if (is.function(engine$on_lost)) engine$on_lost(text)
        if (left == 0L) cluster_lost(engine, lost[[1L]])
    }
    failed <- vapply(values, inherits, logical(1), "try-error")
    if (any(failed)) {
        cluster_error(sprintf("%s failed on a worker: %s", what,
                              sub("\n$", "", as.character(values[failed][[1L]])[[1L]])))
    }
    values
}

engine_cancel.cluster_engine <- function(engine) {
    if (engine$stopped) return(NULL)
    count <- sum(engine$alive)
    stop_cluster_workers(engine)
    sprintf(paste0("plexor stopped the cluster's %d workers, whose ",
                   "jobs it no longer waits for: make a new cluster ",
                   "for the next search"), count)
}

engine_no_worker_left.cluster_engine <- function(engine, why) cluster_lost(engine, why)

engine_usable.cluster_engine <- function(engine) !engine$stopped && any(engine$alive)

engine_running_text.cluster_engine <- function(engine) {
    count <- sum(engine$alive)
    sprintf("the jobs of this loop that the cluster's %d %s running",
            count, if (count == 1L) "worker is" else "workers are")
}

engine_noun.cluster_engine <- function(engine) "a worker of the cluster"

# ---- mirai daemons ------------------------------------------------------------

mirai_engine <- function(search_id = search_token()) {
    if (!requireNamespace("mirai", quietly = TRUE)) {
        stop("`cluster = \"mirai\"` needs the mirai package: ",
             "install.packages(\"mirai\")", call. = FALSE)
    }
    if (!mirai::daemons_set()) {
        stop("`cluster = \"mirai\"` runs the jobs on mirai daemons, and none ",
             "are set: start them first, e.g. mirai::daemons(4)", call. = FALSE)
    }
    # Daemons launched on other machines or by a scheduler connect some
    # time after mirai::daemons() returns: the search waits for the first,
    # saying so, rather than sending jobs that no daemon runs. The others
    # are taken as they come.
    if (daemons_connected() == 0L) {
        message("plexor: waiting for a mirai daemon to connect (none has yet); ",
                "press Ctrl-C to stop waiting")
        while (daemons_connected() == 0L) Sys.sleep(0.2)
    }
    new_engine("mirai_engine", list(
        search_id = search_id,
        connected = daemons_connected(),
        counted = proc.time()[["elapsed"]],
        sent = list()))  # the mirai of each job sent and not yet answered
}

daemons_connected <- function() as.integer(mirai::status()$connections)

# A daemon's failure as mirai reports it: an error value of a connection,
# not fn's or R's error, nor an interrupt.
is_connection_failure <- function(value) {
    mirai::is_error_value(value) && !inherits(value, "miraiError") &&
        !inherits(value, "miraiInterrupt")
}

mirai_result <- function(value, what) {
    if (inherits(value, "miraiError")) {
        cluster_error(sprintf("%s failed on a mirai daemon: %s", what,
                              sub("\n$", "", conditionMessage(value))))
    }
    if (mirai::is_error_value(value)) {
        worker_died(sprintf(paste0(
            "a worker of the cluster died or cannot be reached: the mirai ",
            "daemon running %s answered \"%s\""), what, error_value_text(value)))
    }
    value
}

engine_capacity.mirai_engine <- function(engine) {
    # Daemons that connect during the search (launched late, or again after
    # a walltime limit) are counted within a second, to be kept busy too.
    now <- proc.time()[["elapsed"]]
    if (now - engine$counted >= 1) {
        engine$counted <- now
        engine$connected <- daemons_connected()
    }
    # Keeps every daemon busy and no more, so that the jobs that are sent
    # are the jobs that run.
    engine$connected - length(engine$sent)
}

engine_workers.mirai_engine <- function(engine) {
    engine$connected <- daemons_connected()
    engine$connected
}

# A language object, which mirai evaluates with `.args` on the daemon.
mirai_job_call <- quote(run(job, id))

engine_send.mirai_engine <- function(engine, number, job) {
    engine$sent[[as.character(number)]] <- mirai::mirai(
        mirai_job_call,
        .args = list(run = worker_job_entry, job = job, id = engine$search_id))
    TRUE
}

engine_receive.mirai_engine <- function(engine, seconds) {
    # race_mirai() has no time limit, which the progress bar's clock needs,
    # nor notices that no daemon is left to run a job.
    pause <- 5e-5
    started <- proc.time()[["elapsed"]]
    checked <- started
    while (all(vapply(engine$sent, mirai::unresolved, logical(1)))) {
        now <- proc.time()[["elapsed"]]
        if (now - started >= seconds) return(list())
        if (now - checked >= 1) {
            checked <- now
            lost <- mirai_jobs_lost(engine)
            if (length(lost) > 0L) return(lost)
        }
        Sys.sleep(pause)
        pause <- min(2 * pause, 0.001)
    }
    done <- names(engine$sent)[!vapply(engine$sent, mirai::unresolved, logical(1))]
    lapply(done, function(name) {
        value <- engine$sent[[name]]$data
        engine$sent[[name]] <- NULL
        number <- as.integer(name)
        if (is_connection_failure(value)) {
            engine$connected <- daemons_connected()
            return(list(number = number, lost = sprintf("\"%s\"", error_value_text(value))))
        }
        if (is_unprepared(value)) return(list(number = number, unprepared = TRUE))
        list(number = number, value = mirai_result(value, "a job"))
    })
}

# Liveness, once a second while jobs run. A job is lost when no daemon is
# left to run it, or when mirai's dispatcher counts no job as queued or
# running. Without the dispatcher mirai keeps no such counts: a job there is
# lost only with its daemon, which resolves it to an error value. Daemons
# that connected meanwhile are counted, to be kept busy too.
mirai_jobs_lost <- function(engine) {
    state <- mirai::status()
    engine$connected <- as.integer(state$connections)
    counts <- state$mirai
    queued <- if (is.null(counts)) NA_integer_
              else sum(counts[c("awaiting", "executing")])
    if (engine$connected > 0L && !identical(queued, 0L)) return(list())
    why <- if (engine$connected == 0L) "no daemon is connected"
           else "mirai's dispatcher holds none of the search's jobs"
    names <- names(engine$sent)
    lapply(engine$sent, mirai::stop_mirai)
    engine$sent <- list()
    lapply(names, function(name) list(number = as.integer(name), lost = why))
}

engine_call.mirai_engine <- function(engine, fun, args, what) {
    # The daemons connected now: one that died is not waited for.
    connected <- daemons_connected()
    engine$connected <- connected
    if (connected == 0L && !identical(what, "loading plexor")) return(list())
    tasks <- mirai::everywhere(do.call(fun, args), .args = list(fun = fun, args = args),
                               .min = max(1L, connected))
    values <- wait_for_daemons(tasks)
    # A daemon that died meanwhile is one worker fewer, as long as another
    # is left.
    gone <- vapply(values, is_connection_failure, logical(1))
    if (any(gone) && !all(gone) && daemons_connected() > 0L) {
        engine$connected <- daemons_connected()
        text <- sprintf(paste0("%d mirai %s lost while %s (\"%s\"); the search ",
                               "goes on with the others"), sum(gone),
                        if (sum(gone) == 1L) "daemon was" else "daemons were", what,
                        error_value_text(values[gone][[1L]]))
        message("plexor: ", text)
        if (is.function(engine$on_lost)) engine$on_lost(text)
        values <- values[!gone]
    }
    lapply(values, mirai_result, what = what)
}

# The answers of a call on every daemon. Daemons that all went away (their
# connections closed) answer no more: the wait ends there instead of
# lasting for ever, and their tasks are cancelled.
wait_for_daemons <- function(tasks) {
    checked <- proc.time()[["elapsed"]]
    while (any(vapply(tasks, mirai::unresolved, logical(1)))) {
        Sys.sleep(0.001)
        if (proc.time()[["elapsed"]] - checked >= 1) {
            checked <- proc.time()[["elapsed"]]
            if (daemons_connected() == 0L) {
                lapply(tasks, mirai::stop_mirai)
                break
            }
        }
    }
    lapply(tasks, function(task) task$data)
}

engine_cancel.mirai_engine <- function(engine) {
    count <- length(engine$sent)
    lapply(engine$sent, mirai::stop_mirai)
    engine$sent <- list()
    if (count == 0L) return(NULL)
    sprintf("plexor cancelled the %d running %s", count,
            if (count == 1L) "job" else "jobs")
}

engine_no_worker_left.mirai_engine <- function(engine, why) {
    worker_died(paste0(
        "a worker of the cluster died or cannot be reached: ",
        "mirai has no daemon left to run the search's ",
        "jobs, or lost them; they were cancelled"))
}

engine_usable.mirai_engine <- function(engine) TRUE

engine_running_text.mirai_engine <- function(engine) {
    count <- length(engine$sent)
    sprintf("the %d running %s", count, if (count == 1L) "job" else "jobs")
}

engine_noun.mirai_engine <- function(engine) "a mirai daemon"

# ---- on the workers -------------------------------------------------------

# What travels with every job to name the function that runs it: a few
# hundred bytes. The function itself is over 4 kB, which a socket sends in
# two writes, and the second waits for the worker's delayed acknowledgement
# (some 40 ms a job).
worker_job_entry <- function(job, id) {
    get("run_worker_job", envir = asNamespace("plexor"))(job, id)
}
environment(worker_job_entry) <- baseenv()

# mirai's code of a failed connection, with its meaning: "19 | Connection
# reset", as mirai prints it.
error_value_text <- function(value) {
    shown <- utils::capture.output(print(value))
    sub("^'errorValue' int ", "", paste(shown, collapse = " "))
}
