# A set of complete searches, with every option in play, through the low-level
# routine and through plexor(). Their results are saved; given the results of
# another build, they must be identical to them bit for bit.
#
#   Rscript searches.R OUTPUT.rds [REFERENCE.rds]
deep_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(deep_dir, "common.R"))

paths <- commandArgs(TRUE)
stopifnot(length(paths) >= 1L)

rosenbrock <- function(x) sum(100 * (x[-1] - x[-length(x)]^2)^2 + (1 - x[-length(x)])^2)
rastrigin <- function(x) 10 * length(x) + sum(x^2 - 10 * cos(2 * pi * x))
sphere <- function(x) sum(x^2)

searches <- list(
  rosenbrock_2 = function() minimize_with(fun = rosenbrock, max_evaluations = 5000L),
  rosenbrock_6 = function() minimize_with(fun = rosenbrock, lower = rep(-2, 6), upper = rep(2, 6),
                                          max_evaluations = 8000L, complexes = 4L),
  rastrigin_6 = function() minimize_with(fun = rastrigin, lower = rep(-5.12, 6), upper = rep(5.12, 6),
                                         max_evaluations = 6000L, complexes = 8L, min_complexes = 3L,
                                         seed = 7L),
  one_parameter = function() minimize_with(fun = function(x) (x - 0.3)^2, lower = -1, upper = 1),
  initial_point = function() minimize_with(fun = sphere, include_initial = TRUE,
                                           initial_point = c(4.5, -4.5), seed = -3L),
  explicit_counts = function() minimize_with(fun = rosenbrock, lower = rep(-3, 3), upper = rep(3, 3),
                                             points_per_complex = 9L, simplex_size = 3L,
                                             evolution_steps = 2L, complexes = 3L,
                                             max_evaluations = 3000L),
  objective_convergence = function() minimize_with(fun = function(x) round(sum(x^2), 1),
                                                   kstop = 2L, pcento = 1e-3, max_evaluations = 5000L),
  budget_in_first_population = function() minimize_with(max_evaluations = 6L),
  integer_objective = function() minimize_with(fun = function(x) as.integer(round(sum(abs(x)))),
                                               max_evaluations = 600L),
  many_complexes = function() minimize_with(fun = sphere, complexes = 25L, min_complexes = 1L,
                                            lower = rep(-1, 4), upper = rep(1, 4), max_evaluations = 4000L),
  tiny_range = function() minimize_with(fun = sphere, lower = c(1, 1), upper = c(1 + 1e-12, 1 + 2e-12)),
  wide_range = function() minimize_with(fun = sphere, lower = c(-1e150, -1e150), upper = c(1e150, 1e150),
                                        max_evaluations = 2000L),
  user_api = function() {
    fit <- plexor(function(p, shift) sum((p - shift)^2), lower = c(a = -3, b = -3), upper = c(a = 3, b = 3),
                  shift = c(1, -1), control = plexor_control(seed = 11, max_evaluations = 3000))
    unclass(fit)[c("par", "value", "counts", "termination")]
  },
  user_api_failure = function() {
    failing <- function(p) if (sum(p) > 1.5) stop("outside the model's range") else sum((p - 0.5)^2)
    error <- tryCatch(plexor(failing, lower = c(a = -3, b = -3), upper = c(a = 3, b = 3),
                             control = plexor_control(seed = 11, max_evaluations = 3000)),
                      plexor_error = function(e) e)
    c(unclass(error$result)[c("par", "value", "counts", "termination")],
      list(message = conditionMessage(error), evaluation = error$evaluation))
  })

started <- proc.time()[["elapsed"]]
results <- lapply(searches, function(search) outcome_of(search()))
for (name in names(results)) {
  if (identical(names(results[[name]]), "error")) fail("search ", name, " failed: ", results[[name]]$error)
}
saveRDS(results, paths[[1]])
if (length(paths) >= 2L) {
  reference <- readRDS(paths[[2]])
  for (name in names(results)) {
    if (!identical(results[[name]], reference[[name]])) {
      fail("search ", name, " differs from the reference build")
    }
  }
}
cat(sprintf("searches: %d complete searches, %d evaluations, %.0f s%s\n", length(results),
            as.integer(sum(vapply(results, function(r) if (is.null(r$counts)) 0 else as.numeric(r$counts), 0))),
            proc.time()[["elapsed"]] - started,
            if (length(paths) >= 2L) ", identical to the reference build" else ""))
finish("searches")
