# Several searches against one search when the model is slow and its run
# time varies: 8 mirai daemons, a model that sleeps a log-normal time
# (median 0.25 s, sd of the log 1, fixed for a point), n = 6, budget 800,
# seed 7. Prints wall time and efficiency (evaluations x mean run time /
# (daemons x wall)) for one search of 8 complexes and for several searches
# with searches x complexes two and four times the daemons.
#
#   R_LIBS=<library> nice Rscript bench/searches_slow_model.R
library(plexor)
daemons <- 8L
budget <- 800L
slow <- function(x) {
    u <- (sum(abs(x)) * 1e6) %% 1
    Sys.sleep(0.25 * exp(stats::qnorm(min(max(u, 1e-9), 1 - 1e-9))))
    sum((x - 0.3)^2)
}
mean_seconds <- 0.25 * exp(0.5)
mirai::daemons(daemons)
mirai::everywhere(library(plexor))
run <- function(label, ...) {
    started <- proc.time()[["elapsed"]]
    result <- plexor(slow, rep(-2, 6), rep(2, 6),
                     control = plexor_control(seed = 7, max_evaluations = budget,
                                              parallel = TRUE, cluster = "mirai", ...))
    wall <- proc.time()[["elapsed"]] - started
    evaluations <- if (is.null(result$searches)) result$counts else sum(result$searches$evaluations)
    data.frame(setting = label, evaluations = evaluations, wall_s = round(wall, 1),
               efficiency = round(evaluations * mean_seconds / (daemons * wall), 2),
               best = signif(result$value, 3))
}
print(rbind(run("1 search of 8 complexes", complexes = 8),
            run("4 searches of 5 complexes", complexes = 5, searches = 4),
            run("8 searches of 4 complexes", complexes = 4, searches = 8),
            run("16 searches of 2 complexes", complexes = 2, searches = 16)),
      row.names = FALSE)
mirai::daemons(0)
