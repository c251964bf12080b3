# Search options for plexor(): defaults, checks and friendly errors.

# Names that users of other SCE-UA codes and of optim() reach for first.
control_aliases <- c(
    maxn = "max_evaluations", maxit = "max_evaluations",
    maxeval = "max_evaluations", max_evals = "max_evaluations",
    ngs = "complexes", npg = "points_per_complex", nps = "simplex_size",
    nspl = "evolution_steps", mings = "min_complexes",
    peps = "parameter_epsilon", iseed = "seed", reltol = "pcento",
    REPORT = "report_every", maximize = "fnscale", maximise = "fnscale"
)

plexor_control <- function(..., max_evaluations = 10000, kstop = 5,
                           pcento = 0, parameter_epsilon = 1e-4,
                           complexes = 5, points_per_complex = NULL,
                           simplex_size = NULL, evolution_steps = NULL,
                           min_complexes = NULL, seed = NULL, fnscale = 1,
                           trace = NULL, report_every = NULL, log = NULL,
                           resume = FALSE, keep_evaluations = FALSE,
                           nonfinite = c("stop", "worst"), restarts = 0,
                           parallel = FALSE, cluster = NULL, globals = NULL,
                           packages = NULL) {
    reject_unknown_options(list(...))
    control <- list(
        max_evaluations = as_count(max_evaluations, "max_evaluations", 1),
        kstop = as_count(kstop, "kstop", 1, 9),
        pcento = as_number(pcento, "pcento", minimum = 0),
        parameter_epsilon = as_number(parameter_epsilon, "parameter_epsilon",
                                      minimum = 0, above_minimum = TRUE),
        complexes = as_count(complexes, "complexes", 1),
        points_per_complex = as_optional_count(points_per_complex,
                                               "points_per_complex", 2),
        simplex_size = as_optional_count(simplex_size, "simplex_size", 2),
        evolution_steps = as_optional_count(evolution_steps,
                                            "evolution_steps", 1),
        min_complexes = as_optional_count(min_complexes, "min_complexes", 1),
        seed = as_optional_count(seed, "seed", -.Machine$integer.max),
        fnscale = as_fnscale(fnscale),
        trace = as_trace(trace),
        report_every = as_optional_count(report_every, "report_every", 1),
        log = as_log_path(log),
        resume = as_flag(resume, "resume"),
        keep_evaluations = as_flag(keep_evaluations, "keep_evaluations"),
        nonfinite = as_choice(nonfinite, "nonfinite", c("stop", "worst")),
        restarts = as_restarts(restarts),
        parallel = as_flag(parallel, "parallel"),
        cluster = as_cluster(cluster, isTRUE(parallel)),
        globals = as_globals(globals),
        packages = as_packages(packages)
    )
    if (control$resume && is.null(control$log)) {
        stop("`resume = TRUE` needs the `log` to resume from", call. = FALSE)
    }
    check_count_pairs(control)
    structure(control, class = "plexor_control")
}

print.plexor_control <- function(x, ...) {
    cat("plexor search options",
        "(NULL: the default described in ?plexor_control)\n")
    shown <- vapply(unclass(x), function(value) {
        if (is.null(value)) "NULL"
        else if (inherits(value, "cluster")) describe_cluster(value)
        else format(value)
    }, character(1))
    print(noquote(shown), ...)
    invisible(x)
}

# Accepts what a user may reasonably pass as `control`: the result of
# plexor_control() or a plain named list of its options, as optim() takes.
as_plexor_control <- function(control) {
    if (inherits(control, "plexor_control")) {
        return(control)
    }
    if (is.null(control)) {
        return(plexor_control())
    }
    if (!is.list(control)) {
        stop("`control` must be made by plexor_control() or be a named list ",
             "of its options, not ", describe_value(control), call. = FALSE)
    }
    do.call(plexor_control, control)
}

# Counts left to the library (NULL) resolved as the library resolves them, for
# reporting in summaries and for the checks that depend on the dimension.
resolve_counts <- function(control, n) {
    n <- as.integer(n)
    points <- control$points_per_complex %||% (2L * n + 1L)
    list(
        complexes = control$complexes,
        points_per_complex = points,
        simplex_size = control$simplex_size %||% (n + 1L),
        evolution_steps = control$evolution_steps %||% points,
        min_complexes = control$min_complexes %||% control$complexes
    )
}

check_counts_for_dimension <- function(control, n) {
    counts <- resolve_counts(control, n)
    simplex_note <- if (is.null(control$simplex_size)) ", from n + 1" else ""
    points_note <- if (is.null(control$points_per_complex)) ", from 2n + 1" else ""
    if (counts$simplex_size > counts$points_per_complex) {
        stop(sprintf(paste0(
            "simplex_size (%d%s) must not exceed points_per_complex (%d%s)"),
            counts$simplex_size, simplex_note, counts$points_per_complex,
            points_note), call. = FALSE)
    }
    check_simplex_reach(counts$simplex_size, counts$points_per_complex,
                        simplex_note, points_note)
    invisible(counts)
}

# A simplex of fewer than all points of a complex is drawn position by
# position until it holds simplex_size distinct ones, and single-precision
# draws miss some of the last positions of a large complex: a simplex_size
# beyond the positions they reach would make the search run forever. The
# library refuses such sizes too; this says so before the search starts.
check_simplex_reach <- function(simplex_size, points_per_complex,
                                simplex_note = "", points_note = "") {
    if (simplex_size >= points_per_complex) {
        return(invisible())
    }
    reachable <- reachable_positions(points_per_complex, simplex_size)
    if (reachable < simplex_size) {
        stop(sprintf(paste0(
            "simplex_size (%d%s) exceeds the %s positions that single-precision ",
            "draws reach in a complex of points_per_complex (%d%s) points; ",
            "points_per_complex up to %d serves every simplex_size"),
            simplex_size, simplex_note, format(reachable, scientific = FALSE),
            points_per_complex, points_note,
            largest_complex_for_every_simplex), call. = FALSE)
    }
    invisible()
}

# Up to this many points per complex only the last position can be out of
# reach, so every simplex_size can be drawn.
largest_complex_for_every_simplex <- 10032L

# How many of the q positions of a complex some single-precision draw u in
# [0, 1] reaches, exact when below `enough` and otherwise at least `enough`.
# The library counts the same way, with the same rounded operations: the
# position of u is trunc(a - sqrt(b - u w)), a = q + 1/2, b = a^2,
# w = (q + 1) q. Below the float where a bound shows that neighbouring floats
# are at most one position apart, every position is reached; above it, each
# float is looked at.
reachable_positions <- function(q, enough) {
    a <- as.double(q) + 0.5
    b <- a * a
    w <- (as.double(q) + 1) * as.double(q)
    position <- function(u) trunc(a - sqrt(b - u * w))
    one_bits <- 1065353216  # the bits of 1 as a float
    # The floats of the given bits, all of one binade.
    float_value <- function(bits) {
        exponent <- bits[[1L]] %/% 8388608
        mantissa <- bits - exponent * 8388608
        if (exponent == 0) {
            mantissa * 2^-149
        } else {
            (8388608 + mantissa) * 2^(exponent - 150)
        }
    }
    # The rounding of each operation moves a position by at most
    # 2^-51 (a + b / sqrt(D)), D = b - u w, and the exact positions of two
    # neighbours differ by at most (u - below) w / (2 sqrt(D)); the bound is
    # held to 1/2, with D taken short by the error of its own computation.
    proven_up_to <- function(bits) {
        if (bits == 0) {
            return(TRUE)
        }
        below <- float_value(bits - 1)
        u <- float_value(bits)
        d_short <- (b - u * w) - 2^-51 * b
        if (!(d_short > 0)) {
            return(FALSE)
        }
        root <- sqrt(d_short)
        (u - below) * w / (2 * root) + 2^-50 * (a + b / root) <= 0.5
    }
    low <- 0
    high <- one_bits
    while (low < high) {
        middle <- high - (high - low) %/% 2
        if (proven_up_to(middle)) {
            low <- middle
        } else {
            high <- middle - 1
        }
    }
    last <- min(position(float_value(low)), q - 1)
    count <- last - position(0) + 1
    from <- low + 1
    while (count < enough && from <= one_bits) {
        to <- min(from + 1048575, (from %/% 8388608 + 1) * 8388608 - 1,
                  one_bits)
        positions <- position(float_value(from:to))
        # Positions only step up with u; from the first at q on, none counts.
        positions <- positions[positions < q]
        count <- count + sum(diff(c(last, positions)) != 0)
        if (length(positions) < to - from + 1) {
            break
        }
        last <- positions[[length(positions)]]
        from <- to + 1
    }
    count
}

reject_unknown_options <- function(extra) {
    if (length(extra) == 0L) {
        return(invisible())
    }
    given <- names(extra)
    if (is.null(given) || any(!nzchar(given))) {
        stop("every option of plexor_control() must be named", call. = FALSE)
    }
    known <- control_option_names()
    hints <- vapply(given, suggest_option, character(1), known = known)
    lines <- sprintf("'%s'%s", given,
                     ifelse(is.na(hints), "", sprintf(" (did you mean '%s'?)",
                                                      hints)))
    stop(sprintf("unknown %s: %s\nknown options: %s",
                 if (length(given) == 1L) "option" else "options",
                 paste(lines, collapse = ", "),
                 paste(known, collapse = ", ")),
         call. = FALSE)
}

control_option_names <- function() {
    setdiff(names(formals(plexor_control)), "...")
}

suggest_option <- function(name, known) {
    if (name %in% names(control_aliases)) {
        return(control_aliases[[name]])
    }
    by_prefix <- known[startsWith(known, name)]
    if (length(by_prefix) == 1L) {
        return(by_prefix)
    }
    near <- agrep(name, known, max.distance = 0.2, value = TRUE)
    if (length(near) >= 1L) near[[1L]] else NA_character_
}

check_count_pairs <- function(control) {
    if (!is.null(control$min_complexes) &&
        control$min_complexes > control$complexes) {
        stop(sprintf("min_complexes (%d) must not exceed complexes (%d)",
                     control$min_complexes, control$complexes), call. = FALSE)
    }
    if (!is.null(control$simplex_size) &&
        !is.null(control$points_per_complex)) {
        if (control$simplex_size > control$points_per_complex) {
            stop(sprintf(
                "simplex_size (%d) must not exceed points_per_complex (%d)",
                control$simplex_size, control$points_per_complex),
                call. = FALSE)
        }
        check_simplex_reach(control$simplex_size, control$points_per_complex)
    }
}

is_single_number <- function(value) {
    is.numeric(value) && length(value) == 1L && !is.na(value) &&
        is.null(dim(value)) && !is.factor(value)
}

# Whole numbers arrive as doubles from R users (5, 1e4); the library wants
# 32-bit integers, so convert here and say which option is wrong otherwise.
as_count <- function(value, name, minimum, maximum = .Machine$integer.max) {
    range_text <- if (maximum == .Machine$integer.max) {
        sprintf("a whole number of at least %s", format(minimum))
    } else {
        sprintf("a whole number from %s to %s", format(minimum),
                format(maximum))
    }
    if (!is_single_number(value) || !is.finite(value) ||
        value != trunc(value) || value < minimum || value > maximum) {
        stop(sprintf("`%s` must be %s, not %s", name, range_text,
                     describe_value(value)), call. = FALSE)
    }
    as.integer(value)
}

as_optional_count <- function(value, name, minimum) {
    if (is.null(value)) {
        return(NULL)
    }
    as_count(value, name, minimum)
}

as_number <- function(value, name, minimum, above_minimum = FALSE) {
    wrong <- !is_single_number(value) || !is.finite(value) ||
        value < minimum || (above_minimum && value == minimum)
    if (wrong) {
        stop(sprintf("`%s` must be a finite number %s %s, not %s", name,
                     if (above_minimum) "above" else "of at least",
                     format(minimum), describe_value(value)), call. = FALSE)
    }
    as.double(value)
}

as_fnscale <- function(value) {
    if (!is_single_number(value) || !is.finite(value) || value == 0) {
        stop(sprintf(paste0("`fnscale` must be a finite non-zero number ",
                            "(negative to maximise), not %s"),
                     describe_value(value)), call. = FALSE)
    }
    as.double(value)
}

# A whole number of restarts, or Inf: restart until the budget is spent.
as_restarts <- function(value) {
    if (is_single_number(value) && identical(as.double(value), Inf)) {
        return(Inf)
    }
    as.double(as_count(value, "restarts", 0))
}

# One of `choices`; the whole vector of choices (the default) is the first.
as_choice <- function(value, name, choices) {
    if (identical(value, choices)) {
        return(choices[[1L]])
    }
    if (!is.character(value) || length(value) != 1L || !value %in% choices) {
        stop(sprintf("`%s` must be one of %s, not %s", name,
                     paste0("\"", choices, "\"", collapse = ", "),
                     describe_value(value)), call. = FALSE)
    }
    value
}

# A path exactly as the user gave it, but for a leading "~".
as_log_path <- function(value) {
    if (is.null(value)) {
        return(NULL)
    }
    if (!is.character(value) || length(value) != 1L || is.na(value) ||
        !nzchar(value)) {
        stop(sprintf("`log` must be the path of a file, not %s",
                     describe_value(value)), call. = FALSE)
    }
    path.expand(value)
}

as_flag <- function(value, name) {
    if (!is.logical(value) || length(value) != 1L || is.na(value)) {
        stop(sprintf("`%s` must be TRUE or FALSE, not %s", name,
                     describe_value(value)), call. = FALSE)
    }
    value
}

# NULL (the default) shows a progress bar in interactive sessions; TRUE
# prints reports; FALSE shows nothing.
as_trace <- function(value) {
    if (is.null(value)) {
        return(NULL)
    }
    if (!is.logical(value) || length(value) != 1L || is.na(value)) {
        stop(sprintf(paste0("`trace` must be TRUE or FALSE, or NULL for a ",
                            "progress bar in interactive sessions, not %s"),
                     describe_value(value)), call. = FALSE)
    }
    value
}

describe_value <- function(value) {
    if (is.null(value)) {
        return("NULL")
    }
    if (is.function(value)) {
        return("a function")
    }
    if (is.atomic(value) && length(value) == 1L) {
        shown <- if (is.character(value) && !is.na(value)) {
            sprintf("\"%s\"", value)
        } else {
            format(value)
        }
        return(sprintf("%s (%s)", shown, class(value)[[1L]]))
    }
    if (is.atomic(value)) {
        return(sprintf("a %s vector of length %d", class(value)[[1L]],
                       length(value)))
    }
    sprintf("an object of class \"%s\" and length %d", class(value)[[1L]],
            length(value))
}

`%||%` <- function(a, b) if (is.null(a)) b else a
