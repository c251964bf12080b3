# Several independent-complex searches on a cluster, plexor_control(searches
# = k, parallel = TRUE, cluster = ...): the jobs are batches of a search's
# initial points and whole complex tasks, the same jobs that one parallel
# search sends, from every search into the one queue of the engine. A job of
# a whole complex carries tens of evaluations, so this process spends a
# fraction of the time per evaluation that jobs of single points cost it.
#
# Each search is a session that asks for its loops' tasks whole: the workers
# evolve them, and the session evolves each task again from the values its
# worker made, checking that it makes the same points, in task order,
# stopping after a task that failed, as the search in this process runs its
# tasks. The outcome is the one of the same searches without a cluster.
#
# The searches' log keeps its rows: "search,id,<parameters>,value", a task's
# evaluations numbered on in task order. A task's rows are written once the
# tasks before it in its loop are in, so that the ids are those of the
# search's order; a resumed search evolves the tasks that the log holds from
# it, and asks the workers for the others.

# Whether the searches run their loops in task order: parallel searches on
# a cluster, or a log written so, which is resumed in its own order whatever
# the engine; a log written in the order asked (by searches in this process,
# or before task order) is resumed in that order.
searches_in_task_order <- function(control) {
    if (!isTRUE(control$parallel)) return(FALSE)
    path <- control$log
    if (!is.null(path) && !isFALSE(control$resume) && file.exists(path) &&
        file.size(path) > 0) {
        header <- readLines(path, n = 3L, warn = FALSE)
        settings <- parse_log_comments(header[startsWith(header, "#")])
        return(identical(unname(settings["format"]), searches_log_task_order_format))
    }
    !is.null(control$cluster)
}

# The session runs its loops' tasks in task order from now on, asking for
# them whole with `whole`; set before its first tell.
ask_in_task_order <- function(session, whole) {
    .Call(wrap__ask_tell_task_order$address, session$pointer, whole)
    invisible(session)
}

# The jobs of the tasks that the search asks for, or NULL when it asks for
# points or has ended.
asked_tasks <- function(session) {
    .Call(wrap__ask_tell_tasks$address, session$pointer)
}

run_searches_tasks_on_cluster <- function(sessions, fn, frame, bounds, control,
                                          seed, keep, ended) {
    progress <- search_progress(utils::modifyList(unclass(control),
                                                  list(trace = FALSE)))
    record <- prepare_record(utils::modifyList(control, list(log = NULL)),
                             bounds, seed)$record
    arguments <- search_arguments(fn, frame, bounds, control, seed, record,
                                  progress)
    # The sessions ask their initial points on the model's scale: workers
    # call fn with them as they are (a task's points are the search's, which
    # the workers map as one search's do).
    arguments$model_points <- TRUE
    engine <- if (identical(control$cluster, "mirai")) mirai_engine()
              else cluster_engine(control$cluster)
    dispatcher <- new_dispatcher(engine, progress)
    on.exit(end_workers(engine, dispatcher), add = TRUE)
    start_workers(engine, dispatcher, arguments, frame, control, fn)
    note_idle_workers(engine$size, control)
    queue <- new_payload_queue(engine)
    # A task's points are on the search's scale (without the parameters that
    # are fixed); the log and fn's points are on the model's.
    n <- search_dimension(bounds)
    # Per search: the last id of its points ask already queued, and its
    # tasks ask in flight (NULL when it asks for points).
    queued <- integer(length(sessions))
    loops <- vector("list", length(sessions))

    ask_points <- function(s) {
        session <- sessions[[s]]
        waiting <- !session$is_told
        ids <- session$ask_ids[waiting]
        fresh <- ids > queued[[s]]
        if (!any(fresh)) return(invisible())
        points <- session$asked[waiting, , drop = FALSE][fresh, , drop = FALSE]
        ids <- ids[fresh]
        queued[[s]] <<- max(ids)
        size <- points_per_job(length(ids), engine$size)
        for (first in seq(1L, length(ids), by = size)) {
            rows <- first:min(length(ids), first + size - 1L)
            queue$add(list(search = s, ids = ids[rows],
                           points = points[rows, , drop = FALSE]),
                      list(x = unname(t(points[rows, , drop = FALSE]))))
        }
    }
    # What search s asks next: its points, or its loop's tasks.
    ask <- function(s) {
        session <- sessions[[s]]
        if (nrow(session$asked) > 0L) return(ask_points(s))
        tasks <- asked_tasks(session)
        if (is.null(tasks)) return(invisible())  # the search has ended
        loops[[s]] <<- new_tasks_loop(session, length(tasks))
        for (j in seq_along(tasks)) {
            queue$add(list(search = s, task = j), tasks[[j]])
        }
    }
    failure <- new_held_failure()
    took_task <- function(s, j, value) {
        loop <- loops[[s]]
        loop$answers[[j]] <- value
        # The tasks in task order, as far as they are in: their warnings
        # raised, fn's failures held and their rows logged.
        while (loop$read < length(loop$answers) &&
               !is.null(loop$answers[[loop$read + 1L]])) {
            loop$read <- loop$read + 1L
            holding_failure(failure, read_task(loop, s, n, control, keep))
            if (failure$passed(s)) return(invisible())
        }
        if (loop$read < length(loop$answers)) return(invisible())
        tell_tasks(sessions[[s]], loop, s, keep)
        loops[s] <<- list(NULL)
        ask(s)
        ended(s)
    }

    for (s in seq_along(sessions)) ask(s)
    queue$send()
    while (queue$waiting() > 0L) {
        for (done in queue$take()) {
            job <- done$job
            s <- job$search
            if (failure$passed(s, job$ids)) next
            if (!is.null(job$task)) {
                took_task(s, job$task, done$value)
                next
            }
            values <- holding_failure(failure, searches_job_values(done$value, job))
            if (is.null(values)) next
            got <- seq_along(values)
            keep(s, job$ids[got], job$points[got, , drop = FALSE], values)
            advanced <- tell_search(sessions[[s]], job$ids[got], values)
            if (length(values) < length(job$ids)) {
                # As for one point at a time: the rest of the job runs again
                # and the search decides once its ask is answered in whole.
                rest <- seq.int(length(values) + 1L, length(job$ids))
                queue$add(list(search = s, ids = job$ids[rest],
                               points = job$points[rest, , drop = FALSE]),
                          list(x = unname(t(job$points[rest, , drop = FALSE]))))
            } else if (advanced) {
                ask(s)
                ended(s)
            }
        }
        queue$send()
    }
    failure$raise()
}

# A loop's tasks ask in flight: the answers as they come, how many have been
# read in task order, how many of those are logged, the id of the next
# evaluation to log, and whether a task read ends the search.
new_tasks_loop <- function(session, count) {
    loop <- new.env(parent = emptyenv())
    loop$session <- session
    loop$answers <- vector("list", count)
    loop$read <- 0L
    loop$logged <- 0L
    loop$ended <- FALSE
    loop$next_id <- session$answered + 1L
    # Each task's evaluated points and values; a task not read (after one
    # that ended the search) answers none.
    loop$points <- rep(list(numeric()), count)
    loop$values <- rep(list(numeric()), count)
    loop
}

# Task j of the loop, read in task order: list(answer, warnings, at) from
# its worker, its answer list(x, f, evaluated, values, condition, unusable).
read_task <- function(loop, s, n, control, keep) {
    j <- loop$read
    value <- loop$answers[[j]]
    loop$answers[j] <- list(TRUE)  # read: only its place is kept
    # After a task that ends the search, the search takes no task: their
    # warnings and failures are not the search's.
    if (loop$ended) return(invisible())
    for (warning_raised in value[[2L]]) warning(warning_raised)
    answer <- value[[1L]]
    values <- as.double(answer[[4L]])
    evaluated <- as.double(answer[[3L]])
    loop$points[[j]] <- evaluated
    loop$values[[j]] <- values
    # The failing evaluation is the task's last value.
    failed <- loop$next_id + max(1L, length(values)) - 1L
    if (inherits(answer[[5L]], "condition")) {
        stop(search_failure(sprintf("fn failed at evaluation %d of search %d (on a worker): %s",
                                    failed, s, conditionMessage(answer[[5L]])), s, failed))
    }
    if (!is.null(answer[[6L]])) search_value(answer[[6L]][[1L]], s, failed)
    # A value that may end the search is logged once the search has taken
    # it, and the later tasks' after it.
    loop$ended <- !identical(control$nonfinite, "worst") &&
        any(!is.finite(values / control$fnscale))
    if (!loop$ended) log_task(loop, j, s, n, keep)
}

log_task <- function(loop, j, s, n, keep) {
    values <- loop$values[[j]]
    if (length(values) > 0L) {
        ids <- loop$next_id + seq_along(values) - 1L
        keep(s, ids, model_points(loop$session, loop$points[[j]]), values)
        loop$next_id <- loop$next_id + length(values)
    }
    loop$logged <- j
}

# Every task answered: the search takes them in task order (up to a task
# that failed) and goes on to its next ask.
tell_tasks <- function(session, loop, s, keep) {
    n <- search_dimension(session$bounds)
    taken <- .Call(wrap__ask_tell_tell_tasks$address, session$pointer,
                   loop$points, loop$values)
    taken <- seq_len(taken)
    for (j in taken[taken > loop$logged]) log_task(loop, j, s, n, keep)
    values <- as.double(unlist(loop$values[taken], use.names = FALSE))
    points <- model_points(session, unlist(loop$points[taken], use.names = FALSE))
    keep_answered(session, points, values)
    session$answered <- session$answered + length(values)
    next_ask(session)
}

# A task's evaluated points (the search's coordinates, one point after
# another) as rows on the model's scale, as fn got them and the log holds
# them.
model_points <- function(session, points) {
    model <- .Call(wrap__ask_tell_model_points$address, session$pointer,
                   as.double(points))
    matrix(model, ncol = length(session$bounds$lower), byrow = TRUE)
}

# The jobs of the searches in one queue on an engine, each job with the
# payload that a worker runs; the engine gets new jobs as they are made,
# numbered from 1 in the order made, and answers are taken in any order.
new_payload_queue <- function(engine) {
    jobs <- list()
    payloads <- list()
    answers <- list()
    started <- FALSE
    collect <- function(i, value) answers[[as.character(i)]] <<- value
    list(
        add = function(job, payload) {
            jobs[[length(jobs) + 1L]] <<- job
            payloads[[length(payloads) + 1L]] <<- payload
        },
        send = function() {
            if (length(payloads) == 0L) return(invisible())
            if (!started) {
                engine$submit(payloads, collect)
                started <<- TRUE
            } else {
                engine$add(payloads)
            }
            payloads <<- list()
        },
        waiting = function() length(payloads) + engine$outstanding() + length(answers),
        take = function() {
            if (length(answers) == 0L) engine$wait(0.5)
            numbers <- sort(as.integer(names(answers)))
            taken <- lapply(numbers, function(i) {
                list(job = jobs[[i]], value = answers[[as.character(i)]])
            })
            answers[as.character(numbers)] <<- NULL
            for (i in numbers) jobs[i] <<- list(NULL)
            taken
        })
}
