# Progress of a search, as plexor_control(trace = ) asks: TRUE prints a report
# every `report_every` evaluations; NULL (the default) shows a progress bar in
# interactive sessions once a search has run for a couple of seconds; FALSE
# shows nothing. The library calls the reporter: every `report_every`
# evaluations, or, with no `report_every`, at most twice a second: cli takes
# some milliseconds to draw the bar.

search_progress <- function(control) {
    none <- list(reporter = NULL, report_every = NULL, done = function() NULL)
    if (isTRUE(control$trace)) {
        none$reporter <- make_reporter(control)
        none$report_every <- control$report_every %||%
            max(1L, control$max_evaluations %/% 20L)
        return(none)
    }
    if (is.null(control$trace) && show_progress_bar()) {
        return(make_progress_bar(control))
    }
    none
}

# Interactive sessions only; the option lets a script or a test ask for it.
show_progress_bar <- function() {
    getOption("plexor.progress_bar", interactive())
}

# A cli progress bar of the evaluations out of the budget, with the best
# value, the time elapsed and an estimate of the time left. cli shows it only
# once the search has run longer than its `cli.progress_show_after` option
# (2 seconds unless set).
make_progress_bar <- function(control) {
    fnscale <- control$fnscale
    owner <- environment()
    bar <- cli::cli_progress_bar(
        total = control$max_evaluations,
        # The numbers first: a narrow console cuts the bar, not them.
        format = paste("plexor {cli::pb_current}/{cli::pb_total} evaluations",
                       "| best {cli::pb_extra$best} | {cli::pb_elapsed}",
                       "| ETA {cli::pb_eta} {cli::pb_bar}"),
        extra = list(best = "-"), clear = TRUE, .auto_close = FALSE,
        .envir = owner)
    list(
        reporter = function(progress, ...) {
            cli::cli_progress_update(
                id = bar, set = progress[[1L]], .envir = owner,
                extra = list(best = format_best(reported_best(progress[[2L]],
                                                              fnscale),
                                                digits = 6)))
        },
        report_every = NULL,
        done = function() cli::cli_progress_done(id = bar, .envir = owner))
}

describe_cluster <- function(cluster) {
    sprintf("a cluster of %d %s", length(cluster),
            if (length(cluster) == 1L) "worker" else "workers")
}

# The best value of a progress report, or NA while every value so far has
# counted as the worst: the stand-in for that is not a value of `fn`.
reported_best <- function(best, fnscale) {
    if (!is.finite(best) || best == .Machine$double.xmax) NA_real_
    else best * fnscale
}

format_best <- function(best, digits) {
    if (is.na(best)) "none yet" else format(best, digits = digits)
}
