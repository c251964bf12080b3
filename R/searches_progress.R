# Progress of several searches, on the machinery of one search's
# (R/progress.R): trace = TRUE prints a line every `report_every` evaluations
# of the calibration and a short line per search as it ends; the default
# shows the progress bar in interactive sessions; trace = FALSE, nothing.
# The searches themselves report nothing: their values are counted here as
# they come in.

searches_progress <- function(control) {
    base <- search_progress(control)
    quiet <- list(watch = function(evaluate) evaluate,
                  evaluated = function(values, report = TRUE) NULL,
                  ended = function(s, result) NULL,
                  done = base$done)
    if (is.null(base$reporter)) {
        return(quiet)
    }
    k <- control$searches
    fnscale <- control$fnscale
    every <- base$report_every
    count <- 0
    best <- Inf  # of the minimisation, as the library reports it
    last <- -Inf
    due <- every %||% 0
    # `report = FALSE`: values that a resume read from the log, counted
    # without a report.
    evaluated <- function(values, report = TRUE) {
        values <- as.double(values) / fnscale
        count <<- count + length(values)
        finite <- values[is.finite(values)]
        if (length(finite) > 0L) best <<- min(best, finite)
        if (!report) {
            due <<- ((count %/% (every %||% 1)) + 1) * (every %||% 1)
        } else if (!is.null(every)) {
            if (count >= due) {
                due <<- (count %/% every + 1) * every
                base$reporter(c(count, best))
            }
        } else if (proc.time()[["elapsed"]] - last >= base$tick_seconds) {
            last <<- proc.time()[["elapsed"]]
            base$reporter(c(count, best))
        }
    }
    list(
        # fn as plexor() calls it for a search run alone, its values counted.
        watch = function(evaluate) {
            force(evaluate)
            function(x) {
                value <- evaluate(x)
                if ((is.numeric(value) || is.logical(value)) && length(value) == 1L) {
                    evaluated(value)
                }
                value
            }
        },
        evaluated = evaluated,
        ended = function(s, result) {
            if (isTRUE(control$trace)) {
                cat(sprintf("plexor: search %d of %d stopped after %s (%s), best value %s\n",
                            s, k, count_of(result$counts, "evaluation"),
                            result$termination, format_best(result$value, digits = 7)))
                utils::flush.console()
            }
        },
        done = base$done)
}
