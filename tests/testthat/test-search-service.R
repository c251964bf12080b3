# plexor()'s own routines live in the package's second shared object, the
# search service, so that the library registers only what its metadata lists.

test_that("the search service registers plexor()'s routines and nothing else", {
  routines <- getDLLRegisteredRoutines("plexor_search")
  calls <- routines$.Call
  # One search routine for every search, with one argument list.
  expect_identical(vapply(calls[order(names(calls))], `[[`, 0L, "numParameters"),
                   c(wrap__ask_tell_ask = 1L, wrap__ask_tell_close = 1L,
                     wrap__ask_tell_model_points = 2L,
                     wrap__ask_tell_open = 1L, wrap__ask_tell_order = 1L,
                     wrap__ask_tell_replay = 3L, wrap__ask_tell_task_order = 2L,
                     wrap__ask_tell_tasks = 1L,
                     wrap__ask_tell_tell = 2L, wrap__ask_tell_tell_tasks = 3L,
                     wrap__library_constants = 0L, wrap__parameter_space = 1L,
                     wrap__plexor_evaluate = 2L, wrap__plexor_hessian = 2L,
                     wrap__plexor_search = 1L, wrap__plexor_worker = 2L,
                     wrap__read_evaluation_log = 1L, wrap__read_exact_numbers = 1L,
                     wrap__resolve_counts = 1L))
  for (kind in c(".C", ".Fortran", ".External")) expect_length(routines[[kind]], 0)
  expect_false(is.loaded("R_init_plexor_search", PACKAGE = "plexor_search"))
  # Neither library answers for the other's routines.
  expect_false(is.loaded("wrap__plexor_search", PACKAGE = "plexor"))
  expect_false(is.loaded("wrap__plexor_minimize", PACKAGE = "plexor_search"))
})

test_that("the search routine reads its one argument list by name, and says what is wrong", {
  search <- getNativeSymbolInfo("wrap__plexor_search", "plexor_search")$address
  control <- plexor_control(seed = 1, max_evaluations = 300)
  bounds <- list(lower = c(-1, -1), upper = c(1, 1), names = NULL, x0 = NULL)
  progress <- list(reporter = NULL, report_every = NULL)
  arguments <- plexor:::search_arguments(function(x) sum(x^2), environment(), bounds, control, 1L,
                                         NULL, progress)
  answer <- .Call(search, arguments)
  expect_identical(answer$ending, "completed")
  # The fields in another order are the same search.
  expect_identical(.Call(search, rev(arguments)), answer)
  cases <- list(
    list(unname(arguments), "the search's arguments must be a named list"),
    list(arguments[setdiff(names(arguments), "frame")], "the search's arguments have no `frame`"),
    list(modifyList(arguments, list(driver = "fast")), "`driver` must be \"serial\" or \"independent\""),
    list(modifyList(arguments, list(dispatch = function(jobs) NULL)),
         "only the search of independent complexes runs on a cluster"),
    list(modifyList(arguments, list(kstop = 0)), "kstop"))
  for (case in cases) expect_error(.Call(search, case[[1]]), case[[2]], fixed = TRUE)
})
