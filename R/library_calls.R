# Calls of fn that the library makes beside a search, through the same
# mapping and the same rules as the search's own: at the points of a resumed
# log, and around the best point for the Hessian. R never calls fn itself.

# What the library needs to call fn as the search does.
call_arguments <- function(fn, frame, bounds, control) {
    c(minimizer_arguments(fn, bounds, control, 1L), space_arguments(bounds),
      list(frame = frame, names = bounds$names, fnscale = control$fnscale,
           nonfinite_worst = identical(control$nonfinite, "worst")))
}

# fn at one model point (every parameter given), as list(value) or
# list(error); an interrupt goes on as an interrupt.
library_evaluate <- function(arguments, x) {
    answer <- .Call(wrap__plexor_evaluate$address, arguments, list(as.double(x)))
    go_on_with_interrupt(answer$condition)
    if (!is.null(answer$condition)) {
        return(list(error = conditionMessage(answer$condition)))
    }
    value <- answer$values[[1L]]
    # What fn returned when it was not one number.
    if (is.nan(value) && !is.null(answer$unusable)) {
        return(list(value = answer$unusable[[1L]]))
    }
    list(value = value)
}

go_on_with_interrupt <- function(condition) {
    if (inherits(condition, "interrupt")) {
        signalCondition(condition)
        invokeRestart("abort")
    }
}
