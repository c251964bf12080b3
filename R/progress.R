# Progress of a search, as plexor_control(trace = ) asks: TRUE prints a report
# every `report_every` evaluations; NULL (the default) shows a progress bar in
# interactive sessions once a search has run for a couple of seconds; FALSE
# shows nothing. The library calls the reporter: every `report_every`
# evaluations, or, with no `report_every`, at most twice a second: cli takes
# some milliseconds to draw the bar. Output that fn writes with cat() or
# print() cannot be told apart from the bar's own: it overwrites the start
# of the bar's line, and the rest of the bar stays beside it (documented);
# fn's message()s are written above the bar.

search_progress <- function(control) {
    # Workers lost during a parallel search: the reports say how many.
    lost <- 0L
    none <- list(reporter = NULL, report_every = NULL, done = function() NULL,
                 around = function(expr) expr,
                 tick_seconds = Inf, advance = function(unread) NULL,
                 lost = function() lost <<- lost + 1L)
    if (isTRUE(control$trace)) {
        none$reporter <- make_reporter(control, function() lost)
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
# value, the time elapsed and an estimate of the time the rest of the budget
# takes. cli shows it only once the search has run longer than its
# `cli.progress_show_after` option (2 seconds unless set).
# The library reports the evaluations it has read; a parallel search's
# dispatcher adds, every `tick_seconds`, those that workers have returned and
# the library has not read yet, so that the count follows the workers and
# the clock runs while jobs do.
make_progress_bar <- function(control) {
    fnscale <- control$fnscale
    budget <- control$max_evaluations
    owner <- environment()
    read <- 0
    shown <- 0
    best <- "-"
    rate <- search_rate()
    lost <- 0L
    lost_text <- ""
    bar <- cli::cli_progress_bar(
        total = budget,
        # The numbers first: a narrow console cuts the bar, not them.
        format = paste("plexor {cli::pb_current}/{cli::pb_total} evaluations",
                       "| best {cli::pb_extra$best}{cli::pb_extra$lost} | {cli::pb_elapsed}",
                       "| ETA {cli::pb_extra$eta} {cli::pb_bar}"),
        extra = list(best = best, eta = "?", lost = lost_text), clear = TRUE,
        .auto_close = FALSE, .envir = owner)
    last <- -Inf
    show <- function(count, force = FALSE) {
        shown <<- max(shown, min(count, budget))
        last <<- proc.time()[["elapsed"]]
        # An interrupt inside cli would leave its state half changed, and
        # every later message would fail: it waits until cli is done.
        suspendInterrupts(cli::cli_progress_update(
            id = bar, set = shown, .envir = owner, force = force,
            extra = list(best = best, eta = rate(shown, budget), lost = lost_text)))
    }
    list(
        reporter = function(progress, ...) {
            read <<- progress[[1L]]
            best <<- format_best(reported_best(progress[[2L]], fnscale),
                                 digits = 6)
            show(read)
        },
        report_every = NULL,
        tick_seconds = 0.5,
        # Twice a second while jobs run, whatever cli's own timer says.
        advance = function(unread) {
            if (proc.time()[["elapsed"]] - last >= 0.5) show(read + unread, TRUE)
        },
        lost = function() {
            lost <<- lost + 1L
            lost_text <<- sprintf(" | %s lost", count_of(lost, "worker"))
            show(shown, TRUE)
        },
        done = function() suspendInterrupts(cli::cli_progress_done(id = bar, .envir = owner)),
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
        # As for the bar: no interrupt inside cli (a second Ctrl-C while a
        # "waiting" line is written).
        suspendInterrupts(cli::cli_verbatim(sub("\n$", "", conditionMessage(condition))))
    }
    invokeRestart("muffleMessage")
}

# The time the rest of the budget takes at the search's own rate, measured
# from its first report (replayed evaluations of a resumed search come
# before it, at no cost); "?" until a second of evaluations is measured.
search_rate <- function() {
    first <- NULL
    function(count, budget) {
        now <- proc.time()[["elapsed"]]
        if (is.null(first)) {
            first <<- c(time = now, count = count)
            return("?")
        }
        seconds <- now - first[["time"]]
        made <- count - first[["count"]]
        if (seconds < 1 || made <= 0) return("?")
        format_seconds((budget - count) * seconds / made)
    }
}

format_seconds <- function(seconds) {
    seconds <- round(seconds)
    if (seconds < 60) return(sprintf("%ds", seconds))
    if (seconds < 3600) return(sprintf("%dm %02ds", seconds %/% 60, seconds %% 60))
    sprintf("%dh %02dm", seconds %/% 3600, (seconds %% 3600) %/% 60)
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
