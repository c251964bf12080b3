# Several parallel searches on a cluster send whole complex tasks: the
# outcome is the one of the same searches in this process, on any engine,
# after a lost worker and after a resume, and the log numbers every search's
# evaluations in its own order.

tasks_control <- function(cluster = NULL, max_evaluations = 900, ...) {
  plexor_control(seed = 11, max_evaluations = max_evaluations, complexes = 3, parallel = TRUE,
                 searches = 3, restarts = 1, cluster = cluster, ...)
}

tasks_search <- function(cluster = NULL, fn = bumpy, ...) {
  result <- plexor(fn, bounds$lower, bounds$upper, centre = 0.3, width = 5,
                   control = tasks_control(cluster, ...))
  result$call <- NULL
  result
}

# The searches' log: its format and its rows by search, in id order.
logged_rows <- function(path) {
  header <- readLines(path, n = 2L)
  rows <- plexor:::read_searches_log(path, 3L)
  list(format = sub("^# format: ", "", header[[2L]]),
       ids = split(rows$id, rows$search))
}

test_that("whole tasks give the outcome of this process on PSOCK workers and mirai daemons, logged in task order", {
  here <- tasks_search(polish = TRUE)
  cluster <- new_cluster(2)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  path <- tempfile(fileext = ".csv")
  on_psock <- tasks_search(cluster, polish = TRUE, log = path)
  expect_identical(normalizePath(path), on_psock$searches_log)
  expect_identical(on_psock$control$log, path)
  on_psock$searches_log <- NULL
  on_psock$control["log"] <- list(NULL)
  expect_identical(on_psock, here)
  logged <- logged_rows(path)
  expect_identical(logged$format, "2")
  # Each search's every evaluation, once, numbered from 1 without a gap.
  expect_identical(lapply(logged$ids, sort),
                   lapply(stats::setNames(here$searches$evaluations, 1:3),
                          function(count) as.double(seq_len(count))))
  skip_if_not_installed("mirai")
  for (dispatcher in c(TRUE, FALSE)) {
    mirai::daemons(2, dispatcher = dispatcher)
    expect_identical(tasks_search("mirai", polish = TRUE), here,
                     label = sprintf("dispatcher = %s", dispatcher))
    mirai::daemons(0)
  }
})

test_that("a worker killed mid-task costs only its job", {
  skip_if_not_installed("mirai")
  skip_if_valgrind()
  # The first evaluation near the searches' best point while the flag file
  # exists kills the process it runs in: a point that only a task makes.
  best <- tasks_search()$par
  flag <- tempfile()
  killing <- function(x, centre, width) {
    if (sum((x - best)^2) < 0.01 && file.exists(flag) && file.remove(flag)) {
      tools::pskill(Sys.getpid(), tools::SIGKILL)
    }
    sum((x - centre)^2) + 0.2 * sum(cos(width * x))
  }
  environment(killing) <- list2env(list(flag = flag, best = unname(best)),
                                   parent = globalenv())
  here <- tasks_search(fn = killing)
  engines <- list(
    psock = function() parallel::makeCluster(2),
    mirai = function() {
      mirai::daemons(2)
      "mirai"
    })
  for (engine in names(engines)) {
    cluster <- engines[[engine]]()
    writeLines("armed", flag)
    expect_message(lost <- tasks_search(cluster, fn = killing), "was lost while running a job",
                   fixed = TRUE)
    expect_false(file.exists(flag))
    expect_identical(lost, here, label = engine)
    if (identical(cluster, "mirai")) mirai::daemons(0) else parallel::stopCluster(cluster)
  }
})

test_that("a calibration on a cluster killed mid-run resumes from its log, here, to the identical outcome", {
  skip_if_valgrind()
  path <- tempfile(fileext = ".csv")
  whole <- tasks_search(max_evaluations = 1500)
  child <- start_child(c(
    "library(plexor)",
    "fn <- function(x, centre, width) { Sys.sleep(0.004); sum((x - centre)^2) + 0.2 * sum(cos(width * x)) }",
    "cluster <- parallel::makeCluster(2)",
    "writeLines('go', paths$ready)",
    sprintf(paste0("plexor(fn, c(a = -2, b = -2, c = -2), c(2, 2, 2), centre = 0.3, width = 5, ",
                   "control = plexor_control(seed = 11, max_evaluations = 1500, complexes = 3, ",
                   "parallel = TRUE, searches = 3, restarts = 1, cluster = cluster, log = %s))"),
            deparse(path))))
  wait_for_file(child$ready)
  # Killed once a third of the evaluations are logged, whatever is in flight.
  deadline <- Sys.time() + 120
  while (Sys.time() < deadline &&
         (!file.exists(path) || length(readLines(path, warn = FALSE)) < 500L)) {
    Sys.sleep(0.05)
  }
  kill_child(child)
  logged <- length(plexor:::read_searches_log(path, 3L)$id)
  expect_gt(logged, 400L)
  expect_lt(logged, sum(whole$searches$evaluations))
  copy <- tempfile(fileext = ".csv")
  file.copy(path, copy)
  calls <- 0L
  counting <- function(x, centre, width) {
    calls <<- calls + 1L
    bumpy(x, centre, width)
  }
  resumed <- plexor(counting, bounds$lower, bounds$upper, centre = 0.3, width = 5,
                    control = tasks_control(max_evaluations = 1500, log = path, resume = TRUE))
  expect_identical(calls, sum(whole$searches$evaluations) - logged)
  expect_identical(length(plexor:::read_searches_log(path, 3L)$id),
                   sum(whole$searches$evaluations))
  resumed$call <- resumed$searches_log <- NULL
  resumed$control <- whole$control
  expect_identical(resumed, whole)
  # The same log resumed on workers: the tasks it holds are evolved here
  # from it, the others sent whole.
  cluster <- new_cluster(2)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  on_workers <- plexor(bumpy, bounds$lower, bounds$upper, centre = 0.3, width = 5,
                       control = tasks_control(cluster, max_evaluations = 1500, log = copy,
                                               resume = TRUE))
  on_workers$call <- on_workers$searches_log <- NULL
  on_workers$control <- whole$control
  expect_identical(on_workers, whole)
})
