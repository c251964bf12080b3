# Progress of a search, as plexor_control(trace = ) asks: TRUE prints a report
# every `report_every` evaluations; NULL (the default) shows a progress bar in
# interactive sessions once a search has run for a couple of seconds; FALSE
# shows nothing. The library calls the reporter: every `report_every`
# evaluations, or, with no `report_every`, at most twice a second: cli takes
# some milliseconds to draw the bar. Output that fn writes with cat() or
# print() cannot be told apart from the bar's own and starts on its line;
# fn's message()s are written above the bar.

search_progress <- function(control) {
    none <- list(reporter = NULL, report_every = NULL, done = function() NULL,
                 around = function(expr) expr)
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
        done = function() cli::cli_progress_done(id = bar, .envir = owner),
        around = function(expr) {
            withCallingHandlers(expr, message = show_above_bar)
        })
}

# A message() from `fn` while the bar shows: the handlers beyond plexor() see
# it first, as they would; one that nobody muffled is written by cli, which
# clears the bar's line first and draws the bar again below it.
show_above_bar <- function(condition) {
    # The bar's own output reaches R as messages too.
    if (inherits(condition, "cliMessage")) {
        return()
    }
    muffled <- FALSE
    withRestarts(signalCondition(condition),
                 muffleMessage = function() muffled <<- TRUE)
    if (!muffled) {
        cli::cli_verbatim(sub("\n$", "", conditionMessage(condition)))
    }
    invokeRestart("muffleMessage")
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
