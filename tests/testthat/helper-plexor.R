# A valid set of the fifteen arguments of plexor_minimize: a quick search of
# the sum of squares over two parameters. Tests change one or two arguments.
valid_arguments <- function(...) {
  arguments <- list(
    fun = function(x) sum(x^2), lower = c(-5, -5), upper = c(5, 5),
    max_evaluations = 400L, kstop = 5L, pcento = 0.01, seed = 42L,
    complexes = 2L, points_per_complex = NULL, simplex_size = NULL,
    evolution_steps = NULL, min_complexes = NULL, include_initial = FALSE,
    initial_point = NULL, parameter_epsilon = 1e-6)
  changes <- list(...)
  stopifnot(all(names(changes) %in% names(arguments)))
  # `[<-` with a list keeps NULL values as elements instead of dropping them.
  arguments[names(changes)] <- changes
  arguments
}

# Calls the exported wrapper; quote = TRUE passes symbols and calls as values.
minimize_with <- function(...) {
  do.call(plexor_minimize, valid_arguments(...), quote = TRUE)
}

# The message of the R error that `expr` raises, or NA when it succeeds.
error_message <- function(expr) {
  tryCatch({
    force(expr)
    NA_character_
  }, error = conditionMessage)
}

# What R prints on its error stream while `expr` runs, and the error message of
# `expr` itself.
run_quietly <- function(expr) {
  message <- NA_character_
  printed <- utils::capture.output(
    message <- error_message(expr),
    type = "message")
  list(printed = printed, message = message)
}

# An objective that counts its calls in `counter$calls`.
counting <- function(objective) {
  counter <- new.env()
  counter$calls <- 0L
  counter$fun <- function(x) {
    counter$calls <- counter$calls + 1L
    objective(x, counter$calls)
  }
  counter
}

call_by_name <- function(name, ...) .Call(name, ..., PACKAGE = "plexor")
