# Hostile input: the fifteen arguments of the minimiser and the two of the
# wrapper generator, drawn from awkward R values in many seeded combinations.
# No call may crash R, every error must be one of the library's own texts
# (patterns built from them, common.R), and every answer must be the one the
# rules predict (expected.R): the exact refusal, or a search whose result is
# well formed or whose objective failed with the library's own text.
#
#   Rscript hostile.R [minimiser calls] [wrapper calls] [seed] [numbers]
#
# numbers = "exact" (the default) also reads back the numbers in refusals;
# "pattern" only checks their form, for runs under valgrind, whose emulated
# long double makes R itself read decimal numbers differently.
deep_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(deep_dir, "common.R"))
source(file.path(deep_dir, "expected.R"))

options(warn = 1)
command_line <- commandArgs(TRUE)
minimize_calls <- if (length(command_line) >= 1) as.numeric(command_line[1]) else 100000
wrapper_calls <- if (length(command_line) >= 2) as.numeric(command_line[2]) else 20000
seed <- if (length(command_line) >= 3) as.numeric(command_line[3]) else 20240611
read_back_numbers <- length(command_line) < 4 || command_line[4] != "pattern"
set.seed(seed)

suppressMessages({
  methods::setClass("DeepSlots", methods::representation(x = "numeric"))
  methods::setClass("DeepNumber", contains = "numeric")
})

one_object_env <- new.env()
one_object_env$a <- 1

# Awkward values for every argument. Long vectors come as compact sequences
# (no memory behind them) where only their length is looked at.
awkward_values <- list(
  NULL, NA, NA_integer_, NA_real_, NA_character_, NA_complex_,
  NaN, Inf, -Inf, -0, 0, 0L, 1, -1L, 2.5, 1e300, -1e300, 1e16, 2^31, -2^31,
  -2^31 - 1, 2147483647, -.Machine$integer.max, 5e-324, .Machine$double.xmin, 2.5e-5,
  1e-300, 123456.789, -7.5,
  TRUE, FALSE, c(TRUE, NA), logical(0),
  "5", "", "plexor", "%s%n%%", c("a", "b"), character(0), "\u00fc\u00df", as.character(2.5),
  1i, complex(real = NaN, imaginary = 0), complex(0),
  as.raw(1), raw(0),
  numeric(0), integer(0), list(), list(1), list(NULL), list(a = 1, b = 2),
  1:2, 0:1, c(1, 2), c(-5, 5), c(NaN, NA), c(0, 0), c(1, Inf),
  c(a = 1), c(a = -1, b = -1), structure(2, class = "deep"), matrix(1), array(3, c(1, 1, 1)),
  factor("a"), factor(c("a", "b")), as.Date("2024-01-01"), as.POSIXlt("2024-01-01", tz = "UTC"),
  as.double(1:100000), rep(0.5, 30000),
  new.env(), emptyenv(), globalenv(), one_object_env,
  function(x) sum(x^2), sum, `if`, `(`,
  quote(a), as.name("plexor"), quote(f(x)), ~x, expression(1, 2), pairlist(1),
  pairlist(a = 1, b = 2), (function(...) get("..."))(1), (function(...) get("..."))(1, 2),
  methods::new("DeepSlots", x = 1), methods::new("DeepNumber", c(-1, 1)),
  methods::new("DeepNumber", 3), methods::new("externalptr"),
  compiler::compile(quote(1)))

# Values that only their length can refuse: never given to an argument whose
# elements are all copied.
long_values <- list(1:2^31, as.double(1:3e9))
copied_arguments <- c("lower", "upper", "initial_point")

# Valid values for a search of n parameters, so that many combinations reach
# the search; they still meet each other's checks only now and then.
valid_values <- function(n) {
  list(
    lower = list(rep(-5, n), setNames(rep(-2, n), letters[seq_len(n)]), rep(0, n)),
    upper = list(rep(5, n), rep(2, n), rep(0.5, n)),
    max_evaluations = list(1L, 5L, 50, 300L, 1000L, 2000),
    kstop = list(1L, 5, 9L),
    pcento = list(0, 0.01, 1e-3, 5L, -0),
    seed = list(0L, 42L, -7L, 2147483647, -2147483647L),
    complexes = list(1L, 2, 3L),
    points_per_complex = list(NULL, NA, 2 * n + 1, 5L),
    simplex_size = list(NULL, NA_real_, 2L, n + 1),
    evolution_steps = list(NULL, 1L, 4),
    min_complexes = list(NULL, 1L, 2),
    include_initial = list(FALSE, TRUE),
    initial_point = list(NULL, NA, rep(0, n), rep(0.25, n)),
    parameter_epsilon = list(1e-4, 1e-6, 0.5, 5e-324, 1e300))
}

# Objectives: well behaved, failing, or returning the wrong thing. A search
# never runs more than 2000 evaluations (see below), so each is quick.
objectives <- list(
  function(x) sum(x^2),
  function(x) sum(abs(x)) + 1L,
  function(...) sum(..1^2),
  function(x) stop("the objective refuses"),
  function(x) if (x[1] > 0) NaN else sum(x^2),
  function(x) if (x[1] > 0) Inf else -sum(x),
  function(x) if (x[1] > 0) -Inf else 1,
  function(x) "1", function(x) NULL, function(x) c(1, 2), function(x) NA,
  function(x) NA_integer_, function(x) TRUE, function(x) list(1), function(x) 1i,
  function(x) numeric(0), function(x) factor("a"), function(x) c(a = 2.5),
  function(p) p,
  function(x) {
    x[] <- 0
    sum(x)
  },
  sum, `(`, `if`)

# A budget is what bounds a search's length: an awkward budget that decodes to
# more than the largest valid one only ever reaches the search as that one.
largest_budget <- 2000L

draw_argument <- function(name, hostility, valid) {
  if (runif(1) >= hostility) {
    pool <- if (name == "fun") objectives else valid[[name]]
    return(pool[sample.int(length(pool), 1L)])
  }
  pool <- if (name %in% copied_arguments) awkward_values else c(awkward_values, long_values)
  pool[sample.int(length(pool), 1L)]
}

draw_minimize_arguments <- function() {
  hostility <- sample(c(0, 0.03, 0.1, 0.3, 0.7), 1L)
  valid <- valid_values(sample.int(3L, 1L))
  arguments <- list()
  for (name in argument_names) arguments[name] <- draw_argument(name, hostility, valid)
  budget <- decode_int32(arguments$max_evaluations)
  if (!budget$refused && budget$value > largest_budget) {
    arguments$max_evaluations <- largest_budget
  }
  arguments
}

check_result <- function(result, expected) {
  d <- expected$value
  n <- length(d$lower)
  names_ok <- identical(names(result), c("par", "value", "counts", "iterations", "termination", "history"))
  if (!names_ok) return("result names")
  history <- result$history
  rows <- result$iterations + 1L
  checks <- c(
    par = is.double(result$par) && length(result$par) == n && is.null(attributes(result$par)),
    within = all(result$par >= d$lower & result$par <= d$upper),
    value = is.double(result$value) && length(result$value) == 1L && is.finite(result$value),
    counts = is.integer(result$counts) && result$counts >= 1L && result$counts <= d$max_evaluations,
    termination = result$termination %in% c("max_evaluations", "objective_convergence", "parameter_convergence"),
    history = identical(names(history), c("loop_index", "evaluations", "complexes", "best_f",
                                          "worst_f", "geometric_range", "best_x")) &&
      all(lengths(history) == rows) && identical(history$loop_index, seq.int(0L, rows - 1L)),
    last_row = identical(history$best_f[[rows]], result$value) &&
      identical(history$best_x[[rows]], result$par) &&
      identical(history$evaluations[[rows]], result$counts),
    attributes = identical(names(attributes(result)), "names") &&
      identical(names(attributes(history)), "names"))
  if (all(checks)) NULL else paste(names(checks)[!checks], collapse = ", ")
}

# Deparsing a long vector is an error in R, and a long text is no help.
describe_value <- function(value) {
  if (is.vector(value) && length(value) > 10) {
    return(sprintf("<%s of length %.0f>", typeof(value), length(value)))
  }
  text <- paste(deparse(value, width.cutoff = 60L), collapse = " ")
  if (nchar(text) > 120L) paste0(substr(text, 1L, 117L), "...") else text
}

describe_arguments <- function(arguments) {
  paste(vapply(names(arguments), function(name) paste0(name, " = ", describe_value(arguments[[name]])), ""),
        collapse = "; ")
}

counts <- c(refused = 0, searched = 0, objective_failed = 0)
# Every distinct error text (behind "=", since a name may not be empty), with
# the last call that gave it; matched against the library's texts at the end.
minimize_messages <- new.env(hash = TRUE)
wrapper_messages <- new.env(hash = TRUE)
check_texts <- function(messages, patterns, what) {
  for (key in ls(messages, all.names = TRUE)) {
    message <- substring(key, 2L)
    if (!is_system_text(message, patterns)) {
      fail(what, " call ", get(key, envir = messages), ": \"", message, "\" is none of the library's texts")
    }
  }
}
run_minimize_calls <- function(calls) {
  for (i in seq_len(calls)) {
    arguments <- draw_minimize_arguments()
    expected <- expected_minimize(arguments)
    answer <- outcome_of(call_minimize(arguments))
    message <- if (is.list(answer) && identical(names(answer), "error")) answer$error else NULL
    if (!is.null(message)) assign(paste0("=", message), i, envir = minimize_messages)
    if (expected$refused) {
      counts[["refused"]] <<- counts[["refused"]] + 1
      if (is.null(message) || !matches_refusal(message, expected)) {
        fail("minimiser call ", i, ": expected \"", describe_refusal(expected), "\", got ",
             if (is.null(message)) "a result" else paste0("\"", message, "\""),
             "\n  arguments: ", describe_arguments(arguments))
      }
    } else if (!is.null(message)) {
      counts[["objective_failed"]] <<- counts[["objective_failed"]] + 1
      if (!grepl("^objective returned a non-finite value: (NaN|inf|-inf)$", message)) {
        fail("minimiser call ", i, ": the search failed with \"", message, "\"",
             "\n  arguments: ", describe_arguments(arguments))
      }
    } else {
      counts[["searched"]] <<- counts[["searched"]] + 1
      problem <- check_result(answer, expected)
      if (!is.null(problem)) {
        fail("minimiser call ", i, ": malformed result (", problem, ")",
             "\n  arguments: ", describe_arguments(arguments))
      }
    }
    if (finding_count() > 20L) break
  }
}

run_wrapper_calls <- function(calls) {
  pool <- c(awkward_values, long_values, list(TRUE, FALSE, "plexor", "pkg.name", quote(plexor)))
  for (i in seq_len(calls)) {
    use_symbols <- pool[[sample.int(length(pool), 1L)]]
    package_name <- pool[[sample.int(length(pool), 1L)]]
    expected <- expected_wrappers(use_symbols, package_name)
    answer <- outcome_of(.Call(wrappers_call, use_symbols, package_name))
    message <- if (is.list(answer) && identical(names(answer), "error")) answer$error else NULL
    if (!is.null(message)) assign(paste0("=", message), i, envir = wrapper_messages)
    ok <- if (expected$refused) !is.null(message) && matches_refusal(message, expected)
          else is.null(message) && identical(answer, expected$value)
    if (!ok) {
      fail("wrapper call ", i, ": expected ",
           if (expected$refused) describe_refusal(expected) else "the wrapper text",
           ", got ", if (is.null(message)) describe_value(answer) else message,
           "\n  arguments: ", describe_value(use_symbols), ", ", describe_value(package_name))
    }
    if (finding_count() > 20L) break
  }
}

started <- proc.time()[["elapsed"]]
reference <- minimize_with()
with_messages_to(tempfile("hostile-objective-errors-"), {
  run_minimize_calls(minimize_calls)
  run_wrapper_calls(wrapper_calls)
})
check_texts(minimize_messages, minimize_patterns, "minimiser")
check_texts(wrapper_messages, decode_patterns, "wrapper")
# After all of it the library still answers a plain call correctly.
if (!identical(minimize_with(), reference)) fail("a plain search changed after the hostile calls")
cat(sprintf("hostile: %d minimiser calls (%d refused, %d searches, %d objective failures), %d wrapper calls, seed %d, %.0f s\n",
            as.integer(minimize_calls), as.integer(counts[["refused"]]), as.integer(counts[["searched"]]),
            as.integer(counts[["objective_failed"]]), as.integer(wrapper_calls), as.integer(seed),
            proc.time()[["elapsed"]] - started))
finish("hostile")
