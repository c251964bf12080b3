# Base-graphics plots of a search's history: the objective value per loop and
# the best point's parameters per loop.

plot.plexor <- function(x, what = "value", log = NULL, parameters = NULL,
                        ...) {
    what <- unique(match.arg(what, c("value", "par"), several.ok = TRUE))
    history <- x$history
    if (nrow(history) == 0L) {
        # A search that `fn` ended during its initial population.
        graphics::plot.new()
        graphics::title(main = "plexor: no loop to plot")
        graphics::text(0.5, 0.5, sprintf(
            "the search ended (%s) during its initial population", x$termination))
        return(invisible(x))
    }
    par_columns <- names(history)[-(1:6)]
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

plot_values <- function(x, log, ...) {
    history <- x$history
    values <- c(history$best_f, history$worst_f)
    use_log <- use_log_scale(values, log)
    maximising <- x$control$fnscale < 0
    graphics::plot(range(history$evaluations), range(values), type = "n",
                   log = if (use_log) "y" else "",
                   xlab = "evaluations",
                   ylab = if (use_log) "objective value (log scale)"
                          else "objective value",
                   main = "plexor: objective value per loop", ...)
    graphics::lines(history$evaluations, history$worst_f, type = "o",
                    col = "grey55", lty = 2, pch = 1, cex = 0.6)
    graphics::lines(history$evaluations, history$best_f, type = "o",
                    col = "black", lwd = 2, pch = 19, cex = 0.6)
    graphics::legend(if (maximising) "bottomright" else "topright",
                     legend = c("best", "worst"), col = c("black", "grey55"),
                     lty = c(1, 2), lwd = c(2, 1), pch = c(19, 1), bty = "n")
}

# A log axis suits values that are all positive and span orders of magnitude,
# as they do when a population that starts far off closes in on a minimum.
use_log_scale <- function(values, log) {
    positive <- all(values > 0)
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
    graphics::plot(history$evaluations, values, type = "o", pch = 19,
                   cex = 0.5, xlab = "evaluations", ylab = label,
                   main = sprintf("best %s per loop", label))
    graphics::abline(h = x$par[[match(column, names(history)) - 6L]],
                     col = "grey55", lty = 3)
}
