# The parallel search on real clusters: PSOCK workers started by each test,
# stopped when the test ends (FORK workers: test-fork-cluster.R).

test_that("the outcome for a seed is identical with no cluster, 2 or 4 PSOCK workers", {
  reference <- search_with(NULL, keep_evaluations = TRUE, fnscale = -1)
  expect_identical(names(reference$par), c("a", "b", "c"))
  expect_identical(reference$control$parallel, TRUE)

  # Workers that do not know this session's library paths still find plexor.
  saved <- Sys.getenv(c("R_LIBS", "R_LIBS_USER", "R_LIBS_SITE"), unset = NA)
  Sys.unsetenv(names(saved))
  two <- tryCatch(new_cluster(2), finally = do.call(Sys.setenv, as.list(saved[!is.na(saved)])))
  on.exit(parallel::stopCluster(two), add = TRUE)
  clusters <- list(two = two)
  # A CRAN check allows 2 worker processes; the normal suite runs 4.
  if (!nzchar(Sys.getenv("_R_CHECK_LIMIT_CORES_"))) {
    four <- new_cluster(4)
    on.exit(parallel::stopCluster(four), add = TRUE)
    clusters$four <- four
  }
  for (name in names(clusters)) {
    ran <- search_with(clusters[[name]], keep_evaluations = TRUE, fnscale = -1)
    expect_identical(outcome(ran), outcome(reference), label = name)
    # A second search on the same cluster: the workers kept nothing.
    again <- search_with(clusters[[name]], fn = function(x, ...) sum(abs(x)))
    expect_identical(outcome(again), outcome(search_with(NULL, fn = function(x, ...) sum(abs(x)))),
                     label = name)
  }
  expect_identical(parallel::clusterEvalQ(two, plexor:::worker_state$search),
                   list(NULL, NULL))
})

test_that("the parallel search is another stream than the serial one, which is unchanged", {
  serial <- plexor(bumpy, bounds$lower, bounds$upper, centre = 0.3, width = 5,
                   control = plexor_control(seed = 11, max_evaluations = 500, complexes = 4))
  explicit <- plexor(bumpy, bounds$lower, bounds$upper, centre = 0.3, width = 5,
                     control = plexor_control(seed = 11, max_evaluations = 500, complexes = 4,
                                              parallel = FALSE))
  expect_identical(outcome(explicit), outcome(serial))
  parallel <- search_with(NULL)
  expect_identical(parallel$history$best_f[[1L]], serial$history$best_f[[1L]])  # same batch
  expect_false(identical(parallel$par, serial$par))
})

test_that("parallel options are checked with errors that say what is wrong", {
  cases <- list(
    list(list(parallel = NA), "`parallel` must be TRUE or FALSE"),
    list(list(cluster = "localhost"), "`cluster` must be NULL or a cluster made by"),
    list(list(parallel = TRUE, cluster = list(1, 2)), "`cluster` must be NULL or a cluster"),
    list(list(trace = "yes"), "`trace` must be TRUE or FALSE, or NULL"))
  for (case in cases) {
    expect_error(do.call(plexor_control, case[[1L]]), case[[2L]], fixed = TRUE)
  }
  one <- new_cluster(1)
  on.exit(parallel::stopCluster(one))
  expect_error(plexor_control(cluster = one), "`cluster` needs `parallel = TRUE`", fixed = TRUE)
  expect_output(print(plexor_control(parallel = TRUE, cluster = one)), "a cluster of 1 worker")
})

test_that("the budget is split so that it is never exceeded and a spent budget is exactly max_evaluations", {
  two <- new_cluster(2)
  on.exit(parallel::stopCluster(two))
  flat <- function(x) sum(abs(x))  # no convergence before the budget is spent
  for (case in list(c(budget = 37, complexes = 3), c(budget = 200, complexes = 5),
                    c(budget = 333, complexes = 4))) {
    control <- plexor_control(seed = 3, max_evaluations = case[["budget"]],
                              complexes = case[["complexes"]], parameter_epsilon = 1e-300,
                              parallel = TRUE, keep_evaluations = TRUE)
    alone <- plexor(flat, c(-1, -1), c(1, 1), control = control)
    control$cluster <- two
    ran <- plexor(flat, c(-1, -1), c(1, 1), control = control)
    expect_identical(outcome(ran), outcome(alone))
    expect_identical(ran$termination, "max_evaluations")
    expect_identical(ran$counts, as.integer(case[["budget"]]))
    expect_identical(nrow(ran$evaluations), ran$counts)
    expect_true(all(diff(ran$history$evaluations) > 0))
  }
})

test_that("fn failing on a worker gives the plexor_error of the search in this process", {
  two <- new_cluster(2)
  on.exit(parallel::stopCluster(two))
  signal <- function(x) {
    stop(structure(class = c("model_failure", "error", "condition"),
                   list(message = sprintf("the model diverged at %.3f", x[[1L]]), call = NULL)))
  }
  # Each fails once the search gets near its minimum, after some loops.
  cases <- list(
    error = function(x) { v <- sum(x^2); if (v < 1e-4) signal(x); v },
    missing = function(x) { v <- sum(x^2); if (v < 1e-4) NA_real_ else v },
    text = function(x) { v <- sum(x^2); if (v < 1e-4) "diverged" else v },
    # finite, but not once divided by fnscale
    overflow = function(x) { v <- sum(x^2); if (v < 1e-4) 1e300 else v })
  for (name in names(cases)) {
    run <- function(cluster) {
      tryCatch(plexor(cases[[name]], c(-1, -1), c(1, 1),
                      control = plexor_control(seed = 5, parallel = TRUE, cluster = cluster,
                                               fnscale = if (name == "overflow") 1e-10 else 1)),
               error = identity)
    }
    here <- run(NULL)
    there <- run(two)
    expect_s3_class(there, "plexor_error")
    expect_identical(conditionMessage(there), conditionMessage(here), label = name)
    for (field in c("evaluation", "x", "value")) {
      expect_identical(there[[field]], here[[field]], label = paste(name, field))
    }
    expect_identical(outcome(there$result), outcome(here$result), label = name)
    expect_gt(there$result$iterations, 0L)
    expect_identical(there$result$termination, "failed")
    expect_identical(there$result$counts, there$evaluation - 1L)
  }
  expect_null(there$parent)
  expect_match(conditionMessage(there), "divided by `fnscale` is not finite", fixed = TRUE)
  failed <- tryCatch(plexor(cases$error, c(-1, -1), c(1, 1),
                            control = plexor_control(seed = 5, parallel = TRUE, cluster = two)),
                     error = identity)
  expect_s3_class(failed$parent, "model_failure")
  expect_match(conditionMessage(failed), "the model diverged at")
  # The cluster is still usable.
  expect_identical(outcome(search_with(two)), outcome(search_with(NULL)))
})

test_that("a parallel search logs in a fixed order, and a resumed one is identical to one that never stopped", {
  two <- new_cluster(2)
  on.exit(parallel::stopCluster(two))
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path), add = TRUE)
  smooth <- function(x) sum((x - 0.2)^2)
  # The same values, but failing once near the minimum: the search stops
  # in the middle of a loop.
  fragile <- function(x) { v <- sum((x - 0.2)^2); if (v < 1e-3) stop("lost the licence"); v }
  control <- function(...) plexor_control(seed = 21, parallel = TRUE, ...)

  reference <- plexor(smooth, c(-1, -1, -1), c(1, 1, 1), control = control(keep_evaluations = TRUE))
  stopped <- tryCatch(plexor(fragile, c(-1, -1, -1), c(1, 1, 1),
                             control = control(cluster = two, log = path)),
                      error = identity)
  expect_s3_class(stopped, "plexor_error")
  expect_match(conditionMessage(stopped), "resume = TRUE", fixed = TRUE)
  logged <- plexor_read_log(path)
  expect_identical(nrow(logged), stopped$result$counts)
  expect_identical(attr(logged, "settings")$parallel, TRUE)
  # The initial batch, then each loop's complexes in order.
  expect_identical(unname(as.matrix(logged[, -1L])),
                   unname(as.matrix(reference$evaluations[seq_len(nrow(logged)), -1L])))

  # fn fixed, of the same values: resumed by force.
  resumed <- suppressMessages(plexor(smooth, c(-1, -1, -1), c(1, 1, 1),
                                     control = control(cluster = two, log = path,
                                                       resume = "force")))
  for (field in c("par", "value", "counts", "iterations", "termination", "history")) {
    expect_identical(resumed[[field]], reference[[field]], label = field)
  }
  expect_identical(nrow(plexor_read_log(path)), reference$counts)

  # A serial log is never resumed as a parallel one.
  serial_path <- tempfile(fileext = ".csv")
  on.exit(unlink(serial_path), add = TRUE)
  plexor(smooth, c(-1, -1, -1), c(1, 1, 1),
         control = plexor_control(seed = 21, log = serial_path))
  expect_error(plexor(smooth, c(-1, -1, -1), c(1, 1, 1),
                      control = control(log = serial_path, resume = TRUE)),
               "its parallel is FALSE, this search's is TRUE")
})

# A cluster whose workers know a function that this session does not, as
# when each worker is set up for its own copy of a model; fn calls it from
# the workers' global environment.
cluster_with_model <- function() {
  cluster <- new_cluster(2)
  parallel::clusterEvalQ(cluster, worker_model <- function(x) sum((x - 0.2)^2))
  cluster
}
on_workers_only <- function(x) worker_model(x)
environment(on_workers_only) <- globalenv()

test_that("a resumed search evaluates on the cluster all that its log does not hold, wherever the log ends", {
  skip_on_os("windows")
  expect_false(exists("worker_model"))
  cluster <- cluster_with_model()
  on.exit(parallel::stopCluster(cluster))
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path), add = TRUE)
  control <- function(...) plexor_control(seed = 21, parallel = TRUE, complexes = 4,
                                          max_evaluations = 300, cluster = cluster, ...)
  reference <- plexor(on_workers_only, c(-1, -1, -1), c(1, 1, 1), control = control(log = path))
  full <- readLines(path)
  header <- max(grep("^#", full)) + 1L
  # Cut in the initial batch, at its end, and at several places of the
  # first loops: between jobs and inside one.
  for (rows in c(5L, 28L, 29L, 33L, 41L, 50L, 70L)) {
    writeLines(full[seq_len(header + rows)], path)
    resumed <- plexor(on_workers_only, c(-1, -1, -1), c(1, 1, 1),
                      control = control(log = path, resume = TRUE))
    for (field in c("par", "value", "counts", "iterations", "termination", "history")) {
      expect_identical(resumed[[field]], reference[[field]], label = paste(rows, "rows:", field))
    }
    expect_identical(readLines(path), full, label = paste(rows, "rows"))
  }
})

test_that("a session killed in a loop resumes on workers set up otherwise than this session", {
  skip_on_os("windows")
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  child <- start_child(c(
    "library(plexor)",
    "cluster <- parallel::makeCluster(2)",
    "parallel::clusterEvalQ(cluster, worker_model <- function(x) { Sys.sleep(0.03); sum((x - 0.2)^2) })",
    "fn <- function(x) worker_model(x)",
    "writeLines('go', paths$ready)",
    sprintf("plexor(fn, c(-1, -1, -1), c(1, 1, 1), control = plexor_control(seed = 21, parallel = TRUE, complexes = 4, max_evaluations = 600, cluster = cluster, log = %s))",
            deparse(path))))
  wait_for_file(child$ready)
  control <- function(...) plexor_control(seed = 21, parallel = TRUE, complexes = 4,
                                          max_evaluations = 600, ...)
  cluster <- cluster_with_model()
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  reference <- plexor(on_workers_only, c(-1, -1, -1), c(1, 1, 1), control = control(cluster = cluster))
  # Killed once the log ends inside a loop.
  ends <- c(0L, reference$history$evaluations)
  deadline <- Sys.time() + 60
  repeat {
    rows <- tryCatch(nrow(plexor_read_log(path)), error = function(e) NA_integer_)
    if ((!is.na(rows) && rows > 28L && !rows %in% ends) || Sys.time() > deadline) break
    Sys.sleep(0.01)
  }
  kill_child(child)
  logged <- nrow(plexor_read_log(path))
  expect_false(logged %in% ends)
  resumed <- plexor(on_workers_only, c(-1, -1, -1), c(1, 1, 1),
                    control = control(cluster = cluster, log = path, resume = TRUE))
  for (field in c("par", "value", "counts", "iterations", "termination", "history")) {
    expect_identical(resumed[[field]], reference[[field]], label = field)
  }
  expect_identical(nrow(plexor_read_log(path)), reference$counts)
})

test_that("an interrupt returns the best point so far, leaves no job running and the cluster usable", {
  skip_on_os("windows")
  child <- start_child(c(
    "library(plexor)",
    "cluster <- parallel::makeCluster(2)",
    "# fn runs on the workers: what it needs travels in its own environment.",
    "ready <- local({ path <- paths$ready; function(x) {",
    "  if (!file.exists(path)) writeLines('go', path); Sys.sleep(0.02); sum(x^2) } })",
    "control <- plexor_control(seed = 4, max_evaluations = 20000, parallel = TRUE, cluster = cluster)",
    "warned <- NULL",
    "result <- withCallingHandlers(plexor(ready, c(-1, -1), c(1, 1), control = control),",
    "  warning = function(w) { warned <<- conditionMessage(w); invokeRestart('muffleWarning') })",
    "idle <- parallel::clusterEvalQ(cluster, plexor:::worker_state$search)",
    "small <- plexor_control(seed = 4, max_evaluations = 300, parallel = TRUE)",
    "again <- plexor(function(x) sum(x^2), c(-1, -1), c(1, 1), control = small)",
    "small$cluster <- cluster",
    "on_cluster <- plexor(function(x) sum(x^2), c(-1, -1), c(1, 1), control = small)",
    "again$call <- on_cluster$call <- NULL",
    "parallel::stopCluster(cluster)",
    "saveRDS(list(result = result, warned = warned, idle = idle,",
    "             same = identical(again, on_cluster)), paths$answer)"))
  wait_for_file(child$ready)
  Sys.sleep(1.5)  # some loops in
  tools::pskill(child_pid(child), tools::SIGINT)
  answer <- readRDS(wait_for_file(child$answer))
  result <- answer$result
  expect_identical(result$termination, "interrupted")
  expect_gt(result$counts, 0L)
  expect_identical(result$value, min(result$history$best_f))
  expect_match(answer$warned, sprintf("interrupted at evaluation %d", result$counts + 1L))
  expect_identical(answer$idle, list(NULL, NULL))
  expect_true(answer$same)
})

test_that("the progress bar shows evaluations, best value and time in both searches, and trace = FALSE turns it off", {
  slow <- function(x) { Sys.sleep(0.004); sum(x^2) }  # about 1.7 s a search
  run <- function(parallel, ...) {
    shown <- utils::capture.output(
      result <- plexor(slow, c(-1, -1), c(1, 1),
                       control = plexor_control(seed = 1, max_evaluations = 400,
                                                parallel = parallel, ...)),
      type = "message")
    list(result = result, shown = shown)
  }
  # Not interactive here: the option asks for the bar, shown at once.
  saved <- options(plexor.progress_bar = TRUE, cli.progress_show_after = 0,
                           cli.dynamic = FALSE)
  on.exit(options(saved))
  for (parallel in c(FALSE, TRUE)) {
    with_bar <- run(parallel)
    expect_match(with_bar$shown, "^plexor [0-9]+/400 evaluations \\| best [-0-9.e]+ \\| .* \\| ETA",
                 all = FALSE)
    # Updated at most twice a second.
    expect_lte(length(with_bar$shown), 10L)
    silent <- run(parallel, trace = FALSE)
    expect_length(silent$shown, 0L)
    with_bar$result$control$trace <- FALSE
    with_bar$result$call <- silent$result$call <- NULL
    expect_identical(with_bar$result, silent$result)
  }
  options(plexor.progress_bar = NULL)
  expect_length(run(TRUE)$shown, 0L)  # not interactive: no bar by default
})
