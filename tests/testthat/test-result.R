result_names <- c("par", "value", "counts", "iterations", "termination", "history")
history_names <- c("loop_index", "evaluations", "complexes", "best_f", "worst_f",
                   "geometric_range", "best_x")

expect_result_shape <- function(result, n) {
  expect_identical(attributes(result), list(names = result_names))
  expect_identical(attributes(result$history), list(names = history_names))
  expect_false(is.data.frame(result$history))
  for (element in result[-6]) expect_null(attributes(element))
  for (column in result$history) expect_null(attributes(column))

  expect_identical(typeof(result$par), "double")
  expect_length(result$par, n)
  expect_identical(typeof(result$value), "double")
  expect_identical(typeof(result$counts), "integer")
  expect_identical(typeof(result$iterations), "integer")
  expect_identical(typeof(result$termination), "character")
  for (element in result[2:5]) expect_length(element, 1)

  history <- result$history
  rows <- result$iterations + 1L
  expect_identical(vapply(history, typeof, ""),
                   setNames(c("integer", "integer", "integer", "double", "double", "double", "list"),
                            history_names))
  for (column in history) expect_length(column, rows)
  for (best_x in history$best_x) {
    expect_identical(typeof(best_x), "double")
    expect_length(best_x, n)
    expect_null(attributes(best_x))
  }
  expect_identical(history$loop_index, 0:(rows - 1L))
}

expect_consistent <- function(result) {
  history <- result$history
  rows <- length(history$loop_index)
  expect_identical(result$value, history$best_f[[rows]])
  expect_identical(result$par, history$best_x[[rows]])
  expect_identical(result$counts, history$evaluations[[rows]])
  expect_identical(result$iterations, history$loop_index[[rows]])
  expect_false(is.unsorted(history$evaluations))
}

test_that("a finished search returns the six elements with their types, lengths and history", {
  searches <- list(
    list(),
    list(lower = -1, upper = 1),
    list(lower = c(a = -5, b = -5, c = -5), upper = c(5, 5, 5), complexes = 4L, min_complexes = 2L),
    list(max_evaluations = 3000L, kstop = 3L, pcento = 0.5)
  )
  for (changes in searches) {
    result <- do.call(minimize_with, changes)
    expect_result_shape(result, length(do.call(valid_arguments, changes)$lower))
    expect_consistent(result)
    expect_true(result$termination %in% c("max_evaluations", "objective_convergence",
                                           "parameter_convergence"))
  }
})

test_that("a search that ends with its initial population has one history row", {
  spent <- minimize_with(max_evaluations = 7L)
  expect_identical(spent$termination, "max_evaluations")
  expect_identical(spent$iterations, 0L)
  expect_identical(spent$counts, 7L)
  expect_result_shape(spent, 2)

  flat <- minimize_with(lower = c(0, 0), upper = c(1e-9, 1e-9), parameter_epsilon = 1)
  expect_identical(flat$termination, "parameter_convergence")
  expect_identical(flat$iterations, 0L)
  expect_result_shape(flat, 2)
})

test_that("the budget is never exceeded and every evaluation is counted", {
  for (budget in c(1L, 9L, 10L, 11L, 57L, 300L)) {
    counter <- counting(function(x, calls) sum(x^2))
    result <- minimize_with(fun = counter$fun, max_evaluations = budget, pcento = 0,
                            parameter_epsilon = 5e-324)
    expect_identical(result$counts, counter$calls)
    expect_identical(result$counts, budget)
    expect_identical(result$termination, "max_evaluations")
  }
})

test_that("the complexes column follows the reduction of complexes", {
  result <- minimize_with(complexes = 4L, min_complexes = 2L, max_evaluations = 2000L,
                          pcento = 0, parameter_epsilon = 5e-324)
  expect_identical(head(result$history$complexes, 5), c(4L, 4L, 3L, 2L, 2L))
})

test_that("identical calls give identical results, and seeds s and -s agree", {
  expect_identical(minimize_with(seed = 12345L), minimize_with(seed = 12345L))
  expect_identical(minimize_with(seed = 12345L), minimize_with(seed = -12345L))
  expect_false(identical(minimize_with(seed = 1L)$history, minimize_with(seed = 2L)$history))
})

test_that("the best point starts as the initial point when the budget allows one evaluation", {
  result <- minimize_with(initial_point = c(0.25, -1), include_initial = TRUE, max_evaluations = 1L)
  expect_identical(result$par, c(0.25, -1))
  expect_identical(result$value, 0.25^2 + 1)
})

# Reserving 64 GiB fails at once where the kernel weighs each allocation
# against memory and swap (Linux, unless told to grant every request) and the
# machine has less than that. Elsewhere the reservation may be granted and the
# search would fill memory point by point, so the test is skipped there.
refuses_64_gib <- function() {
  # AddressSanitizer and valgrind end the process on a failed `new` instead
  # of throwing; both preload their run-time.
  if (grepl("asan|vgpreload", Sys.getenv("LD_PRELOAD"))) return(FALSE)
  overcommit <- "/proc/sys/vm/overcommit_memory"
  if (!file.exists(overcommit) || identical(readLines(overcommit), "1")) return(FALSE)
  info <- readLines("/proc/meminfo")
  kib <- function(field) {
    as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep(paste0("^", field, ":"), info, value = TRUE)))
  }
  (kib("MemTotal") + kib("SwapTotal")) * 1024 < 64 * 2^30
}

test_that("a population that memory cannot hold ends the search with its size in words", {
  skip_if_not(refuses_64_gib(), "this machine may grant 64 GiB at once")
  # 2^31 - 1 points of one coordinate, whose room alone takes 64 GiB. Were it
  # granted after all, the objective would end the search early.
  counter <- counting(function(x, calls) if (calls > 1000L) NaN else sum(x^2))
  message <- error_message(minimize_with(
    fun = counter$fun, lower = 0, upper = 1, max_evaluations = .Machine$integer.max,
    complexes = 1073741824L, points_per_complex = 2L))
  expect_identical(message,
                   "could not allocate the population of 2147483647 points of 1 parameter (86 GB)")
  expect_identical(counter$calls, 0L)
})
