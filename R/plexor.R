# The user-facing minimiser: checks the bounds in R terms, hands `fn` and
# `...` to the library, which calls `fn` itself, and dresses the library's
# result list as a "plexor" object; a search that `fn` ends still returns (or,
# on an error, carries) the work done.

plexor <- function(fn, lower, upper, ..., x0 = NULL, fixed = NULL,
                   transform = NULL, integer = NULL, hessian = FALSE,
                   control = plexor_control()) {
    call <- match.call()
    fn <- match.fun(fn)
    hessian <- check_hessian(hessian)
    control <- as_plexor_control(control)
    if (is.data.frame(lower)) {
        given <- parameters_from_table(lower, !missing(upper), x0, fixed,
                                       transform, integer)
        list2env(given, environment())
    }
    bounds <- describe_parameters(check_bounds(lower, upper, x0), fixed,
                                  transform, integer)
    # The search's dimension: the parameters it moves.
    n <- search_dimension(bounds)
    check_counts_for_dimension(control, n)
    if (control$keep_evaluations) {
        check_frame_names(bounds$names)
    }
    if (control$searches > 1L) {
        check_several_searches(control)
        return(run_several_searches(fn, function(x) fn(x, ...), environment(),
                                    bounds, control, call, hessian))
    }
    dots <- NULL
    fingerprint <- NULL
    if (!is.null(control$log)) {
        release_log <- claim_log_in_session(control$log)
        on.exit(release_log(), add = TRUE)
        dots <- list(...)
        fingerprint <- c(problem_fingerprint(fn, dots), space_fingerprint(bounds))
    }
    prepared <- prepare_record(control, bounds, control$seed, fingerprint)
    seed <- prepared$seed
    if (!is.null(prepared$logged)) {
        forced <- check_logged_problem(fn, environment(), dots, prepared, bounds,
                                       control)
        prepared$record["note"] <- list(resume_note(prepared, forced))
    }

    # A search that a handler or restart beyond plexor() ends leaves its
    # answer in this frame on the way out; its work is kept.
    on.exit(remember_escaped_search(environment()), add = TRUE)
    # The library calls fn(x, ...) in this frame, where `...` lives.
    raw <- run_search(fn, environment(), bounds, control, seed,
                      prepared$record)
    raw$batch <- control$batch
    if (identical(raw$ending, "mismatch")) {
        stop(mismatch_message(raw, prepared, bounds, control), call. = FALSE)
    }
    result <- search_result(raw, bounds, control, seed, call, prepared)
    if (identical(raw$ending, "all_nonfinite")) {
        stop(remember_failure(search_ended_error(
            all_nonfinite_message(raw, initial_population(control, n)),
            raw, bounds, result)))
    }
    switch(raw$ending,
        completed = {
            if (isTRUE(control$trace)) {
                report_finish(result)
            }
            add_hessian(result, fn, environment(), bounds, control, hessian)
        },
        interrupted = {
            warning(paste0(interrupted_warning(raw, result), resume_hint(control)),
                    call. = FALSE)
            result
        },
        # fn failed, the log could not be written, or the cluster failed.
        stop(remember_failure(plexor_error(raw, bounds, result, control))))
}

# The "plexor" result of the library's answer, however the search ended.
search_result <- function(raw, bounds, control, seed, call, prepared) {
    result <- new_plexor_result(raw$result, bounds, control, seed, call)
    # Where the work ran is not part of the result, which stays the same.
    result$control[c("cluster", "globals", "packages")] <- list(NULL)
    if (!is.null(control$log)) {
        # Read back by this path and these settings, wherever R is by then.
        result$log <- normalizePath(control$log, mustWork = FALSE)
        # A resumed log keeps the fingerprint it was written with, also
        # when resume = "force" let another one go on with it.
        result$log_search <- list(settings = prepared$settings,
                                  fingerprint = prepared$logged_fingerprint %||%
                                      prepared$fingerprint)
    }
    result$nonfinite <- raw$nonfinite
    if (control$restarts > 0) {
        result$restarts <- raw$restarts
    }
    polished <- attr(raw$result, "polish")
    if (!is.null(polished)) {
        result$polish <- list(polishes = as.integer(polished[[1L]]),
                              evaluations = as.integer(polished[[2L]]),
                              value_before = polished[[3L]] * control$fnscale,
                              value_after = polished[[4L]] * control$fnscale)
        ends <- attr(raw$result, "polish_ends")
        if (!is.null(ends)) {
            # Where each polish ended in the run, and the best value by then.
            count <- length(ends) %/% 2L
            result$polish$ends <- data.frame(
                evaluations = as.integer(ends[seq_len(count)]),
                value = ends[count + seq_len(count)] * control$fnscale)
        }
        if (!identical(raw$ending, "completed")) {
            # Stopped inside a polish: from the searches' loops and the best point.
            result$polish$value_before <- searched_best_value(result$history, control)
            result$polish$value_after <- result$value
            result$polish$stopped <- TRUE
        }
        # The searches spent their share and the final polish converged
        # before the rest: the budget was not all spent.
        if (identical(result$termination, "max_evaluations") &&
            result$counts < control$max_evaluations) {
            result$message <- sprintf(paste0(
                "the searches spent their share of the budget of %d ",
                "evaluations, and the final polish converged with %s left"),
                control$max_evaluations,
                count_of(control$max_evaluations - result$counts, "evaluation"))
        }
    }
    if (control$keep_evaluations) {
        result$evaluations <- evaluations_frame(raw$evaluations, bounds, control)
    }
    # A budget below the initial population buys a random sample, not a
    # search: the message says so.
    initial <- initial_population(control, search_dimension(bounds))
    if (identical(result$termination, "max_evaluations") &&
        control$max_evaluations < initial) {
        result$message <- sprintf(paste0(
            "the budget of %s was spent before the initial population of %d ",
            "points was complete: the result is the best of a random sample; ",
            "a search needs max_evaluations well above %d"),
            count_of(control$max_evaluations, "evaluation"), initial, initial)
    }
    # Every evaluation so far counted as the worst: the stand-in for "worst"
    # is no value, and the point it came from no best point.
    if (result$counts > 0L && isTRUE(raw$nonfinite >= result$counts)) {
        result$value <- NA_real_
        result$par[] <- NA_real_
    }
    result
}

# One search in the library, in this process or with its jobs on a cluster.
# Its own refusals (a configuration that it rejects) become plain errors
# without the internal call.
run_search <- function(fn, frame, bounds, control, seed, record) {
    progress <- search_progress(control)
    on.exit(progress$done(), add = TRUE)
    arguments <- search_arguments(fn, frame, bounds, control, seed, record,
                                  progress)
    if (!is.null(control$cluster)) {
        engine <- if (identical(control$cluster, "mirai")) mirai_engine()
                  else cluster_engine(control$cluster)
        dispatcher <- new_dispatcher(engine, progress)
        # Set up first, so that it runs however the start-up ends.
        on.exit(end_workers(engine, dispatcher), add = TRUE)
        start_workers(engine, dispatcher, arguments, frame, control, fn)
        note_idle_workers(engine$size, control)
        arguments$dispatch <- dispatcher$dispatch
        arguments$relay <- dispatcher$relay
        arguments$workers <- engine$size
    }
    tryCatch(progress$around(.Call(wrap__plexor_search$address, arguments)),
             error = function(e) stop(conditionMessage(e), call. = FALSE))
}

# Called by the library every `report_every` evaluations with
# c(evaluations, best value of the minimisation).
make_reporter <- function(control, lost = function() 0L) {
    budget <- control$max_evaluations
    fnscale <- control$fnscale
    started <- proc.time()[["elapsed"]]
    function(progress, ...) {
        report_progress(progress[[1L]], budget,
                        reported_best(progress[[2L]], fnscale),
                        proc.time()[["elapsed"]] - started, lost())
    }
}

initial_population <- function(control, n) {
    counts <- resolve_counts(control, n)
    as.integer(counts$complexes * counts$points_per_complex)
}

# Drawn from R's generator, so that set.seed() makes plexor() reproducible; the
# library's own generator then takes over from this seed.
draw_seed <- function() {
    sample.int(.Machine$integer.max, 1L)
}

check_bounds <- function(lower, upper, x0) {
    check_numeric_vector(lower, "lower")
    check_numeric_vector(upper, "upper")
    if (!is.null(x0)) {
        check_numeric_vector(x0, "x0")
    }
    n <- max(length(lower), length(upper), length(x0))
    if (n == 0L) {
        stop("at least one parameter is required: `lower` and `upper` are ",
             "empty", call. = FALSE)
    }
    bound_lengths <- c(length(lower), length(upper))
    if (any(bound_lengths != 1L & bound_lengths != n) ||
        (!is.null(x0) && length(x0) != n)) {
        stop(length_message(length(lower), length(upper), length(x0)),
             call. = FALSE)
    }
    par_names <- common_names(list(x0 = x0, lower = lower, upper = upper), n)
    check_parameter_names(par_names)
    lower <- rep_len(as.double(lower), n)
    upper <- rep_len(as.double(upper), n)
    labels <- parameter_labels(par_names, n)
    # The bounds' own rules are the library's (describe_parameters()); x0
    # within bounds that it then accepts.
    refusal <- library_bounds_refusal(lower, upper)
    if (!is.null(refusal)) {
        stop(parameter_refusal_text(refusal, list(lower = lower, names = par_names)),
             call. = FALSE)
    }
    if (!is.null(x0)) {
        x0 <- as.double(x0)
        outside <- which(!is.finite(x0) | x0 < lower | x0 > upper)
        if (length(outside) > 0L) {
            i <- outside[[1L]]
            stop(sprintf("x0%s = %s is not within its bounds [%s, %s]",
                         labels[i], format(x0[i]), format(lower[i]),
                         format(upper[i])), call. = FALSE)
        }
    }
    list(lower = lower, upper = upper, x0 = x0, names = par_names)
}

check_numeric_vector <- function(value, name) {
    if (!is.numeric(value)) {
        stop(sprintf("`%s` must be a numeric vector, not %s", name,
                     describe_value(value)), call. = FALSE)
    }
    if (anyNA(value)) {
        stop(sprintf("`%s` must not contain NA", name), call. = FALSE)
    }
}

length_message <- function(n_lower, n_upper, n_x0) {
    sprintf(paste0("`lower` (length %d), `upper` (length %d)%s must have ",
                   "the same length; a bound of length 1 is recycled"),
            n_lower, n_upper,
            if (n_x0 > 0L) sprintf(" and `x0` (length %d)", n_x0) else "")
}

# The parameters' names come from whichever of x0, lower and upper carries
# them; two different sets of names are almost surely a mistake.
common_names <- function(vectors, n) {
    found <- list()
    for (name in names(vectors)) {
        value <- vectors[[name]]
        if (length(value) == n && !is.null(names(value)) &&
            any(nzchar(names(value)))) {
            found[[name]] <- names(value)
        }
    }
    if (length(found) == 0L) {
        return(NULL)
    }
    for (name in names(found)[-1L]) {
        if (!identical(found[[name]], found[[1L]])) {
            stop(sprintf("`%s` and `%s` name the parameters differently",
                         names(found)[[1L]], name), call. = FALSE)
        }
    }
    found[[1L]]
}

parameter_labels <- function(par_names, n) {
    if (is.null(par_names)) {
        sprintf("[%d]", seq_len(n))
    } else {
        sprintf("[\"%s\"]", par_names)
    }
}

# The evaluations kept in memory (n + 1 doubles each, row by row) as the
# data frame that plexor_read_log() gives for a log.
evaluations_frame <- function(rows, bounds, control) {
    n <- length(bounds$lower)
    values <- matrix(rows, ncol = n + 1L, byrow = TRUE)
    frame <- data.frame(evaluation = seq_len(nrow(values)))
    frame <- cbind(frame, as.data.frame(values, optional = TRUE))
    names(frame) <- c("evaluation", column_names(bounds$names, n), "value")
    frame
}

# Written to standard output, as optim() writes its trace: the objective runs
# outside the caller's condition handlers, so a message() could not be caught.
report_progress <- function(evaluations, budget, best, seconds, lost = 0L) {
    cat(sprintf("plexor: %d/%d evaluations, best value %s (%.1f s%s)\n",
                evaluations, budget, format_best(best, digits = 7), seconds,
                if (lost > 0L) paste(",", count_of(lost, "worker"), "lost") else ""))
    utils::flush.console()
}

report_finish <- function(result) {
    cat(sprintf("plexor: stopped after %s and %s (%s), best value %s\n",
                count_of(result$counts, "evaluation"),
                count_of(result$iterations, "loop"), result$termination,
                format_best(result$value, digits = 7)))
    if (identical(result$termination, "max_evaluations") &&
        result$iterations == 0L) {
        cat(sprintf("plexor: %s\n", result$message))
    }
}

termination_text <- function(termination, control) {
    switch(termination,
        max_evaluations = sprintf("the budget of %d evaluations was spent",
                                  control$max_evaluations),
        objective_convergence = sprintf(
            "the best value changed by less than %s over %s",
            format_fraction(control$pcento), count_of(control$kstop, "loop")),
        parameter_convergence = sprintf(
            "the population contracted to a geometric range of at most %s",
            format(control$parameter_epsilon)),
        stagnation = if (stagnation_scale(control) == "spread") sprintf(paste0(
            "the best value stopped improving (by at most %s of the spread ",
            "of the population's values over %d loops)"),
            format_fraction(stagnation_tolerance(control)), 9L)
        else sprintf(
            "the best value stopped improving (by less than %s over %d loops)",
            format_fraction(stagnation_tolerance(control)),
            library_constant("stagnation_loops")),
        interrupted = "interrupted by the user; the best point so far",
        failed = "`fn` failed; the best point before the failure",
        termination)
}

# As optim() reports it: 0 when a convergence test stopped the search.
convergence_code <- function(termination) {
    switch(termination,
        max_evaluations = 1L,
        # Its share in a race of searches was spent.
        dropped = 1L,
        interrupted = 2L,
        failed = 3L,
        0L)
}

format_fraction <- function(fraction) {
    paste0(format(fraction * 100, digits = 6), "%")
}

new_plexor_result <- function(raw, bounds, control, seed, call) {
    fnscale <- control$fnscale
    par <- raw$par
    names(par) <- bounds$names
    result <- structure(list(
        par = par,
        value = raw$value * fnscale,
        counts = raw$counts,
        iterations = raw$iterations,
        termination = raw$termination,
        convergence = convergence_code(raw$termination),
        message = termination_text(raw$termination, control),
        seed = seed,
        history = history_frame(raw$history, bounds$names, fnscale,
                                length(bounds$lower)),
        lower = stats::setNames(bounds$lower, bounds$names),
        upper = stats::setNames(bounds$upper, bounds$names),
        control = control,
        call = call
    ), class = "plexor")
    # Fixed, transformed or integer parameters: the table that says so.
    if (!isTRUE(bounds$plain)) {
        result$parameters <- parameter_table(bounds)
    }
    result
}

# The best value of the searches' loops, as the user sees it.
searched_best_value <- function(history, control) {
    if (nrow(history) == 0L) return(NA_real_)
    if (control$fnscale > 0) min(history$best_f) else max(history$best_f)
}

# With nonfinite = "worst" a non-finite value takes the largest double in the
# search; the history shows it as what it stands for.
shown_worst <- function(values) {
    values[values == .Machine$double.xmax] <- Inf
    values
}

history_frame <- function(history, par_names, fnscale, n) {
    rows <- length(history$loop_index)
    # A search that `fn` ended during the initial population has no rows.
    best_x <- matrix(as.double(unlist(history$best_x, use.names = FALSE)),
                     nrow = rows, ncol = n, byrow = TRUE)
    colnames(best_x) <- par_names %||% paste0("x", seq_len(ncol(best_x)))
    loops <- data.frame(
        loop_index = history$loop_index,
        evaluations = history$evaluations,
        complexes = history$complexes,
        best_f = history$best_f * fnscale,
        worst_f = shown_worst(history$worst_f) * fnscale,
        geometric_range = history$geometric_range)
    frame <- cbind(loops, as.data.frame(best_x, optional = TRUE))
    # A run with restarts: the search of the run each row belongs to.
    if (!is.null(history$restart)) {
        frame <- cbind(frame, restart = history$restart)
    }
    names(frame) <- make.unique(names(frame))
    frame
}
