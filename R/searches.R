# Several searches as one calibration, plexor_control(searches = k): k
# independent searches, each with its own seed and its own share of the
# budget (and its own restarts and polish), whose points go to one queue.
#
# Each search is an ask-and-tell session (R/session.R): it says which points
# it needs and takes their values back once all of them are in. The points
# of every search are cut into jobs, and the jobs of all searches share the
# workers, so that while one search waits for the slowest point of its step
# the workers run the points of the others. A search is told its values in
# its own order whatever the order in which the jobs come back, so the
# outcome depends only on the seed, the options and fn's values, never on
# the number of workers, the engine or the timing.
#
# Search s (from 1) of k, given the seed and the budget B:
#   seed             the seed for s = 1, else the (s - 1)-th draw of R's
#                    Mersenne-Twister generator seeded with the seed
#   max_evaluations  floor(B / k), plus one for the first B mod k searches
#   x0               for search 1 only

# The seeds of the k searches; R's generator is left as it was.
search_seeds <- function(seed, searches) {
    if (searches == 1L) return(seed)
    saved <- if (exists(".Random.seed", globalenv(), inherits = FALSE)) {
        get(".Random.seed", globalenv())
    }
    on.exit({
        if (is.null(saved)) rm(".Random.seed", envir = globalenv())
        else assign(".Random.seed", saved, envir = globalenv())
    })
    withCallingHandlers(
        set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
                 sample.kind = "Rejection"),
        warning = function(w) invokeRestart("muffleWarning"))
    c(seed, sample.int(.Machine$integer.max, searches - 1L))
}

search_budgets <- function(budget, searches) {
    budget %/% searches + (seq_len(searches) <= budget %% searches)
}

# A budget too small to share, refused before any work.
check_several_searches <- function(control) {
    if (searches_race(control)$smallest < 1L) {
        stop(sprintf(paste0("a budget of %s cannot be shared by %d searches: ",
                            "give each search some evaluations"),
                     count_of(control$max_evaluations, "evaluation"),
                     control$searches), call. = FALSE)
    }
}

# The options of search s: its seed and share; the rest as given. The
# sessions neither log nor run on a cluster: the searches' driver does.
search_control <- function(control, seed, budget) {
    given <- unclass(control)
    given[c("cluster", "globals", "packages", "log")] <- list(NULL)
    given$resume <- FALSE
    given$searches <- 1L
    given$trace <- FALSE
    given$report_every <- NULL
    given$seed <- seed
    given$max_evaluations <- budget
    do.call(plexor_control, given)
}

# Runs the k searches of plexor(); `evaluate(x)` is fn(x, ...) in plexor()'s
# frame. An interrupt ends the calibration with the searches' work so far
# (R/searches_interrupt.R).
run_several_searches <- function(fn, evaluate, frame, bounds, control, call,
                                 hessian = FALSE) {
    k <- control$searches
    seed <- as.integer(control$seed %||% logged_searches_seed(control) %||%
                           draw_seed())
    seeds <- search_seeds(seed, k)
    race <- searches_race(control)
    budgets <- race$budgets
    progress <- searches_progress(control)
    on.exit(progress$done(), add = TRUE)
    if (is.null(control$cluster) && is.null(control$log) && !isTRUE(control$batch) &&
        !race$racing) {
        # Nothing to share, to log or to batch: each search is plexor()'s
        # own, one after another, the outcome of a session with the same
        # settings.
        run <- run_searches_alone(progress$watch(evaluate), bounds, control,
                                  seeds, budgets, progress, call)
        if (is.null(run$results[[1L]])) {
            stop("plexor: the searches were interrupted before their first evaluation",
                 call. = FALSE)
        }
        result <- several_searches_result(run$results, seeds, control, call, NULL,
                                          race$shares())
        return(end_searches(result, run$interrupted, fn, frame, bounds, control,
                            hessian, NULL))
    }
    sessions <- lapply(seq_len(k), function(s) {
        open_session(bounds, search_control(control, seeds[[s]], budgets[[s]]), call)
    })
    columns <- column_names(bounds$names, length(bounds$lower))
    # Loops of independent complexes in task order, whole tasks on a cluster
    # (R/searches_tasks.R).
    # A race stops searches at counts of their own, which whole tasks would
    # run past: its searches send points, to the same outcome.
    task_order <- searches_in_task_order(control) && !race$racing
    whole_tasks <- task_order && !is.null(control$cluster)
    if (task_order) lapply(sessions, ask_in_task_order, whole = whole_tasks)
    record <- NULL
    if (!is.null(control$log)) {
        release_log <- claim_log_in_session(control$log)
        on.exit(release_log(), add = TRUE)
        record <- open_searches_log(control$log, control$resume, bounds, control,
                                    seed, columns, task_order)
        replay_searches_log(sessions, record$rows)
        if (!is.null(record$rows)) progress$evaluated(record$rows$values, report = FALSE)
    }
    # Each search's result, made once it has ended; a search that fn ended
    # ends the calibration once all have, the first such in the searches'
    # order, whatever the order in which they ended.
    results <- vector("list", k)
    ended <- function(s) {
        if (!is.null(results[[s]])) return()
        if (race$dropped(s)) {
            results[[s]] <<- dropped_search_result(sessions[[s]], s, k, race$limit(s))
        } else if (plexor_session_finished(sessions[[s]])) {
            results[[s]] <<- tryCatch(named_search(s, k, plexor_session_result(sessions[[s]])),
                                      plexor_error = function(e) e)
        } else {
            return()
        }
        if (!inherits(results[[s]], "plexor_error")) progress$ended(s, results[[s]])
    }
    # The rounds of a race that the values so far end: the searches stopped
    # end here, and those that go on are given back (to be asked again).
    settle <- function() {
        moved <- race$settle(sessions)
        for (s in moved$dropped) ended(s)
        moved$released
    }
    for (s in seq_len(k)) ended(s)
    settle()
    keep <- function(s, ids, points, values) {
        if (!is.null(record)) {
            append_searches_rows(record$path, s, ids, points, values)
        }
        progress$evaluated(values)
    }
    # fn's failure ends the calibration with the work of every search.
    kept_so_far <- function(failure) {
        several_searches_result(searches_until_failure(sessions, results, failure),
                                seeds, control, call, record, race$shares())
    }
    keeping_searches(kept_so_far, control, {
        interrupted <- stopped_by_interrupt(
            if (is.null(control$cluster)) {
                run_searches_here(sessions, evaluate, keep, ended, bounds$names,
                                  isTRUE(control$batch), race, settle)
            } else if (whole_tasks) {
                run_searches_tasks_on_cluster(sessions, fn, frame, bounds, control, seed,
                                              keep, ended)
            } else {
                run_searches_on_cluster(sessions, fn, frame, bounds, control, seed,
                                        keep, ended, race, settle)
            })
        results <- searches_so_far(sessions, results, k)
    })
    result <- several_searches_result(results, seeds, control, call, record,
                                      race$shares())
    end_searches(result, interrupted, fn, frame, bounds, control, hessian, record)
}

# Each search alone with plexor(), one after another, until the last has
# ended or one is interrupted.
run_searches_alone <- function(evaluate, bounds, control, seeds, budgets, progress, call) {
    k <- control$searches
    lower <- stats::setNames(bounds$lower, bounds$names)
    results <- vector("list", k)
    # fn's failure ends the calibration with the searches before the failing
    # one and that one's work up to its failure; those after it never ran.
    kept_so_far <- function(failure) {
        ran <- results
        if (!is.null(failure$search)) ran[[failure$search]] <- failure$result
        several_searches_result(ran, seeds, control, call, NULL)
    }
    interrupted <- stopped_by_interrupt(
        for (s in seq_len(k)) {
            result <- keeping_searches(kept_so_far, control, quiet_interrupt(named_search(s, k, plexor(
                evaluate, lower, bounds$upper, x0 = if (s == 1L) bounds$x0,
                fixed = bounds$fixed, transform = bounds$transform,
                integer = bounds$integer,
                control = search_control(control, seeds[[s]], budgets[[s]])))))
            results[[s]] <- result
            progress$ended(s, result)
            if (identical(result$termination, "interrupted")) {
                signal_interrupt()
            }
        })
    list(results = results, interrupted = interrupted)
}

# A search that fn ended (a non-finite value under nonfinite = "stop") ends
# the calibration with its error, which names the search.
named_search <- function(s, k, expr) {
    withCallingHandlers(expr, plexor_error = function(e) {
        e$message <- sprintf("search %d of %d: %s", s, k, conditionMessage(e))
        e$search <- s
        stop(remember_failure(e))
    })
}

# In this process: each search to its end, one after another; with a batch
# fn, the points that every search waits for at once, in one call.
run_searches_here <- function(sessions, evaluate, keep, ended, bounds_names,
                              batch, race, settle) {
    if (batch) {
        return(run_searches_batched(sessions, evaluate, keep, ended, bounds_names,
                                    race, settle))
    }
    # Each search as far as it may go, one after another; in a race, again
    # for the searches that a round's end lets go on.
    going <- seq_along(sessions)
    while (length(going) > 0L) {
        for (s in going) {
            run_search_here(s, sessions[[s]], evaluate, keep, bounds_names, race$limit(s))
            ended(s)
        }
        going <- settle()
    }
}

run_search_here <- function(s, session, evaluate, keep, bounds_names, limit) {
    repeat {
        asked <- waiting_points(session, limit)
        if (length(asked$ids) == 0L) break
        points <- asked$points
        ids <- asked$ids
        for (i in seq_along(ids)) {
            x <- points[i, ]
            if (is.null(bounds_names)) x <- unname(x)
            value <- tryCatch(evaluate(x), error = function(e) {
                stop(search_failure(sprintf("fn failed at evaluation %d of search %d: %s",
                                            ids[[i]], s, conditionMessage(e)), s, ids[[i]]))
            })
            value <- search_value(value, s, ids[[i]])
            # A value is logged and told whole, whenever an interrupt comes.
            suspendInterrupts({
                keep(s, ids[[i]], points[i, , drop = FALSE], value)
                tell_search(session, ids[[i]], value)
            })
        }
    }
}

# fn's value as a search takes it: a single number (NA and non-finite ones
# included, which the search's `nonfinite` rule handles).
search_value <- function(value, search, id) {
    if ((is.numeric(value) || is.logical(value)) && length(value) == 1L) {
        return(as.double(value))
    }
    stop(search_failure(sprintf(paste0("fn must return a single number, but ",
                                       "returned %s at evaluation %d of search %d"),
                                describe_value(value), id, search), search, id))
}

# The number of points a search's ask is cut into jobs of: a few jobs per
# worker, so that a slow point holds back little.
points_per_job <- function(count, workers) {
    max(1L, ceiling(count / (2 * workers)))
}

# How many workers k searches of c complexes keep busy at most: each search
# asks for one point per complex at a time, after its initial population.
searches_capacity <- function(control) {
    control$searches * (if (isTRUE(control$parallel)) control$complexes else 1L)
}

# Said once per search, when the cluster has workers that the search(es)
# cannot use.
note_idle_workers <- function(workers, control) {
    busy <- searches_capacity(control)
    if (workers <= busy) return(invisible())
    per_search <- if (isTRUE(control$parallel)) control$complexes else 1L
    message(sprintf(paste0(
        "plexor: the cluster has %d workers, but %s of %s can keep at most %d of ",
        "them busy; set `searches = %d` (or more complexes) to use them all"),
        workers, count_of(control$searches, "search", "searches"),
        count_of(per_search, "complex", "complexes"), busy,
        as.integer(ceiling(workers / per_search))))
    invisible()
}

# On a cluster: one queue of the jobs of every search.
run_searches_on_cluster <- function(sessions, fn, frame, bounds, control, seed,
                                    keep, ended, race, settle) {
    progress <- search_progress(utils::modifyList(unclass(control),
                                                  list(trace = FALSE)))
    record <- prepare_record(utils::modifyList(control, list(log = NULL)),
                             bounds, seed)$record
    arguments <- search_arguments(fn, frame, bounds, control, seed, record,
                                  progress)
    # The sessions ask on the model's scale: workers call fn with the points
    # as they are.
    arguments$model_points <- TRUE
    engine <- if (identical(control$cluster, "mirai")) mirai_engine()
              else cluster_engine(control$cluster)
    dispatcher <- new_dispatcher(engine, progress)
    on.exit(end_workers(engine, dispatcher), add = TRUE)
    start_workers(engine, dispatcher, arguments, frame, control, fn)
    note_idle_workers(engine$size, control)
    queue <- new_payload_queue(engine)
    # The last id of each search already in the queue: a search's points
    # beyond it belong to its next ask.
    queued <- integer(length(sessions))
    ask_jobs <- function(s) {
        asked <- waiting_points(sessions[[s]], race$limit(s))
        points <- asked$points
        ids <- asked$ids
        fresh <- ids > queued[[s]]
        if (!any(fresh)) return(invisible())
        points <- points[fresh, , drop = FALSE]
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
    failure <- new_held_failure()
    for (s in seq_along(sessions)) ask_jobs(s)
    queue$send()
    while (queue$waiting() > 0L) {
        for (done in queue$take()) {
            s <- done$job$search
            job <- done$job
            if (failure$passed(s, job$ids)) next
            values <- holding_failure(failure, searches_job_values(done$value, job))
            if (is.null(values)) next
            got <- seq_along(values)
            # The search's next ask once this one is answered in whole.
            advanced <- suspendInterrupts({
                keep(s, job$ids[got], job$points[got, , drop = FALSE], values)
                tell_search(sessions[[s]], job$ids[got], values)
            })
            if (length(values) < length(job$ids)) {
                # The worker stopped at a value the search cannot use; the
                # search decides what it means once its ask is answered, as
                # in this process, so the rest of the job runs again.
                rest <- seq.int(length(values) + 1L, length(job$ids))
                queue$add(list(search = s, ids = job$ids[rest],
                               points = job$points[rest, , drop = FALSE]),
                          list(x = unname(t(job$points[rest, , drop = FALSE]))))
            } else if (advanced) {
                ask_jobs(s)
                ended(s)
            }
            for (going in settle()) ask_jobs(going)
        }
        queue$send()
    }
    failure$raise()
}

# Tells a search the values of ids of its ask, which the queue made and so
# need no checks; TRUE when the ask was then answered in whole and the
# search has gone on to its next one.
tell_search <- function(session, ids, values) {
    at <- match(ids, session$ask_ids)
    session$told[at] <- values
    session$is_told[at] <- TRUE
    if (!all(session$is_told)) return(FALSE)
    answer_ask(session)
    TRUE
}

# The values of a job's answer, its warnings raised here: fewer than its
# points when the worker stopped at a value that is not finite. fn's error
# or a value that is no number ends the calibration, naming the search and
# evaluation, as in this process.
searches_job_values <- function(value, job) {
    answer <- value[[1L]]
    for (warning_raised in value[[2L]]) warning(warning_raised)
    values <- as.double(answer[[1L]])
    condition <- answer[[2L]]
    # The failing evaluation is the job's last value.
    failed <- job$ids[[max(1L, length(values))]]
    if (inherits(condition, "condition")) {
        stop(search_failure(sprintf("fn failed at evaluation %d of search %d (on a worker): %s",
                                    failed, job$search, conditionMessage(condition)),
                            job$search, failed))
    }
    if (!is.null(answer[[3L]])) {
        search_value(answer[[3L]][[1L]], job$search, failed)
    }
    values
}

# The calibration's result: the best search's, with every search's best
# value and point.
several_searches_result <- function(results, seeds, control, call, record,
                                    shares = search_budgets(control$max_evaluations,
                                                            length(results))) {
    # A search that an interrupt kept from starting has no value yet.
    started <- !vapply(results, is.null, TRUE)
    results[!started] <- list(list(value = NA_real_,
                                   par = rep(NA_real_, length(results[[which(started)[[1L]]]]$par)),
                                   counts = 0L, termination = "interrupted"))
    values <- vapply(results, function(r) as.double(r$value), numeric(1))
    # The lowest value of the minimisation (fnscale < 0 maximises).
    scaled <- values / control$fnscale
    best <- if (all(is.na(scaled))) 1L else which.min(scaled)
    if (!started[[best]]) best <- which(started)[[1L]]
    result <- results[[best]]
    par <- do.call(rbind, lapply(results, function(r) unname(r$par)))
    colnames(par) <- column_names(names(result$par), ncol(par))
    searches <- data.frame(search = seq_along(results), seed = seeds,
                           share = as.integer(shares),
                           value = values,
                           evaluations = vapply(results, function(r) as.integer(r$counts), integer(1)),
                           termination = vapply(results, function(r) as.character(r$termination), character(1)),
                           stringsAsFactors = FALSE)
    searches <- cbind(searches, as.data.frame(par, optional = TRUE))
    result$searches <- searches
    result$best_search <- best
    result$call <- call
    result$seed <- seeds[[1L]]
    result$control <- control
    result$control[c("cluster", "globals", "packages")] <- list(NULL)
    if (!is.null(record)) {
        # Not `log`, which names an evaluation log of one search.
        result$searches_log <- normalizePath(record$path, mustWork = FALSE)
    }
    result
}
