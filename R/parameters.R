# The parameters as a modeller writes them: fixed ones (lower == upper, or
# `fixed = c(k = 3.34)`), log- and logit-scale ones, integer ones, or all of
# it as one table. R gathers and words; the library decides the space (which
# parameters the search moves, on which scale, in which box) and maps every
# point of the search to the model's before `fn` sees it.

# The transforms that the library knows.
parameter_transforms <- function() library_constant("transforms")

# The parameter table's columns; only name, lower and upper are required.
table_columns <- c("name", "lower", "upper", "transform", "integer", "fixed",
                   "start")

# lower, upper, x0, fixed, transform and integer from a parameter table.
parameters_from_table <- function(table, upper_given, x0, fixed, transform,
                                  integer) {
    if (upper_given) {
        stop("a parameter table in `lower` gives the upper bounds too: ",
             "leave `upper` out", call. = FALSE)
    }
    others <- c(x0 = !is.null(x0), fixed = !is.null(fixed),
                transform = !is.null(transform), integer = !is.null(integer))
    if (any(others)) {
        stop(sprintf(paste0("a parameter table in `lower` holds the %s too ",
                            "(columns %s): give `%s` in the table"),
                     names(others)[others][[1L]],
                     paste(table_columns[-(1:3)], collapse = ", "),
                     names(others)[others][[1L]]), call. = FALSE)
    }
    unknown <- setdiff(names(table), table_columns)
    if (length(unknown) > 0L) {
        stop(sprintf(paste0("the parameter table has a column \"%s\"; its ",
                            "columns are %s"), unknown[[1L]],
                     paste(table_columns, collapse = ", ")), call. = FALSE)
    }
    missing_columns <- setdiff(c("name", "lower", "upper"), names(table))
    if (length(missing_columns) > 0L) {
        stop(sprintf("the parameter table needs a column \"%s\"",
                     missing_columns[[1L]]), call. = FALSE)
    }
    if (nrow(table) == 0L) {
        stop("the parameter table has no rows: at least one parameter is ",
             "required", call. = FALSE)
    }
    par_names <- as.character(table$name)
    if (anyNA(par_names) || !all(nzchar(par_names)) || anyDuplicated(par_names)) {
        stop("the parameter table's `name` column must name each parameter ",
             "once", call. = FALSE)
    }
    column <- function(name, default) {
        if (is.null(table[[name]])) rep(default, nrow(table)) else table[[name]]
    }
    named <- function(values) stats::setNames(values, par_names)
    start <- column("start", NA_real_)
    fixed_values <- column("fixed", NA_real_)
    check_numeric_vector(table$lower, "lower")
    check_numeric_vector(table$upper, "upper")
    if (!is.numeric(start) && !all(is.na(start))) {
        stop("the parameter table's `start` column must be numeric", call. = FALSE)
    }
    if (!is.numeric(fixed_values) && !all(is.na(fixed_values))) {
        stop("the parameter table's `fixed` column must be numeric", call. = FALSE)
    }
    transform <- as.character(column("transform", "none"))
    transform[is.na(transform) | !nzchar(transform)] <- "none"
    integer <- column("integer", FALSE)
    if (!is.logical(integer)) {
        stop("the parameter table's `integer` column must be TRUE or FALSE",
             call. = FALSE)
    }
    integer[is.na(integer)] <- FALSE
    lower <- named(as.double(table$lower))
    upper <- named(as.double(table$upper))
    start <- as.double(start)
    # A start for some parameters: the others start at the middle of the box.
    x0 <- if (all(is.na(start))) NULL
          else named(ifelse(is.na(start), lower + (upper - lower) / 2, start))
    fixed_values <- as.double(fixed_values)
    list(lower = lower, upper = upper, x0 = x0,
         fixed = if (all(is.na(fixed_values))) NULL else named(fixed_values),
         transform = named(transform), integer = named(integer))
}

# One value per parameter from a vector that names some of them (or gives
# all, in order); `default` for the others.
per_parameter <- function(value, what, par_names, n, default) {
    if (is.null(value)) {
        return(NULL)
    }
    given <- names(value)
    if (is.null(given) || !any(nzchar(given))) {
        if (length(value) != n) {
            stop(sprintf(paste0("`%s` names the parameters it sets, e.g. %s, ",
                                "or gives one value for each of the %d"),
                         what, example_of(what), n), call. = FALSE)
        }
        return(unname(value))
    }
    known <- column_names(par_names, n)
    unknown <- setdiff(given, known)
    if (length(unknown) > 0L || any(!nzchar(given)) || anyDuplicated(given)) {
        stop(sprintf(paste0("`%s` names %s, which is not a parameter; the ",
                            "parameters are %s"), what,
                     encodeString(c(unknown, "")[[1L]], quote = "\""),
                     paste(known, collapse = ", ")), call. = FALSE)
    }
    all <- rep(default, n)
    all[match(given, known)] <- unname(value)
    all
}

example_of <- function(what) {
    switch(what, fixed = "c(k = 3.34)", transform = "c(smax = \"log\")",
           integer = "c(\"layers\")")
}

# The bounds (from check_bounds()) with the modeller's description of the
# parameters, as the library decides it: `fixed`, `transform` and `integer`
# one per parameter (or NULL when none is set), `free` the parameters that
# the search moves, and `table` the parameter table.
describe_parameters <- function(bounds, fixed, transform, integer) {
    n <- length(bounds$lower)
    # c(k = NA) leaves k free.
    if (is.logical(fixed) && all(is.na(fixed))) {
        fixed[] <- NA_real_
    }
    if (!is.null(fixed) && !is.numeric(fixed)) {
        stop(sprintf("`fixed` must be a named numeric vector, e.g. %s, not %s",
                     example_of("fixed"), describe_value(fixed)), call. = FALSE)
    }
    if (!is.null(transform) && !is.character(transform)) {
        stop(sprintf("`transform` must be a named character vector, e.g. %s, not %s",
                     example_of("transform"), describe_value(transform)),
             call. = FALSE)
    }
    if (is.character(integer)) {
        integer <- stats::setNames(rep(TRUE, length(integer)), integer)
    }
    if (!is.null(integer) && (!is.logical(integer) || anyNA(integer))) {
        stop(sprintf(paste0("`integer` must name the integer parameters, e.g. ",
                            "%s, or be TRUE or FALSE for each, not %s"),
                     example_of("integer"), describe_value(integer)), call. = FALSE)
    }
    fixed <- per_parameter(fixed, "fixed", bounds$names, n, NA_real_)
    transform <- per_parameter(transform, "transform", bounds$names, n, "none")
    integer <- per_parameter(integer, "integer", bounds$names, n, FALSE)
    if (!is.null(transform)) {
        transform[is.na(transform)] <- "none"
        bad <- setdiff(transform, parameter_transforms())
        if (length(bad) > 0L) {
            stop(sprintf(paste0("transform \"%s\" is not one of %s%s"), bad[[1L]],
                         paste0("\"", parameter_transforms(), "\"", collapse = ", "),
                         if (bad[[1L]] %in% c("log10", "log2", "ln"))
                             " (\"log\" is the same search on any base)"
                         else ""), call. = FALSE)
        }
    }
    fixed <- if (!is.null(fixed) && all(is.na(fixed))) NULL else fixed
    transform <- if (all(transform %in% "none")) NULL else transform
    integer <- if (!isTRUE(any(integer))) NULL else integer
    space <- .Call(wrap__parameter_space$address,
                   list(lower = bounds$lower, upper = bounds$upper,
                        fixed = if (!is.null(fixed)) as.double(fixed),
                        transform = transform, integer = integer, check = TRUE))
    if (!is.null(space$refusal)) {
        stop(parameter_refusal_text(space$refusal, bounds), call. = FALSE)
    }
    bounds$fixed <- fixed
    bounds$transform <- transform
    bounds$integer <- integer
    bounds$free <- space$free %||% rep(TRUE, n)
    bounds$plain <- is.null(space$free)
    bounds
}

# The library's refusal of a parameter space, in words.
parameter_refusal_text <- function(refusal, bounds) {
    n <- length(bounds$lower)
    if (identical(refusal$rule, "all_fixed")) {
        return(paste0("every parameter is fixed (by lower == upper or `fixed`), ",
                      "so there is nothing to search; call fn at the fixed ",
                      "values instead, or free at least one parameter"))
    }
    label <- parameter_labels(bounds$names, n)[[refusal$index]]
    values <- vapply(refusal$values, format, "")
    switch(refusal$rule,
        bounds_not_finite = sprintf(paste0(
            "bounds must be finite, the search samples the whole box: ",
            "lower%s = %s, upper%s = %s"), label, values[[1L]], label, values[[2L]]),
        bounds_too_wide = sprintf(paste0(
            "the bounds are too wide: upper%s - lower%s = %s - (%s) is not a ",
            "finite number, so no point could be placed between them; narrow ",
            "the bounds"), label, label, values[[2L]], values[[1L]]),
        lower_above_upper = sprintf(paste0(
            "lower%s (%s) must be below upper%s (%s), or equal to it to fix ",
            "the parameter"), label, values[[1L]], label, values[[2L]]),
        fixed_not_finite = sprintf("the fixed value of parameter%s (%s) must be finite",
                                   label, values[[1L]]),
        fixed_outside_bounds = sprintf(paste0(
            "the fixed value of parameter%s (%s) is not within its bounds [%s, %s]"),
            label, values[[1L]], values[[2L]], values[[3L]]),
        log_bounds_not_positive = sprintf(paste0(
            "parameter%s is searched on the log scale, so its bounds must be ",
            "positive: lower%s = %s, upper%s = %s"),
            label, label, values[[1L]], label, values[[2L]]),
        logit_bounds_outside_unit = sprintf(paste0(
            "parameter%s is searched on the logit scale, a fraction strictly ",
            "between 0 and 1, so 0 < lower%s < upper%s < 1; its bounds are ",
            "[%s, %s] (narrow them to e.g. [1e-6, 1 - 1e-6])"),
            label, label, label, values[[1L]], values[[2L]]),
        integer_logit = sprintf(paste0(
            "parameter%s cannot be both an integer and searched on the logit ",
            "scale"), label),
        integer_no_whole_number = sprintf(paste0(
            "parameter%s is an integer, but no whole number lies within its ",
            "bounds [%s, %s]"), label, values[[1L]], values[[2L]]),
        sprintf("parameter%s: %s", label, refusal$rule))
}

# The parameter table of a search, as summary() shows it and a table in
# `lower` reads back.
parameter_table <- function(bounds, par = NULL) {
    n <- length(bounds$lower)
    table <- data.frame(
        name = column_names(bounds$names, n),
        lower = unname(bounds$lower),
        upper = unname(bounds$upper),
        transform = bounds$transform %||% rep("none", n),
        integer = bounds$integer %||% rep(FALSE, n),
        fixed = ifelse(bounds$free, NA_real_,
                       if (is.null(bounds$fixed)) bounds$lower
                       else ifelse(is.na(bounds$fixed), bounds$lower, bounds$fixed)),
        stringsAsFactors = FALSE)
    if (!is.null(bounds$x0)) {
        table$start <- unname(bounds$x0)
    }
    table
}

# The number of parameters that the search moves.
search_dimension <- function(bounds) sum(bounds$free)

# What plexor() sends for the parameters beyond the bounds: nothing for
# plain bounds, so that such a search is the search of the bounds alone.
space_arguments <- function(bounds) {
    list(fixed = if (!is.null(bounds$fixed)) as.double(bounds$fixed),
         transform = bounds$transform, integer = bounds$integer)
}

# The header lines that record the parameter table beyond the bounds, one
# value per parameter; none for plain bounds, whose logs stay as they were.
space_log_settings <- function(bounds) {
    if (isTRUE(bounds$plain) || is.null(bounds$free)) {
        return(character())
    }
    table <- parameter_table(bounds)
    c(fixed = paste(ifelse(is.na(table$fixed), "NA", sprintf("%.17g", table$fixed)),
                    collapse = ", "),
      transform = paste(table$transform, collapse = ", "),
      integer = paste(ifelse(table$integer, "TRUE", "FALSE"), collapse = ", "))
}

read_space_settings <- function(header) {
    split <- function(name) {
        if (is.na(header[name])) NULL
        else strsplit(unname(header[name]), ", ", fixed = TRUE)[[1L]]
    }
    fixed <- split("fixed")
    list(fixed = if (!is.null(fixed)) suppressWarnings(as.numeric(fixed)),
         transform = split("transform"),
         integer = if (!is.null(split("integer"))) split("integer") == "TRUE")
}

# A resumed log must have been written with this parameter table: a
# parameter fixed, freed, put on another scale or made an integer since is
# named.
check_logged_space <- function(path, logged, current, bounds) {
    n <- length(bounds$lower)
    labels <- column_names(bounds$names, n)
    for (name in c("fixed", "transform", "integer")) {
        was <- unname(logged[name])
        now <- unname(current[name])
        if (identical(was, now)) {
            next
        }
        plain <- c(fixed = "NA", transform = "none", integer = "FALSE")[[name]]
        values <- function(text) {
            if (is.na(text)) rep(plain, n) else strsplit(text, ", ", fixed = TRUE)[[1L]]
        }
        was_values <- values(was)
        now_values <- values(now)
        if (length(was_values) != n || length(now_values) != n) {
            next  # the parameter count differs: the settings say so
        }
        changed <- which(was_values != now_values)
        if (length(changed) == 0L) {
            next
        }
        k <- changed[[1L]]
        stop(sprintf(paste0("the log %s was written by another search: its ",
                            "parameter %s had %s %s, this search's has %s; the ",
                            "log is left as it was"),
                     path, labels[[k]], name, was_values[[k]], now_values[[k]]),
             call. = FALSE)
    }
}

# The parameter table's part of a log's fingerprint; none for plain bounds.
space_fingerprint <- function(bounds) {
    if (isTRUE(bounds$plain)) {
        return(character())
    }
    hash_values(list(parameters = parameter_table(bounds)[
        c("name", "lower", "upper", "transform", "integer", "fixed")]))
}

# The number of parameters that a result's search moved.
result_dimension <- function(x) {
    if (is.null(x$parameters)) length(x$par) else sum(is.na(x$parameters$fixed))
}

# summary()'s parameter table with the modeller's description: the scale of
# each parameter searched on another one, and which are fixed or integers.
annotate_parameters <- function(parameters, x) {
    table <- x$parameters
    if (is.null(table)) {
        return(add_standard_errors(parameters, x))
    }
    fixed <- !is.na(table$fixed)
    # Near a bound on the scale that the search moved on.
    on_scale <- function(x) {
        ifelse(table$transform == "log", log(x),
               ifelse(table$transform == "logit", stats::qlogis(x), x))
    }
    position <- suppressWarnings((on_scale(x$par) - on_scale(table$lower)) /
                                 (on_scale(table$upper) - on_scale(table$lower)))
    note <- ifelse(position <= 1e-3, "at lower bound",
                   ifelse(position >= 1 - 1e-3, "at upper bound", ""))
    note[is.na(note)] <- ""
    parameters$note <- note
    parameters$note[fixed] <- "fixed"
    parameters$scale <- ifelse(table$integer,
                               ifelse(table$transform == "none", "integer",
                                      paste(table$transform, "integer")),
                               table$transform)
    parameters$scale[fixed] <- ""
    add_standard_errors(parameters[c("estimate", "lower", "upper", "scale", "note")], x)
}

# summary()'s standard errors of a likelihood fit, beside the estimates.
add_standard_errors <- function(parameters, x) {
    errors <- hessian_standard_errors(x)
    if (is.null(errors)) {
        return(parameters)
    }
    se <- rep(NA_real_, nrow(parameters))
    se[match(names(errors), rownames(parameters))] <- errors
    cbind(parameters[1L], std_error = se, parameters[-1L])
}

# A log axis ("x" or "y") for a parameter that the search moved on the log
# scale; "" for the others.
parameter_axis <- function(x, index, axis) {
    transform <- x$parameters$transform
    if (!is.null(transform) && identical(transform[[index]], "log")) axis else ""
}

# The parameter that a column of the history holds, as its index in par.
parameter_index <- function(column, history) {
    match(column, names(history)) - library_constant("history_loop_columns")
}

# The library's refusal of the bounds alone (finite, ordered, of a finite
# width), or NULL.
library_bounds_refusal <- function(lower, upper) {
    .Call(wrap__parameter_space$address,
          list(lower = lower, upper = upper, check = TRUE))$refusal
}

# The plots' panels by default: the parameters that the search moved; a
# fixed one only when asked for by name or index.
drop_fixed <- function(shown, x, asked) {
    table <- x$parameters
    if (!is.null(asked) || is.null(table)) {
        return(shown)
    }
    shown[!names(shown) %in% table$name[!is.na(table$fixed)]]
}
