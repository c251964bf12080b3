# The field's standard benchmark: the 24 noiseless BBOB functions (as the R
# package smoof provides them), the share of (function, instance, target)
# triples that each solver reaches within 10^2 n, 10^3 n and 10^4 n
# evaluations, as the COCO platform reports it.
#
# From the package root, against an installed plexor:
#   R_LIBS=<library> Rscript bench/bbob.R [dimensions] [solvers] [instances]
# dimensions: comma-separated, "2,5,10" by default.
# solvers: a subset of the names below, separated by commas without a space
# after them (all by default); "none" prints the tables and draws the figure
# from the runs already written.
# instances: how many instances per function, 5 by default (1 to 5).
# PLEXOR_BENCH_CORES: runs in parallel with parallel::mclapply (1 by default).
#
# Prints Markdown tables, writes every run to bench/bbob-runs.csv (or the
# file PLEXOR_BBOB_RUNS names), keeping the rows of other solvers and
# dimensions already there, and draws the run-time ECDF of every dimension
# to bench/bbob-ecdf.png.
#
# The set-up: bounds [-5, 5]^n (the optimum of every BBOB function lies in
# [-4, 4]^n), budget 10^4 n evaluations, 10 targets f - f* <= 1e1, 1e0, ...,
# 1e-8, f* from smoof::getGlobalOptimum(). Every solver's objective goes
# through one counting wrapper, which notes the evaluation that first reached
# each target and ignores every evaluation beyond the budget. A solver's seed
# is the instance number.
#
# Solvers: plexor at its defaults; with restarts = Inf and polish = TRUE (the
# stagnation rule on the best value, the default with a polish); the same
# with the stagnation rule on the spread of the population's values
# (stagnation_scale = "spread") when the installed plexor has it; the same
# with the local CMA-ES polish (polish_method = "cmaes+compass"), and
# plexor_control(preset = "thorough"), which adds the alternating restart
# schedule and a small first search (3 complexes, parameter_epsilon = 1e-2)
# to it, and the same preset from the default first search (5 complexes,
# parameter_epsilon = 1e-4), when the installed plexor has them;
# the peers of
# bench/quality.R that are installed (CMA-ES with IPOP restarts from cmaesr,
# DEoptim, GenSA, BOBYQA from random starts). The peers are not dependencies
# of plexor; bench/README.md says how to install them.

source_quality_peers <- function() {
    # The peers' definitions are those of bench/quality.R, without its main.
    lines <- readLines(file.path("bench", "quality.R"))
    main <- grep("^main <- function", lines)
    if (length(main) == 1L) lines <- lines[seq_len(main - 1L)]
    env <- new.env()
    eval(parse(text = lines), envir = env)
    env
}
peers <- source_quality_peers()

targets <- 10^(1:-8)
budget_factor <- 1e4
checkpoints <- c(1e2, 1e3, 1e4)

bbob_problem <- function(n, fid, iid) {
    fn <- smoof::makeBBOBFunction(dimensions = n, fid = fid, iid = iid)
    f_star <- smoof::getGlobalOptimum(fn)$value
    list(name = sprintf("f%d", fid), fid = fid, iid = iid, fn = fn, n = n,
         lower = rep(-5, n), upper = rep(5, n), f_star = f_star,
         budget = budget_factor * n, relative = FALSE)
}

# Counts the calls and notes the first call that reached each target.
counting <- function(p) {
    calls <- 0
    best <- Inf
    hits <- rep(NA_real_, length(targets))
    objective <- function(x, ...) {
        value <- p$fn(x)
        calls <<- calls + 1
        if (calls <= p$budget && value < best) {
            best <<- value
            reached <- is.na(hits) & (best - p$f_star) <= targets
            hits[reached] <<- calls
        }
        value
    }
    list(fn = objective,
         record = function() list(calls = calls, best = best, hits = hits))
}

plexor_run <- function(...) {
    settings <- list(...)
    function(fn, p, seed) {
        control <- utils::modifyList(settings, list(max_evaluations = p$budget, seed = seed))
        plexor::plexor(fn, p$lower, p$upper,
                       control = do.call(plexor::plexor_control, control))
    }
}

has_option <- function(name) {
    function() name %in% names(formals(plexor::plexor_control))
}

solvers <- function() {
    all <- list(
        "plexor defaults" = list(run = plexor_run(), package = "plexor"),
        "plexor restarts + polish" = list(
            run = plexor_run(restarts = Inf, polish = TRUE), package = "plexor"),
        "plexor restarts + polish, spread" = list(
            run = plexor_run(restarts = Inf, polish = TRUE, stagnation_scale = "spread"),
            package = "plexor", needs = has_option("stagnation_scale")),
        "plexor cmaes polish" = list(
            run = plexor_run(restarts = Inf, polish = "both", stagnation_scale = "spread",
                             polish_method = "cmaes+compass"),
            package = "plexor", needs = has_option("polish_method")),
        "plexor thorough" = list(run = plexor_run(preset = "thorough"), package = "plexor",
                                 needs = has_option("preset")),
        # The preset from the default first search (5 complexes, the
        # parameter test at 1e-4), as it was before it started small.
        "plexor thorough, 5 complexes" = list(
            run = plexor_run(preset = "thorough", complexes = 5, parameter_epsilon = 1e-4),
            package = "plexor", needs = has_option("preset")),
        "CMA-ES IPOP" = list(run = peers$cmaes_ipop,
                             package = c("cmaesr", "smoof", "ParamHelpers")),
        "DEoptim" = list(run = peers$deoptim, package = "DEoptim"),
        "GenSA" = list(run = peers$gensa, package = "GenSA"),
        "BOBYQA restarts" = list(run = peers$bobyqa_restarts, package = "minqa"))
    installed <- vapply(all, function(s) {
        all(vapply(s$package, requireNamespace, logical(1), quietly = TRUE)) &&
            (is.null(s$needs) || s$needs())
    }, logical(1))
    if (any(!installed)) {
        message("skipped (not installed): ", paste(names(all)[!installed], collapse = ", "))
    }
    all[installed]
}

run_one <- function(p, solver) {
    counter <- counting(p)
    started <- proc.time()[["elapsed"]]
    failed <- tryCatch({
        suppressWarnings(solver$run(counter$fn, p, p$iid))
        NA_character_
    }, error = function(e) conditionMessage(e))
    record <- counter$record()
    row <- data.frame(n = p$n, fid = p$fid, iid = p$iid,
                      calls = min(record$calls, p$budget),
                      gap = record$best - p$f_star,
                      seconds = proc.time()[["elapsed"]] - started,
                      error = failed)
    hits <- as.data.frame(as.list(record$hits))
    names(hits) <- sprintf("hit_%g", targets)
    cbind(row, hits)
}

run_solver <- function(name, solver, n, instances, cores) {
    jobs <- expand.grid(fid = 1:24, iid = instances)
    rows <- parallel::mclapply(seq_len(nrow(jobs)), function(j) {
        run_one(bbob_problem(n, jobs$fid[j], jobs$iid[j]), solver)
    }, mc.cores = cores, mc.preschedule = FALSE)
    runs <- do.call(rbind, rows)
    runs$solver <- name
    runs
}

hit_columns <- function(runs) grep("^hit_", names(runs), value = TRUE)

# The share of (function, instance, target) triples reached within
# `evaluations` calls.
share_reached <- function(runs, evaluations) {
    hits <- as.matrix(runs[hit_columns(runs)])
    mean(!is.na(hits) & hits <= evaluations)
}

share_table <- function(runs) {
    rows <- list()
    for (n in sort(unique(runs$n))) {
        for (factor in checkpoints) {
            at_n <- runs[runs$n == n, ]
            shares <- vapply(split(at_n, at_n$solver), share_reached, numeric(1),
                             evaluations = factor * n)
            rows[[length(rows) + 1L]] <- data.frame(
                n = n, budget = sprintf("10^%d n", log10(factor)), t(shares),
                check.names = FALSE)
        }
    }
    Reduce(function(a, b) merge(a, b, all = TRUE, sort = FALSE), rows)
}

# Functions whose every instance reached 1e-8 within the budget.
solved_functions <- function(runs) {
    last <- sprintf("hit_%g", min(targets))
    by <- split(runs, list(runs$solver, runs$n), drop = TRUE)
    do.call(rbind, lapply(by, function(r) {
        solved <- tapply(!is.na(r[[last]]), r$fid, all)
        data.frame(solver = r$solver[1], n = r$n[1], solved = sum(solved),
                   functions = paste(sprintf("f%s", names(solved)[solved]), collapse = " "))
    }))
}

print_markdown <- function(table, digits = 2) {
    shown <- format(table, digits = digits)
    cat("|", paste(names(shown), collapse = " | "), "|\n")
    cat("|", paste(rep("---", ncol(shown)), collapse = " | "), "|\n")
    for (i in seq_len(nrow(shown))) {
        cat("|", paste(unlist(shown[i, ]), collapse = " | "), "|\n")
    }
}

# The share of triples reached against evaluations / n, one panel per n.
plot_ecdf <- function(runs, path) {
    dims <- sort(unique(runs$n))
    solver_names <- unique(runs$solver)
    # One colour a solver in every panel; plexor's lines solid, the peers'
    # dashed.
    colours <- rep_len(grDevices::palette.colors(8, "Okabe-Ito")[-1], length(solver_names))
    types <- ifelse(startsWith(solver_names, "plexor"), 1, 2)
    grDevices::png(path, width = 500 * length(dims), height = 480, res = 96)
    on.exit(grDevices::dev.off())
    graphics::par(mfrow = c(1, length(dims)), mar = c(4.5, 4.5, 2.5, 1))
    grid <- 10^seq(0, log10(budget_factor), length.out = 200)
    for (n in dims) {
        graphics::plot(NA, xlim = range(log10(grid)), ylim = c(0, 1),
                       xlab = "log10(evaluations / n)",
                       ylab = "share of (function, instance, target) reached",
                       main = sprintf("BBOB, 24 functions, n = %d", n))
        graphics::abline(h = seq(0, 1, 0.2), v = 0:4, col = "grey90")
        shown <- solver_names %in% runs$solver[runs$n == n]
        for (k in which(shown)) {
            r <- runs[runs$n == n & runs$solver == solver_names[k], ]
            share <- vapply(grid * n, share_reached, numeric(1), runs = r)
            graphics::lines(log10(grid), share, col = colours[k], lty = types[k], lwd = 2)
        }
        graphics::legend("topleft", legend = solver_names[shown], col = colours[shown],
                         lty = types[shown], lwd = 2, bty = "n", cex = 0.8)
    }
}

main <- function(args = commandArgs(trailingOnly = TRUE)) {
    for (package in c("smoof", "plexor")) {
        if (!requireNamespace(package, quietly = TRUE)) {
            stop("bench/bbob.R needs the package ", package, call. = FALSE)
        }
    }
    dims <- if (length(args) >= 1L) as.integer(strsplit(args[[1]], ",")[[1]]) else c(2L, 5L, 10L)
    chosen <- solvers()
    if (length(args) >= 2L && identical(args[[2]], "none")) {
        chosen <- list()
    } else if (length(args) >= 2L && nzchar(args[[2]])) {
        wanted <- strsplit(args[[2]], ",(?! )", perl = TRUE)[[1]]
        unknown <- setdiff(wanted, names(chosen))
        if (length(unknown) > 0L) {
            stop("unknown or skipped solvers: ", paste(unknown, collapse = ", "), call. = FALSE)
        }
        chosen <- chosen[wanted]
    }
    instances <- seq_len(if (length(args) >= 3L) as.integer(args[[3]]) else 5L)
    cores <- as.integer(Sys.getenv("PLEXOR_BENCH_CORES", "1"))

    path <- Sys.getenv("PLEXOR_BBOB_RUNS", file.path("bench", "bbob-runs.csv"))
    read_runs <- function() {
        if (file.exists(path)) utils::read.csv(path, check.names = FALSE) else NULL
    }
    for (n in dims) {
        for (name in names(chosen)) {
            started <- proc.time()[["elapsed"]]
            new_runs <- run_solver(name, chosen[[name]], n, instances, cores)
            message(sprintf("n = %d, %s: %.0f s", n, name, proc.time()[["elapsed"]] - started))
            failed <- new_runs[!is.na(new_runs$error), ]
            if (nrow(failed) > 0L) {
                message("  failed runs: ", paste(sprintf("f%d/%d: %s", failed$fid, failed$iid,
                                                         failed$error), collapse = "; "))
            }
            # Read again: another run of this script may have added rows.
            runs <- read_runs()
            if (!is.null(runs)) {
                runs <- runs[!(runs$n == n & runs$solver == name), ]
            }
            utils::write.csv(rbind(runs, new_runs), path, row.names = FALSE)
        }
    }
    runs <- read_runs()
    runs <- runs[runs$iid %in% instances & runs$n %in% dims, ]
    cat("\nShare of (function, instance, target) triples reached,",
        length(instances), "instances, targets 1e1 .. 1e-8:\n\n")
    print_markdown(share_table(runs))
    cat("\nFunctions solved to 1e-8 in every instance:\n\n")
    print_markdown(solved_functions(runs))
    plot_ecdf(runs, file.path("bench", "bbob-ecdf.png"))
    invisible(runs)
}

if (sys.nframe() == 0L) main()
