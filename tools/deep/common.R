# Shared by the deep checks: a valid call of the minimiser, the texts that the
# library may answer with, and a few small tools. Sourced by each script.
suppressPackageStartupMessages(library(plexor))

minimize_call <- plexor:::wrap__plexor_minimize
wrappers_call <- plexor:::wrap__make_plexor_wrappers
metadata_call <- plexor:::wrap__get_plexor_metadata

argument_names <- c("fun", "lower", "upper", "max_evaluations", "kstop", "pcento",
                    "seed", "complexes", "points_per_complex", "simplex_size",
                    "evolution_steps", "min_complexes", "include_initial",
                    "initial_point", "parameter_epsilon")

# A quick search of the sum of squares over two parameters; callers change
# some arguments. `[<-` with a list keeps NULL values as elements.
valid_arguments <- function(...) {
  arguments <- list(
    fun = function(x) sum(x^2), lower = c(-5, -5), upper = c(5, 5),
    max_evaluations = 300L, kstop = 5L, pcento = 0.01, seed = 42L,
    complexes = 2L, points_per_complex = NULL, simplex_size = NULL,
    evolution_steps = NULL, min_complexes = NULL, include_initial = FALSE,
    initial_point = NULL, parameter_epsilon = 1e-6)
  changes <- list(...)
  stopifnot(all(names(changes) %in% argument_names))
  arguments[names(changes)] <- changes
  arguments
}

# `.Call` with the arguments as values: no promise, no R wrapper in between.
call_minimize <- function(arguments) {
  stopifnot(identical(names(arguments), argument_names))
  do.call(.Call, c(list(minimize_call), unname(arguments)), quote = TRUE)
}

minimize_with <- function(...) call_minimize(valid_arguments(...))

# The value of `expr`, or its error as list(error = message).
outcome_of <- function(expr) {
  tryCatch(expr, error = function(e) list(error = conditionMessage(e)))
}

# Objectives print their own R errors (the library evaluates them with
# R_tryEval); checks that make many failing calls send those lines to a file.
with_messages_to <- function(path, expr) {
  stream <- file(path, open = "wt")
  sink(stream, type = "message")
  on.exit({
    sink(type = "message")
    close(stream)
  })
  force(expr)
}

# ---- the library's own texts, as patterns --------------------------------

type_names <- c("Null", "Symbol", "Pairlist", "Function", "Environment", "Promise",
                "Language", "Special", "Builtin", "Rstr", "Logicals", "Integers",
                "Doubles", "Complexes", "Strings", "Dot", "Any", "List",
                "Expressions", "Bytecode", "ExternalPtr", "WeakRef", "Raw", "S4",
                "Unknown")

any_of <- function(texts) paste0("(", paste(texts, collapse = "|"), ")")
literal <- function(text) gsub("([][{}()+*^$|\\\\?.])", "\\\\\\1", text)

# A received double in a decoding message, and a double in a core message.
received_number <- "(NaN|inf|-inf|-?[0-9]+\\.[0-9]+|-?[0-9](\\.[0-9]+)?e-?[1-9][0-9]*)"
message_number <- "(NaN|inf|-inf|-?[0-9]+(\\.[0-9]+)?)"

config_texts <- c(
  "max_evaluations must be greater than zero",
  "kstop must be in 1..=9 for Orvel Fortran compatibility",
  "pcento must be finite and non-negative",
  "complexes must be greater than zero",
  "parameter_epsilon must be finite and positive",
  "points_per_complex must be at least 2",
  "simplex_size must be in 2..=points_per_complex",
  "evolution_steps must be greater than zero",
  "min_complexes must be in 1..=complexes",
  "include_initial requires initial_point")

decode_patterns <- c(
  paste0("Expected Doubles got ", any_of(type_names)),
  paste0("Expected Logicals got ", any_of(type_names)),
  paste0("Expected Strings got ", any_of(type_names)),
  paste0("Expected Numeric, got ", any_of(type_names)),
  "Expected non zero length",
  paste0("Expected Scalar, got ", any_of(type_names)),
  literal("Must not be NA."),
  paste0("Failed to convert a float to a whole number: ",
         "(underflow|overflow|not a whole number)",
         literal(". Actual value received: "), received_number))

minimize_patterns <- c(
  decode_patterns,
  literal("`fn` must be an R function."),
  "at least one parameter is required",
  "lower and upper bounds must have the same length, got [0-9]+ and [0-9]+",
  "initial point has length [0-9]+, expected [0-9]+",
  paste0("invalid bounds at index [0-9]+: lower=", message_number, ", upper=", message_number),
  paste0("invalid PLEXOR configuration: ", any_of(literal(config_texts))),
  "objective returned a non-finite value: (NaN|inf|-inf)")

is_system_text <- function(message, patterns = minimize_patterns) {
  any(vapply(patterns, function(p) grepl(paste0("^", p, "$"), message), logical(1)))
}

# ---- small tools ----------------------------------------------------------

# The process's resident memory in kB, after R's own collection.
resident_kb <- function() {
  invisible(gc())
  invisible(gc())
  status <- readLines("/proc/self/status")
  as.numeric(gsub("[^0-9]", "", grep("^VmRSS:", status, value = TRUE)))
}

# A failed check. Findings are kept and printed by finish(), since a check
# may be sending R's message stream to a file while it runs.
failures <- new.env()
failures$messages <- character(0)
fail <- function(...) {
  failures$messages <- c(failures$messages, paste0(...))
}
finding_count <- function() length(failures$messages)
finish <- function(what) {
  for (message in failures$messages) cat("FINDING: ", message, "\n", sep = "", file = stderr())
  if (finding_count() > 0L) {
    cat(sprintf("%s: %d finding(s)\n", what, finding_count()), file = stderr())
    quit(status = 1)
  }
  cat(sprintf("%s: no finding\n", what))
}
