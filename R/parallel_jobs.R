# The dispatcher that the library calls during a parallel search on an
# engine: dispatch(jobs) starts a batch's or loop's jobs, dispatch(i) returns
# the answer of job i once it is in. The library asks for the answers in the
# jobs' order and passes each job's evaluations through its log at once, so
# a killed session loses only the jobs not yet read. fn's warnings on the
# worker come back with the answer: relay(e) raises those of evaluation e
# of the job read last, which the library calls as that evaluation passes,
# so that a warning made an error ends the search at its own evaluation.
#
# Interrupts never leave the engine out of step. The first Ctrl-C while jobs
# run sends no more jobs and waits for the running ones, saying so; their
# answers are read and the search then stops as interrupted. A second Ctrl-C
# ends that wait: the engine gives up its running jobs (mirai cancels them, a
# parallel cluster has its workers stopped), and the user is told.

new_dispatcher <- function(engine, progress) {
    answers <- list()
    arrived <- logical()
    interrupted <- NULL   # the first interrupt, raised again once it is safe
    presses <- 0L
    waiting_for <- NULL   # what the guarded call waits for, if not jobs
    # Evaluations in answers that have arrived but that the library has not
    # read yet, for the progress bar.
    unread <- 0L
    # The warnings of the job read last, and the evaluation of each.
    warned <- list()
    warned_at <- integer()
    # Workers lost since the last answer was read: the library writes these
    # notes into the log before that answer's rows.
    lost_notes <- character()
    if (is.environment(engine)) {
        engine$on_lost <- function(text) {
            lost_notes <<- c(lost_notes, paste("worker lost:", gsub("[\r\n]+", " ", text)))
            progress$lost()
        }
    }

    collect <- function(i, value) {
        answers[i] <<- list(value)
        arrived[[i]] <<- TRUE
        unread <<- unread + answer_evaluations(value[[1L]])
    }

    on_interrupt <- function(condition) {
        presses <<- presses + 1L
        if (presses == 1L) {
            interrupted <<- condition
            if (!is.null(engine$hold)) engine$hold()
            message(sprintf("plexor: waiting for %s; press Ctrl-C again to stop waiting",
                            waiting_for %||% paste(engine$running_text(), "to finish")))
            resume <- findRestart("resume")
            if (!is.null(resume)) invokeRestart(resume)
        }
        # Otherwise the interrupt leaves the engine's call: see guarded().
    }

    # Runs an engine call to its end whatever the interrupts: a call that an
    # interrupt left (the second one, or one with no way to resume) has its
    # outstanding jobs given up, so the engine is never left out of step.
    # `waiting` says what a first Ctrl-C waits for, when it is not the jobs.
    guarded <- function(call, waiting = NULL) {
        waiting_for <<- waiting
        on.exit(waiting_for <<- NULL)
        left <- tryCatch({
            withCallingHandlers(call(), interrupt = on_interrupt)
            FALSE
        }, interrupt = function(condition) {
            if (is.null(interrupted)) interrupted <<- condition
            TRUE
        })
        if (left) {
            note <- engine$abandon()
            # The note names plexor as its subject: no prefix.
            if (!is.null(note)) message(note)
            raise_interrupt(interrupted)
        }
    }

    # Waits for every job sent; what arrives is kept but no longer read.
    settle <- function() {
        while (engine$outstanding() > 0L && engine$usable()) {
            guarded(function() engine$wait(Inf))
            if (presses >= 1L && !is.null(engine$hold)) engine$hold()
        }
    }

    start <- function(jobs) {
        settle()
        if (!is.null(interrupted)) raise_interrupt(interrupted)
        answers <<- vector("list", length(jobs))
        arrived <<- logical(length(jobs))
        unread <<- 0L
        guarded(function() engine$submit(jobs, collect))
        TRUE
    }

    answer <- function(i) {
        while (!arrived[[i]]) {
            if (engine$outstanding() == 0L) {
                # Only an interrupt leaves jobs unsent.
                if (is.null(interrupted)) stop("plexor: a job was never sent")
                raise_interrupt(interrupted)
            }
            guarded(function() engine$wait(progress$tick_seconds))
            progress$advance(unread)
        }
        progress$advance(unread)
        value <- answers[[i]]
        answers[i] <<- list(NULL)
        unread <<- unread - answer_evaluations(value[[1L]])
        answer <- mark_worker_condition(value[[1L]])
        warned <<- value[[2L]]
        # A warning outside fn's calls goes with the nearest evaluation.
        last <- max(1L, answer_evaluations(answer))
        warned_at <<- pmin(pmax(as.integer(value[[3L]]), 1L), last)
        if (length(warned) > 0L) attr(answer, "warned_at") <- sort(unique(warned_at))
        if (length(lost_notes) > 0L) {
            attr(answer, "notes") <- lost_notes
            lost_notes <<- character()
        }
        answer
    }

    relay <- function(evaluation) {
        for (warning_raised in warned[warned_at == evaluation]) {
            warning(warning_raised)
        }
        TRUE
    }

    list(
        dispatch = function(request) {
            if (is.list(request)) start(request) else answer(request)
        },
        relay = relay,
        guard = guarded,
        # At the end of the search, however it ends: no more jobs are sent,
        # and the running ones are waited for, saying so.
        finish = function() {
            if (!is.null(engine$hold)) engine$hold()
            if (engine$outstanding() > 0L && presses == 0L) {
                message(sprintf("plexor: waiting for %s to finish",
                                engine$running_text()))
            }
            settle()
        })
}

# The number of fn's values in an answer: of a batch's points (values,
# condition, unusable), of a complex (x, f, evaluated, values, condition,
# unusable) or of complexes run side by side (tasks, values, condition,
# unusable).
answer_evaluations <- function(answer) {
    length(answer[["values"]])
}

# fn's condition from a worker carries where it was raised, for the hints of
# the error message.
mark_worker_condition <- function(answer) {
    if (inherits(answer[["condition"]], "condition")) {
        attr(answer[["condition"]], "plexor_on_worker") <- TRUE
    }
    answer
}

# As R ends a computation at an interrupt: handlers see it, then the
# computation is abandoned.
raise_interrupt <- function(condition) {
    signalCondition(condition)
    invokeRestart("abort")
}
