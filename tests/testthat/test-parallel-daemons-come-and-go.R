# Daemons that come and go: one that dies mid-job costs only its job (the job
# runs again on another daemon, and the search ends as if nothing was lost);
# one that connects late is waited for. Without mirai's dispatcher, jobs
# longer than the liveness check's second are not lost.

skip_lost_worker <- function() {
  skip_if_not_installed("mirai")
  skip_if_valgrind()
}

# fn that kills the process it runs in, once: the first evaluation beyond
# a = 0.5 while the flag file exists (removed by that evaluation). Two
# workers may race for the flag: the one whose removal fails goes on quietly.
killing_fn <- function(flag) {
  force(flag)
  function(x) {
    if (x[[1L]] > 0.5 && file.exists(flag) && suppressWarnings(file.remove(flag))) {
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

# The same search with a log and progress reports, on any engine.
logged_search <- function(fn, cluster, log, ...) {
  result <- plexor(fn, c(a = -2, b = -2, c = -2), c(2, 2, 2),
                   control = plexor_control(seed = 11, max_evaluations = 400, complexes = 4,
                                            parallel = TRUE, cluster = cluster,
                                            keep_evaluations = TRUE, log = log, ...))
  result[c("par", "value", "counts", "iterations", "termination", "evaluations")]
}

test_that("a killed worker of a PSOCK cluster or a mirai daemon costs only its job, and the log and the reports say so", {
  skip_on_os("windows")
  skip_lost_worker()
  flag <- tempfile()
  reference <- logged_search(killing_fn(flag), NULL, tempfile(fileext = ".csv"))
  for (engine in c("PSOCK", "mirai")) {
    if (engine == "PSOCK") {
      cluster <- parallel::makeCluster(2)
    } else {
      mirai::daemons(2)
      cluster <- "mirai"
    }
    log <- tempfile(fileext = ".csv")
    writeLines("armed", flag)
    reported <- capture.output(expect_message(
      lost <- logged_search(killing_fn(flag), cluster, log, trace = TRUE),
      "was lost while running a job", fixed = TRUE))
    expect_false(file.exists(flag))
    expect_identical(lost, reference, label = engine)
    expect_match(reported, "1 worker lost)", fixed = TRUE, all = FALSE)
    notes <- grep("^# worker lost: ", readLines(log), value = TRUE)
    expect_length(notes, 1L)
    expect_match(notes, if (engine == "PSOCK") "a worker of the cluster was lost" else "a mirai daemon was lost",
                 fixed = TRUE)
    # The note is no row: the log reads back and resumes as one without it.
    expect_identical(nrow(plexor_read_log(log)), lost$counts)
    resumed <- logged_search(killing_fn(flag), NULL, log, resume = TRUE)
    expect_identical(resumed, reference, label = engine)
    # The search goes on with the workers left, and the next one too.
    if (engine == "PSOCK") {
      expect_message(again <- logged_search(killing_fn(flag), cluster, tempfile()),
                     "1 worker of the cluster was lost while loading plexor", fixed = TRUE)
      # parallel cannot stop a cluster with a dead worker without an error.
      try(parallel::stopCluster(cluster), silent = TRUE)
    } else {
      again <- logged_search(killing_fn(flag), cluster, tempfile())
      mirai::daemons(0)
    }
    expect_identical(again, reference, label = engine)
  }
})

test_that("a daemon that connects mid-search is set up before it runs a job, with or without the dispatcher", {
  skip_lost_worker()
  for (dispatcher in c(TRUE, FALSE)) {
    mirai::daemons(url = mirai::local_url(), dispatcher = dispatcher)
    url <- mirai::status()$daemons
    ran_on <- tempfile()
    dir.create(ran_on)
    # One daemon now, one that a scheduler starts late.
    for (delay in c(0, 2)) {
      late <- sprintf("Sys.sleep(%s); mirai::daemon('%s', autoexit = TRUE, dispatcher = %s)",
                      delay, url, dispatcher)
      system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(late)), wait = FALSE)
    }
    fn <- function(x) {
      file.create(file.path(ran_on, Sys.getpid()))
      Sys.sleep(0.02)
      sum((x - 0.3)^2)
    }
    control <- function(cluster) {
      plexor_control(seed = 2, max_evaluations = 600, complexes = 4, parallel = TRUE,
                     cluster = cluster, globals = list(ran_on = ran_on))
    }
    suppressMessages(result <- plexor(fn, c(-1, -1), c(1, 1), control = control("mirai")))
    expect_length(list.files(ran_on), 2L)
    mirai::daemons(0)
    here <- plexor(fn, c(-1, -1), c(1, 1), control = control(NULL))
    expect_identical(result$par, here$par, label = sprintf("dispatcher = %s", dispatcher))
  }
})

test_that("every daemon killed at once ends the search as a dead worker with its work, never a hang", {
  skip_lost_worker()
  skip_on_os("windows")
  for (dispatcher in c(TRUE, FALSE)) {
    mirai::daemons(3, dispatcher = dispatcher)
    pids <- unlist(mirai::collect_mirai(mirai::everywhere(Sys.getpid())))
    # As a scheduler cancels every daemon's job: from a process of its own,
    # once the search runs.
    kill <- sprintf("Sys.sleep(2); tools::pskill(c(%s), tools::SIGKILL)", paste(pids, collapse = ", "))
    system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(kill)), wait = FALSE)
    slow <- function(x) {
      Sys.sleep(0.05)
      sum(x^2)
    }
    died <- tryCatch(suppressMessages(plexor(slow, c(-1, -1), c(1, 1),
      control = plexor_control(seed = 1, max_evaluations = 5000, parallel = TRUE, cluster = "mirai"))),
      error = identity)
    expect_s3_class(died, "plexor_worker_died")
    expect_gt(died$result$counts, 0L)
    expect_identical(plexor_last_error()$result$counts, died$result$counts)
    mirai::daemons(0)
  }
})
