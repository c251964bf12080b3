# The main job in one run: minimise the 6-dimensional Rastrigin function, a
# classic multimodal test with a local minimum near every integer point and
# the global minimum 0 at the origin, with the installed package, and print
# what the search found.
library(plexor)

rastrigin <- function(x) 10 * length(x) + sum(x^2 - 10 * cos(2 * pi * x))
n <- 6

cat(sprintf("plexor: minimising the %d-dimensional Rastrigin function\n\n", n))
fit <- plexor(rastrigin, lower = rep(-5.12, n), upper = rep(5.12, n),
              control = plexor_control(complexes = 8, max_evaluations = 30000,
                                       seed = 42, trace = TRUE,
                                       report_every = 2500))
cat("\n")
summary(fit)
