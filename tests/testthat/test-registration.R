test_that("exactly the three .Call routines are registered, with their argument counts", {
  routines <- getDLLRegisteredRoutines("plexor")
  calls <- routines$.Call
  expect_identical(names(calls), c("wrap__plexor_minimize", "wrap__get_plexor_metadata",
                                   "wrap__make_plexor_wrappers"))
  expect_identical(vapply(calls, function(r) r$numParameters, integer(1), USE.NAMES = FALSE),
                   c(15L, 0L, 2L))
  expect_length(routines$.C, 0)
  expect_length(routines$.Fortran, 0)
  expect_length(routines$.External, 0)
})

test_that("R finds no symbol of the library that was not registered", {
  expect_true(is.loaded("wrap__plexor_minimize", PACKAGE = "plexor"))
  expect_false(is.loaded("R_init_plexor", PACKAGE = "plexor"))
  expect_error(.Call("plexor_minimize", PACKAGE = "plexor"), "not available")
})

test_that("a routine is callable by its symbol object and by its name with the package", {
  by_symbol <- .Call(plexor:::wrap__make_plexor_wrappers, TRUE, "plexor")
  by_name <- call_by_name("wrap__make_plexor_wrappers", TRUE, "plexor")
  expect_identical(by_symbol, by_name)

  arguments <- unname(valid_arguments())
  expect_identical(do.call(.Call, c(list(plexor:::wrap__plexor_minimize), arguments)),
                   do.call(call_by_name, c(list("wrap__plexor_minimize"), arguments)))
})

test_that("R refuses a call with the wrong number of arguments before the routine runs", {
  arguments <- unname(valid_arguments())
  for (count in c(14L, 16L)) {
    given <- c(arguments, list(NULL))[seq_len(count)]
    expect_error(do.call(call_by_name, c(list("wrap__plexor_minimize"), given)),
                 sprintf("Incorrect number of arguments (%d), expecting 15", count), fixed = TRUE)
  }
  expect_error(call_by_name("wrap__get_plexor_metadata", 1), "expecting 0", fixed = TRUE)
})
