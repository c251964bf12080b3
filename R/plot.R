# Base-graphics plots of a search's history: the objective value per loop and
# the best point's parameters per loop.

plot.plexor <- function(x, what = "value", log = NULL, parameters = NULL,
                        ...) {
    what <- unique(match.arg(what, c("value", "par", "dotty"), several.ok = TRUE))
    if ("dotty" %in% what) {
        if (length(what) > 1L) {
            stop("`what = \"dotty\"` is drawn on its own", call. = FALSE)
        }
        return(plot_dotty(x, parameters, ...))
    }
    history <- x$history
    if (nrow(history) == 0L) {
        # A search that `fn` ended during its initial population.
        graphics::plot.new()
        graphics::title(main = "plexor: no loop to plot")
        graphics::text(0.5, 0.5, sprintf(
            "the search ended (%s) during its initial population", x$termination))
        return(invisible(x))
    }
    par_columns <- names(history)[library_constant("history_loop_columns") +
                                  seq_along(x$par)]
    shown <- drop_fixed(select_parameters(par_columns, parameters, x$par), x,
                        parameters)
    panels <- ("value" %in% what) + if ("par" %in% what) length(shown) else 0L
    if (panels > 1L) {
        old <- graphics::par(mfrow = grDevices::n2mfrow(panels))
        on.exit(graphics::par(old))
    }
    if ("value" %in% what) {
        plot_values(x, log, ...)
    }
    if ("par" %in% what) {
        for (i in seq_along(shown)) {
            plot_parameter(history, shown[[i]], names(shown)[[i]], x)
        }
    }
    invisible(x)
}

select_parameters <- function(columns, parameters, par) {
    labels <- names(par) %||% columns
    names(columns) <- labels
    if (is.null(parameters)) {
        return(columns)
    }
    if (is.character(parameters)) {
        unknown <- setdiff(parameters, labels)
        if (length(unknown) > 0L) {
            stop(sprintf("unknown parameter%s: %s",
                         if (length(unknown) == 1L) "" else "s",
                         paste(unknown, collapse = ", ")), call. = FALSE)
        }
        return(columns[match(parameters, labels)])
    }
    if (!is.numeric(parameters) || anyNA(parameters) ||
        any(parameters < 1 | parameters > length(columns))) {
        stop(sprintf(paste0("`parameters` must be names of the parameters or ",
                            "indices from 1 to %d"), length(columns)),
             call. = FALSE)
    }
    columns[parameters]
}

# Best and worst value per loop. A worst value that is not finite (with
# nonfinite = "worst") is marked on the top edge instead of stretching the
# axis to infinity, and the search and each of its restarts is drawn as its
# own segment, with a dotted line where a restart begins. The history holds the
# runs' loops only: each polish's best value is marked where that polish
# ended (after its search, or at the run's end).
# The key lies in room kept free above the worst values (below them in a
# maximisation), where no line runs under it.
polish_label <- function(polishes) {
    if (polishes > 1L) "after each polish" else "after the polish"
}

plot_values <- function(x, log, ...) {
    history <- x$history
    polished <- x$polish$value_after
    # Where each polish ended; a result from before they were recorded, or
    # one stopped inside a polish, has the run's end only.
    polish_ends <- x$polish$ends
    if (!is.null(polished) && is.null(polish_ends)) {
        polish_ends <- data.frame(evaluations = x$counts, value = polished)
    }
    values <- c(history$best_f, history$worst_f, polish_ends$value)
    finite <- values[is.finite(values)]
    use_log <- use_log_scale(finite, log)
    maximising <- x$control$fnscale < 0
    unbounded <- !is.finite(history$worst_f)
    legend <- c("best", "worst", if (any(unbounded)) "worst not finite",
                if (!is.null(polished)) polish_label(nrow(polish_ends)))
    # Each entry's look, by its label: colour, line type, width, symbol.
    polish_look <- list("red", NA, 1, 17)
    looks <- list(best = list("black", 1, 2, 19), worst = list("grey55", 2, 1, 1),
                  "worst not finite" = list("grey40", NA, 1, if (maximising) 6 else 2),
                  "after the polish" = polish_look, "after each polish" = polish_look)[legend]
    look <- function(i) unlist(lapply(looks, `[[`, i))
    key <- function(x, y = NULL, ...) {
        graphics::legend(x, y, legend = legend, col = look(1L), lty = look(2L),
                         lwd = look(3L), pch = look(4L), bty = "n", ...)
    }
    # The panel is opened first, so that the key can be measured in it
    # (a fresh panel spans 0 to 1 both ways); the plot then draws into it.
    graphics::plot.new()
    graphics::plot.window(c(0, 1), c(0, 1))
    # One row where it fits the panel's width, else one entry a line.
    horizontal <- key(0, 1, horiz = TRUE, plot = FALSE)$rect$w <= 0.95
    # Below the marks of values that are not finite.
    inset <- if (any(unbounded)) 0.6 * rows_fraction() else 0
    height <- key(0, 1, horiz = horizontal, plot = FALSE)$rect$h + inset
    ylim <- with_room_for_key(range(finite), use_log, maximising, height)
    graphics::par(new = TRUE)
    graphics::plot(range(history$evaluations, if (!is.null(polished)) x$counts),
                   ylim, type = "n",
                   log = if (use_log) "y" else "",
                   xlab = "evaluations",
                   ylab = if (use_log) "objective value (log scale)"
                          else "objective value",
                   main = "plexor: objective value per loop", ...)
    runs <- split(seq_len(nrow(history)), history$restart %||% 0L)
    for (rows in runs) {
        worst <- history$worst_f[rows]
        graphics::lines(history$evaluations[rows], worst, type = "o",
                        col = "grey55", lty = 2, pch = 1, cex = 0.6)
        graphics::lines(history$evaluations[rows], history$best_f[rows],
                        type = "o", col = "black", lwd = 2, pch = 19, cex = 0.6)
    }
    if (any(unbounded)) {
        # The edge of the plot region the worst value lies beyond.
        edge <- graphics::par("usr")[if (maximising) 3L else 4L]
        if (use_log) edge <- 10^edge
        graphics::points(history$evaluations[unbounded],
                         rep(edge, sum(unbounded)), pch = if (maximising) 6 else 2,
                         col = "grey40", xpd = TRUE)
    }
    if (!is.null(polished)) {
        graphics::points(polish_ends$evaluations, polish_ends$value, pch = 17, col = "red",
                         cex = 1.2)
    }
    if (nrow(history) == 1L) {
        graphics::mtext(initial_only_note(x), side = 3, line = 0.2, cex = 0.7)
    }
    if (length(runs) > 1L) {
        graphics::abline(v = restart_starts(history), col = "grey70", lty = 3)
        graphics::mtext(sprintf("the search and its %s, each drawn on its own; dotted: a restart",
                                count_of(length(runs) - 1L, "restart")),
                        side = 3, line = 0.2, cex = 0.7)
    }
    key(if (maximising) "bottomright" else "topright", horiz = horizontal,
        inset = c(0.01, inset))
}

# The height of one line of text as a fraction of the open panel's height.
rows_fraction <- function() {
    graphics::par("csi") / graphics::par("pin")[[2L]]
}

# The y limits that leave the fraction `room` of the panel free beyond the
# worst values: above them in a minimisation, below them in a maximisation;
# on a log axis the room is measured in decades.
with_room_for_key <- function(limits, use_log, maximising, room) {
    axis_limits <- if (use_log) log10(limits) else limits
    span <- diff(axis_limits)
    if (!is.finite(span) || span <= 0) {
        return(limits)
    }
    room <- min(room, 0.5)
    extra <- span * room / (1 - room)
    axis_limits <- axis_limits + if (maximising) c(-extra, 0) else c(0, extra)
    if (use_log) 10^axis_limits else axis_limits
}

# Where each search after the first of a run with restarts begins.
restart_starts <- function(history) {
    if (is.null(history$restart)) {
        return(numeric(0))
    }
    history$evaluations[c(FALSE, diff(history$restart) != 0)]
}

# The note of a value plot with the initial population's row only; a budget
# below the population's size buys a sample that is not even that.
initial_only_note <- function(x) {
    sampled <- short_sample(x)
    if (!is.null(sampled)) {
        return(sprintf(paste0("a random sample of %s, fewer than the initial ",
                              "population of %d: no loop was completed"),
                       count_of(sampled[["points"]], "point"),
                       as.integer(sampled[["size"]])))
    }
    "the initial population only: no loop was completed"
}

# A log axis suits values that are all positive and span orders of magnitude,
# as they do when a population that starts far off closes in on a minimum.
use_log_scale <- function(values, log) {
    positive <- length(values) > 0L && all(values > 0)
    if (is.null(log)) {
        return(positive && max(values) / min(values) >= 100)
    }
    if (!is.logical(log) || length(log) != 1L || is.na(log)) {
        stop("`log` must be NULL (chosen from the values), TRUE or FALSE",
             call. = FALSE)
    }
    if (log && !positive) {
        warning("objective values are not all positive; ",
                "plotting on a linear scale", call. = FALSE)
        return(FALSE)
    }
    log
}

plot_parameter <- function(history, column, label, x) {
    values <- history[[column]]
    graphics::plot(history$evaluations, values, type = "n", xlab = "evaluations",
                   ylab = "", main = "",
                   log = parameter_axis(x, parameter_index(column, history), "y"))
    # A long name is shortened to its panel: the title to the figure's width,
    # the axis label to the plot's height.
    graphics::title(main = fit_text(sprintf("best %s per loop", label),
                                    graphics::par("fin")[[1L]], "main"),
                    ylab = fit_text(label, graphics::par("pin")[[2L]], "lab"))
    # Each search of a run with restarts on its own.
    for (rows in split(seq_len(nrow(history)), history$restart %||% 0L)) {
        graphics::lines(history$evaluations[rows], values[rows], type = "o",
                        pch = 19, cex = 0.5)
    }
    graphics::abline(h = x$par[[parameter_index(column, history)]],
                     col = "grey55", lty = 3)
    graphics::abline(v = restart_starts(history), col = "grey70", lty = 3)
}

# Dotty plots: the objective against each parameter for every evaluation,
# one panel per parameter, the best point marked. Early values of a search
# can be huge, so the y axis stops at a high quantile, as the plot says.
plot_dotty <- function(x, parameters = NULL, quantile = 0.9, ...) {
    evaluations <- search_evaluations(x)
    n <- length(x$par)
    columns <- names(evaluations)[1L + seq_len(n)]
    shown <- drop_fixed(select_parameters(columns, parameters, x$par), x,
                        parameters)
    values <- evaluations$value
    maximising <- x$control$fnscale < 0
    # Values that are not finite (nonfinite = "worst") have no place on the
    # axis; the plot counts them.
    finite <- is.finite(values)
    if (!any(finite)) {
        graphics::plot.new()
        graphics::title(main = "plexor: no finite value to plot")
        graphics::text(0.5, 0.5, sprintf("none of the %s gave a finite value",
                                         count_of(length(values), "evaluation")))
        return(invisible(x))
    }
    cut <- stats::quantile(if (maximising) -values[finite] else values[finite],
                           quantile, names = FALSE)
    kept <- finite & (if (maximising) -values <= cut else values <= cut)
    kept[is.na(kept)] <- FALSE
    y_range <- range(values[kept], x$value, na.rm = TRUE)
    notes <- c(
        if (!all(kept[finite])) sprintf("the %s %.0f%% of values shown",
                                        if (maximising) "highest" else "lowest",
                                        100 * quantile),
        if (!all(finite)) sprintf("%s not finite, not shown",
                                  count_of(sum(!finite), "value")))
    # Faint small dots show the density of thousands of evaluations; a few
    # dozen need full-sized ones to be seen at all.
    few <- sum(kept) <= 200L
    dot_size <- if (few) 1 else 0.4
    dot_colour <- if (few) "grey20" else grDevices::adjustcolor("grey30", 0.5)
    if (length(shown) > 1L) {
        # Side by side, three to a row: each panel keeps a useful height.
        columns_per_row <- min(length(shown), 3L)
        old <- graphics::par(mfrow = c(ceiling(length(shown) / columns_per_row),
                                       columns_per_row))
        on.exit(graphics::par(old))
    }
    for (i in seq_along(shown)) {
        column <- shown[[i]]
        label <- names(shown)[[i]]
        index <- match(column, columns)
        graphics::plot(evaluations[[column]][kept], values[kept],
                       xlim = c(x$lower[[index]], x$upper[[index]]),
                       ylim = y_range, pch = 20, cex = dot_size,
                       col = dot_colour, log = parameter_axis(x, index, "x"),
                       xlab = "", ylab = "objective value", main = "", ...)
        graphics::title(main = fit_text(sprintf("%s: %d evaluations", label,
                                                nrow(evaluations)),
                                        graphics::par("fin")[[1L]], "main"),
                        xlab = fit_text(label, graphics::par("pin")[[1L]], "lab"))
        graphics::points(x$par[[index]], x$value, pch = 21, cex = 1.4,
                         col = "red", bg = "red")
        if (length(notes) > 0L) {
            graphics::mtext(paste(notes, collapse = "; "), side = 3,
                            line = 0.2, cex = 0.7)
        }
    }
    invisible(x)
}

# `text` cut to `inches` at the size and font of a title ("main") or an axis
# label ("lab") of the current panel, its end replaced by "...".
fit_text <- function(text, inches, kind = c("main", "lab")) {
    kind <- match.arg(kind)
    # strwidth() multiplies this by par("cex"), as the title's text is.
    cex <- graphics::par(paste0("cex.", kind))
    font <- graphics::par(paste0("font.", kind))
    fits <- function(shown) {
        graphics::strwidth(shown, units = "inches", cex = cex, font = font) <= 0.95 * inches
    }
    if (fits(text)) return(text)
    keep <- nchar(text)
    while (keep > 1L && !fits(paste0(substr(text, 1L, keep), "..."))) keep <- keep - 1L
    paste0(substr(text, 1L, keep), "...")
}
