# Wall time of the parallel search on PSOCK clusters and mirai daemons of this machine.
# From the package root, against an installed plexor:
#   R_LIBS=<library> Rscript bench/parallel.R
# Workers that sleep overlap even on a machine with fewer cores, so the slow
# objectives measure the scheduling; the free objective measures the cost of
# a loop's round trip to the workers. Clusters are started before timing.
suppressPackageStartupMessages(library(plexor))

timed <- function(expr) {
    gc()
    started <- proc.time()[["elapsed"]]
    value <- expr
    list(seconds = proc.time()[["elapsed"]] - started, value = value)
}

# New workers spend their first search's first job loading R's byte-code
# compiler and compiling fn (some 20 to 50 ms of CPU each; with 8 workers on
# 2 cores, several tenths of a second). A short search warms them, so that
# the tables show the scheduling; the last table shows that first cost.
with_clusters <- function(sizes, body, warm = TRUE) {
    clusters <- lapply(sizes, function(size) if (size == 0L) NULL else parallel::makeCluster(size))
    on.exit(for (cluster in clusters) if (!is.null(cluster)) parallel::stopCluster(cluster))
    if (warm) for (cluster in clusters) search(function(x, ...) sum(x^2), cluster, 8L, 200)
    body(clusters)
}

search <- function(fn, cluster, complexes, budget, ...) {
    plexor(fn, rep(-5, 4), rep(5, 4), ...,
           control = plexor_control(seed = 1, max_evaluations = budget,
                                    complexes = complexes, parameter_epsilon = 1e-300,
                                    trace = FALSE, parallel = TRUE, cluster = cluster))
}

slow <- function(seconds) {
    force(seconds)
    function(x, ...) {
        Sys.sleep(seconds)
        sum(x^2)
    }
}

show <- function(title, table) {
    cat("\n", title, "\n", sep = "")
    print(table, row.names = FALSE, right = FALSE)
}

# ---- engines: PSOCK workers against mirai daemons --------------------------
# `Rscript bench/parallel.R engines` runs this part alone. mirai is optional:
# without it only the PSOCK rows are shown.
has_mirai <- requireNamespace("mirai", quietly = TRUE)

# Runs body(cluster) with `size` workers of an engine, started before and
# warmed by a short search.
with_engine <- function(engine, size, body) {
    cluster <- if (size == 0L) NULL
               else if (engine == "psock") parallel::makeCluster(size)
               else { mirai::daemons(size, dispatcher = engine == "mirai"); "mirai" }
    on.exit(if (identical(cluster, "mirai")) mirai::daemons(0)
            else if (!is.null(cluster)) parallel::stopCluster(cluster))
    search(function(x, ...) sum(x^2), cluster, 8L, 200)
    body(cluster)
}

engines <- c("psock", if (has_mirai) "mirai")

# Run times that vary as a log-normal with a coefficient of variation of 0.5
# and a mean of 20 ms, drawn from the point itself so that every engine and
# number of workers sees the same times.
lognormal <- function(x, ...) {
    sigma <- sqrt(log(1 + 0.5^2))
    u <- (sum(abs(x)) * 1e6) %% 1
    Sys.sleep(0.02 * exp(sigma * stats::qnorm(min(max(u, 1e-9), 1 - 1e-9)) - sigma^2 / 2))
    sum(x^2)
}

# Where a loop's time goes: the same loop without plexor, 4 empty jobs on 2
# workers, one job at a time each, sent and read with the engine's own calls
# (clusterApplyLB(); mirai() and race_mirai()). Its wall time is the floor of
# a loop's round trip, and its CPU time in this process (serialising, and
# for mirai the threads of its sockets) competes with the workers on a small
# machine.
empty_loops <- function(engine, cluster, loops = 1000L) {
    cpu <- proc.time()
    if (engine == "psock") {
        for (i in seq_len(loops)) parallel::clusterApplyLB(cluster, 1:4, function(i) NULL)
    } else {
        for (i in seq_len(loops)) {
            sent <- list()
            queued <- 4L
            while (queued > 0L || length(sent) > 0L) {
                while (queued > 0L && length(sent) < 2L) {
                    sent[[length(sent) + 1L]] <- mirai::mirai(NULL)
                    queued <- queued - 1L
                }
                mirai::race_mirai(sent)
                sent <- sent[vapply(sent, mirai::unresolved, logical(1))]
            }
        }
    }
    used <- proc.time() - cpu
    c(wall = 1000 * used[["elapsed"]] / loops,
      cpu = 1000 * sum(used[c("user.self", "sys.self")]) / loops)
}

rows <- list()
free <- function(x, ...) sum(x^2)
for (engine in c(engines, if (has_mirai) "mirai, no dispatcher")) {
    with_engine(engine, 2L, function(cluster) {
        floor <- empty_loops(engine, cluster)
        alone <- timed(search(free, NULL, 4L, 40000))
        cpu <- proc.time()
        run <- timed(search(free, cluster, 4L, 40000))
        cpu <- sum((proc.time() - cpu)[c("user.self", "sys.self")])
        trips <- run$value$iterations + 1L
        rows[[length(rows) + 1L]] <<- data.frame(
            engine = engine, workers = 2L, loops = run$value$iterations,
            ms_per_loop = round(1000 * run$seconds / trips, 3),
            round_trip_ms = round(1000 * (run$seconds - alone$seconds) / trips, 3),
            cpu_ms = round(1000 * cpu / trips, 3),
            empty_loop_ms = round(floor[["wall"]], 3),
            empty_loop_cpu_ms = round(floor[["cpu"]], 3))
    })
}
show(paste0("fn = sum(x^2); 4 complexes, 40000 evaluations: a loop's round trip (target with ",
            "mirai: <= 1 ms) and this process's CPU, per loop, against a loop of 4 empty ",
            "jobs without plexor"),
     do.call(rbind, rows))

for (model in list(list(name = "fn sleeps 20 ms", fn = slow(0.02)),
                   list(name = "fn sleeps 20 ms on average, log-normal, CV 0.5", fn = lognormal))) {
    rows <- list()
    for (size in c(2L, 4L, 8L)) {
        base <- timed(search(model$fn, NULL, size, 600))
        base$value$call <- NULL
        for (engine in engines) {
            with_engine(engine, size, function(cluster) {
                run <- timed(search(model$fn, cluster, size, 600))
                run$value$call <- NULL
                rows[[length(rows) + 1L]] <<- data.frame(
                    engine = engine, workers = size, complexes = size,
                    seconds_alone = round(base$seconds, 2),
                    seconds = round(run$seconds, 2),
                    speedup = round(base$seconds / run$seconds, 2),
                    efficiency = round(base$seconds / run$seconds / size, 2),
                    same_outcome = identical(run$value, base$value))
            })
        }
    }
    show(paste0(model$name, "; n = 4, 600 evaluations, as many complexes as workers"),
         do.call(rbind, rows))
}
if (identical(commandArgs(TRUE), "engines")) quit(save = "no")

# ---- a 20 ms objective: n = 4, 600 evaluations ---------------------------
rows <- list()
for (setting in list(list(complexes = 4L, sizes = c(0L, 1L, 2L, 4L, 8L)),
                     list(complexes = 8L, sizes = c(0L, 8L)))) {
    with_clusters(setting$sizes, function(clusters) {
        reference <- NULL
        base <- NA_real_
        for (i in seq_along(clusters)) {
            run <- timed(search(slow(0.02), clusters[[i]], setting$complexes, 600))
            run$value$call <- NULL
            if (is.null(reference)) {
                reference <- run$value
                base <- run$seconds
            }
            # The speed-up per worker that a loop can keep busy (at most one
            # per complex): what is lost is mostly each loop waiting for its
            # slowest complex, since complexes make 1 to 3 calls per step.
            busy <- max(1L, min(setting$sizes[[i]], setting$complexes))
            rows[[length(rows) + 1L]] <<- data.frame(
                complexes = setting$complexes,
                workers = if (setting$sizes[[i]] == 0L) "no cluster" else as.character(setting$sizes[[i]]),
                evaluations = run$value$counts,
                loops = run$value$iterations,
                seconds = round(run$seconds, 2),
                speedup = round(base / run$seconds, 2),
                efficiency = round(base / run$seconds / busy, 2),
                same_outcome = identical(run$value, reference))
        }
    })
}
show("fn sleeps 20 ms; n = 4, 600 evaluations", do.call(rbind, rows))

# ---- a 1 ms objective: n = 4, 2000 evaluations ---------------------------
rows <- list()
with_clusters(c(0L, 2L, 4L), function(clusters) {
    base <- NA_real_
    for (i in seq_along(clusters)) {
        run <- timed(search(slow(0.001), clusters[[i]], 4L, 2000))
        if (i == 1L) base <- run$seconds
        rows[[i]] <<- data.frame(
            workers = if (is.null(clusters[[i]])) "no cluster" else as.character(length(clusters[[i]])),
            seconds = round(run$seconds, 2),
            ms_per_evaluation = round(1000 * run$seconds / run$value$counts, 3),
            speedup = round(base / run$seconds, 2))
    }
})
show("fn sleeps 1 ms; n = 4, 4 complexes, 2000 evaluations", do.call(rbind, rows))

# ---- the round trip of a loop: a free objective ----------------------------
rows <- list()
free <- function(x, ...) sum(x^2)
with_clusters(c(0L, 1L, 2L, 4L), function(clusters) {
    base <- NA_real_
    for (i in seq_along(clusters)) {
        run <- timed(search(free, clusters[[i]], 4L, 40000))
        trips <- run$value$iterations + 1L  # each loop, and the initial batch
        if (i == 1L) base <- run$seconds
        rows[[i]] <<- data.frame(
            workers = if (is.null(clusters[[i]])) "no cluster" else as.character(length(clusters[[i]])),
            loops = run$value$iterations,
            seconds = round(run$seconds, 2),
            ms_per_loop = round(1000 * run$seconds / trips, 3),
            overhead_ms_per_loop = round(1000 * (run$seconds - base) / trips, 3))
    }
})
show("fn = sum(x^2); 4 complexes, 40000 evaluations: the cost of a loop's round trip",
     do.call(rbind, rows))

# ---- a 50 MB `...` argument, sent once per search --------------------------
rows <- list()
big <- runif(50 * 2^20 / 8)
with_extra <- function(x, data) sum(x^2) + data[[1L]] * 0
with_clusters(c(2L, 4L), function(clusters) {
    for (cluster in clusters) {
        small <- timed(search(with_extra, cluster, 4L, 2000, data = 0))
        large <- timed(search(with_extra, cluster, 4L, 2000, data = big))
        tasks <- large$value$iterations * 4L
        rows[[length(rows) + 1L]] <<- data.frame(
            workers = length(cluster),
            seconds_with_8_bytes = round(small$seconds, 2),
            seconds_with_50_MB = round(large$seconds, 2),
            sending_seconds = round(large$seconds - small$seconds, 2),
            tasks = tasks,
            per_task_if_sent_with_each = round((large$seconds - small$seconds) / length(cluster) * tasks, 1))
    }
})
show("a 50 MB `...` argument (2000 evaluations): sent once to each worker per search",
     do.call(rbind, rows))

# ---- the first search on new workers ---------------------------------------
rows <- list()
for (size in c(2L, 4L, 8L)) {
    with_clusters(size, warm = FALSE, function(clusters) {
        first <- timed(search(slow(0.02), clusters[[1L]], 8L, 200))
        second <- timed(search(slow(0.02), clusters[[1L]], 8L, 200))
        rows[[length(rows) + 1L]] <<- data.frame(
            workers = size, first_search_seconds = round(first$seconds, 2),
            same_search_again = round(second$seconds, 2),
            first_time_cost = round(first$seconds - second$seconds, 2))
    })
}
show("fn sleeps 20 ms, 8 complexes, 200 evaluations: the first search on new workers",
     do.call(rbind, rows))
