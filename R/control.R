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
                           restart_schedule = c("doubling", "alternating"),
                           stagnation = NULL,
                           stagnation_scale = c("value", "spread"),
                           polish = FALSE,
                           polish_evaluations = NULL,
                           polish_method = c("compass", "cmaes", "cmaes+compass"),
                           parallel = FALSE, cluster = NULL, globals = NULL,
                           packages = NULL, batch = FALSE, searches = 1,
                           share = c("equal", "halving"),
                           preset = c("none", "thorough", "frugal")) {
    reject_unknown_options(list(...))
    preset <- as_choice(preset, "preset", names(control_presets))
    # A preset's settings stand in for the options not given.
    for (name in names(control_presets[[preset]])) {
        if (eval(call("missing", as.name(name)))) {
            assign(name, control_presets[[preset]][[name]])
        }
    }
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
        resume = as_resume(resume),
        keep_evaluations = as_flag(keep_evaluations, "keep_evaluations"),
        nonfinite = as_choice(nonfinite, "nonfinite", c("stop", "worst")),
        restarts = as_restarts(restarts),
        restart_schedule = as_choice(restart_schedule, "restart_schedule",
                                     c("doubling", "alternating")),
        stagnation = if (!is.null(stagnation)) {
            as_number(stagnation, "stagnation", minimum = 0)
        },
        stagnation_scale = as_choice(stagnation_scale, "stagnation_scale",
                                     c("value", "spread")),
        polish = as_polish(polish),
        polish_evaluations = as_optional_count(polish_evaluations,
                                               "polish_evaluations", 1),
        polish_method = as_choice(polish_method, "polish_method",
                                  c("compass", "cmaes", "cmaes+compass")),
        parallel = as_flag(parallel, "parallel"),
        cluster = as_cluster(cluster, isTRUE(parallel)),
        globals = as_globals(globals),
        packages = as_packages(packages),
        batch = as_flag(batch, "batch"),
        searches = as_count(searches, "searches", 1),
        share = as_choice(share, "share", c("equal", "halving")),
        preset = preset
    )
    if (!isFALSE(control$resume) && is.null(control$log)) {
        stop("`resume = TRUE` needs the `log` to resume from", call. = FALSE)
    }
    check_count_pairs(control)
    structure(control, class = "plexor_control")
}

# Named sets of settings (?plexor_control, "Which settings for which
# budget", has the measurements): "thorough" for budgets from about 10^3 n
# evaluations, "frugal" for a few hundred evaluations. "thorough" starts
# from a small first search that hands over to the local CMA-ES early
# (3 complexes, the parameter test at 1e-2); its restarts still grow.
control_presets <- list(
    none = list(),
    thorough = list(complexes = 3, parameter_epsilon = 1e-2, restarts = Inf,
                    restart_schedule = "alternating", stagnation_scale = "spread",
                    polish = "both", polish_method = "cmaes+compass"),
    frugal = list(complexes = 2, restarts = Inf, stagnation_scale = "spread",
                  polish = "both", polish_method = "cmaes+compass"))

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

# The counts of a search of n parameters as the library resolves them: its
# defaults for the counts left NULL, and its refusal of them (NULL when it
# accepts them). Every rule that depends on the dimension or the counts is the
# library's; plexor() only words its refusals.
library_counts <- function(control, n) {
    bounds <- list(lower = rep(0, n), upper = rep(1, n), x0 = NULL)
    arguments <- minimizer_arguments(function(x) 0, bounds, control, 1L)
    .Call(wrap__resolve_counts$address, arguments)
}

# The counts as integers, for summaries.
resolve_counts <- function(control, n) {
    lapply(as.list(library_counts(control, n)$counts), as.integer)
}

check_counts_for_dimension <- function(control, n) {
    resolved <- library_counts(control, n)
    counts <- resolved$counts
    notes <- list(
        simplex = if (is.null(control$simplex_size)) ", from n + 1" else "",
        points = if (is.null(control$points_per_complex)) ", from 2n + 1" else "")
    if (counts[["simplex_size"]] > counts[["points_per_complex"]]) {
        stop(sprintf(paste0(
            "simplex_size (%d%s) must not exceed points_per_complex (%d%s)"),
            as.integer(counts[["simplex_size"]]), notes$simplex,
            as.integer(counts[["points_per_complex"]]), notes$points),
            call. = FALSE)
    }
    refuse_out_of_reach(resolved, notes)
    if (!is.null(resolved$refusal)) {
        stop(resolved$refusal, call. = FALSE)
    }
    invisible(counts)
}

# A simplex of fewer than all points of a complex is drawn position by
# position until it holds simplex_size distinct ones, and single-precision
# draws miss some of the last positions of a large complex: the library
# refuses a simplex_size beyond the positions they reach, which would make
# the search run forever. Said before the search starts, in plexor()'s words.
refuse_out_of_reach <- function(resolved,
                                notes = list(simplex = "", points = "")) {
    if (is.na(resolved$reachable)) {
        return(invisible())
    }
    stop(sprintf(paste0(
        "simplex_size (%d%s) exceeds the %s positions that single-precision ",
        "draws reach in a complex of points_per_complex (%d%s) points; ",
        "points_per_complex up to %d serves every simplex_size"),
        as.integer(resolved$counts[["simplex_size"]]), notes$simplex,
        format(resolved$reachable, scientific = FALSE),
        as.integer(resolved$counts[["points_per_complex"]]), notes$points,
        as.integer(resolved$largest_complex_for_every_simplex)), call. = FALSE)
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
        # Both sizes are given, so the dimension does not matter.
        refuse_out_of_reach(library_counts(control, 1L))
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
    if (is_single_number(value) && is.finite(value) && value == trunc(value) &&
        value > maximum && maximum == .Machine$integer.max) {
        range_text <- sprintf(paste0("a whole number from %s to %d, the largest ",
                                     "count that plexor takes"),
                              format(minimum), .Machine$integer.max)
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

# Where the local polish runs: "none" (NULL, the default), "end", "each" or
# "both"; TRUE is the recommended place, FALSE none.
polish_choices <- c("none", "end", "each", "both")

as_polish <- function(value) {
    if (is.null(value) || isFALSE(value)) {
        return("none")
    }
    if (isTRUE(value)) {
        return(recommended_polish)
    }
    as_choice(value, "polish", polish_choices)
}

# The polish that plexor_control(polish = TRUE) gives; ?plexor_control has
# the measurements behind it.
recommended_polish <- "both"

polish_when <- function(control) {
    control$polish %||% "none"
}

# The stagnation rule's tolerance; NULL: 1e-4 with a polish, off without.
# Measured with restarts = Inf: without the polish the rule ends searches of
# Rastrigin's functions that were still contracting (9 of 14 problems solved
# in all 30 runs against 10 without it); with the polish those are
# recovered, and the rule restarts populations that never contract.
stagnation_tolerance <- function(control) {
    control$stagnation %||%
        if (polish_when(control) == "none") 0 else library_constant("stagnation_tolerance")
}

# What the stagnation rule measures the change of the best value against;
# a control made before the option existed measures it against the value.
stagnation_scale <- function(control) {
    control$stagnation_scale %||% "value"
}

# What the library composes around the search: list(restarts, stagnation,
# polish, polish_evaluations); a plain number of restarts when there is
# nothing else, as for a single search.
search_strategy <- function(control) {
    polish <- polish_when(control)
    if (control$restarts == 0 && polish == "none") {
        return(NULL)
    }
    list(restarts = control$restarts,
         stagnation = stagnation_tolerance(control),
         stagnation_scale = stagnation_scale(control), polish = polish,
         polish_evaluations = control$polish_evaluations %||% 0L,
         polish_method = polish_method(control),
         restart_schedule = restart_schedule(control))
}

# Which search each restart runs; a control made before the option existed
# doubles the population.
restart_schedule <- function(control) {
    control$restart_schedule %||% "doubling"
}

# How the polish moves; a control made before the option existed uses the
# compass steps.
polish_method <- function(control) {
    control$polish_method %||% "compass"
}

# The settings of the strategy that decide a run's evaluations, for the log's
# header: only those in force, so that a log of a single search reads as
# before.
strategy_log_settings <- function(control) {
    polish <- polish_when(control)
    c(if (control$restarts > 0) c(stagnation = sprintf("%.17g", stagnation_tolerance(control))),
      # Written only when not the value, so that other logs read as before.
      if (control$restarts > 0 && stagnation_scale(control) != "value") {
          c(stagnation_scale = stagnation_scale(control))
      },
      if (polish != "none") c(polish = polish,
                              polish_evaluations = format(control$polish_evaluations %||% "default")),
      if (control$restarts > 0 && restart_schedule(control) != "doubling") {
          c(restart_schedule = restart_schedule(control))
      },
      # Written only when not the compass, so that other logs read as before.
      if (polish != "none" && polish_method(control) != "compass") {
          c(polish_method = polish_method(control))
      })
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

# TRUE, FALSE, or "force": resume although the problem's fingerprint differs.
as_resume <- function(value) {
    if (identical(value, "force")) {
        return(value)
    }
    if (!is.logical(value) || length(value) != 1L || is.na(value)) {
        stop(sprintf("`resume` must be TRUE, FALSE or \"force\", not %s",
                     describe_value(value)), call. = FALSE)
    }
    value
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
