# Printing, summaries and the history as a data frame for "plexor" results.

print.plexor <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    cat(sprintf("plexor: %s of %d parameter%s by shuffled complex evolution\n",
                goal_word(x), length(x$par),
                if (length(x$par) == 1L) "" else "s"))
    cat(sprintf("Best value: %s after %d of %d evaluations in %d loop%s\n",
                format(x$value, digits = digits), x$counts,
                x$control$max_evaluations, x$iterations,
                if (x$iterations == 1L) "" else "s"))
    cat(sprintf("Stopped:    %s\n", x$message))
    if (!is.null(x$restarts)) {
        cat(sprintf("Restarts:   %d (%s)\n", x$restarts,
                    if (is.infinite(x$control$restarts)) "until the budget is spent"
                    else sprintf("at most %d", as.integer(x$control$restarts))))
    }
    if (!is.null(x$polish)) {
        cat(sprintf("Polish:     %s -> %s in %d evaluation%s%s\n",
                    format(x$polish$value_before, digits = digits),
                    format(x$polish$value_after, digits = digits), x$polish$evaluations,
                    if (x$polish$evaluations == 1L) "" else "s", polish_stopped_text(x)))
    }
    if (identical(x$control$nonfinite, "worst")) {
        cat(sprintf("Non-finite: %d evaluation%s counted as the worst value\n",
                    x$nonfinite %||% 0L, if (identical(x$nonfinite, 1L)) "" else "s"))
    }
    cat("Best point:\n")
    print(x$par, digits = digits, ...)
    cat(sprintf("Seed:       %d\n", x$seed))
    print_searches(x$searches, x$best_search, digits, x$control$share)
    invisible(x)
}

summary.plexor <- function(object, ...) {
    n <- result_dimension(object)
    width <- object$upper - object$lower
    position <- (object$par - object$lower) / width
    note <- ifelse(position <= 1e-3, "at lower bound",
                   ifelse(position >= 1 - 1e-3, "at upper bound", ""))
    # No best point yet: nothing to note.
    note[is.na(note)] <- ""
    parameters <- data.frame(
        estimate = unname(object$par), lower = unname(object$lower),
        upper = unname(object$upper), note = note,
        row.names = names(object$par) %||% paste0("x", seq_along(object$par)),
        stringsAsFactors = FALSE)
    parameters <- annotate_parameters(parameters, object)
    history <- object$history
    last <- nrow(history)
    # No row when `fn` ended the search during the initial population.
    from_history <- function(column, row) {
        if (last == 0L) NA else history[[column]][[row]]
    }
    structure(list(
        call = object$call,
        goal = goal_word(object),
        value = object$value,
        initial_value = from_history("best_f", 1L),
        counts = object$counts,
        nonfinite = object$nonfinite %||% 0L,
        restarts = object$restarts,
        polish = object$polish,
        iterations = object$iterations,
        termination = object$termination,
        message = object$message,
        parameters = parameters,
        sampled = short_sample(object),
        final_complexes = from_history("complexes", last),
        final_worst = from_history("worst_f", last),
        geometric_range = from_history("geometric_range", last),
        settings = c(resolve_counts(object$control, n),
                     object$control[c("max_evaluations", "kstop", "pcento",
                                      "parameter_epsilon", "fnscale",
                                      "nonfinite", "share")]),
        seed = object$seed,
        searches = object$searches,
        best_search = object$best_search
    ), class = "summary.plexor")
}

print.summary.plexor <- function(x, digits = max(3L, getOption("digits") - 3L),
                                 ...) {
    if (!is.null(x$call)) {
        cat("Call:\n")
        print(x$call)
        cat("\n")
    }
    s <- x$settings
    cat(sprintf("Shuffled complex evolution, %s of %d parameter%s\n", x$goal,
                nrow(x$parameters), if (nrow(x$parameters) == 1L) "" else "s"))
    cat(sprintf("Stopped after %d of %d evaluations in %d loop%s (%s):\n  %s\n",
                x$counts, s$max_evaluations, x$iterations,
                if (x$iterations == 1L) "" else "s", x$termination,
                x$message))
    cat(sprintf("Best value: %s%s\n", format(x$value, digits = digits),
                if (is.na(x$initial_value)) ""
                else sprintf(" (best of the initial population: %s)",
                             format(x$initial_value, digits = digits))))
    if (!is.null(x$restarts)) {
        cat(sprintf("Restarts: %s after the first, the best of all reported\n",
                    count_of(x$restarts, "search", "searches")))
    }
    if (!is.null(x$polish)) {
        cat(sprintf(paste0("Polish: %s of %s, %s (part of the %d above): ",
                           "best value %s before, %s after\n"),
                    count_of(x$polish$polishes, "polish", "polishes"),
                    if (x$polish$polishes == 1L) "the best point" else "best points",
                    count_of(x$polish$evaluations, "evaluation"), x$counts,
                    format(x$polish$value_before, digits = digits),
                    format(x$polish$value_after, digits = digits)))
        if (isTRUE(x$polish$stopped)) {
            cat(sprintf("The search stopped inside polish %d; its evaluations so far are counted\n",
                        x$polish$polishes))
        }
    }
    if (identical(s$nonfinite, "worst")) {
        cat(sprintf("Non-finite values: %d, counted as worse than every finite value\n",
                    x$nonfinite))
    }
    cat("\n")
    cat("Parameters:\n")
    parameters <- x$parameters
    if (!any(nzchar(parameters$note))) {
        parameters$note <- NULL
    }
    print(parameters, digits = digits)
    if (!is.null(x$sampled)) {
        cat(sprintf(paste0("\nFinal population: none, %d of its %d points ",
                           "sampled; worst value %s\n"),
                    as.integer(x$sampled[["points"]]), as.integer(x$sampled[["size"]]),
                    format(x$final_worst, digits = digits)))
    } else if (is.na(x$final_complexes)) {
        cat("\nFinal population: none; the search ended before its initial",
            "population was complete\n")
    } else {
        cat(sprintf(paste0("\nFinal population: %s, worst value %s, ",
                           "geometric range %s\n"),
                    count_of(x$final_complexes, "complex", "complexes"),
                    format(x$final_worst, digits = digits),
                    format(x$geometric_range, digits = digits)))
    }
    cat(sprintf(paste0("Settings: %d complexes (at least %d) of %d points, ",
                       "simplex size %d, %d evolution steps;\n",
                       "  kstop %d, pcento %s, parameter_epsilon %s%s\n"),
                s$complexes, s$min_complexes, s$points_per_complex,
                s$simplex_size, s$evolution_steps, s$kstop,
                if (s$pcento == 0) "0 (off)" else format(s$pcento),
                format(s$parameter_epsilon),
                if (s$fnscale != 1) sprintf(", fnscale %s", format(s$fnscale))
                else ""))
    cat(sprintf("Seed: %d\n", x$seed))
    if (!is.null(x$searches)) cat("\n")
    print_searches(x$searches, x$best_search, digits, s$share)
    invisible(x)
}

as.data.frame.plexor <- function(x, row.names = NULL, optional = FALSE, ...,
                                 what = c("history", "evaluations")) {
    what <- match.arg(what)
    frame <- if (what == "history") x$history else search_evaluations(x)
    if (!is.null(row.names)) {
        row.names(frame) <- row.names
    }
    frame
}

# Every evaluation of a search: kept in the result, or read from its log.
search_evaluations <- function(x) {
    if (!is.null(x$evaluations)) {
        return(x$evaluations)
    }
    if (!is.null(x$log)) {
        return(logged_evaluations(x))
    }
    stop(paste0("the search kept no evaluations: run it with ",
                "plexor_control(log = path) or ",
                "plexor_control(keep_evaluations = TRUE)"), call. = FALSE)
}

goal_word <- function(x) {
    if (x$control$fnscale < 0) "maximisation" else "minimisation"
}

# The first `counts` rows of the result's log, once the log's header shows
# that this search wrote them: a log resumed later holds more rows, and one
# replaced by another search's is refused.
logged_evaluations <- function(x) {
    path <- x$log
    frame <- tryCatch(plexor_read_log(path), error = function(e) {
        stop(sprintf("the evaluations of this result cannot be read from its log: %s",
                     conditionMessage(e)), call. = FALSE)
    })
    wrote <- x$log_search
    if (!is.null(wrote)) {
        raw <- read_log_raw(path)
        header <- parse_log_comments(raw$comments)
        settings <- wrote$settings
        same <- vapply(names(settings), function(name) {
            if (name == "max_evaluations") {
                # A log resumed with a larger budget keeps its first one.
                return(!is.na(header[name]) &&
                           as.numeric(header[[name]]) <= as.numeric(settings[[name]]))
            }
            identical(unname(header[name]), settings[[name]])
        }, TRUE)
        logged <- logged_fingerprint(raw$comments)
        if (!all(same) || (!is.null(logged) && !identical(logged, wrote$fingerprint))) {
            stop(sprintf(paste0("the log %s no longer holds this result's search: ",
                                "its header differs from the search's (%s); the ",
                                "evaluations are not read"), path,
                         paste(names(settings)[!same], collapse = ", ") %|e% "fingerprint"),
                 call. = FALSE)
        }
    }
    rows <- min(x$counts, nrow(frame))
    if (rows < x$counts && x$termination != "failed") {
        stop(sprintf(paste0("the log %s holds %d rows, fewer than the %d ",
                            "evaluations of this result"), path, nrow(frame), x$counts),
             call. = FALSE)
    }
    frame <- frame[seq_len(rows), , drop = FALSE]
    attr(frame, "settings") <- NULL
    frame
}

`%|e%` <- function(a, b) if (length(a) == 0L || !nzchar(a)) b else a

# A budget below the initial population's size buys a random sample, not a
# population of complexes: the points sampled and that size; NULL for a
# search that had its population.
short_sample <- function(x) {
    evaluations <- x$history$evaluations
    if (x$iterations != 0L || length(evaluations) == 0L) {
        return(NULL)
    }
    size <- initial_population(x$control, result_dimension(x))
    points <- evaluations[[length(evaluations)]]
    if (points < size) c(points = points, size = size)
}

# A polish that the search's stop cut short.
polish_stopped_text <- function(x) {
    if (isTRUE(x$polish$stopped)) sprintf(", stopped inside polish %d", x$polish$polishes)
    else ""
}

# Several searches: which one the result is, and every search's best.
print_searches <- function(searches, best, digits, share = "equal") {
    if (is.null(searches)) return(invisible())
    # How the searches share the budget.
    sharing <- if (identical(share, "halving")) {
        sprintf(", racing for the budget by halving (%d stopped by the race)",
                sum(searches$termination == "dropped"))
    } else {
        shares <- range(searches$share %||% NA_integer_)
        sprintf(" and %s evaluations of the budget",
                if (shares[[1L]] == shares[[2L]]) format(shares[[1L]])
                else paste(shares, collapse = " or "))
    }
    cat(sprintf("Searches:   %d, each with its own seed%s; the result is search %d's\n",
                nrow(searches), sharing, best))
    print(searches, digits = digits, row.names = FALSE)
    invisible()
}
