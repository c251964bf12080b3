non_finite <- function(value) paste0("objective returned a non-finite value: ", value)

test_that("the objective receives a fresh plain double vector as its argument x", {
  received <- list()
  objective <- function(x) {
    received[[length(received) + 1L]] <<- x
    sum(x^2)
  }
  result <- minimize_with(fun = objective, initial_point = c(1, 2), include_initial = TRUE,
                          max_evaluations = 50L)
  expect_length(received, 50)
  expect_identical(received[[1]], c(1, 2))
  for (x in received) {
    expect_identical(typeof(x), "double")
    expect_length(x, 2)
    expect_null(attributes(x))
  }
  # A vector reused between evaluations would show its last contents everywhere.
  expect_gt(length(unique(received)), 40)
})

test_that("an objective of `...` only gets the vector as the element named x", {
  seen_names <- NULL
  objective <- function(...) {
    seen_names <<- names(list(...))
    sum(..1^2)
  }
  result <- minimize_with(fun = objective)
  expect_identical(seen_names, "x")
  expect_identical(result, minimize_with())
})

test_that("an objective without a parameter x fails at its first evaluation", {
  counter <- counting(function(x, calls) sum(x^2))
  objective <- function(p) counter$fun(p)
  run <- run_quietly(minimize_with(fun = objective))
  expect_identical(run$message, non_finite("NaN"))
  expect_match(paste(run$printed, collapse = "\n"), "unused argument")
  expect_identical(counter$calls, 0L)
})

test_that("the objective's value becomes one double or ends the search", {
  accepted <- list(
    list(3L, 3), list(c(a = 2.5), 2.5), list(matrix(1.5), 1.5),
    list(structure(4, class = "measure"), 4), list(factor("b", levels = c("a", "b")), 2),
    list(-0, -0)
  )
  for (case in accepted) {
    result <- minimize_with(fun = function(x) case[[1]], max_evaluations = 30L)
    expect_identical(result$value, case[[2]], label = deparse(case[[1]]))
  }
  # Negative zero arrives bit for bit.
  expect_identical(1 / minimize_with(fun = function(x) -0, max_evaluations = 30L)$value, -Inf)

  refused <- list(
    list(NA_real_, "NaN"), list(NA_integer_, "NaN"), list(NaN, "NaN"), list(TRUE, "NaN"),
    list("1", "NaN"), list(numeric(0), "NaN"), list(c(1, 2), "NaN"), list(list(1), "NaN"),
    list(NULL, "NaN"), list(1i, "NaN"), list(Inf, "inf"), list(-Inf, "-inf")
  )
  for (case in refused) {
    message <- error_message(minimize_with(fun = function(x) case[[1]]))
    expect_identical(message, non_finite(case[[2]]), label = deparse(case[[1]]))
  }
})

test_that("an R error in the objective is printed once and ends the search there", {
  counter <- counting(function(x, calls) if (calls == 3L) stop("third call fails") else sum(x^2))
  run <- run_quietly(minimize_with(fun = counter$fun))
  expect_identical(run$message, non_finite("NaN"))
  expect_identical(sum(grepl("third call fails", run$printed)), 1L)
  expect_identical(counter$calls, 3L)
})

test_that("changing its argument inside the objective does not change the search", {
  meddling <- function(x) {
    value <- sum(x^2)
    x[] <- 1e6
    value
  }
  expect_identical(minimize_with(fun = meddling), minimize_with())
})

test_that("the objective runs in the global environment's scope with R's own random state untouched", {
  set.seed(7)
  before <- .Random.seed
  minimize_with(max_evaluations = 2000L)
  expect_identical(.Random.seed, before)
})

test_that("an objective may itself call plexor_minimize", {
  inner_values <- numeric(0)
  objective <- function(x) {
    centre <- x
    inner <- minimize_with(fun = function(x) sum((x - centre)^2), max_evaluations = 30L)
    inner_values <<- c(inner_values, inner$value)
    sum(x^2)
  }
  result <- minimize_with(fun = objective, max_evaluations = 20L)
  expect_identical(result$counts, 20L)
  expect_length(inner_values, 20)
  expect_identical(result$value, minimize_with(max_evaluations = 20L)$value)
})

test_that("a failing nested call fails inside the objective only", {
  objective <- function(x) {
    nested <- error_message(minimize_with(kstop = 0L))
    if (!identical(nested, "invalid PLEXOR configuration: kstop must be in 1..=9 for Orvel Fortran compatibility")) {
      stop("unexpected nested outcome")
    }
    sum(x^2)
  }
  expect_identical(minimize_with(fun = objective, max_evaluations = 20L),
                   minimize_with(max_evaluations = 20L))

  uncaught <- function(x) minimize_with(lower = 0:1)$value
  run <- run_quietly(minimize_with(fun = uncaught))
  expect_identical(run$message, non_finite("NaN"))
  expect_match(paste(run$printed, collapse = "\n"), "Expected Doubles got Integers", fixed = TRUE)
})
