# plexor()'s own routines live in the package's second shared object, the
# search service, so that the library registers only what its metadata lists.

test_that("the search service registers plexor()'s routines and nothing else", {
  routines <- getDLLRegisteredRoutines("plexor_search")
  calls <- routines$.Call
  # One search routine for every search, with one argument list.
  expect_identical(vapply(calls[order(names(calls))], `[[`, 0L, "numParameters"),
                   c(wrap__plexor_search = 1L, wrap__plexor_worker = 2L,
                     wrap__read_evaluation_log = 1L, wrap__resolve_counts = 1L))
  for (kind in c(".C", ".Fortran", ".External")) expect_length(routines[[kind]], 0)
  expect_false(is.loaded("R_init_plexor_search", PACKAGE = "plexor_search"))
  # Neither library answers for the other's routines.
  expect_false(is.loaded("wrap__plexor_search", PACKAGE = "plexor"))
  expect_false(is.loaded("wrap__plexor_minimize", PACKAGE = "plexor_search"))
})
