# The package's testthat suite against the installed package, failing on any
# failed or erroring test. Run from the directory that holds tests/testthat.
#
#   Rscript run-tests.R TESTS_DIR [FILE_FILTER]
arguments <- commandArgs(TRUE)
filter <- if (length(arguments) >= 2L) arguments[[2]] else NULL
results <- as.data.frame(testthat::test_dir(arguments[[1]], package = "plexor",
                                            load_package = "installed", filter = filter,
                                            reporter = "summary", stop_on_failure = FALSE))
broken <- sum(results$failed > 0 | results$error)
cat(sprintf("testthat: %d tests, %d broken\n", nrow(results), broken))
if (broken > 0) quit(status = 1)
