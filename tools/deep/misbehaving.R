# Objectives that misbehave: they raise errors, return every wrong type, run
# the garbage collector, change their argument, call the minimiser again
# (three levels deep, and without end), and interrupt themselves. Each call
# must end as the library promises, and the next call must behave as if the
# misbehaviour had never happened.
deep_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
source(file.path(deep_dir, "common.R"))

nan_failure <- "objective returned a non-finite value: NaN"
reference <- minimize_with()

# Runs one case; `expect` is a function of the outcome that returns NULL when
# the outcome is right or a description of what is wrong.
check_case <- function(label, arguments, expect) {
  answer <- outcome_of(call_minimize(arguments))
  problem <- expect(answer)
  if (!is.null(problem)) fail(label, ": ", problem)
  after <- outcome_of(minimize_with())
  if (!identical(after, reference)) fail(label, ": the next call did not match a fresh search")
}

fails_with <- function(text) {
  function(answer) {
    got <- if (identical(names(answer), "error")) answer$error else "a result"
    if (identical(got, text)) NULL else paste0("expected \"", text, "\", got \"", got, "\"")
  }
}

constant_result <- function(value) {
  function(answer) {
    if (identical(names(answer), "error")) return(paste0("failed with \"", answer$error, "\""))
    if (identical(answer$value, value)) NULL else paste0("value ", format(answer$value), " instead of ", value)
  }
}

same_search_as <- function(expected) {
  function(answer) {
    if (identical(names(answer), "error")) return(paste0("failed with \"", answer$error, "\""))
    if (identical(answer, expected)) NULL else "the search differs from the well-behaved one"
  }
}

run_cases <- function() {
  # ---- errors -------------------------------------------------------------
  check_case("an error on the first evaluation",
             valid_arguments(fun = function(x) stop("the objective fails")), fails_with(nan_failure))
  third <- local({
    calls <- 0
    function(x) {
      calls <<- calls + 1
      if (calls == 3) stop("fails on the third evaluation") else sum(x^2)
    }
  })
  check_case("an error on the third evaluation", valid_arguments(fun = third), fails_with(nan_failure))
  check_case("an error text with format characters",
             valid_arguments(fun = function(x) stop("100% %s %n %d")), fails_with(nan_failure))
  check_case("an error raised on exit",
             valid_arguments(fun = function(x) {
               on.exit(stop("late"))
               1
             }), fails_with(nan_failure))
  check_case("a warning turned into an error",
             valid_arguments(fun = function(x) {
               old <- options(warn = 2)
               on.exit(options(old))
               warning("now an error")
               1
             }), fails_with(nan_failure))
  check_case("a jump to the top level",
             valid_arguments(fun = function(x) invokeRestart("abort")), fails_with(nan_failure))
  check_case("no parameter named x", valid_arguments(fun = function(p) sum(p^2)), fails_with(nan_failure))
  check_case("a value that cannot be computed",
             valid_arguments(fun = function(x) log(-1) + undefined_variable), fails_with(nan_failure))

  # ---- every wrong type -----------------------------------------------------
  setClass("DeepSlots", representation(x = "numeric"), where = globalenv())
  wrong <- list(NULL = NULL, logical = TRUE, logical_na = NA, integer_na = NA_integer_,
                double_na = NA_real_, nan = NaN, string = "1", string_na = NA_character_,
                complex = 1i, raw = as.raw(1), list = list(1), empty = numeric(0),
                two = c(1, 2), environment = globalenv(), fun = sum, symbol = quote(a),
                call = quote(f(x)), s4 = new("DeepSlots", x = 1), pairlist = pairlist(1),
                long = numeric(1e6), integers = 1:2, expression = expression(1))
  for (name in names(wrong)) {
    value <- wrong[[name]]
    check_case(paste("a return value of type", name),
               valid_arguments(fun = function(x) value), fails_with(nan_failure))
  }
  check_case("+infinity", valid_arguments(fun = function(x) Inf),
             fails_with("objective returned a non-finite value: inf"))
  check_case("-infinity", valid_arguments(fun = function(x) -Inf),
             fails_with("objective returned a non-finite value: -inf"))
  # Accepted by type and length alone, whatever the attributes.
  accepted <- list(list(3L, 3), list(c(a = 2.5), 2.5), list(matrix(4), 4),
                   list(structure(5, class = "deep"), 5), list(factor("b", levels = c("a", "b")), 2),
                   list(-0, -0))
  for (case in accepted) {
    returned <- case[[1]]
    check_case(paste("an accepted value", deparse(returned, nlines = 1L)),
               valid_arguments(fun = function(x) returned), constant_result(case[[2]]))
  }

  # ---- the garbage collector and the argument --------------------------------
  well_behaved <- minimize_with(fun = function(x) sum(x^2))
  # A full collection takes a while; a shorter search has enough of them.
  short_search <- minimize_with(fun = function(x) sum(x^2), max_evaluations = 40L)
  check_case("a full collection in every evaluation",
             valid_arguments(fun = function(x) {
               gc(full = TRUE)
               sum(x^2)
             }, max_evaluations = 40L), same_search_as(short_search))
  check_case("an objective that changes its argument",
             valid_arguments(fun = function(x) {
               value <- sum(x^2)
               x[] <- 1e6
               x[1] <- NaN
               value
             }), same_search_as(well_behaved))
  kept <- new.env()
  kept$points <- list()
  check_case("an objective that keeps every argument it receives",
             valid_arguments(fun = function(x) {
               kept$points[[length(kept$points) + 1L]] <- x
               sum(x^2)
             }), function(answer) {
               problem <- same_search_as(well_behaved)(answer)
               if (!is.null(problem)) return(problem)
               if (length(kept$points) != answer$counts) return("not one argument per evaluation")
               # The kept vectors must still hold the points they were given.
               if (!any(vapply(kept$points, identical, logical(1), answer$par))) return("the best point is not among the arguments")
               if (any(vapply(kept$points, function(p) !is.null(attributes(p)) || length(p) != 2L, logical(1)))) return("an argument is not a plain vector of two")
               NULL
             })

  # ---- calling the library again -----------------------------------------------
  innermost <- function(x) sum((x - 1)^2)
  middle <- function(x) minimize_with(fun = innermost, max_evaluations = 40L)$value + sum(x^2)
  outer <- function(x) minimize_with(fun = middle, max_evaluations = 20L)$value + sum(x^2)
  nested <- outcome_of(minimize_with(fun = outer, max_evaluations = 20L))
  check_case("three levels of nested searches",
             valid_arguments(fun = outer, max_evaluations = 20L), same_search_as(nested))
  inner_value <- minimize_with(fun = innermost, max_evaluations = 40L)$value
  middle_value <- minimize_with(fun = middle, max_evaluations = 20L)$value
  if (!identical(middle_value, minimize_with(fun = function(x) inner_value + sum(x^2), max_evaluations = 20L)$value)) {
    fail("a nested search differs from the same search made on its own")
  }
  check_case("a nested search that is refused, not caught",
             valid_arguments(fun = function(x) minimize_with(kstop = 0L)$value), fails_with(nan_failure))
  check_case("a nested search that is refused and caught",
             valid_arguments(fun = function(x) {
               tryCatch(minimize_with(kstop = 0L)$value, error = function(e) sum(x^2))
             }), same_search_as(well_behaved))
  check_case("the metadata and wrappers made during an evaluation",
             valid_arguments(fun = function(x) {
               stopifnot(length(.Call(metadata_call)$functions) == 3L,
                         nchar(.Call(wrappers_call, TRUE, "plexor")) > 0)
               sum(x^2)
             }), same_search_as(well_behaved))
  check_case("a wrapper call refused during an evaluation",
             valid_arguments(fun = function(x) .Call(wrappers_call, NA, "plexor")), fails_with(nan_failure))
  endless <- function(x) minimize_with(fun = endless, max_evaluations = 5L)$value
  check_case("searches nested without end", valid_arguments(fun = endless), fails_with(nan_failure))

  # ---- R's vector memory runs out ------------------------------------------------
  # R refuses an allocation when the limit is reached; the library's own R
  # allocations then fail inside unwind protection. The objective fills R's
  # memory on a chosen evaluation, leaving less than one parameter vector.
  n <- 1e6
  big_lower <- rep(-1, n)
  big_upper <- rep(1, n)
  invisible(gc())
  limit_mb <- ceiling(max(gc()[2, 4], gc()[2, 2] + 40))
  old_limit <- mem.maxVSize()
  hog <- NULL
  filling_on <- function(evaluation) {
    calls <- 0
    function(x) {
      calls <<- calls + 1
      if (calls == evaluation) {
        # The largest block R still gives, in steps of 2 MB: what is left
        # is less than the 8 MB of one parameter vector.
        invisible(gc())
        for (mb in seq(limit_mb - gc()[2, 2], 0, by = -2)) {
          made <- tryCatch({
            hog <<- numeric(mb * 2^20 / 8)
            TRUE
          }, error = function(e) FALSE)
          if (made) break
        }
      }
      1
    }
  }
  if (mem.maxVSize(limit_mb) == limit_mb) {
    # The next argument vector cannot be made: the evaluation fails.
    check_case("no memory left for the objective's argument",
               valid_arguments(fun = filling_on(2), lower = big_lower, upper = big_upper,
                               max_evaluations = 3L), fails_with(nan_failure))
    hog <- NULL
    # The search is done but its result cannot be made.
    check_case("no memory left for the result",
               valid_arguments(fun = filling_on(3), lower = big_lower, upper = big_upper,
                               max_evaluations = 3L), fails_with("R has thrown an error."))
    hog <- NULL
  } else {
    fail("R's vector memory could not be limited")
  }
  mem.maxVSize(old_limit)

  # ---- interrupts ------------------------------------------------------------------
  interrupt_self <- function() {
    tools::pskill(Sys.getpid(), tools::SIGINT)
    Sys.sleep(1)  # the interrupt arrives here
  }
  check_case("an objective that interrupts itself",
             valid_arguments(fun = function(x) {
               interrupt_self()
               sum(x^2)
             }), fails_with(nan_failure))
  fifth <- local({
    calls <- 0
    function(x) {
      calls <<- calls + 1
      if (calls == 5) interrupt_self()
      sum(x^2)
    }
  })
  check_case("an interrupt on the fifth evaluation", valid_arguments(fun = fifth), fails_with(nan_failure))
  check_case("an interrupt inside a nested search",
             valid_arguments(fun = function(x) {
               minimize_with(fun = function(y) {
                 interrupt_self()
                 1
               })$value
             }), fails_with(nan_failure))
}

started <- proc.time()[["elapsed"]]
printed <- tempfile("misbehaving-objective-errors-")
with_messages_to(printed, run_cases())
# The interrupt must not be left pending for the next R code either.
after <- outcome_of({
  Sys.sleep(0.2)
  minimize_with()
})
if (!identical(after, reference)) fail("R code after the cases did not run normally")
cat(sprintf("misbehaving objectives: %d printed lines of objective errors, %.0f s\n",
            length(readLines(printed)), proc.time()[["elapsed"]] - started))
finish("misbehaving objectives")
