# The job queue of a parallel search, written once for every engine. An
# engine (R/parallel_engines.R) is an environment of an S3 class that
# supplies only how a job is sent, how answers are received and which
# workers are alive:
#   engine_capacity(engine)        jobs that may be sent now (free workers)
#   engine_send(engine, number, job)
#                                  sends job `number`; TRUE, or the text of
#                                  why the worker it went to is lost
#   engine_receive(engine, seconds)
#                                  waits up to `seconds` (Inf: until one
#                                  answer or loss) and returns a list of
#                                  events: list(number, value) for an answer,
#                                  list(number, lost = why) for a job whose
#                                  worker died or disconnected,
#                                  list(number, unprepared = TRUE) for a job
#                                  that reached a worker that joined after
#                                  the search was sent
#   engine_workers(engine)         the workers alive
#   engine_call(engine, fun, args, what)
#                                  fun(args) on every live worker, waited
#                                  for; a list of the values
#   engine_cancel(engine)          gives up the running jobs; returns what
#                                  the user must know, or NULL
#   engine_no_worker_left(engine, why)
#                                  raises the plexor_worker_died error
#   engine_usable(engine), engine_running_text(engine), engine_noun(engine)
#
# The queue gives the engine the interface that a dispatcher uses: size,
# prepare(fun, args, what), call_all(fun, args, what), submit(jobs, collect),
# add(jobs), wait(seconds), outstanding(), hold(), abandon(), usable(), running_text(),
# and calls engine$on_lost(text), when set, for every worker lost.
#
# A job carries all it needs, so its answer is the same wherever it runs: a
# job whose worker is lost is sent again, before the jobs not yet sent, to
# another worker. Only when no worker is left does the search stop.

new_engine <- function(class, fields) {
    engine <- list2env(fields, envir = new.env(parent = emptyenv()))
    class(engine) <- c(class, "plexor_engine")
    add_job_queue(engine)
}

engine_capacity <- function(engine) UseMethod("engine_capacity")
engine_send <- function(engine, number, job) UseMethod("engine_send")
engine_receive <- function(engine, seconds) UseMethod("engine_receive")
engine_workers <- function(engine) UseMethod("engine_workers")
engine_call <- function(engine, fun, args, what) UseMethod("engine_call")
engine_cancel <- function(engine) UseMethod("engine_cancel")
engine_no_worker_left <- function(engine, why) UseMethod("engine_no_worker_left")
engine_usable <- function(engine) UseMethod("engine_usable")
engine_running_text <- function(engine) UseMethod("engine_running_text")
engine_noun <- function(engine) UseMethod("engine_noun")

add_job_queue <- function(engine) {
    jobs <- list()
    next_job <- 1L
    again <- integer()     # jobs whose worker was lost, to send first
    running <- integer()   # jobs sent and not yet answered
    take <- NULL
    preparation <- list()  # the calls that set a worker up for the search
    # Jobs sent again to a worker that was not set up: a bound, so that an
    # engine that cannot reach its new workers fails instead of looping.
    unprepared <- 0L

    lost_job <- function(number, why) {
        running <<- setdiff(running, number)
        left <- engine_workers(engine)
        text <- sprintf("%s was lost while running a job (%s); %s",
                        engine_noun(engine), why,
                        if (left > 0L) sprintf("the job runs again on another; %s left",
                                               count_of(left, "worker"))
                        else "no worker is left")
        message("plexor: ", text)
        if (is.function(engine$on_lost)) engine$on_lost(text)
        if (left == 0L) {
            give_up()
            engine_no_worker_left(engine, why)
        }
        again <<- sort(c(again, number))
    }

    give_up <- function() {
        note <- engine_cancel(engine)
        running <<- integer()
        again <<- integer()
        jobs <<- list()
        next_job <<- 1L
        note
    }

    # A worker that joined after the search was sent is set up like the
    # others, then gets its job again.
    prepare_again <- function(number) {
        running <<- setdiff(running, number)
        again <<- sort(c(again, number))
        unprepared <<- unprepared + 1L
        if (unprepared > 10L + 2L * max(1L, engine_workers(engine))) {
            give_up()
            cluster_error(sprintf(paste0(
                "%s that joined the search could not be set up for it: its ",
                "jobs kept reaching workers without the search"), engine_noun(engine)))
        }
        for (call in preparation) engine_call(engine, call$fun, call$args, call$what)
    }

    fill <- function() {
        while (engine_capacity(engine) > 0L) {
            if (length(again) > 0L) {
                number <- again[[1L]]
                again <<- again[-1L]
            } else if (next_job <= length(jobs)) {
                number <- next_job
                next_job <<- next_job + 1L
            } else {
                break
            }
            sent <- engine_send(engine, number, jobs[[number]])
            if (isTRUE(sent)) running <<- c(running, number)
            else lost_job(number, sent)
        }
    }

    engine$prepare <- function(fun, args, what) {
        preparation[[length(preparation) + 1L]] <<- list(fun = fun, args = args, what = what)
        engine_call(engine, fun, args, what)
    }
    engine$call_all <- function(fun, args, what) engine_call(engine, fun, args, what)
    engine$submit <- function(new_jobs, collect) {
        jobs <<- new_jobs
        next_job <<- 1L
        again <<- integer()
        take <<- collect
        fill()
    }
    # More jobs after those submitted, numbered on from them.
    engine$add <- function(more_jobs) {
        jobs[length(jobs) + seq_along(more_jobs)] <<- more_jobs
        fill()
    }
    engine$wait <- function(seconds) {
        if (length(running) == 0L) {
            fill()
            return(invisible())
        }
        for (event in engine_receive(engine, seconds)) {
            number <- event$number
            if (!number %in% running) next
            if (!is.null(event$lost)) {
                lost_job(number, event$lost)
            } else if (isTRUE(event$unprepared)) {
                prepare_again(number)
            } else {
                running <<- setdiff(running, number)
                take(number, event$value)
            }
        }
        fill()
        invisible()
    }
    engine$outstanding <- function() {
        length(running) + length(again) + max(0L, length(jobs) - next_job + 1L)
    }
    # After an interrupt: the jobs not yet sent never will be.
    engine$hold <- function() {
        jobs <<- jobs[seq_len(next_job - 1L)]
        again <<- integer()
    }
    engine$abandon <- function() give_up()
    engine$usable <- function() engine_usable(engine)
    engine$running_text <- function() engine_running_text(engine)
    makeActiveBinding("size", function() max(1L, engine_workers(engine)), engine)
    engine
}
