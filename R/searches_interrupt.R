# Several searches that an interrupt (Ctrl-C) ends, as one search that an
# interrupt ends: a result, the best search's so far, with every search's
# best so far in `searches`, and a warning that says where the work is kept.
# A search cut short is replayed by plexor() over the values it has taken,
# and ends there as an interrupted search does.

# TRUE when `expr` was ended by an interrupt, FALSE when it ran to its end.
stopped_by_interrupt <- function(expr) {
    tryCatch({
        expr
        FALSE
    }, interrupt = function(condition) TRUE)
}

signal_interrupt <- function() {
    stop(structure(class = c("interrupt", "condition"),
                   list(message = "interrupted", call = NULL)))
}

# plexor()'s own warning of an interrupted search: the calibration gives
# its own.
quiet_interrupt <- function(expr) {
    withCallingHandlers(expr, warning = function(w) {
        if (startsWith(conditionMessage(w), "plexor: interrupted at evaluation")) {
            invokeRestart("muffleWarning")
        }
    })
}

# Every search's result: the ones made at their end, the others from the
# values they have taken so far. Made whole even if Ctrl-C is pressed again.
searches_so_far <- function(sessions, results, k) {
    suspendInterrupts(lapply(seq_len(k), function(s) {
        if (inherits(results[[s]], "plexor_error")) stop(remember_failure(results[[s]]))
        results[[s]] %||% named_search(s, k, session_result_so_far(sessions[[s]]))
    }))
}

# A session's result at its end, or, cut short, plexor()'s over the values
# its search has taken so far, as interrupted there.
session_result_so_far <- function(session) {
    if (plexor_session_finished(session)) {
        return(plexor_session_result(session))
    }
    answered <- session$answered
    points <- rbind(session$points[seq_len(answered), , drop = FALSE],
                    unname(session$asked))
    values <- c(session$values[seq_len(answered)], session$told)
    told <- c(rep(TRUE, answered), session$is_told)
    # The search's order so far, as far as its values are in.
    order <- .Call(wrap__ask_tell_order$address, session$pointer)
    order <- order[seq_len(sum(cumprod(told[order]) == 1))]
    quiet_interrupt(replay_session(session, points[order, , drop = FALSE],
                                   values[order], cut_short = TRUE))
}

# The calibration's result as it ended: interrupted, with the warning that
# says so; otherwise with its Hessian when asked for.
end_searches <- function(result, interrupted, fn, frame, bounds, control,
                         hessian, record) {
    if (!interrupted) {
        return(add_hessian(result, fn, frame, bounds, control, hessian))
    }
    result$termination <- "interrupted"
    result$convergence <- convergence_code("interrupted")
    result$message <- termination_text("interrupted", control)
    searches <- result$searches
    warning(sprintf(paste0(
        "plexor: the searches were interrupted after %s; the result holds ",
        "search %d's best point, and `searches` every search's best so far%s"),
        count_of(sum(searches$evaluations), "evaluation"), result$best_search,
        if (is.null(record)) {
            "; give plexor_control(log = path) to keep the work of the searches"
        } else {
            sprintf(paste0("; every value is in the log %s: go on with ",
                           "plexor_control(log = \"%s\", resume = TRUE)"),
                    record$path, record$path)
        }), call. = FALSE)
    result
}
