# The README's calibration driven through files: the ask written as a CSV, a
# job array of Rscript processes that evaluate its rows, the values told back;
# processes killed on the way lose nothing.

test_that("a calibration through files, with an ask and a job killed mid-way, gives plexor()'s result", {
  skip_if_valgrind()
  script <- system.file("examples", "file-calibration.R", package = "plexor")
  example <- new.env()
  sys.source(script, envir = example)
  dir <- tempfile("calibration-")
  dir.create(dir)
  in_child <- function(call) {
    start_child(c(sprintf("source(%s)", deparse(script)), call,
                  "saveRDS(TRUE, paths$answer)"))
  }
  finish <- function(child) readRDS(wait_for_file(child$answer, seconds = 300))
  jobs <- function(rows) {
    lapply(rows, function(k) in_child(sprintf("evaluate(%s, %dL)", deparse(dir), k)))
  }

  # The first ask, in a process of its own: the whole initial population.
  finish(in_child(sprintf("ask(%s)", deparse(dir))))
  points <- utils::read.csv(file.path(dir, "points.csv"))
  expect_identical(names(points), c("id", "smax", "beta", "k"))
  expect_identical(points$id, seq_len(35))
  # A job array over its rows; one job, a slow model run, is killed before
  # it is done.
  children <- c(jobs(1:5),
                list(in_child(sprintf("Sys.sleep(60); evaluate(%s, 6L)", deparse(dir)))))
  kill_child(children[[6]])
  for (child in children[1:5]) finish(child)
  # An ask killed at once, and one that runs: the five values are told.
  kill_child(in_child(sprintf("ask(%s)", deparse(dir))))
  finish(in_child(sprintf("ask(%s)", deparse(dir))))
  expect_identical(utils::read.csv(file.path(dir, "points.csv"))$id, 6:35)
  # The killed job's row and the rest run again; then asks and jobs follow
  # each other to the end, here in this process.
  for (child in jobs(1:30)) finish(child)
  repeat {
    waiting <- as.integer(utils::capture.output(example$ask(dir)))
    if (waiting == 0L) break
    for (k in seq_len(waiting)) example$evaluate(dir, k)
  }
  result <- readRDS(file.path(dir, "result.rds"))
  fit <- plexor(example$model, example$lower, example$upper, control = example$settings)
  result$call <- fit$call <- NULL
  expect_identical(result, fit)
})
