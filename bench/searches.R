# Several searches in one queue on many mirai daemons on this machine: a
# model that sleeps (50 ms, fixed or log-normal with median 50 ms and sd of
# the log 1, fixed for a point), so that many daemons work on 2 cores.
# Prints wall time and efficiency (evaluations x the model's mean run time /
# (daemons x wall)) of plexor_control(searches = k) beside one search with
# complexes = daemons, for each daemon count, model and n.
#
#   R_LIBS=<library> nice Rscript bench/searches.R [daemons,...] [budget] [n,...] [models]
#
# e.g. nice Rscript bench/searches.R 8,16,32 20000 6,20 fixed,lognormal
library(plexor)
args <- commandArgs(TRUE)
split_numbers <- function(text) as.integer(strsplit(text, ",", fixed = TRUE)[[1L]])
daemon_counts <- if (length(args) >= 1L) split_numbers(args[[1L]]) else c(8L, 16L, 32L)
budget <- if (length(args) >= 2L) as.integer(args[[2L]]) else 20000L
dimensions <- if (length(args) >= 3L) split_numbers(args[[3L]]) else c(6L, 20L)
models <- if (length(args) >= 4L) {
    strsplit(args[[4L]], ",", fixed = TRUE)[[1L]]
} else {
    c("fixed", "lognormal")
}
complexes <- 5L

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
mean_seconds <- c(fixed = 0.05, lognormal = 0.05 * exp(0.5))

# The recommended settings: searches x complexes about twice the daemons.
settings <- function(daemons) {
    list(searches = as.integer(ceiling(2 * daemons / complexes)), complexes = complexes)
}

rows <- list()
for (daemons in daemon_counts) {
    mirai::daemons(daemons)
    mirai::everywhere(library(plexor))
    for (n in dimensions) {
        for (model in models) {
            fn <- get(model)
            chosen <- settings(daemons)
            wall <- system.time(result <- plexor(fn, rep(-2, n), rep(2, n),
                control = plexor_control(seed = 7, max_evaluations = budget,
                                         complexes = chosen$complexes,
                                         searches = chosen$searches,
                                         parallel = TRUE, cluster = "mirai")))[["elapsed"]]
            evaluations <- sum(result$searches$evaluations)
            rows[[length(rows) + 1L]] <- data.frame(
                daemons = daemons, n = n, model = model, searches = chosen$searches,
                complexes = chosen$complexes, evaluations = evaluations,
                wall_s = round(wall, 1),
                efficiency = round(evaluations * mean_seconds[[model]] / (daemons * wall), 2),
                best = signif(result$value, 4))
            print(rows[[length(rows)]], row.names = FALSE)
        }
    }
    mirai::daemons(0)
}
cat(sprintf("\nSeveral searches on mirai daemons, budget %d, seed 7\n", budget))
print(do.call(rbind, rows), row.names = FALSE)
