# What fixed and log-scale parameters do to a search, measured over seeds:
# (1) a decay model whose rate constant (near 1e-2) is bounded by 1e-3 and
#     1e3: runs solved and median evaluations, with and without the log scale;
# (2) the README's rainfall-runoff model and (3) the vignette's GR4J (needs
#     airGR), with one parameter fixed and one on the log scale.
# From the package root, against an installed plexor:
#   R_LIBS=<library> Rscript bench/parameter_scales.R [seeds] [model seeds]
library(plexor)

arguments <- commandArgs(trailingOnly = TRUE)
seeds <- if (length(arguments) >= 1) as.integer(arguments[[1]]) else 30L
model_seeds <- if (length(arguments) >= 2) as.integer(arguments[[2]]) else 10L

summarise <- function(label, fits, solved) {
  data.frame(setting = label, runs = length(fits), solved = sum(solved),
             median_evaluations = stats::median(vapply(fits, `[[`, 0, "counts")),
             median_value = stats::median(vapply(fits, `[[`, 0, "value")))
}

# (1) The decay model: y = a exp(-k t) with noise, k = 0.012.
set.seed(42)
decay_time <- seq(0, 300, by = 5)
decay_data <- 5 * exp(-0.012 * decay_time) + rnorm(length(decay_time), sd = 0.05)
decay_sse <- function(p) sum((decay_data - p[["a"]] * exp(-p[["k"]] * decay_time))^2)
reference <- stats::optim(c(a = 5, k = 0.012), decay_sse, method = "BFGS",
                          control = list(reltol = 1e-14))
decay_runs <- function(transform) {
  lapply(seq_len(seeds), function(seed) {
    plexor(decay_sse, c(a = 0, k = 1e-3), c(a = 10, k = 1e3), transform = transform,
           control = plexor_control(seed = seed))
  })
}
decay_solved <- function(fits) {
  vapply(fits, function(fit) fit$value <= reference$value * (1 + 1e-6) &&
                             abs(fit$par[["k"]] / reference$par[["k"]] - 1) < 1e-3, TRUE)
}
linear <- decay_runs(NULL)
logged <- decay_runs(c(k = "log"))
cat(sprintf(paste0("(1) Decay model, k = %.5f at the optimum, bounds 1e-3..1e3, %d seeds; ",
                   "solved: value within 1e-6 and k within 0.1%% of the optimum\n\n"),
            reference$par[["k"]], seeds))
print(rbind(summarise("k on the linear scale", linear, decay_solved(linear)),
            summarise("k on the log scale", logged, decay_solved(logged))),
      row.names = FALSE, digits = 6)

# (2) The README's rainfall-runoff model (tools/readme-example.R).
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
nse <- function(par, rain, pet, observed) {
  simulated <- simulate_flow(par, rain, pet)
  1 - sum((observed - simulated)^2) / sum((observed - mean(observed))^2)
}
set.seed(2024)
days <- 730
rain <- ifelse(runif(days) < 0.3, rexp(days, rate = 1 / 9), 0)
pet <- 2.5 + 2 * sin(2 * pi * (seq_len(days) - 100) / 365)
observed <- simulate_flow(c(smax = 220, beta = 2.5, k = 12), rain, pet) *
  exp(rnorm(days, sd = 0.1))
runoff_runs <- function(fixed, transform) {
  lapply(seq_len(model_seeds), function(seed) {
    plexor(nse, lower = c(smax = 10, beta = 0.1, k = 1), upper = c(smax = 500, beta = 8, k = 60),
           fixed = fixed, transform = transform,
           rain = rain, pet = pet, observed = observed,
           control = plexor_control(fnscale = -1, seed = seed))
  })
}
free <- runoff_runs(NULL, NULL)
best <- free[[which.max(vapply(free, `[[`, 0, "value"))]]
beta_at_best <- best$par[["beta"]]
runoff_settings <- list(
  "all free" = list(NULL, NULL),
  "smax on the log scale" = list(NULL, c(smax = "log")),
  "beta fixed at the best fit's" = list(c(beta = beta_at_best), NULL),
  "beta fixed, smax log scale" = list(c(beta = beta_at_best), c(smax = "log")))
runoff_rows <- lapply(names(runoff_settings), function(label) {
  setting <- runoff_settings[[label]]
  fits <- if (label == "all free") free else runoff_runs(setting[[1]], setting[[2]])
  row <- summarise(label, fits, vapply(fits, function(fit) fit$value >= best$value - 1e-6, TRUE))
  row$median_smax <- stats::median(vapply(fits, function(fit) fit$par[["smax"]], 0))
  row
})
cat(sprintf(paste0("\n(2) README rainfall-runoff model (NSE, maximised), %d seeds; solved: ",
                   "NSE within 1e-6 of the best of all runs (%.6f)\n\n"), model_seeds, best$value))
print(do.call(rbind, runoff_rows), row.names = FALSE, digits = 6)

# (2b) The same model with the reservoir's residence time k in whole days:
# how integer parameters change convergence.
integer_fits <- lapply(seq_len(model_seeds), function(seed) {
  plexor(nse, lower = c(smax = 10, beta = 0.1, k = 1), upper = c(smax = 500, beta = 8, k = 60),
         integer = "k", rain = rain, pet = pet, observed = observed,
         control = plexor_control(fnscale = -1, seed = seed))
})
integer_best <- max(vapply(integer_fits, `[[`, 0, "value"))
integer_rows <- lapply(list(list("k continuous", free), list("k whole days", integer_fits)),
                       function(setting) {
  fits <- setting[[2]]
  row <- summarise(setting[[1]], fits, rep(NA, length(fits)))
  row$solved <- NULL
  row$median_k <- stats::median(vapply(fits, function(fit) fit$par[["k"]], 0))
  row$terminations <- paste(names(table(vapply(fits, `[[`, "", "termination"))),
                            table(vapply(fits, `[[`, "", "termination")), collapse = ", ")
  row
})
cat(sprintf(paste0("\n(2b) README model with k an integer, %d seeds (best NSE with k whole: ",
                   "%.6f)\n\n"), model_seeds, integer_best))
print(do.call(rbind, integer_rows), row.names = FALSE, digits = 6)

# (3) The vignette's GR4J on airGR's catchment.
if (requireNamespace("airGR", quietly = TRUE)) {
  library(airGR)
  data(L0123001)
  dates <- format(BasinObs$DatesR, "%Y-%m-%d")
  warm_up <- seq(which(dates == "1989-01-01"), which(dates == "1989-12-31"))
  calibration <- seq(which(dates == "1990-01-01"), which(dates == "1994-12-31"))
  inputs <- CreateInputsModel(FUN_MOD = RunModel_GR4J, DatesR = BasinObs$DatesR,
                              Precip = BasinObs$P, PotEvap = BasinObs$E)
  run_options <- CreateRunOptions(FUN_MOD = RunModel_GR4J, InputsModel = inputs,
                                  IndPeriod_Run = calibration,
                                  IndPeriod_WarmUp = warm_up, verbose = FALSE)
  criterion <- CreateInputsCrit(FUN_CRIT = ErrorCrit_KGE, InputsModel = inputs,
                                RunOptions = run_options, Obs = BasinObs$Qmm[calibration])
  kge <- function(par) {
    simulated <- airGR::RunModel_GR4J(inputs, run_options, Param = unname(par))
    airGR::ErrorCrit_KGE(criterion, simulated, verbose = FALSE)$CritValue
  }
  lower <- c(X1 = 1, X2 = -10, X3 = 1, X4 = 0.5)
  upper <- c(X1 = 2500, X2 = 10, X3 = 1000, X4 = 10)
  gr4j_runs <- function(fixed, transform) {
    lapply(seq_len(model_seeds), function(seed) {
      plexor(kge, lower, upper, fixed = fixed, transform = transform,
             control = plexor_control(fnscale = -1, seed = seed))
    })
  }
  gr4j_free <- gr4j_runs(NULL, NULL)
  gr4j_best <- gr4j_free[[which.max(vapply(gr4j_free, `[[`, 0, "value"))]]
  x4 <- gr4j_best$par[["X4"]]
  gr4j_settings <- list(
    "all free" = list(NULL, NULL),
    "X1 on the log scale" = list(NULL, c(X1 = "log")),
    "X4 fixed at the best fit's" = list(c(X4 = x4), NULL),
    "X4 fixed, X1 and X3 log scale" = list(c(X4 = x4), c(X1 = "log", X3 = "log")))
  gr4j_rows <- lapply(names(gr4j_settings), function(label) {
    setting <- gr4j_settings[[label]]
    fits <- if (label == "all free") gr4j_free else gr4j_runs(setting[[1]], setting[[2]])
    row <- summarise(label, fits,
                     vapply(fits, function(fit) fit$value >= gr4j_best$value - 1e-5, TRUE))
    row$median_X1 <- stats::median(vapply(fits, function(fit) fit$par[["X1"]], 0))
    row
  })
  cat(sprintf(paste0("\n(3) Vignette's GR4J (KGE, maximised), %d seeds; solved: KGE within ",
                     "1e-5 of the best of the free runs (%.6f)\n\n"), model_seeds,
              gr4j_best$value))
  print(do.call(rbind, gr4j_rows), row.names = FALSE, digits = 6)
}
