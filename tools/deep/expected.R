# What the library must answer to any fifteen (or two) R values, written
# independently of it from the rules of argument decoding and of the
# configuration checks: either the exact refusal or "the search runs".
# Refusals that carry numbers are checked by reading the numbers back.

type_name <- function(value) {
  switch(typeof(value),
         "NULL" = "Null", symbol = "Symbol", pairlist = "Pairlist",
         closure = "Function", environment = "Environment", promise = "Promise",
         language = "Language", special = "Special", builtin = "Builtin",
         char = "Rstr", logical = "Logicals", integer = "Integers",
         double = "Doubles", complex = "Complexes", character = "Strings",
         "..." = "Dot", any = "Any", list = "List", expression = "Expressions",
         bytecode = "Bytecode", externalptr = "ExternalPtr", weakref = "WeakRef",
         raw = "Raw", S4 = "S4", "Unknown")
}

# Length as the C API counts it: no method dispatch on a class.
c_length <- function(value) {
  if (is.environment(value)) length(value) else length(unclass(value))
}

is_r_na <- function(value) {
  if (c_length(value) != 1L) return(FALSE)
  switch(typeof(value),
         logical = , integer = is.na(value),
         double = is.na(value) && !is.nan(value),
         complex = is.na(Re(value)) && !is.nan(Re(value)),
         character = is.na(value),
         FALSE)
}

# An expected refusal: an exact text, or a pattern whose numbered groups must
# read back as `numbers`.
refusal <- function(text) list(refused = TRUE, text = text)
refusal_with_numbers <- function(pattern, numbers, style) {
  list(refused = TRUE, pattern = pattern, numbers = numbers, style = style)
}
accepted <- function(value) list(refused = FALSE, value = value)

# ---- decoding rules -------------------------------------------------------

whole_number_refusal <- function(reason, x) {
  refusal_with_numbers(
    paste0("^Failed to convert a float to a whole number: ", reason,
           "\\. Actual value received: (.*)$"), x, "received")
}

decode_doubles <- function(value) {
  if (typeof(value) != "double") return(refusal(paste0("Expected Doubles got ", type_name(value))))
  accepted(as.vector(unclass(value)))
}

scalar_refusal <- function(value) {
  n <- c_length(value)
  if (n == 0L) return(refusal("Expected non zero length"))
  if (n > 1L) return(refusal(paste0("Expected Scalar, got ", type_name(value))))
  if (is_r_na(value)) return(refusal("Must not be NA."))
  NULL
}

decode_int32 <- function(value) {
  if (!is.null(refused <- scalar_refusal(value))) return(refused)
  if (typeof(value) == "integer") return(accepted(as.vector(unclass(value))))
  if (typeof(value) != "double") return(refusal(paste0("Expected Numeric, got ", type_name(value))))
  x <- as.vector(unclass(value))
  if (is.infinite(x)) return(whole_number_refusal(if (x > 0) "overflow" else "underflow", x))
  if (is.nan(x)) return(whole_number_refusal("not a whole number", x))
  if (x == 0) return(accepted(0))
  if (abs(x) < .Machine$double.xmin) return(whole_number_refusal("not a whole number", x))
  t <- trunc(x)
  if (t < -2147483648) return(whole_number_refusal("underflow", x))
  if (t > 2147483647) return(whole_number_refusal("overflow", x))
  if (t != x) return(whole_number_refusal("not a whole number", x))
  accepted(t)  # a double: -2^31 is a valid count but NA as an R integer
}

decode_double <- function(value) {
  if (!is.null(refused <- scalar_refusal(value))) return(refused)
  if (typeof(value) %in% c("double", "integer")) return(accepted(as.double(unclass(value))))
  refusal(paste0("Expected Numeric, got ", type_name(value)))
}

decode_optional_int32 <- function(value) {
  if (is.null(value) || is_r_na(value)) return(accepted(NULL))
  decode_int32(value)
}

decode_optional_doubles <- function(value) {
  if (is.null(value) || is_r_na(value)) return(accepted(NULL))
  decode_doubles(value)
}

decode_logical <- function(value) {
  if (is_r_na(value)) return(refusal("Must not be NA."))
  if (typeof(value) != "logical") return(refusal(paste0("Expected Logicals got ", type_name(value))))
  n <- length(value)
  if (n == 0L) return(refusal("Expected non zero length"))
  if (n > 1L) return(refusal("Expected Scalar, got Logicals"))
  accepted(as.vector(unclass(value)) != 0)
}

decode_string <- function(value) {
  if (is_r_na(value)) return(refusal("Must not be NA."))
  n <- c_length(value)
  if (n == 0L) return(refusal("Expected non zero length"))
  if (n > 1L) return(refusal(paste0("Expected Scalar, got ", type_name(value))))
  if (typeof(value) == "character") return(accepted(enc2utf8(as.vector(unclass(value)))))
  if (typeof(value) == "symbol") return(accepted(as.character(value)))
  refusal(paste0("Expected Strings got ", type_name(value)))
}

minimize_rules <- list(
  lower = decode_doubles, upper = decode_doubles, max_evaluations = decode_int32,
  kstop = decode_int32, pcento = decode_double, seed = decode_int32,
  complexes = decode_int32, points_per_complex = decode_optional_int32,
  simplex_size = decode_optional_int32, evolution_steps = decode_optional_int32,
  min_complexes = decode_optional_int32, include_initial = decode_logical,
  initial_point = decode_optional_doubles, parameter_epsilon = decode_double)

# ---- configuration checks -------------------------------------------------

bounds_refusal <- function(i, lower, upper) {
  refusal_with_numbers(
    sprintf("^invalid bounds at index %d: lower=(.*), upper=(.*)$", i - 1L),
    c(lower[i], upper[i]), "message")
}

config_refusal <- function(text) refusal(paste0("invalid PLEXOR configuration: ", text))

check_config <- function(d) {
  lower <- d$lower
  upper <- d$upper
  n <- length(lower)
  if (n != length(upper)) {
    return(refusal(sprintf("lower and upper bounds must have the same length, got %d and %d",
                           n, length(upper))))
  }
  if (n == 0L) return(refusal("at least one parameter is required"))
  for (i in seq_len(n)) {
    if (!is.finite(lower[i]) || !is.finite(upper[i]) || !(lower[i] < upper[i])) {
      return(bounds_refusal(i, lower, upper))
    }
  }
  x0 <- d$initial_point
  if (!is.null(x0)) {
    if (length(x0) != n) return(refusal(sprintf("initial point has length %d, expected %d", length(x0), n)))
    for (i in seq_len(n)) {
      if (!is.finite(x0[i]) || x0[i] < lower[i] || x0[i] > upper[i]) return(bounds_refusal(i, lower, upper))
    }
  }
  if (d$max_evaluations < 1) return(config_refusal("max_evaluations must be greater than zero"))
  if (d$kstop < 1 || d$kstop > 9) return(config_refusal("kstop must be in 1..=9 for Orvel Fortran compatibility"))
  if (!is.finite(d$pcento) || d$pcento < 0) return(config_refusal("pcento must be finite and non-negative"))
  if (d$complexes < 1) return(config_refusal("complexes must be greater than zero"))
  if (!is.finite(d$parameter_epsilon) || d$parameter_epsilon <= 0) {
    return(config_refusal("parameter_epsilon must be finite and positive"))
  }
  # Counts as doubles: 2n + 1 must not wrap.
  ppc <- if (is.null(d$points_per_complex)) 2 * n + 1 else d$points_per_complex
  ss <- if (is.null(d$simplex_size)) n + 1 else d$simplex_size
  es <- if (is.null(d$evolution_steps)) ppc else d$evolution_steps
  mc <- if (is.null(d$min_complexes)) d$complexes else d$min_complexes
  if (ppc < 2) return(config_refusal("points_per_complex must be at least 2"))
  if (ss < 2 || ss > ppc) return(config_refusal("simplex_size must be in 2..=points_per_complex"))
  if (es < 1) return(config_refusal("evolution_steps must be greater than zero"))
  if (mc < 1 || mc > d$complexes) return(config_refusal("min_complexes must be in 1..=complexes"))
  if (d$include_initial && is.null(x0)) return(config_refusal("include_initial requires initial_point"))
  accepted(d)
}

# The expected answer to fifteen arguments: a refusal, or
# accepted(decoded arguments) when the search runs.
expected_minimize <- function(arguments) {
  decoded <- list()
  for (name in names(minimize_rules)) {
    rule <- minimize_rules[[name]](arguments[[name]])
    if (rule$refused) return(rule)
    # `[<-` with a list keeps NULL (an absent value) as an element.
    decoded[name] <- list(rule$value)
  }
  if (!is.function(arguments$fun)) return(refusal("`fn` must be an R function."))
  check_config(decoded)
}

expected_wrappers <- function(use_symbols, package_name) {
  symbols <- decode_logical(use_symbols)
  if (symbols$refused) return(symbols)
  name <- decode_string(package_name)
  if (name$refused) return(name)
  formals <- paste(argument_names, collapse = ", ")
  routine <- if (symbols$value) "wrap__plexor_minimize" else "\"wrap__plexor_minimize\""
  package <- if (symbols$value) "" else paste0(", PACKAGE = \"", name$value, "\"")
  accepted(paste0("plexor_minimize <- function(", formals, ") .Call(", routine, ", ",
                  formals, package, ")\n\n"))
}

# ---- comparing a message with an expected refusal -------------------------

reads_back_as <- function(text, x) {
  if (is.na(x)) return(text == "NaN")
  if (is.infinite(x)) return(text == if (x > 0) "inf" else "-inf")
  value <- suppressWarnings(as.numeric(text))
  !is.na(value) && value == x && (x != 0 || identical(1 / value, 1 / x))
}

# The fewest significant digits: one digit fewer cannot read back.
is_shortest <- function(text, x) {
  if (!is.finite(x) || x == 0) return(TRUE)
  digits <- gsub("^0+", "", gsub("[^0-9]", "", sub("e.*$", "", text)))
  digits <- sub("0+$", "", digits)
  n <- nchar(digits)
  n <= 1L || as.numeric(sprintf("%.*e", n - 2L, x)) != x
}

number_style_ok <- function(text, x, style) {
  if (!is.finite(x)) return(TRUE)
  if (style == "message") return(grepl("^-?[0-9]+(\\.[0-9]*[1-9])?$", text))
  exponent <- x != 0 && (abs(x) >= 1e16 || abs(x) < 1e-4)
  if (exponent) grepl("^-?[0-9](\\.[0-9]*[1-9])?e-?[1-9][0-9]*$", text)
  else grepl("^-?[0-9]+\\.[0-9]+$", text) && !grepl("[0-9]\\.[0-9]*[1-9]0+$|\\.[0-9]*0{2,}$", text)
}

# Whether numbers in refusals must read back exactly (see hostile.R).
read_back_numbers <- TRUE

matches_refusal <- function(message, expected) {
  if (!is.null(expected$text)) return(identical(message, expected$text))
  groups <- regmatches(message, regexec(expected$pattern, message))[[1]]
  if (length(groups) != length(expected$numbers) + 1L) return(FALSE)
  texts <- groups[-1]
  all(mapply(function(text, x) {
    if (!read_back_numbers) return(grepl(paste0("^", if (expected$style == "message") message_number else received_number, "$"), text))
    reads_back_as(text, x) && is_shortest(text, x) && number_style_ok(text, x, expected$style)
  }, texts, expected$numbers))
}

describe_refusal <- function(expected) {
  if (!is.null(expected$text)) expected$text
  else paste0(expected$pattern, " with ", paste(format(expected$numbers, digits = 17), collapse = ", "))
}
