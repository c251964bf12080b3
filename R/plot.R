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
    par_columns <- names(history)[6L + seq_along(x$par)]
    shown <- select_parameters(par_columns, parameters, x$par)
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
# axis to infinity, and each search of a run with restarts is drawn as its
# own segment, with a dotted line where it begins. The history holds the
# searches' loops only: a polished best value is marked where the run ended.
plot_values <- function(x, log, ...) {
    history <- x$history
    polished <- x$polish$value_after
    values <- c(history$best_f, history$worst_f, polished)
    finite <- values[is.finite(values)]
    use_log <- use_log_scale(finite, log)
    maximising <- x$control$fnscale < 0
    graphics::plot(range(history$evaluations, if (!is.null(polished)) x$counts),
                   range(finite), type = "n",
                   log = if (use_log) "y" else "",
                   xlab = "evaluations",
                   ylab = if (use_log) "objective value (log scale)"
                          else "objective value",
                   main = "plexor: objective value per loop", ...)
    searches <- split(seq_len(nrow(history)), history$restart %||% 0L)
    for (rows in searches) {
        worst <- history$worst_f[rows]
        graphics::lines(history$evaluations[rows], worst, type = "o",
                        col = "grey55", lty = 2, pch = 1, cex = 0.6)
        graphics::lines(history$evaluations[rows], history$best_f[rows],
                        type = "o", col = "black", lwd = 2, pch = 19, cex = 0.6)
    }
    legend <- c("best", "worst")
    unbounded <- !is.finite(history$worst_f)
    if (any(unbounded)) {
        # The edge of the plot region the worst value lies beyond.
        edge <- graphics::par("usr")[if (maximising) 3L else 4L]
        if (use_log) edge <- 10^edge
        graphics::points(history$evaluations[unbounded],
                         rep(edge, sum(unbounded)), pch = if (maximising) 6 else 2,
                         col = "grey40", xpd = TRUE)
        legend <- c(legend, "worst not finite")
    }
    if (!is.null(polished)) {
        graphics::points(x$counts, polished, pch = 17, col = "red", cex = 1.2)
        legend <- c(legend, "after the polish")
    }
    if (nrow(history) == 1L) {
        graphics::mtext("the initial population only: no loop was completed",
                        side = 3, line = 0.2, cex = 0.7)
    }
    if (length(searches) > 1L) {
        starts <- vapply(searches[-1L], function(rows) {
            history$evaluations[[rows[[1L]]]]
        }, 0)
        graphics::abline(v = starts, col = "grey70", lty = 3)
        graphics::mtext(sprintf("%s, each drawn on its own; dotted: a restart",
                                count_of(length(searches), "search", "searches")),
                        side = 3, line = 0.2, cex = 0.7)
    }
    # Each entry's look, by its label.
    looks <- list(best = list("black", 1, 2, 19), worst = list("grey55", 2, 1, 1),
                  "worst not finite" = list("grey40", NA, 1, if (maximising) 6 else 2),
                  "after the polish" = list("red", NA, 1, 17))[legend]
    look <- function(i) unlist(lapply(looks, `[[`, i))
    graphics::legend(if (maximising) "bottomright" else "topright",
                     legend = legend, col = look(1L), lty = look(2L),
                     lwd = look(3L), pch = look(4L), bty = "n")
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
                   ylab = label, main = sprintf("best %s per loop", label))
    # Each search of a run with restarts on its own.
    for (rows in split(seq_len(nrow(history)), history$restart %||% 0L)) {
        graphics::lines(history$evaluations[rows], values[rows], type = "o",
                        pch = 19, cex = 0.5)
    }
    graphics::abline(h = x$par[[match(column, names(history)) - 6L]],
                     col = "grey55", lty = 3)
}

# Dotty plots: the objective against each parameter for every evaluation,
# one panel per parameter, the best point marked. Early values of a search
# can be huge, so the y axis stops at a high quantile, as the plot says.
plot_dotty <- function(x, parameters = NULL, quantile = 0.9, ...) {
    evaluations <- search_evaluations(x)
    n <- length(x$par)
    columns <- names(evaluations)[1L + seq_len(n)]
    shown <- select_parameters(columns, parameters, x$par)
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
                       ylim = y_range, pch = 20, cex = 0.4,
                       col = grDevices::adjustcolor("grey30", 0.5),
                       xlab = label, ylab = "objective value",
                       main = sprintf("%s: %d evaluations", label,
                                      nrow(evaluations)), ...)
        graphics::points(x$par[[index]], x$value, pch = 21, cex = 1.4,
                         col = "red", bg = "red")
        if (length(notes) > 0L) {
            graphics::mtext(paste(notes, collapse = "; "), side = 3,
                            line = 0.2, cex = 0.7)
        }
    }
    invisible(x)
}
