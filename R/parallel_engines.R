# The engines that run a parallel search's jobs, each through its own
# interface:
# - any cluster that the `parallel` package serves (PSOCK, FORK, MPI,
#   parallelly's, mirai::make_cluster()): jobs go to free workers, one at a
#   time each, and their answers are read as they arrive;
# - mirai daemons set up by the user (cluster = "mirai"): jobs are mirai
#   tasks, sent as daemons free up and read as they resolve.
# An engine is a list of functions:
#   size                    the number of workers
#   call_all(fun, args)     fun(args) on every worker, waited for; a list
#   submit(jobs, collect)   starts the jobs; collect(i, value) takes answers
#   add(jobs)               more jobs after those submitted, numbered on
#   wait(seconds)           collects what resolves within `seconds` (Inf:
#                           at least one answer; an engine that cannot time
#                           its wait collects one answer)
#   outstanding()           the number of jobs sent or to send and not yet
#                           collected
#   hold()                  sends no more of the jobs (after an interrupt)
#   abandon()               gives up the outstanding jobs; returns what the
#                           user must know, or NULL
#   usable()                FALSE once the engine stopped its workers
# A failure of the engine itself (a dead worker, a stopped cluster) is an
# error of class plexor_worker_died; an R error on a worker outside fn is a
# plexor_cluster_error. fn's own failures travel in the answers.

# parallel has no public call that returns answers one by one:
# clusterApplyLB() returns when all are in. It is built on two functions,
# sendCall() and recvOneResult(), whose methods (sendData(), recvOneData())
# every cluster type that it serves implements, mirai::make_cluster()'s
# included. The same two, used as clusterApplyLB() uses them (at most one job
# per worker, the next sent to the worker that answered), serve every such
# cluster and hand each answer to the search as soon as it is read. Both are
# unexported: they are looked up at each call, from the parallel package of
# the running R, so that a change in it shows at once.
send_call <- function(node, job, number) {
    send <- utils::getFromNamespace("sendCall", "parallel")
    send(node, worker_job_entry, list(job), tag = number)
}
receive_one <- function(cluster) {
    utils::getFromNamespace("recvOneResult", "parallel")(cluster)
}

cluster_engine <- function(cluster) {
    stopped <- FALSE
    jobs <- list()
    next_job <- 1L
    running <- integer(length(cluster))  # the job on each worker, or 0
    take <- NULL
    # parallel's calls report errors raised on the workers as these.
    remote <- "nodes? produced (an )?errors?"
    fail <- function(e, what) {
        text <- conditionMessage(e)
        if (grepl(remote, text)) {
            cluster_error(sprintf("%s failed on a worker: %s", what, text))
        }
        lost(sub("\n$", "", text))
    }
    # The cluster is out of step (answers of other workers may be waiting
    # unread): its workers are stopped, so nothing reads them.
    lost <- function(why) {
        stop_workers()
        worker_died(sprintf(paste0(
            "a worker of the cluster died or cannot be reached (%s); plexor ",
            "stopped the cluster's workers, as answers of the others could ",
            "not be read in step: make a new cluster"), why))
    }
    stop_workers <- function() {
        if (!stopped) {
            stopped <<- TRUE
            # Nothing is outstanding on stopped workers, nor ever sent.
            running[] <<- 0L
            jobs <<- list()
            next_job <<- 1L
            try(parallel::stopCluster(cluster), silent = TRUE)
        }
    }
    # Each free worker, in order, gets the next job.
    fill <- function() {
        for (node in which(running == 0L)) {
            if (next_job > length(jobs)) break
            tryCatch(send_call(cluster[[node]], jobs[[next_job]], next_job),
                     error = function(e) lost(conditionMessage(e)))
            running[[node]] <<- next_job
            next_job <<- next_job + 1L
        }
    }
    list(
        size = length(cluster),
        call_all = function(fun, args, what) {
            tryCatch(do.call(parallel::clusterCall, c(list(cluster, fun), args)),
                     error = function(e) fail(e, what))
        },
        submit = function(new_jobs, collect) {
            jobs <<- new_jobs
            next_job <<- 1L
            take <<- collect
            fill()
        },
        # More jobs after those submitted, numbered on from them.
        add = function(more_jobs) {
            jobs[length(jobs) + seq_along(more_jobs)] <<- more_jobs
            fill()
        },
        wait = function(seconds) {
            if (all(running == 0L)) return(invisible())
            got <- tryCatch(receive_one(cluster),
                            error = function(e) lost(conditionMessage(e)))
            node <- got$node
            if (!is.numeric(node) || length(node) != 1L || is.na(node) ||
                node < 1 || node > length(running) ||
                !identical(as.integer(got$tag), running[[node]]) ||
                running[[node]] == 0L) {
                lost("an answer came from a worker that was not running a job of this search")
            }
            number <- running[[node]]
            running[[node]] <<- 0L
            value <- got$value
            # A connection's failure as mirai reports it (an errorValue that
            # is no R error), then an R error on the worker: both are
            # try-errors.
            if (inherits(value, "errorValue") && !inherits(value, "miraiError")) {
                lost(sprintf("its answer is \"%s\"", error_value_text(value)))
            }
            if (inherits(value, "try-error")) {
                cluster_error(sprintf("a job failed on a worker: %s",
                                      sub("\n$", "", as.character(value)[[1L]])))
            }
            take(number, value)
            fill()
        },
        outstanding = function() {
            sum(running != 0L) + max(0L, length(jobs) - next_job + 1L)
        },
        hold = function() jobs <<- jobs[seq_len(next_job - 1L)],
        abandon = function() {
            stop_workers()
            sprintf(paste0("plexor stopped the cluster's %d workers, whose ",
                           "jobs it no longer waits for: make a new cluster ",
                           "for the next search"), length(cluster))
        },
        usable = function() !stopped,
        running_text = function() {
            sprintf("the jobs of this loop that the cluster's %d %s running",
                    length(cluster),
                    if (length(cluster) == 1L) "worker is" else "workers are")
        })
}

mirai_engine <- function() {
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
    # saying so, rather than sending jobs that no daemon runs.
    if (as.integer(mirai::status()$connections) == 0L) {
        message("plexor: waiting for a mirai daemon to connect (none has yet); ",
                "press Ctrl-C to stop waiting")
        while (as.integer(mirai::status()$connections) == 0L) Sys.sleep(0.2)
    }
    size <- max(1L, as.integer(mirai::status()$connections))
    jobs <- list()
    sent <- list()  # the mirai of each job sent and not yet collected
    next_job <- 1L
    again <- integer()  # jobs whose daemon was lost, to send again first
    take <- NULL
    result_of <- function(task, what) {
        value <- task$data
        if (inherits(value, "miraiError")) {
            cluster_error(sprintf("%s failed on a mirai daemon: %s", what,
                                  sub("\n$", "", conditionMessage(value))))
        }
        if (mirai::is_error_value(value)) {
            worker_died(sprintf(paste0(
                "a worker of the cluster died or cannot be reached: the mirai ",
                "daemon running %s answered \"%s\""), what,
                error_value_text(value)))
        }
        value
    }
    # No daemon is left to run the jobs: they are cancelled.
    none_left <- function() {
        lapply(sent, mirai::stop_mirai)
        sent <<- list()
        again <<- integer()
        worker_died(paste0(
            "a worker of the cluster died or cannot be reached: ",
            "mirai has no daemon left to run the search's ",
            "jobs, or lost them; they were cancelled"))
    }
    # A job whose daemon died or disconnected (mirai's error value of a
    # connection, not fn's or R's error) runs again on another: a job
    # carries all it needs, so its answer is the same wherever it runs.
    # Only when no daemon is left does the search stop.
    lost <- function(number, value) {
        connected <- as.integer(mirai::status()$connections)
        message(sprintf(paste0(
            "plexor: a mirai daemon was lost while running a job (\"%s\"); ",
            "%s"), error_value_text(value),
            if (connected > 0L) "the job runs again on another daemon"
            else "no daemon is left"))
        if (connected == 0L) none_left()
        size <<- connected
        again <<- c(again, number)
    }
    # Keeps every daemon busy and no more, so that the jobs that are sent
    # are the jobs that run.
    # A language object, which mirai evaluates with `.args` on the daemon.
    job_call <- quote(run(job))
    send <- function(number) {
        sent[[as.character(number)]] <<- mirai::mirai(
            job_call, .args = list(run = worker_job_entry, job = jobs[[number]]))
    }
    fill <- function() {
        while (length(again) > 0L && length(sent) < size) {
            send(again[[1L]])
            again <<- again[-1L]
        }
        while (next_job <= length(jobs) && length(sent) < size) {
            send(next_job)
            next_job <<- next_job + 1L
        }
    }
    list(
        size = size,
        call_all = function(fun, args, what) {
            # The daemons connected now: one that died is not waited for.
            connected <- mirai::status()$connections
            if (connected == 0L && !identical(what, "loading plexor")) {
                return(list())
            }
            tasks <- mirai::everywhere(
                do.call(fun, args), .args = list(fun = fun, args = args),
                .min = max(1L, connected))
            values <- mirai::collect_mirai(tasks)
            # A daemon that died meanwhile is one worker fewer, as long as
            # another is left: its error value of a connection is no answer.
            gone <- vapply(values, function(value) {
                mirai::is_error_value(value) && !inherits(value, "miraiError") &&
                    !inherits(value, "miraiInterrupt")
            }, logical(1))
            if (any(gone) && !all(gone) && mirai::status()$connections > 0L) {
                message(sprintf(paste0(
                    "plexor: %d mirai %s lost while %s (\"%s\"); the search ",
                    "goes on with the others"), sum(gone),
                    if (sum(gone) == 1L) "daemon was" else "daemons were", what,
                    error_value_text(values[gone][[1L]])))
                size <<- max(1L, as.integer(mirai::status()$connections))
                values <- values[!gone]
            }
            lapply(values, function(value) result_of(list(data = value), what))
        },
        submit = function(new_jobs, collect) {
            jobs <<- new_jobs
            next_job <<- 1L
            again <<- integer()
            take <<- collect
            fill()
        },
        add = function(more_jobs) {
            jobs[length(jobs) + seq_along(more_jobs)] <<- more_jobs
            fill()
        },
        wait = function(seconds) {
            if (length(sent) == 0L) return(invisible())
            # race_mirai() has no time limit, which the progress bar's clock
            # needs, nor notices that no daemon is left to run a job.
            pause <- 5e-5
            started <- proc.time()[["elapsed"]]
            checked <- started
            while (all(vapply(sent, mirai::unresolved, logical(1)))) {
                now <- proc.time()[["elapsed"]]
                if (now - started >= seconds) return(invisible())
                if (now - checked >= 1) {
                    checked <- now
                    # A job is lost when no daemon is left to run it, or
                    # when mirai's dispatcher counts no job as queued or
                    # running. Without the dispatcher mirai keeps no such
                    # counts: a job there is lost only with its daemon,
                    # which resolves it to an error value.
                    state <- mirai::status()
                    counts <- state$mirai
                    queued <- if (is.null(counts)) NA_integer_
                              else sum(counts[c("awaiting", "executing")])
                    if (state$connections == 0L || identical(queued, 0L)) none_left()
                }
                Sys.sleep(pause)
                pause <- min(2 * pause, 0.001)
            }
            done <- names(sent)[!vapply(sent, mirai::unresolved, logical(1))]
            for (name in done) {
                task <- sent[[name]]
                sent[[name]] <<- NULL
                value <- task$data
                if (mirai::is_error_value(value) && !inherits(value, "miraiError") &&
                    !inherits(value, "miraiInterrupt")) {
                    lost(as.integer(name), value)
                    next
                }
                take(as.integer(name), result_of(task, "a job"))
            }
            fill()
        },
        outstanding = function() {
            length(sent) + length(again) + max(0L, length(jobs) - next_job + 1L)
        },
        # After an interrupt: the jobs not yet sent never will be.
        hold = function() {
            jobs <<- jobs[seq_len(next_job - 1L)]
            again <<- integer()
        },
        abandon = function() {
            count <- length(sent)
            lapply(sent, mirai::stop_mirai)
            sent <<- list()
            jobs <<- list()
            again <<- integer()
            if (count == 0L) return(NULL)
            sprintf("plexor cancelled the %d running %s", count,
                    if (count == 1L) "job" else "jobs")
        },
        usable = function() TRUE,
        running_text = function() {
            count <- length(sent)
            sprintf("the %d running %s", count, if (count == 1L) "job" else "jobs")
        })
}

# What travels with every job to name the function that runs it: a few
# hundred bytes. The function itself is over 4 kB, which a socket sends in
# two writes, and the second waits for the worker's delayed acknowledgement
# (some 40 ms a job).
worker_job_entry <- function(job) {
    get("run_worker_job", envir = asNamespace("plexor"))(job)
}
environment(worker_job_entry) <- baseenv()

# mirai's code of a failed connection, with its meaning: "19 | Connection
# reset", as mirai prints it.
error_value_text <- function(value) {
    shown <- utils::capture.output(print(value))
    sub("^'errorValue' int ", "", paste(shown, collapse = " "))
}
