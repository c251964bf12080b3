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
