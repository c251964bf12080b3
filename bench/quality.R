# Quality, not speed: how often each solver finds the global minimum of 14
# classic bounded problems within a budget, and after how many evaluations.
#
# From the package root, against an installed plexor:
#   R_LIBS=<library> Rscript bench/quality.R [seeds] [solvers]
# seeds: runs per problem and solver (30 by default; fewer for a quick look).
# solvers: a comma-separated subset of the names below (all by default).
# PLEXOR_BENCH_CORES: runs in parallel with parallel::mclapply (1 by default).
#
# Writes a table to standard output, every run to bench/quality-runs.csv and
# the success rate against evaluations to bench/quality-ecdf.png.
#
# Problems: their usual definitions and bounds, and f* from the literature.
# Where the usual bounds are symmetric about the optimum they are shifted by
# 20% of their width, so that the optimum is not at the centre of the box.
# Budget: 10 000 evaluations for n <= 4, 50 000 for n >= 5. A run succeeds
# when its best value is within 1e-4 of f* (relative for Goldstein-Price);
# every solver's objective goes through the same counting wrapper, which
# notes the evaluation that first reached the tolerance and ignores any
# evaluation beyond the budget.
#
# Solvers: plexor() with its defaults (budget and seed only); plexor with
# restarts (plexor_control(restarts = Inf) when the installed plexor has it,
# otherwise the same strategy driven from R, see restarted_plexor()), and
# with the stagnation rule, the polish, or the polish without the stagnation
# rule when it has them; CMA-ES with IPOP restarts (cmaesr), BOBYQA (minqa)
# and L-BFGS-B from uniform random starts until the budget is spent;
# DEoptim, GenSA and nloptr's DIRECT_L and CRS2. Peers that are not
# installed are skipped.

goldstein_price <- function(x) {
    a <- 1 + (x[1] + x[2] + 1)^2 *
        (19 - 14 * x[1] + 3 * x[1]^2 - 14 * x[2] + 6 * x[1] * x[2] + 3 * x[2]^2)
    b <- 30 + (2 * x[1] - 3 * x[2])^2 *
        (18 - 32 * x[1] + 12 * x[1]^2 + 48 * x[2] - 36 * x[1] * x[2] + 27 * x[2]^2)
    a * b
}

branin <- function(x) {
    (x[2] - 5.1 / (4 * pi^2) * x[1]^2 + 5 / pi * x[1] - 6)^2 +
        10 * (1 - 1 / (8 * pi)) * cos(x[1]) + 10
}

six_hump_camel <- function(x) {
    (4 - 2.1 * x[1]^2 + x[1]^4 / 3) * x[1]^2 + x[1] * x[2] +
        (-4 + 4 * x[2]^2) * x[2]^2
}

hartmann <- function(alpha, A, P) {
    force(alpha)
    function(x) {
        -sum(alpha * exp(-rowSums(A * sweep(P, 2, x)^2)))
    }
}

hartmann3 <- hartmann(
    c(1, 1.2, 3, 3.2),
    rbind(c(3, 10, 30), c(0.1, 10, 35), c(3, 10, 30), c(0.1, 10, 35)),
    1e-4 * rbind(c(3689, 1170, 2673), c(4699, 4387, 7470),
                 c(1091, 8732, 5547), c(381, 5743, 8828)))

hartmann6 <- hartmann(
    c(1, 1.2, 3, 3.2),
    rbind(c(10, 3, 17, 3.5, 1.7, 8), c(0.05, 10, 17, 0.1, 8, 14),
          c(3, 3.5, 1.7, 10, 17, 8), c(17, 8, 0.05, 10, 0.1, 14)),
    1e-4 * rbind(c(1312, 1696, 5569, 124, 8283, 5886),
                 c(2329, 4135, 8307, 3736, 1004, 9991),
                 c(2348, 1451, 3522, 2883, 3047, 6650),
                 c(4047, 8828, 8732, 5743, 1091, 381)))

shekel <- function(m) {
    beta <- 0.1 * c(1, 2, 2, 4, 4, 6, 3, 7, 5, 5)[seq_len(m)]
    C <- rbind(c(4, 1, 8, 6, 3, 2, 5, 8, 6, 7),
               c(4, 1, 8, 6, 7, 9, 3, 1, 2, 3.6),
               c(4, 1, 8, 6, 3, 2, 5, 8, 6, 7),
               c(4, 1, 8, 6, 7, 9, 3, 1, 2, 3.6))[, seq_len(m)]
    function(x) -sum(1 / (colSums((x - C)^2) + beta))
}

rosenbrock <- function(x) {
    n <- length(x)
    sum(100 * (x[-1] - x[-n]^2)^2 + (x[-n] - 1)^2)
}

griewank <- function(x) {
    sum(x^2) / 4000 - prod(cos(x / sqrt(seq_along(x)))) + 1
}

rastrigin <- function(x) 10 * length(x) + sum(x^2 - 10 * cos(2 * pi * x))

ackley <- function(x) {
    -20 * exp(-0.2 * sqrt(mean(x^2))) - exp(mean(cos(2 * pi * x))) + 20 + exp(1)
}

# Bounds symmetric about the optimum, moved up by 20% of their width.
shifted <- function(lower, upper) {
    width <- upper - lower
    list(lower = lower + 0.2 * width, upper = upper + 0.2 * width)
}

problem <- function(name, fn, lower, upper, f_star, relative = FALSE) {
    n <- length(lower)
    list(name = name, fn = fn, lower = lower, upper = upper, n = n,
         f_star = f_star, relative = relative,
         budget = if (n <= 4) 10000 else 50000)
}

# f* as the literature gives it. For Hartmann 3 and Shekel 7 and 10 it is
# not quite the minimum of the function as written (computed with nlminb
# from 200 starts: -3.8627797873, -10.4029153368, -10.5364431535): off by
# 2.4e-6, 2.5e-5 and 3.3e-5, well within the tolerance of 1e-4.
problems <- function() {
    rastrigin_box <- function(n) shifted(rep(-5.12, n), rep(5.12, n))
    list(
        problem("Goldstein-Price", goldstein_price, c(-2, -2), c(2, 2), 3,
                relative = TRUE),
        problem("Branin", branin, c(-5, 0), c(10, 15), 5 / (4 * pi)),
        problem("Six-hump camel", six_hump_camel, c(-3, -2), c(3, 2),
                -1.0316284534898774),
        problem("Hartmann 3", hartmann3, rep(0, 3), rep(1, 3),
                -3.8627821478207558),
        problem("Shekel 5", shekel(5), rep(0, 4), rep(10, 4),
                -10.153199679058231),
        problem("Shekel 7", shekel(7), rep(0, 4), rep(10, 4),
                -10.402940566818664),
        problem("Shekel 10", shekel(10), rep(0, 4), rep(10, 4),
                -10.536409816692046),
        problem("Hartmann 6", hartmann6, rep(0, 6), rep(1, 6),
                -3.3223680114155147),
        problem("Rosenbrock 5", rosenbrock, rep(-5, 5), rep(10, 5), 0),
        problem("Rosenbrock 10", rosenbrock, rep(-5, 10), rep(10, 10), 0),
        with(shifted(rep(-600, 10), rep(600, 10)),
             problem("Griewank 10", griewank, lower, upper, 0)),
        with(rastrigin_box(5), problem("Rastrigin 5", rastrigin, lower, upper, 0)),
        with(rastrigin_box(10),
             problem("Rastrigin 10", rastrigin, lower, upper, 0)),
        with(shifted(rep(-32.768, 10), rep(32.768, 10)),
             problem("Ackley 10", ackley, lower, upper, 0))
    )
}

reached <- function(value, p) {
    gap <- value - p$f_star
    if (p$relative) gap <- gap / abs(p$f_star)
    gap <= 1e-4
}

# The objective every solver sees: counts the calls, keeps the best value of
# those within the budget and the call that first reached the tolerance.
counting <- function(p) {
    calls <- 0
    best <- Inf
    hit <- NA_real_
    objective <- function(x, ...) {
        value <- p$fn(x)
        calls <<- calls + 1
        if (calls <= p$budget) {
            if (value < best) best <<- value
            if (is.na(hit) && reached(value, p)) hit <<- calls
        }
        value
    }
    list(fn = objective,
         record = function() list(calls = calls, best = best, hit = hit))
}

# ---- solvers: function(fn, p, seed); fn already counts --------------------

plexor_defaults <- function(fn, p, seed, control = list()) {
    control <- utils::modifyList(control, list(max_evaluations = p$budget, seed = seed))
    plexor::plexor(fn, p$lower, p$upper,
                   control = do.call(plexor::plexor_control, control))
}

has_restarts <- function() {
    "restarts" %in% names(formals(plexor::plexor_control))
}

# The restart rule, as the library's restart driver applies it: after a
# search that converged with budget left, search again with the remaining
# budget, a seed of its own, and `growth` times the complexes of the
# previous restart, at most as many as let the population take `fraction`
# of the remaining budget (and at least one complex). Seeds here come from
# R's generator seeded with the first seed; the library derives them by its
# own rule, which changes which runs succeed but not how often.
restart_growth <- 2
restart_fraction <- 0.1

restarted_plexor <- function(fn, p, seed, growth = restart_growth,
                             fraction = restart_fraction, control = list()) {
    if (has_restarts() && missing(growth) && missing(fraction)) {
        control <- utils::modifyList(control, list(
            max_evaluations = p$budget, seed = seed, restarts = Inf))
        return(plexor::plexor(fn, p$lower, p$upper,
                              control = do.call(plexor::plexor_control, control)))
    }
    complexes0 <- control$complexes %||% 5
    points <- 2 * p$n + 1
    seeds <- local({
        set.seed(seed)
        sample.int(259200L, 1000L, replace = TRUE) - 1L
    })
    used <- 0
    restart <- 0
    repeat {
        left <- p$budget - used
        cap <- left %/% round(points / fraction)
        complexes <- max(1, min(complexes0 * growth^restart, cap))
        options <- utils::modifyList(control, list(
            max_evaluations = left, complexes = floor(complexes),
            seed = if (restart == 0) seed else seeds[[restart]]))
        result <- plexor::plexor(fn, p$lower, p$upper,
                                 control = do.call(plexor::plexor_control, options))
        used <- used + result$counts
        if (used >= p$budget || result$termination == "max_evaluations") break
        restart <- restart + 1
    }
    invisible(used)
}

`%||%` <- function(a, b) if (is.null(a)) b else a

deoptim <- function(fn, p, seed) {
    set.seed(seed)
    population <- 10 * p$n
    DEoptim::DEoptim(fn, p$lower, p$upper, control = DEoptim::DEoptim.control(
        NP = population, itermax = p$budget %/% population - 1, trace = FALSE))
}

gensa <- function(fn, p, seed) {
    set.seed(seed)
    GenSA::GenSA(fn = fn, lower = p$lower, upper = p$upper,
                 control = list(max.call = p$budget, seed = seed))
}

nloptr_solver <- function(algorithm) {
    function(fn, p, seed) {
        set.seed(seed)
        x0 <- stats::runif(p$n, p$lower, p$upper)
        nloptr::nloptr(x0, function(x) fn(x), lb = p$lower, ub = p$upper,
                       opts = list(algorithm = algorithm, maxeval = p$budget,
                                   ranseed = seed, xtol_rel = 0))
    }
}

# ---- peers that restart a local method ------------------------------------

# CMA-ES with IPOP restarts (cmaesr): the search runs in the unit box, each
# coordinate scaled by its bound width, so that sigma = 0.3 is 0.3 x the
# range of every coordinate; points outside the box are clamped into it
# before fn sees them. A restart doubles the population, until the budget is
# spent.
cmaes_ipop <- function(fn, p, seed) {
    set.seed(seed)
    width <- p$upper - p$lower
    unit <- function(z) fn(p$lower + pmin(pmax(z, 0), 1) * width)
    objective <- smoof::makeSingleObjectiveFunction(
        name = p$name, fn = unit,
        par.set = ParamHelpers::makeNumericParamSet("x", len = p$n, lower = 0, upper = 1))
    triggers <- cmaesr::getDefaultStoppingConditions()
    cmaesr::cmaes(objective, start.point = stats::runif(p$n), monitor = NULL,
                  control = list(sigma = 0.3, max.restarts = 100000L, restart.multiplier = 2,
                                 restart.triggers = vapply(triggers, `[[`, "", "code"),
                                 stop.ons = c(triggers, list(
                                     cmaesr::stopOnMaxEvals(p$budget)))))
}

# A local method from uniform random starts, started again until the budget
# is spent; `local(x0, fn, left)` runs one search of at most `left` calls.
# fn signals "budget_spent" once the budget is used, which ends the run.
random_starts <- function(local, minimum_left = 1) {
    function(fn, p, seed) {
        set.seed(seed)
        used <- 0
        limited <- function(x, ...) {
            if (used >= p$budget) {
                stop(structure(class = c("budget_spent", "error", "condition"),
                               list(message = "budget spent", call = NULL)))
            }
            used <<- used + 1
            fn(x)
        }
        while (p$budget - used >= minimum_left) {
            x0 <- stats::runif(p$n, p$lower, p$upper)
            ended <- tryCatch({
                local(x0, limited, p, p$budget - used)
                FALSE
            }, budget_spent = function(e) TRUE)
            if (ended) break
        }
        invisible(used)
    }
}

bobyqa_restarts <- random_starts(function(x0, fn, p, left) {
    minqa::bobyqa(x0, fn, lower = p$lower, upper = p$upper,
                  control = list(maxfun = max(left, 2 * p$n + 3), iprint = 0,
                                 rhobeg = 0.2 * min(p$upper - p$lower),
                                 rhoend = 1e-9 * min(p$upper - p$lower)))
})

lbfgsb_restarts <- random_starts(function(x0, fn, p, left) {
    stats::optim(x0, fn, method = "L-BFGS-B", lower = p$lower, upper = p$upper,
                 control = list(maxit = 1000, factr = 10))
})

# plexor with restarts and the polish, as the settings under study.
plexor_strategy <- function(...) {
    settings <- list(...)
    function(fn, p, seed) restarted_plexor(fn, p, seed, control = settings)
}

has_polish <- function() {
    "polish" %in% names(formals(plexor::plexor_control))
}

has_searches <- function() {
    "searches" %in% names(formals(plexor::plexor_control))
}

has_race <- function() {
    "share" %in% names(formals(plexor::plexor_control))
}

solvers <- function() {
    all <- list(
        "plexor defaults" = list(run = plexor_defaults, package = "plexor"),
        "plexor restarts" = list(run = restarted_plexor, package = "plexor"),
        # The default of parameter_epsilon is 1e-4; these two measure 1e-5,
        # for the choice of that default.
        "plexor, eps 1e-5" = list(package = "plexor", run = function(fn, p, seed) {
            plexor_defaults(fn, p, seed, list(parameter_epsilon = 1e-5))
        }),
        "plexor restarts, eps 1e-5" = list(package = "plexor", run = function(fn, p, seed) {
            restarted_plexor(fn, p, seed, control = list(parameter_epsilon = 1e-5))
        }),
        # The stagnation rule alone (off by default without a polish), the
        # polish (plexor_control(polish = TRUE) is "both") and where it runs,
        # and the stagnation rule's share in it.
        "plexor restarts, stagnation, no polish" = list(
            package = "plexor", needs = has_polish,
            run = plexor_strategy(stagnation = 1e-4)),
        "plexor restarts, polish" = list(package = "plexor", needs = has_polish,
                                         run = plexor_strategy(polish = TRUE)),
        "plexor restarts, polish end" = list(package = "plexor", needs = has_polish,
                                             run = plexor_strategy(polish = "end")),
        "plexor restarts, polish each" = list(package = "plexor", needs = has_polish,
                                              run = plexor_strategy(polish = "each")),
        "plexor restarts, polish, no stagnation" = list(
            package = "plexor", needs = has_polish,
            run = plexor_strategy(polish = TRUE, stagnation = 0)),
        # The stagnation rule measured against the spread of the population's
        # values instead of the best value.
        "plexor restarts, polish, spread stagnation" = list(
            package = "plexor",
            needs = function() "stagnation_scale" %in% names(formals(plexor::plexor_control)),
            run = plexor_strategy(polish = TRUE, stagnation_scale = "spread")),
        # The presets: restarts alternating large and small searches, the
        # stagnation rule on the spread and the local CMA-ES polish; and the
        # same from 2 complexes, for small budgets.
        "plexor thorough" = list(
            package = "plexor",
            needs = function() "preset" %in% names(formals(plexor::plexor_control)),
            run = plexor_strategy(preset = "thorough")),
        "plexor frugal" = list(
            package = "plexor",
            needs = function() "preset" %in% names(formals(plexor::plexor_control)),
            run = plexor_strategy(preset = "frugal")),
        # Several searches in one queue (each with its share of the budget
        # and its own restarts) against one search's restarts on the same
        # budget.
        "plexor 2 searches, restarts" = list(
            package = "plexor", needs = has_searches,
            run = plexor_strategy(searches = 2)),
        "plexor 2 searches, restarts, polish" = list(
            package = "plexor", needs = has_searches,
            run = plexor_strategy(searches = 2, polish = TRUE)),
        "plexor 2 parallel searches of 5 complexes, restarts, polish" = list(
            package = "plexor", needs = has_searches,
            run = plexor_strategy(searches = 2, polish = TRUE, parallel = TRUE)),
        "plexor 4 searches, restarts" = list(
            package = "plexor", needs = has_searches,
            run = plexor_strategy(searches = 4)),
        "plexor 4 searches, restarts, polish" = list(
            package = "plexor", needs = has_searches,
            run = plexor_strategy(searches = 4, polish = TRUE)),
        "plexor parallel restarts, polish" = list(
            package = "plexor", needs = has_searches,
            run = plexor_strategy(polish = TRUE, parallel = TRUE)),
        "plexor 4 parallel searches of 5 complexes, restarts, polish" = list(
            package = "plexor", needs = has_searches,
            run = plexor_strategy(searches = 4, polish = TRUE, parallel = TRUE)),
        # One search on the budget that the winner of a race of 2 or 4
        # searches runs with, for what a share of the budget costs.
        "plexor restarts on 3/4 of the budget" = list(
            package = "plexor", run = function(fn, p, seed) {
                plexor::plexor(fn, p$lower, p$upper, control = plexor::plexor_control(
                    max_evaluations = floor(0.75 * p$budget), seed = seed, restarts = Inf))
            }),
        "plexor restarts on 7/12 of the budget" = list(
            package = "plexor", run = function(fn, p, seed) {
                plexor::plexor(fn, p$lower, p$upper, control = plexor::plexor_control(
                    max_evaluations = floor(7 * p$budget / 12), seed = seed, restarts = Inf))
            }),
        # Searches that race for the budget by successive halving.
        "plexor 2 racing searches, restarts" = list(
            package = "plexor", needs = has_race,
            run = plexor_strategy(searches = 2, share = "halving")),
        "plexor 4 racing searches, restarts" = list(
            package = "plexor", needs = has_race,
            run = plexor_strategy(searches = 4, share = "halving")),
        "plexor 2 racing searches, restarts, polish" = list(
            package = "plexor", needs = has_race,
            run = plexor_strategy(searches = 2, share = "halving", polish = TRUE)),
        "plexor 4 racing searches, restarts, polish" = list(
            package = "plexor", needs = has_race,
            run = plexor_strategy(searches = 4, share = "halving", polish = TRUE)),
        "plexor 8 racing searches, restarts, polish" = list(
            package = "plexor", needs = has_race,
            run = plexor_strategy(searches = 8, share = "halving", polish = TRUE)),
        "plexor 4 racing parallel searches of 5 complexes, restarts, polish" = list(
            package = "plexor", needs = has_race,
            run = plexor_strategy(searches = 4, share = "halving", polish = TRUE,
                                  parallel = TRUE)),
        "CMA-ES IPOP" = list(run = cmaes_ipop, package = c("cmaesr", "smoof", "ParamHelpers")),
        "BOBYQA restarts" = list(run = bobyqa_restarts, package = "minqa"),
        "L-BFGS-B restarts" = list(run = lbfgsb_restarts, package = "stats"),
        "DEoptim" = list(run = deoptim, package = "DEoptim"),
        "GenSA" = list(run = gensa, package = "GenSA"),
        # DIRECT_L draws nothing at random: one run stands for every seed.
        "nloptr DIRECT_L" = list(run = nloptr_solver("NLOPT_GN_DIRECT_L"),
                                 package = "nloptr", deterministic = TRUE),
        "nloptr CRS2" = list(run = nloptr_solver("NLOPT_GN_CRS2_LM"),
                             package = "nloptr"))
    installed <- vapply(all, function(s) {
        all(vapply(s$package, requireNamespace, logical(1), quietly = TRUE)) &&
            (is.null(s$needs) || s$needs())
    }, logical(1))
    if (any(!installed)) {
        message("skipped (not installed): ",
                paste(names(all)[!installed], collapse = ", "))
    }
    all[installed]
}

run_one <- function(p, solver, seed) {
    counter <- counting(p)
    started <- proc.time()[["elapsed"]]
    suppressWarnings(solver$run(counter$fn, p, seed))
    record <- counter$record()
    data.frame(problem = p$name, seed = seed, calls = min(record$calls, p$budget),
               best = record$best, gap = record$best - p$f_star,
               solved = !is.na(record$hit), hit = record$hit,
               seconds = proc.time()[["elapsed"]] - started)
}

run_solver <- function(name, solver, seeds, cores) {
    jobs <- expand.grid(problem = seq_along(problems()), seed = seeds)
    if (isTRUE(solver$deterministic)) jobs <- jobs[jobs$seed == seeds[[1]], ]
    all_problems <- problems()
    rows <- parallel::mclapply(seq_len(nrow(jobs)), function(j) {
        run_one(all_problems[[jobs$problem[j]]], solver, jobs$seed[j])
    }, mc.cores = cores)
    runs <- do.call(rbind, rows)
    if (isTRUE(solver$deterministic)) {
        runs <- do.call(rbind, lapply(seeds, function(s) transform(runs, seed = s)))
    }
    runs$solver <- name
    runs
}

# Runs solved and median evaluations to the tolerance (over the solved runs),
# one row per problem and one column per solver.
summary_table <- function(runs, seeds) {
    order <- vapply(problems(), `[[`, character(1), "name")
    cell <- function(r) {
        solved <- sum(r$solved)
        median_hit <- if (solved > 0) format(round(stats::median(r$hit[r$solved])),
                                             big.mark = " ") else "-"
        sprintf("%d/%d, %s", solved, length(seeds), median_hit)
    }
    names <- unique(runs$solver)
    table <- sapply(names, function(name) {
        by_solver <- runs[runs$solver == name, ]
        sapply(order, function(problem) cell(by_solver[by_solver$problem == problem, ]))
    })
    matrix(table, nrow = length(order), dimnames = list(order, names))
}

solved_in_all_runs <- function(runs, seeds) {
    names <- unique(runs$solver)
    counts <- vapply(names, function(name) {
        by_solver <- runs[runs$solver == name, ]
        per_problem <- tapply(by_solver$solved, by_solver$problem, sum)
        sum(per_problem == length(seeds))
    }, numeric(1))
    matrix(counts, ncol = 1, dimnames = list(names, "problems solved in all runs"))
}

calls_used <- function(runs) {
    order <- vapply(problems(), `[[`, character(1), "name")
    names <- unique(runs$solver)
    table <- sapply(names, function(name) {
        by_solver <- runs[runs$solver == name, ]
        sapply(order, function(problem) {
            format(round(stats::median(by_solver$calls[by_solver$problem == problem])),
                   big.mark = " ")
        })
    })
    matrix(table, nrow = length(order), dimnames = list(order, names))
}

# A Markdown table, so that the output can go straight into a note.
print_markdown <- function(table, corner) {
    rows <- cbind(rownames(table), table)
    header <- c(corner, colnames(table))
    line <- function(cells) cat("| ", paste(cells, collapse = " | "), " |\n", sep = "")
    line(header)
    line(rep("---", length(header)))
    for (i in seq_len(nrow(rows))) line(rows[i, ])
}

# The share of all problem-runs solved within e evaluations, against e on a
# log axis: one line per solver, as BBOB/COCO draw their run-time ECDFs.
draw_ecdf <- function(runs, path) {
    grDevices::png(path, width = 1300, height = 650, res = 110)
    on.exit(grDevices::dev.off())
    budgets <- 10^seq(1, log10(50000), length.out = 400)
    names <- unique(runs$solver)
    # One colour a solver, however many there are; plexor's lines solid,
    # the peers' dashed.
    colours <- rep_len(grDevices::palette.colors(36, "Polychrome 36")[-(1:2)],
                       length(names))
    types <- ifelse(startsWith(names, "plexor"), 1, 2)
    # The key goes in a margin of its own, beside the curves.
    graphics::par(mar = c(5, 4, 4, 17) + 0.1)
    graphics::plot(NA, xlim = range(budgets), ylim = c(0, 1), log = "x",
                   xlab = "evaluations", ylab = "share of problem-runs solved",
                   main = sprintf("%d problems x %d runs: success within 1e-4 of f*",
                                  length(unique(runs$problem)), length(unique(runs$seed))))
    graphics::abline(v = c(10000, 50000), col = "grey80", lty = 3)
    for (i in seq_along(names)) {
        r <- runs[runs$solver == names[[i]], ]
        share <- vapply(budgets, function(e) mean(r$solved & r$hit <= e), numeric(1))
        graphics::lines(budgets, share, type = "s", col = colours[[i]], lty = types[[i]],
                        lwd = 2)
    }
    graphics::legend("topleft", inset = c(1.02, 0), xpd = TRUE, legend = names,
                     col = colours, lty = types, lwd = 2, bty = "n", cex = 0.85)
}

main <- function() {
    arguments <- commandArgs(trailingOnly = TRUE)
    seeds <- seq_len(if (length(arguments) >= 1) as.integer(arguments[[1]]) else 30L)
    chosen <- solvers()
    if (length(arguments) >= 2) {
        chosen <- chosen[intersect(strsplit(arguments[[2]], ",(?! )", perl = TRUE)[[1]], names(chosen))]
    }
    cores <- as.integer(Sys.getenv("PLEXOR_BENCH_CORES", "1"))
    if (!has_restarts()) {
        message("plexor_control() has no `restarts`: restarts driven from R")
    }
    runs <- do.call(rbind, lapply(names(chosen), function(name) {
        started <- proc.time()[["elapsed"]]
        r <- run_solver(name, chosen[[name]], seeds, cores)
        message(sprintf("%s: %.0f s", name, proc.time()[["elapsed"]] - started))
        r
    }))
    utils::write.csv(runs, "bench/quality-runs.csv", row.names = FALSE)
    cat("Runs solved, median evaluations to the tolerance (over the solved runs)\n\n")
    print_markdown(summary_table(runs, seeds), "problem")
    cat(sprintf("\nProblems solved in all %d runs, of %d\n\n", length(seeds),
                length(problems())))
    print_markdown(solved_in_all_runs(runs, seeds), "solver")
    cat("\nMedian evaluations used (a search that converges stops early)\n\n")
    print_markdown(calls_used(runs), "problem")
    draw_ecdf(runs, "bench/quality-ecdf.png")
    cat("\nFigure: bench/quality-ecdf.png\n")
}

if (sys.nframe() == 0L) main()
