# Runs the package's testthat tests against the installed package, prints a
# closing count line (also kept in build/r-tests.txt) and fails on any failure.
library(testthat)
results <- as.data.frame(test_dir("tests/testthat", package = "plexor",
                                  load_package = "installed",
                                  reporter = ProgressReporter$new(show_praise = FALSE),
                                  stop_on_failure = FALSE))
broken <- results$failed > 0 | results$error
skipped <- !broken & results$skipped
summary_line <- sprintf("testthat: %d passed, %d failed, %d skipped",
                        sum(!broken & !skipped), sum(broken), sum(skipped))
dir.create("build", showWarnings = FALSE)
writeLines(summary_line, "build/r-tests.txt")
cat(summary_line, "\n", sep = "")
if (any(broken)) quit(status = 1)
