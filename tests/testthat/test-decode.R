# Each row changes one argument of an otherwise valid call and names the text
# of the R error that the call raises.
refusal <- function(argument, value, message) list(argument = argument, value = list(value), message = message)

whole_number <- function(reason, value) {
  paste0("Failed to convert a float to a whole number: ", reason, ". Actual value received: ", value)
}

expect_refusals <- function(cases) {
  for (case in cases) {
    changes <- setNames(case$value, case$argument)
    expect_identical(error_message(do.call(minimize_with, changes, quote = TRUE)), case$message,
                     label = paste(case$argument, "=", deparse(case$value[[1]])[1]))
  }
}

test_that("bounds must be double vectors", {
  expect_refusals(list(
    refusal("lower", 0:1, "Expected Doubles got Integers"),
    refusal("lower", NULL, "Expected Doubles got Null"),
    refusal("lower", c(TRUE, FALSE), "Expected Doubles got Logicals"),
    refusal("lower", c("0", "0"), "Expected Doubles got Strings"),
    refusal("lower", list(0, 0), "Expected Doubles got List"),
    refusal("upper", 1:2, "Expected Doubles got Integers"),
    refusal("upper", c(1i, 1i), "Expected Doubles got Complexes")
  ))
})

test_that("integer options accept whole numbers only and name the refused value", {
  expect_refusals(list(
    refusal("max_evaluations", 1000.5, whole_number("not a whole number", "1000.5")),
    refusal("max_evaluations", 1e10, whole_number("overflow", "10000000000.0")),
    refusal("max_evaluations", 2147483648, whole_number("overflow", "2147483648.0")),
    refusal("max_evaluations", -2147483649, whole_number("underflow", "-2147483649.0")),
    refusal("max_evaluations", 1e16, whole_number("overflow", "1e16")),
    refusal("max_evaluations", Inf, whole_number("overflow", "inf")),
    refusal("max_evaluations", -Inf, whole_number("underflow", "-inf")),
    refusal("max_evaluations", NaN, whole_number("not a whole number", "NaN")),
    refusal("max_evaluations", 2.5e-5, whole_number("not a whole number", "2.5e-5")),
    refusal("max_evaluations", 5e-324, whole_number("not a whole number", "5e-324")),
    refusal("max_evaluations", NULL, "Expected non zero length"),
    refusal("max_evaluations", integer(0), "Expected non zero length"),
    refusal("max_evaluations", c(1, 2), "Expected Scalar, got Doubles"),
    refusal("max_evaluations", c(1L, 2L), "Expected Scalar, got Integers"),
    refusal("max_evaluations", NA, "Must not be NA."),
    refusal("max_evaluations", NA_integer_, "Must not be NA."),
    refusal("max_evaluations", NA_real_, "Must not be NA."),
    refusal("max_evaluations", NA_character_, "Must not be NA."),
    refusal("max_evaluations", NA_complex_, "Must not be NA."),
    refusal("max_evaluations", TRUE, "Expected Numeric, got Logicals"),
    refusal("max_evaluations", "100", "Expected Numeric, got Strings"),
    refusal("max_evaluations", list(5), "Expected Numeric, got List"),
    refusal("max_evaluations", sum, "Expected Numeric, got Builtin"),
    refusal("max_evaluations", `if`, "Expected Numeric, got Special"),
    refusal("max_evaluations", function(x) x, "Expected Numeric, got Function"),
    refusal("max_evaluations", quote(a), "Expected Numeric, got Symbol"),
    # An environment's length is its number of bindings.
    refusal("max_evaluations", list2env(list(a = 1)), "Expected Numeric, got Environment"),
    refusal("max_evaluations", new.env(), "Expected non zero length"),
    refusal("max_evaluations", 1i, "Expected Numeric, got Complexes"),
    refusal("max_evaluations", as.raw(1), "Expected Numeric, got Raw"),
    refusal("kstop", 2.5, whole_number("not a whole number", "2.5")),
    refusal("seed", 0.5, whole_number("not a whole number", "0.5")),
    refusal("complexes", "2", "Expected Numeric, got Strings")
  ))
})

test_that("double options accept any number, integers included, but no NA", {
  expect_refusals(list(
    refusal("pcento", NA, "Must not be NA."),
    refusal("pcento", NA_real_, "Must not be NA."),
    refusal("pcento", TRUE, "Expected Numeric, got Logicals"),
    refusal("pcento", numeric(0), "Expected non zero length"),
    refusal("pcento", c(0.1, 0.2), "Expected Scalar, got Doubles"),
    refusal("parameter_epsilon", "1e-6", "Expected Numeric, got Strings"),
    refusal("parameter_epsilon", NULL, "Expected non zero length"),
    # Decoded, then judged by the configuration checks.
    refusal("pcento", NaN, "invalid PLEXOR configuration: pcento must be finite and non-negative"),
    refusal("pcento", Inf, "invalid PLEXOR configuration: pcento must be finite and non-negative")
  ))
  expect_type(minimize_with(pcento = 5L)$value, "double")
})

test_that("optional counts are absent as NULL or any NA, and otherwise integer scalars", {
  for (absent in list(NULL, NA, NA_real_, NA_integer_, NA_character_)) {
    expect_identical(minimize_with(points_per_complex = absent), minimize_with())
  }
  expect_identical(minimize_with(points_per_complex = 5), minimize_with(points_per_complex = 5L))
  expect_refusals(list(
    refusal("points_per_complex", c(5, 6), "Expected Scalar, got Doubles"),
    refusal("simplex_size", 2.5, whole_number("not a whole number", "2.5")),
    refusal("evolution_steps", "3", "Expected Numeric, got Strings"),
    refusal("min_complexes", integer(0), "Expected non zero length")
  ))
})

test_that("include_initial must be a single TRUE or FALSE", {
  expect_refusals(list(
    refusal("include_initial", 1, "Expected Logicals got Doubles"),
    refusal("include_initial", NULL, "Expected Logicals got Null"),
    refusal("include_initial", NA, "Must not be NA."),
    refusal("include_initial", NA_integer_, "Must not be NA."),
    refusal("include_initial", logical(0), "Expected non zero length"),
    refusal("include_initial", c(TRUE, FALSE), "Expected Scalar, got Logicals")
  ))
})

test_that("initial_point is absent as NULL or NA, and otherwise a double vector", {
  expect_identical(minimize_with(initial_point = NA), minimize_with())
  expect_identical(minimize_with(initial_point = NA_real_), minimize_with())
  expect_refusals(list(
    refusal("initial_point", 1:2, "Expected Doubles got Integers"),
    refusal("initial_point", numeric(0), "initial point has length 0, expected 2"),
    refusal("initial_point", NaN, "initial point has length 1, expected 2")
  ))
})

test_that("whole doubles and the ends of the 32-bit range decode", {
  expect_identical(minimize_with(max_evaluations = 400), minimize_with())
  expect_identical(minimize_with(seed = -0), minimize_with(seed = 0L))
  # Both decode and reach the configuration checks.
  expect_identical(error_message(minimize_with(max_evaluations = -2147483648)),
                   "invalid PLEXOR configuration: max_evaluations must be greater than zero")
  expect_identical(error_message(minimize_with(kstop = 2147483647)),
                   "invalid PLEXOR configuration: kstop must be in 1..=9 for Orvel Fortran compatibility")
})

test_that("fun is checked only after every other argument", {
  expect_refusals(list(
    refusal("fun", "sum", "`fn` must be an R function."),
    refusal("fun", NULL, "`fn` must be an R function."),
    refusal("fun", 1, "`fn` must be an R function.")
  ))
  expect_identical(error_message(minimize_with(fun = "sum", lower = 0:1)), "Expected Doubles got Integers")
  expect_identical(error_message(minimize_with(fun = "sum", include_initial = NA)), "Must not be NA.")
  # A builtin is a function too: sum(x = v) adds the coordinates.
  expect_identical(minimize_with(fun = sum, max_evaluations = 1L, include_initial = TRUE,
                                 initial_point = c(1, 2))$value, 3)
})

test_that("of several bad arguments only the earliest is reported", {
  expect_identical(error_message(minimize_with(lower = 0:1, seed = "x")), "Expected Doubles got Integers")
  expect_identical(error_message(minimize_with(kstop = NA, pcento = "x", parameter_epsilon = NA)),
                   "Must not be NA.")
  expect_identical(error_message(minimize_with(initial_point = 1:2, parameter_epsilon = "x")),
                   "Expected Doubles got Integers")
  # A decoding refusal comes before any configuration check.
  expect_identical(error_message(minimize_with(lower = numeric(0), parameter_epsilon = "x")),
                   "Expected Numeric, got Strings")
})
