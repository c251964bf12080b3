# The main job in one run: minimise the 6-dimensional Rastrigin function, a
# classic multimodal test (global minimum 0 at the origin), with the installed
# package, and print what the search found.
library(plexor)

rastrigin <- function(x) 10 * length(x) + sum(x^2 - 10 * cos(2 * pi * x))
n <- 6

result <- plexor_minimize(
    fun = rastrigin, lower = rep(-5.12, n), upper = rep(5.12, n),
    max_evaluations = 20000L, kstop = 5L, pcento = 0.0001, seed = 42L,
    complexes = 8L, points_per_complex = NULL, simplex_size = NULL,
    evolution_steps = NULL, min_complexes = NULL, include_initial = FALSE,
    initial_point = NULL, parameter_epsilon = 1e-6)

cat("plexor: minimising the", n, "-dimensional Rastrigin function\n")
cat("best point:  ", format(result$par, digits = 6), "\n")
cat("best value:  ", format(result$value, digits = 10), "\n")
cat("evaluations: ", result$counts, "\n")
cat("loops:       ", result$iterations, "\n")
cat("termination: ", result$termination, "\n")
