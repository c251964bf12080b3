# Daemons that come and go: one that dies mid-job costs only its job (the job
# runs again on another daemon, and the search ends as if nothing was lost);
# one that connects late is waited for. Without mirai's dispatcher, jobs
# longer than the liveness check's second are not lost.

skip_lost_worker <- function() {
  skip_if_not_installed("mirai")
  skip_if_valgrind()
}

# fn that kills the process it runs in, once: the first evaluation beyond
# a = 0.5 while the flag file exists (removed by that evaluation).
killing_fn <- function(flag) {
  force(flag)
  function(x) {
    if (x[[1L]] > 0.5 && file.exists(flag) && file.remove(flag)) {
      tools::pskill(Sys.getpid(), tools::SIGKILL)
    }
    sum((x - 0.3)^2) + 0.2 * sum(cos(5 * x))
  }
}

lost_search <- function(fn, cluster) {
  result <- plexor(fn, c(a = -2, b = -2, c = -2), c(2, 2, 2),
                   control = plexor_control(seed = 11, max_evaluations = 400, complexes = 4,
                                            parallel = TRUE, cluster = cluster,
                                            keep_evaluations = TRUE))
  result$call <- NULL
  result
}

test_that("a daemon killed mid-job: its job runs elsewhere and the outcome is unchanged", {
  skip_lost_worker()
  flag <- tempfile()
  reference <- lost_search(killing_fn(flag), NULL)
  for (dispatcher in c(TRUE, FALSE)) {
    mirai::daemons(2, dispatcher = dispatcher)
    writeLines("armed", flag)
    expect_message(lost <- lost_search(killing_fn(flag), "mirai"),
                   "a mirai daemon was lost while running a job", fixed = TRUE)
    expect_false(file.exists(flag))
    expect_identical(lost, reference, label = sprintf("dispatcher = %s", dispatcher))
    expect_identical(mirai::status()$connections, 1L)
    mirai::daemons(0)
  }
})

test_that("without mirai's dispatcher, a job of several seconds is waited for", {
  skip_lost_worker()
  slow <- function(x) {
    Sys.sleep(0.25)
    sum(x^2)
  }
  mirai::daemons(1, dispatcher = FALSE)
  on.exit(mirai::daemons(0))
  control <- plexor_control(seed = 3, max_evaluations = 16, complexes = 1,
                            parallel = TRUE, cluster = "mirai")
  result <- plexor(slow, c(-1, -1), c(1, 1), control = control)
  expect_identical(result$counts, 16L)
  here <- plexor(slow, c(-1, -1), c(1, 1), control = plexor_control(seed = 3, max_evaluations = 16,
                                                                    complexes = 1, parallel = TRUE))
  expect_identical(result$par, here$par)
})

test_that("a search waits, saying so, for a daemon that connects after it starts", {
  skip_lost_worker()
  mirai::daemons(url = mirai::local_url())
  on.exit(mirai::daemons(0))
  expect_identical(mirai::status()$connections, 0L)
  url <- mirai::status()$daemons
  # A daemon that a scheduler starts late, as a process of its own.
  late <- sprintf("Sys.sleep(1.5); mirai::daemon('%s', autoexit = TRUE)", url)
  system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(late)), wait = FALSE)
  control <- plexor_control(seed = 2, max_evaluations = 60, parallel = TRUE, cluster = "mirai")
  expect_message(result <- plexor(function(x) sum(x^2), c(-1, -1), c(1, 1), control = control),
                 "waiting for a mirai daemon to connect", fixed = TRUE)
  here <- plexor(function(x) sum(x^2), c(-1, -1), c(1, 1),
                 control = plexor_control(seed = 2, max_evaluations = 60, parallel = TRUE))
  expect_identical(result$par, here$par)
})
