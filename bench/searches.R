# Several searches in one queue on many mirai daemons on this machine: a
# model that sleeps (50 ms, fixed or log-normal with median 50 ms and sd of
# the log 1, fixed for a point), so that many daemons work on 2 cores.
# Prints, for each daemon count, budget, n and model, the wall time and
# efficiency (evaluations x the model's mean run time / (daemons x wall)) of
# plexor_control(searches = k, parallel = TRUE) with searches x complexes
# about three times the daemons, the jobs sent (batches of initial points and
# whole complex tasks), and this process's CPU time per job and per
# evaluation.
#
#   R_LIBS=<library> nice Rscript bench/searches.R [daemons,...] [budget,...] [n,...] [models] [SxC,...]
#   R_LIBS=<library> nice Rscript bench/searches.R roundtrip [daemons]
#
# e.g. nice Rscript bench/searches.R 8,16,32 20000 6,20 fixed,lognormal; the
# last argument gives other settings to try (20x5: 20 searches of 5
# complexes; 4x5h: 4 searches of 5 complexes that race for the budget,
# share = "halving"), each at every daemon count.
# `roundtrip` compares the round trip per job of a free model (sum of
# squares, budget 20 000, n = 6) with mirai's own floor: the same number of
# empty mirai tasks sent as daemons free up, with no plexor.
library(plexor)
args <- commandArgs(TRUE)
`%||%` <- function(x, y) if (is.null(x)) y else x
split_numbers <- function(text) as.integer(strsplit(text, ",", fixed = TRUE)[[1L]])

fixed <- function(x) {
    Sys.sleep(0.05)
    sum((x - 0.3)^2)
}
# The point's own standard normal draw: the same run time on every engine.
lognormal <- function(x) {
    u <- (sum(abs(x)) * 1e6) %% 1
    Sys.sleep(0.05 * exp(stats::qnorm(min(max(u, 1e-9), 1 - 1e-9))))
    sum((x - 0.3)^2)
}
free <- function(x) sum((x - 0.3)^2)
mean_seconds <- c(fixed = 0.05, lognormal = 0.05 * exp(0.5), free = 0)

# The recommended settings: searches x complexes about three times the
# daemons, so that while some searches wait for the last task of their loop
# the others' tasks keep every daemon busy.
complexes <- 5L
settings <- function(daemons) {
    list(searches = max(2L, as.integer(ceiling(3 * daemons / complexes))),
         complexes = complexes)
}

# The jobs each daemon runs, counted on the daemon around the job's entry,
# once every daemon has connected.
count_jobs_on_daemons <- function(daemons) {
    while (mirai::status()$connections < daemons) Sys.sleep(0.1)
    tasks <- mirai::everywhere({
        library(plexor)
        ns <- asNamespace("plexor")
        counted <- local({
            run <- get("run_worker_job", envir = ns)
            jobs <- 0L
            function(job, id = NULL) {
                jobs <<- jobs + 1L
                run(job, id)
            }
        })
        unlockBinding("run_worker_job", ns)
        assign("run_worker_job", counted, envir = ns)
        TRUE
    })
    for (task in tasks) mirai::collect_mirai(task)
}
jobs_on_daemons <- function() {
    tasks <- mirai::everywhere({
        counted <- environment(get("run_worker_job", envir = asNamespace("plexor")))
        jobs <- counted$jobs
        counted$jobs <- 0L
        jobs
    })
    counts <- lapply(tasks, function(task) mirai::collect_mirai(task))
    sum(as.integer(Filter(is.numeric, counts)))
}

# One search (searches = 1) has no `searches` table.
evaluations_of <- function(result) {
    if (is.null(result$searches)) result$counts else sum(result$searches$evaluations)
}

cpu_seconds <- function() {
    times <- proc.time()
    times[["user.self"]] + times[["sys.self"]]
}

calibrate <- function(model, n, budget, chosen) {
    fn <- get(model)
    cpu <- cpu_seconds()
    wall <- system.time(result <- plexor(fn, rep(-2, n), rep(2, n),
        control = plexor_control(seed = 7, max_evaluations = budget,
                                 complexes = chosen$complexes,
                                 searches = chosen$searches,
                                 share = chosen$share %||% "equal",
                                 parallel = TRUE, cluster = "mirai")))[["elapsed"]]
    list(result = result, wall = wall, cpu = cpu_seconds() - cpu)
}

if (identical(args[1L], "roundtrip")) {
    daemons <- if (length(args) >= 2L) as.integer(args[[2L]]) else 32L
    mirai::daemons(daemons)
    count_jobs_on_daemons(daemons)
    chosen <- settings(daemons)
    run <- calibrate("free", 6L, 20000L, chosen)
    jobs <- jobs_on_daemons()
    # mirai alone: as many empty tasks, `daemons` in flight at a time.
    cpu <- cpu_seconds()
    wall <- system.time({
        flight <- lapply(seq_len(daemons), function(i) mirai::mirai(NULL))
        sent <- daemons
        while (length(flight) > 0L) {
            mirai::race_mirai(flight)
            done <- !vapply(flight, mirai::unresolved, logical(1))
            flight <- flight[!done]
            more <- min(sum(done), jobs - sent)
            if (more > 0L) {
                flight <- c(flight, lapply(seq_len(more), function(i) mirai::mirai(NULL)))
                sent <- sent + more
            }
        }
    })[["elapsed"]]
    floor_cpu <- cpu_seconds() - cpu
    mirai::daemons(0)
    evaluations <- evaluations_of(run$result)
    cat(sprintf(paste0("\nRound trip per job at %d daemons (%d searches x %d complexes, ",
                       "free model, n = 6, %d evaluations in %d jobs)\n"),
                daemons, chosen$searches, chosen$complexes, evaluations, jobs))
    print(data.frame(
        what = c("plexor, several searches", "mirai alone, empty tasks"),
        jobs = c(jobs, jobs),
        wall_ms_per_job = round(1000 * c(run$wall, wall) / jobs, 3),
        cpu_ms_per_job = round(1000 * c(run$cpu, floor_cpu) / jobs, 3),
        cpu_ms_per_evaluation = c(round(1000 * run$cpu / evaluations, 4), NA)),
        row.names = FALSE)
    quit(save = "no")
}

daemon_counts <- if (length(args) >= 1L) split_numbers(args[[1L]]) else c(8L, 16L, 32L)
budgets <- if (length(args) >= 2L) split_numbers(args[[2L]]) else 20000L
dimensions <- if (length(args) >= 3L) split_numbers(args[[3L]]) else c(6L, 20L)
models <- if (length(args) >= 4L) {
    strsplit(args[[4L]], ",", fixed = TRUE)[[1L]]
} else {
    c("fixed", "lognormal")
}

tried <- if (length(args) >= 5L) {
    lapply(strsplit(strsplit(args[[5L]], ",", fixed = TRUE)[[1L]], "x", fixed = TRUE),
           function(pair) list(searches = as.integer(pair[[1L]]),
                               complexes = as.integer(sub("h$", "", pair[[2L]])),
                               share = if (endsWith(pair[[2L]], "h")) "halving" else "equal"))
}

rows <- list()
for (daemons in daemon_counts) {
    mirai::daemons(daemons)
    count_jobs_on_daemons(daemons)
    for (budget in budgets) {
        for (n in dimensions) {
            for (model in models) for (chosen in tried %||% list(settings(daemons))) {
                run <- calibrate(model, n, budget, chosen)
                jobs <- jobs_on_daemons()
                evaluations <- evaluations_of(run$result)
                rows[[length(rows) + 1L]] <- data.frame(
                    daemons = daemons, budget = budget, n = n, model = model,
                    searches = chosen$searches, complexes = chosen$complexes,
                    share = chosen$share %||% "equal",
                    evaluations = evaluations, jobs = jobs,
                    wall_s = round(run$wall, 1),
                    efficiency = round(evaluations * mean_seconds[[model]] /
                                           (daemons * run$wall), 2),
                    cpu_ms_per_job = round(1000 * run$cpu / jobs, 2),
                    cpu_ms_per_evaluation = round(1000 * run$cpu / evaluations, 3),
                    best = signif(run$result$value, 4))
                print(rows[[length(rows)]], row.names = FALSE)
            }
        }
    }
    mirai::daemons(0)
}
cat(sprintf("\nSeveral searches on mirai daemons, seed 7, load average %s\n",
            paste(readLines("/proc/loadavg", warn = FALSE), collapse = " ")))
print(do.call(rbind, rows), row.names = FALSE)
