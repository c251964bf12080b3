# Many mirai daemons on this machine: a model that sleeps (50 ms, fixed or
# log-normal with median 50 ms and sd of the log 1, fixed for a point), so
# that 32 daemons work on 2 cores. Prints wall time and efficiency
# (evaluations x the model's mean run time / (daemons x wall)) of one search
# with complexes = daemons, with and without mirai's dispatcher; then a
# daemon killed with SIGKILL mid-search, whose search must go on to the
# result of a search that lost nothing.
#
#   R_LIBS=<library> nice Rscript bench/daemons.R [daemons] [budget] [kill after s]
library(plexor)
args <- commandArgs(TRUE)
daemons <- if (length(args) >= 1L) as.integer(args[[1L]]) else 32L
budget <- if (length(args) >= 2L) as.integer(args[[2L]]) else 1500L
# Seconds from the start of the search to the kill.
kill_after <- if (length(args) >= 3L) as.numeric(args[[3L]]) else 2
n <- 6L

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
# Mean run time of the log-normal model: exp(1/2) x the median.
mean_seconds <- c(fixed = 0.05, lognormal = 0.05 * exp(0.5))

search <- function(fn, cluster, evaluations = budget) {
    plexor(fn, rep(-2, n), rep(2, n),
           control = plexor_control(seed = 7, max_evaluations = evaluations, complexes = daemons,
                                    parallel = TRUE, cluster = cluster))
}

rows <- list()
for (dispatcher in c(TRUE, FALSE)) {
    mirai::daemons(daemons, dispatcher = dispatcher)
    mirai::everywhere(library(plexor))
    for (model in names(mean_seconds)) {
        fn <- get(model)
        wall <- system.time(result <- search(fn, "mirai"))[["elapsed"]]
        rows[[length(rows) + 1L]] <- data.frame(
            dispatcher = dispatcher, model = model, evaluations = result$counts,
            loops = result$iterations, wall_s = round(wall, 1),
            efficiency = round(result$counts * mean_seconds[[model]] / (daemons * wall), 2),
            best = signif(result$value, 4))
    }
    mirai::daemons(0)
}
cat(sprintf("\n%d daemons, n = %d, budget %d, complexes = %d, seed 7\n", daemons, n, budget, daemons))
print(do.call(rbind, rows), row.names = FALSE)

# A daemon killed mid-search, on a budget of 1 500 at most (the reference
# runs in this process, one evaluation after another).
evaluations <- min(budget, 1500L)
reference <- search(fixed, NULL, evaluations)
mirai::daemons(daemons)
pids <- unlist(mirai::collect_mirai(mirai::everywhere(Sys.getpid())))
victim <- pids[[1L]]
system(sprintf("sleep %g; kill -KILL %d", kill_after, victim), wait = FALSE)
messages <- character()
lost <- withCallingHandlers(search(fixed, "mirai", evaluations), message = function(m) {
    messages <<- c(messages, conditionMessage(m))
    invokeRestart("muffleMessage")
})
cat(sprintf("\nDaemon %d killed %g s into the search: %d daemons left; %s\n", victim, kill_after,
            mirai::status()$connections, paste(trimws(messages), collapse = " | ")))
reference$call <- NULL
lost$call <- NULL
cat("result identical() to the search that lost nothing:", identical(lost, reference), "\n")
mirai::daemons(0)
