# plexor()'s own routines live in the package's second shared object, the
# search service, so that the library registers only what its metadata lists.

test_that("the search service registers plexor()'s routines and nothing else", {
  routines <- getDLLRegisteredRoutines("plexor_search")
  calls <- routines$.Call
  expect_setequal(names(calls), c("wrap__plexor_search", "wrap__read_evaluation_log",
                                  "wrap__resolve_counts", "wrap__plexor_parallel_search",
                                  "wrap__plexor_worker"))
  for (kind in c(".C", ".Fortran", ".External")) expect_length(routines[[kind]], 0)
  expect_false(is.loaded("R_init_plexor_search", PACKAGE = "plexor_search"))
  # Neither library answers for the other's routines.
  expect_false(is.loaded("wrap__plexor_search", PACKAGE = "plexor"))
  expect_false(is.loaded("wrap__plexor_minimize", PACKAGE = "plexor_search"))
})
