# The configuration checks reach R users through the routine with their exact
# texts, the first failing check winning.
configuration <- function(text) paste0("invalid PLEXOR configuration: ", text)

test_that("every configuration refusal reaches R with its exact text", {
  cases <- list(
    list(list(lower = numeric(0), upper = numeric(0)), "at least one parameter is required"),
    list(list(lower = numeric(0), upper = 1),
         "lower and upper bounds must have the same length, got 0 and 1"),
    list(list(lower = c(0, 1), upper = c(1, 1)), "invalid bounds at index 1: lower=1, upper=1"),
    list(list(lower = 0, upper = Inf), "invalid bounds at index 0: lower=0, upper=inf"),
    list(list(lower = NaN, upper = 1), "invalid bounds at index 0: lower=NaN, upper=1"),
    list(list(lower = c(-0.5, 0), upper = c(-2.25, 1)),
         "invalid bounds at index 0: lower=-0.5, upper=-2.25"),
    list(list(lower = c(0, 0), upper = c(1, 2.5), initial_point = c(0.5, 3)),
         "invalid bounds at index 1: lower=0, upper=2.5"),
    list(list(initial_point = c(0, 0, 0), max_evaluations = 0L),
         "initial point has length 3, expected 2"),
    list(list(lower = c(0, 1), upper = c(1, 1), initial_point = c(0, 0, 0)),
         "invalid bounds at index 1: lower=1, upper=1"),
    list(list(max_evaluations = 0L, kstop = 0L), configuration("max_evaluations must be greater than zero")),
    list(list(max_evaluations = -5L), configuration("max_evaluations must be greater than zero")),
    list(list(kstop = 0L), configuration("kstop must be in 1..=9 for Orvel Fortran compatibility")),
    list(list(kstop = 10L), configuration("kstop must be in 1..=9 for Orvel Fortran compatibility")),
    list(list(pcento = -0.1), configuration("pcento must be finite and non-negative")),
    list(list(complexes = 0L), configuration("complexes must be greater than zero")),
    list(list(parameter_epsilon = 0), configuration("parameter_epsilon must be finite and positive")),
    list(list(parameter_epsilon = Inf), configuration("parameter_epsilon must be finite and positive")),
    list(list(points_per_complex = 1L, simplex_size = 0L),
         configuration("points_per_complex must be at least 2")),
    list(list(lower = rep(0, 10), upper = rep(1, 10), points_per_complex = 5L),
         configuration("simplex_size must be in 2..=points_per_complex")),
    list(list(simplex_size = 1L), configuration("simplex_size must be in 2..=points_per_complex")),
    list(list(evolution_steps = 0L), configuration("evolution_steps must be greater than zero")),
    list(list(min_complexes = 0L), configuration("min_complexes must be in 1..=complexes")),
    list(list(min_complexes = 3L), configuration("min_complexes must be in 1..=complexes")),
    list(list(include_initial = TRUE), configuration("include_initial requires initial_point")),
    list(list(include_initial = TRUE, points_per_complex = 10033L, simplex_size = 10032L),
         configuration("include_initial requires initial_point")),
    list(list(points_per_complex = 10033L, simplex_size = 10032L),
         configuration(paste("simplex_size 10032 exceeds the 10031 positions that single-precision",
                             "draws reach in a complex of 10033 points; points_per_complex up to",
                             "10032 serves every simplex_size")))
  )
  for (case in cases) {
    expect_identical(error_message(do.call(minimize_with, case[[1]], quote = TRUE)), case[[2]],
                     label = deparse(case[[1]], width.cutoff = 500L))
  }
})

test_that("a refused configuration evaluates nothing", {
  counter <- counting(function(x, calls) sum(x^2))
  expect_identical(error_message(minimize_with(fun = counter$fun, include_initial = TRUE)),
                   configuration("include_initial requires initial_point"))
  expect_identical(counter$calls, 0L)
})

test_that("the edges of the accepted settings pass", {
  accepted <- list(
    list(kstop = 9L), list(kstop = 1L), list(pcento = 0), list(pcento = -0),
    list(parameter_epsilon = 5e-324), list(min_complexes = 2L), list(seed = 0L),
    list(seed = -2147483647L), list(initial_point = c(-5, 5), include_initial = TRUE),
    list(initial_point = c(0, 0))
  )
  for (changes in accepted) {
    expect_type(do.call(minimize_with, changes)$value, "double")
  }
})
