# Every refusal path, the objective failures, the result encoding, the
# metadata and the wrappers, each run once normally and once under
# gctorture(TRUE), where R collects garbage at every allocation: an R object
# that the library forgot to protect is then reused at once. Both runs must
# give identical answers.
deep_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(deep_dir, "common.R"))

# Each case is a call built beforehand, so that what runs under torture is
# the library and the objectives, not the building of argument lists.
cases <- list()
add_case <- function(label, call) cases[[label]] <<- call

# `.Call(routine, ...)` with the values themselves in the call; symbols and
# calls among them are quoted so that they arrive as values.
call_with_values <- function(routine, arguments) {
  as_value <- function(value) if (is.language(value)) call("quote", value) else value
  as.call(c(list(quote(.Call), routine), lapply(unname(arguments), as_value)))
}
minimize_case <- function(...) call_with_values(minimize_call, valid_arguments(...))

# ---- refusals of each argument ---------------------------------------------
whole_number_values <- list(NULL, c(1, 2), NA, TRUE, "7", list(1), 1.5, 1e10, -Inf, Inf, NaN,
                            5e-324, 1e20, -2147483649, 2.5e-5)
refused_values <- list(
  lower = list(0:1, NULL, list(1), "a", TRUE),
  upper = list(0:1, NULL, list(1), "a", TRUE),
  max_evaluations = whole_number_values,
  kstop = whole_number_values,
  pcento = list(NULL, c(1, 2), NA, "a", list(1), sum),
  seed = whole_number_values,
  complexes = whole_number_values,
  points_per_complex = list(c(5, 6), 1.5, "a", list(1), 1e10),
  simplex_size = list(c(5, 6), 1.5, "a", 1e10),
  evolution_steps = list(c(5, 6), -Inf, "a"),
  min_complexes = list(c(5, 6), 0.5, "a"),
  include_initial = list(NA, 1, logical(0), c(TRUE, FALSE), NULL, "TRUE"),
  initial_point = list(1:2, "a", list(1), TRUE),
  parameter_epsilon = list(NULL, c(1, 2), NA, "a", quote(x)))
for (name in names(refused_values)) {
  for (value in refused_values[[name]]) {
    local({
      arguments <- valid_arguments()
      arguments[name] <- list(value)
      add_case(paste0(name, " = ", deparse(value, nlines = 1L)), call_with_values(minimize_call, arguments))
    })
  }
}
add_case("fun = \"sum\"", minimize_case(fun = "sum"))

# ---- configuration checks --------------------------------------------------
add_case("empty bounds", minimize_case(lower = numeric(0), upper = numeric(0)))
add_case("bound lengths", minimize_case(lower = numeric(0), upper = 1))
add_case("equal bounds", minimize_case(lower = c(0, 1), upper = c(1, 1)))
add_case("infinite bound", minimize_case(lower = c(0, NaN), upper = c(Inf, 1)))
add_case("initial point length", minimize_case(initial_point = c(0, 0, 0)))
add_case("initial point outside", minimize_case(initial_point = c(0, 7)))
add_case("budget", minimize_case(max_evaluations = 0L))
add_case("kstop", minimize_case(kstop = 10L))
add_case("pcento", minimize_case(pcento = NaN))
add_case("complexes", minimize_case(complexes = -1L))
add_case("parameter_epsilon", minimize_case(parameter_epsilon = 0))
add_case("points_per_complex", minimize_case(points_per_complex = 1L))
add_case("simplex_size", minimize_case(simplex_size = 9L))
add_case("evolution_steps", minimize_case(evolution_steps = 0L))
add_case("min_complexes", minimize_case(min_complexes = 3L))
add_case("include_initial", minimize_case(include_initial = TRUE))

# ---- objective failures ------------------------------------------------------
failing_objectives <- list(
  error = function(x) stop("the objective fails"),
  nan = function(x) NaN, inf = function(x) Inf, minus_inf = function(x) -Inf,
  string = function(x) "a", null = function(x) NULL, two = function(x) c(1, 2),
  na = function(x) NA_real_, logical = function(x) TRUE, list = function(x) list(1),
  no_x = function(p) 1,
  third = local({
    calls <- 0
    function(x) {
      calls <<- calls + 1
      if (calls %% 3 == 0) stop("every third evaluation fails") else sum(x^2)
    }
  }))
for (name in names(failing_objectives)) {
  local({
    objective <- failing_objectives[[name]]
    add_case(paste("objective", name), minimize_case(fun = objective, max_evaluations = 40L))
  })
}

# ---- result encoding -----------------------------------------------------------
add_case("search: one evaluation", minimize_case(max_evaluations = 1L))
add_case("search: budget inside the initial population", minimize_case(max_evaluations = 7L))
add_case("search: a few loops", minimize_case(max_evaluations = 50L))
add_case("search: one parameter", minimize_case(lower = -1, upper = 2, max_evaluations = 60L))
add_case("search: named bounds and an initial point",
         minimize_case(lower = c(a = -1, b = -1), upper = c(a = 1, b = 1),
                                  include_initial = TRUE, initial_point = c(0.5, 0.5),
                                  max_evaluations = 60L))
add_case("search: objective convergence",
         minimize_case(fun = function(x) 1, pcento = 0.5, kstop = 1L))
add_case("search: parameter convergence",
         minimize_case(parameter_epsilon = 1e300))
add_case("search: integer objective", minimize_case(fun = function(x) as.integer(sum(x > 0)),
                                                               max_evaluations = 60L))
inner_call <- minimize_case(max_evaluations = 10L)
add_case("search: nested",
         minimize_case(fun = function(x) eval(inner_call)$value + sum(x^2), max_evaluations = 12L))

# ---- plexor(): the library calls fn itself, and keeps the work of a failure ----
add_case("plexor: search with names and ...",
         quote(unclass(plexor(function(p, s) sum((p - s)^2), lower = c(a = -1, b = -1), upper = c(1, 1),
                              s = 0.25, control = plexor_control(seed = 6, max_evaluations = 80)))[
           c("par", "value", "counts", "iterations", "termination", "history")]))
add_case("plexor: maximisation with a trace",
         quote(utils::capture.output(plexor(function(p) -sum(p^2), -1, c(1, 1), control = plexor_control(
           seed = 6, max_evaluations = 60, fnscale = -1, trace = TRUE, report_every = 20)))))
plexor_failure_case <- function(failing_value) {
  bquote(tryCatch(
    plexor(function(p) if (p[[1]] > 0.6) .(failing_value) else sum(p^2), c(a = -1, b = -1), c(1, 1),
           control = plexor_control(seed = 6)),
    plexor_error = function(e) list(conditionMessage(e), e$evaluation, e$x, e$value, class(e$parent),
                                    unclass(e$result)[c("par", "value", "counts", "termination", "history")])))
}
add_case("plexor: fn fails with its own condition", plexor_failure_case(quote(stop(structure(
  class = c("model_error", "error", "condition"), list(message = "model fails", call = NULL))))))
add_case("plexor: fn returns a string", plexor_failure_case("a"))
add_case("plexor: fn returns -Inf", plexor_failure_case(-Inf))
add_case("plexor: a log written, read back and resumed", quote(local({
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  control <- function(...) plexor_control(seed = 6, max_evaluations = 60, log = path, ...)
  fn <- function(p) sum((p - 0.25)^2)
  written <- plexor(fn, c(a = -1, b = -1), c(1, 1), control = control(keep_evaluations = TRUE))
  resumed <- plexor(fn, c(a = -1, b = -1), c(1, 1), control = control(resume = TRUE))
  list(unclass(written)[c("par", "value", "counts", "history", "evaluations")],
       unclass(resumed)[c("par", "value", "counts", "history")],
       unclass(plexor_read_log(path)))
})))

# ---- metadata and wrappers ---------------------------------------------------------
add_case("metadata", call_with_values(metadata_call, list()))
wrapper_arguments <- list(list(TRUE, "plexor"), list(FALSE, "plexor"), list(FALSE, "other.pkg"),
                          list(FALSE, quote(plexor)), list(NA, "plexor"), list(logical(0), "plexor"),
                          list(c(TRUE, FALSE), "plexor"), list(1, "plexor"), list(FALSE, NA_character_),
                          list(FALSE, character(0)), list(FALSE, c("a", "b")), list(FALSE, 1))
for (arguments in wrapper_arguments) {
  local({
    use_symbols <- arguments[[1]]
    package_name <- arguments[[2]]
    add_case(paste("wrappers", deparse(use_symbols), deparse(package_name)),
             call_with_values(wrappers_call, list(use_symbols, package_name)))
  })
}

# ---- both runs ------------------------------------------------------------------
run_case <- function(call, torture) {
  tryCatch({
    gctorture(torture)
    value <- eval(call, globalenv())
    gctorture(FALSE)
    value
  }, error = function(e) {
    gctorture(FALSE)
    list(error = conditionMessage(e))
  })
}
started <- proc.time()[["elapsed"]]
with_messages_to(tempfile("gctorture-objective-errors-"), {
  # The normal answers are kept serialised: as objects they would keep alive
  # every string the library makes (R shares equal strings), and so hide a
  # string that the library left unprotected.
  normal <- lapply(cases, function(call) serialize(run_case(call, torture = FALSE), NULL))
  # The objectives with state count on from where the normal run left them.
  environment(failing_objectives$third)$calls <- 0
  invisible(gc())
  for (label in names(cases)) {
    tortured <- run_case(cases[[label]], torture = TRUE)
    expected <- unserialize(normal[[label]])
    if (!identical(tortured, expected)) {
      fail("under gctorture, \"", label, "\" answered ", deparse(tortured, nlines = 2L),
           " instead of ", deparse(expected, nlines = 2L))
    }
  }
})
normal <- lapply(normal, unserialize)
errors <- sum(vapply(normal, function(o) identical(names(o), "error"), logical(1)))
cat(sprintf("gctorture: %d cases (%d refusals or failures, %d results) in %.0f s\n",
            length(cases), errors, length(cases) - errors, proc.time()[["elapsed"]] - started))
finish("gctorture")
