# fn's failure (an error, or a value that is no number) in one of several
# searches on a cluster, where the searches' jobs come back in any order. In
# this process the searches run one after another, so the calibration ends
# with the first failure of the first search that fails. On a cluster a
# failure is held until it is known to be that one: the searches before it
# run on, the jobs of its own search's earlier points are waited for, and
# the searches after it are not asked on.

search_failure <- function(message, search, id) {
    structure(class = c("plexor_search_failure", "error", "condition"),
              list(message = message, call = NULL, search = search, id = id))
}

new_held_failure <- function() {
    held <- NULL
    list(
        hold = function(condition) {
            if (is.null(held) || condition$search < held$search ||
                (condition$search == held$search && condition$id < held$id)) {
                held <<- condition
            }
            invisible()
        },
        # Whether an answer of search s (a points job with `ids`, or a task
        # with none) can no longer change the calibration's outcome.
        passed = function(s, ids = NULL) {
            if (is.null(held) || s < held$search) return(FALSE)
            if (s > held$search || is.null(ids)) return(TRUE)
            min(ids) > held$id
        },
        raise = function() if (!is.null(held)) stop(held))
}

# Runs `expr` for an answer of search s, holding the failure it raises.
holding_failure <- function(failure, expr) {
    tryCatch(expr, plexor_search_failure = function(condition) {
        failure$hold(condition)
        NULL
    })
}

# fn's failure ends the calibration with the work of every search: the error
# keeps its message and classes, and its `result` is the calibration's so
# far (`kept_so_far(failure)`), each search's best with the failing one's up
# to its failure, so that plexor_last_error()$result loses none of them.
keeping_searches <- function(kept_so_far, control, expr) {
    tryCatch(expr, error = function(condition) {
        result <- tryCatch(kept_so_far(condition), error = function(e) NULL)
        if (is.null(result)) stop(condition)
        stop(searches_failed(condition, result, control))
    })
}

searches_failed <- function(condition, result, control) {
    hint <- last_error_hint()
    message <- conditionMessage(condition)
    if (endsWith(message, hint)) {
        message <- substr(message, 1L, nchar(message) - nchar(hint))
    }
    result$termination <- "failed"
    result$convergence <- convergence_code("failed")
    result$message <- termination_text("failed", control)
    error <- unclass(condition)
    error$message <- paste0(message, resume_hint(control), hint)
    error$call <- NULL
    error$result <- result
    own <- setdiff(class(condition), c("plexor_error", "error", "condition"))
    remember_failure(structure(error, class = c("plexor_searches_failed", own,
                                                "plexor_error", "error", "condition")))
}

# Every search's result when fn's `failure` ended the calibration: those
# that ended, the failing one's up to its failure, and the others' so far.
searches_until_failure <- function(sessions, results, failure) {
    lapply(seq_along(sessions), function(s) {
        kept <- results[[s]]
        if (inherits(kept, "plexor_error")) return(kept$result)
        if (!is.null(kept)) return(kept)
        so_far <- session_result_so_far(sessions[[s]])
        if (isTRUE(failure$search == s)) {
            so_far$termination <- "failed"
        }
        so_far
    })
}
