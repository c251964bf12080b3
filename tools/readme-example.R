# Produces the calibration example of the README: its printed result (on
# standard output) and its figures under man/figures/. Run from the package
# root with plexor installed: Rscript tools/readme-example.R
library(plexor)

# A small conceptual rainfall-runoff model, run day by day: a soil store of
# capacity `smax` sheds the fraction (storage / smax)^beta of the rain as
# runoff and loses water to evaporation; a linear reservoir with a mean
# residence time of `k` days turns runoff into streamflow.
simulate_flow <- function(par, rain, pet) {
    smax <- par[["smax"]]
    beta <- par[["beta"]]
    k <- par[["k"]]
    soil <- 0.5 * smax
    reservoir <- 0
    flow <- numeric(length(rain))
    for (day in seq_along(rain)) {
        runoff <- rain[day] * (soil / smax)^beta
        soil <- soil + rain[day] - runoff
        soil <- soil - min(soil, pet[day] * soil / smax)
        if (soil > smax) {
            runoff <- runoff + soil - smax
            soil <- smax
        }
        reservoir <- reservoir + runoff
        flow[day] <- reservoir / k
        reservoir <- reservoir - flow[day]
    }
    flow
}

# Nash-Sutcliffe efficiency: 1 is a perfect fit, to be maximised.
nse <- function(par, rain, pet, observed) {
    simulated <- simulate_flow(par, rain, pet)
    1 - sum((observed - simulated)^2) / sum((observed - mean(observed))^2)
}

# Two years of synthetic weather and a flow record from known parameters,
# with 10% multiplicative measurement noise.
set.seed(2024)
days <- 730
rain <- ifelse(runif(days) < 0.3, rexp(days, rate = 1 / 9), 0)
pet <- 2.5 + 2 * sin(2 * pi * (seq_len(days) - 100) / 365)
truth <- c(smax = 220, beta = 2.5, k = 12)
observed <- simulate_flow(truth, rain, pet) * exp(rnorm(days, sd = 0.1))

fit <- plexor(nse, lower = c(smax = 10, beta = 0.1, k = 1),
              upper = c(smax = 500, beta = 8, k = 60),
              rain = rain, pet = pet, observed = observed,
              control = plexor_control(fnscale = -1, seed = 7))
print(fit)

figure <- function(name, draw) {
    grDevices::png(file.path("man", "figures", name), width = 900,
                   height = 600, res = 110)
    on.exit(grDevices::dev.off())
    draw()
}
figure("readme-search.png", function() {
    plot(fit, what = c("value", "par"))
})
figure("readme-hydrograph.png", function() {
    simulated <- simulate_flow(fit$par, rain, pet)
    plot(observed, type = "l", col = "grey45", xlab = "day",
         ylab = "streamflow (mm/day)",
         main = sprintf("Observed and calibrated flow (NSE %.3f)",
                        fit$value))
    lines(simulated, col = "black", lwd = 1.5)
    legend("topright", c("observed", "calibrated model"),
           col = c("grey45", "black"), lwd = c(1, 1.5), bty = "n")
})

# The same calibration with an evaluation log, for the dotty plots.
log_path <- tempfile(fileext = ".csv")
logged <- plexor(nse, lower = c(smax = 10, beta = 0.1, k = 1),
                 upper = c(smax = 500, beta = 8, k = 60),
                 rain = rain, pet = pet, observed = observed,
                 control = plexor_control(fnscale = -1, seed = 7,
                                          log = log_path))
stopifnot(identical(logged$par, fit$par))
figure("readme-dotty.png", function() {
    plot(logged, what = "dotty")
})
unlink(log_path)
