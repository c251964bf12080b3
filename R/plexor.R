# The user-facing minimiser: checks the bounds in R terms, wraps `fn` so the
# library sees a plain function of one vector, and dresses the library's result
# list as a "plexor" object.

plexor <- function(fn, lower, upper, ..., x0 = NULL,
                   control = plexor_control()) {
    call <- match.call()
    fn <- match.fun(fn)
    control <- as_plexor_control(control)
    bounds <- check_bounds(lower, upper, x0)
    n <- length(bounds$lower)
    check_counts_for_dimension(control, n)
    seed <- control$seed %||% draw_seed()

    objective <- make_objective(fn, bounds$names, control, ...)
    raw <- tryCatch(
        plexor_minimize(
            fun = objective, lower = bounds$lower, upper = bounds$upper,
            max_evaluations = control$max_evaluations, kstop = control$kstop,
            pcento = control$pcento, seed = seed,
            complexes = control$complexes,
            points_per_complex = control$points_per_complex,
            simplex_size = control$simplex_size,
            evolution_steps = control$evolution_steps,
            min_complexes = control$min_complexes,
            include_initial = !is.null(bounds$x0),
            initial_point = bounds$x0,
            parameter_epsilon = control$parameter_epsilon),
        error = function(e) stop(explain_failure(e, objective), call. = FALSE))

    result <- new_plexor_result(raw, bounds, control, seed, call)
    if (control$trace) {
        report_finish(result)
    }
    result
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
    lower <- rep_len(as.double(lower), n)
    upper <- rep_len(as.double(upper), n)
    labels <- parameter_labels(par_names, n)
    for (i in seq_len(n)) {
        if (!is.finite(lower[i]) || !is.finite(upper[i])) {
            stop(sprintf(paste0("bounds must be finite, the search samples ",
                                "the whole box: lower%s = %s, upper%s = %s"),
                         labels[i], format(lower[i]), labels[i],
                         format(upper[i])), call. = FALSE)
        }
        if (lower[i] >= upper[i]) {
            stop(sprintf("lower%s (%s) must be below upper%s (%s)", labels[i],
                         format(lower[i]), labels[i], format(upper[i])),
                 call. = FALSE)
        }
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

# The function the library calls as fun(x = v). It gives `fn` a named vector
# and the user's extra arguments, turns a maximisation into a minimisation, and
# remembers the last call so that a failure can be explained in R terms.
make_objective <- function(fn, par_names, control, ...) {
    fnscale <- control$fnscale
    trace <- control$trace
    budget <- control$max_evaluations
    report_every <- control$report_every %||% max(1L, budget %/% 20L)
    evaluations <- 0L
    returned_at <- 0L
    last_x <- NULL
    last_value <- NULL
    failure <- NULL
    # An interrupt leaves R's last error message as it was: not fn's.
    earlier_error <- geterrmessage()
    best <- Inf
    started <- proc.time()[["elapsed"]]
    # Scaling and progress reports cost time at every evaluation, so they run
    # only when asked for; any other value goes to the library as it is, and
    # the library refuses what is not a single number.
    adjusting <- trace || fnscale != 1
    adjust <- function(value) {
        # The values the library takes: one double or integer, of any class.
        if (!(is.double(value) || is.integer(value)) || length(value) != 1L) {
            return(value)
        }
        scaled <- unclass(value) / fnscale
        if (trace) {
            if (!is.na(scaled) && scaled < best) {
                best <<- scaled
            }
            if (evaluations %% report_every == 0L) {
                report_progress(evaluations, budget, best * fnscale,
                                proc.time()[["elapsed"]] - started)
            }
        }
        scaled
    }
    function(x) {
        if (!is.null(par_names)) {
            names(x) <- par_names
        }
        evaluations <<- evaluations + 1L
        last_x <<- x
        returned <- FALSE
        # R has printed the error of a failed call by the time this runs.
        on.exit(if (!returned) failure <<- geterrmessage())
        value <- fn(x, ...)
        returned <- TRUE
        returned_at <<- evaluations
        last_value <<- value
        if (adjusting) adjust(value) else value
    }
}

# Written to standard output, as optim() writes its trace: the objective runs
# outside the caller's condition handlers, so a message() could not be caught.
report_progress <- function(evaluations, budget, best, seconds) {
    cat(sprintf("plexor: %d/%d evaluations, best value %s (%.1f s)\n",
                evaluations, budget, format(best, digits = 7), seconds))
    utils::flush.console()
}

report_finish <- function(result) {
    cat(sprintf(paste0("plexor: stopped after %d evaluations and %d loops ",
                       "(%s), best value %s\n"),
                result$counts, result$iterations, result$termination,
                format(result$value, digits = 7)))
}

# The library ends a search at the first value it cannot use and says only
# that; the objective's closure knows which call it was and why.
explain_failure <- function(error, objective) {
    text <- conditionMessage(error)
    if (!startsWith(text, "objective returned a non-finite value")) {
        return(text)
    }
    state <- environment(objective)
    at <- sprintf("at evaluation %d, x = %s", state$evaluations,
                  format_point(state$last_x))
    if (state$returned_at != state$evaluations) {
        if (identical(state$failure, state$earlier_error)) {
            return(sprintf("`fn` failed or was interrupted %s", at))
        }
        return(sprintf("`fn` failed %s: %s", at,
                       error_text(state$failure)))
    }
    value <- state$last_value
    if (!is.numeric(value) || length(value) != 1L) {
        return(sprintf("`fn` must return a single number, but returned %s %s",
                       describe_value(value), at))
    }
    sprintf(paste0("`fn` returned %s %s; it must be finite everywhere ",
                   "within the bounds"), format(value), at)
}

error_text <- function(message) {
    message <- sub("\nCalls:.*$", "", message)
    trimws(sub("^Error(?: in .*?)? : ", "", message, perl = TRUE))
}

format_point <- function(x) {
    shown <- format(x, digits = 7)
    if (!is.null(names(x))) {
        shown <- paste(names(x), shown, sep = " = ")
    }
    sprintf("(%s)", paste(shown, collapse = ", "))
}

termination_text <- function(termination, control) {
    switch(termination,
        max_evaluations = sprintf("the budget of %d evaluations was spent",
                                  control$max_evaluations),
        objective_convergence = sprintf(
            "the best value changed by less than %s over %d loops",
            format_fraction(control$pcento), control$kstop),
        parameter_convergence = sprintf(
            "the population contracted to a geometric range of at most %s",
            format(control$parameter_epsilon)),
        termination)
}

format_fraction <- function(fraction) {
    paste0(format(fraction * 100, digits = 6), "%")
}

new_plexor_result <- function(raw, bounds, control, seed, call) {
    fnscale <- control$fnscale
    par <- raw$par
    names(par) <- bounds$names
    structure(list(
        par = par,
        value = raw$value * fnscale,
        counts = raw$counts,
        iterations = raw$iterations,
        termination = raw$termination,
        convergence = if (raw$termination == "max_evaluations") 1L else 0L,
        message = termination_text(raw$termination, control),
        seed = seed,
        history = history_frame(raw$history, bounds$names, fnscale),
        lower = stats::setNames(bounds$lower, bounds$names),
        upper = stats::setNames(bounds$upper, bounds$names),
        control = control,
        call = call
    ), class = "plexor")
}

history_frame <- function(history, par_names, fnscale) {
    rows <- length(history$loop_index)
    best_x <- matrix(unlist(history$best_x, use.names = FALSE), nrow = rows,
                     byrow = TRUE)
    colnames(best_x) <- par_names %||% paste0("x", seq_len(ncol(best_x)))
    loops <- data.frame(
        loop_index = history$loop_index,
        evaluations = history$evaluations,
        complexes = history$complexes,
        best_f = history$best_f * fnscale,
        worst_f = history$worst_f * fnscale,
        geometric_range = history$geometric_range)
    frame <- cbind(loops, as.data.frame(best_x, optional = TRUE))
    names(frame) <- make.unique(names(frame))
    frame
}
