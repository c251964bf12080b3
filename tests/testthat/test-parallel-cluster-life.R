# A cluster's life across a parallel search: interrupts at any moment, dead
# workers, where the workers find plexor, and what fn needs on them. Each
# case runs in a real child R process that gets real signals; its PSOCK
# workers are not signalled (as remote workers, or workers in a session of
# their own, are not when the user presses Ctrl-C).

# The child's script: a cluster of 2 and a search of slow jobs (each
# evaluation `sleep` seconds); `ready` is written once the search runs.
cluster_child <- function(..., sleep = 0.1, dots = "") {
  start_child(c(
    "library(plexor)",
    "cluster <- parallel::makeCluster(2)",
    sprintf(paste0("slow <- local({ path <- paths$ready; function(x, ...) {",
                   " if (!file.exists(path)) writeLines('go', path); Sys.sleep(%s); sum(x^2) } })"),
            sleep),
    "control <- plexor_control(seed = 4, max_evaluations = 20000, parallel = TRUE, cluster = cluster)",
    "shown <- character()",
    "run <- function(...) withCallingHandlers(tryCatch(plexor(slow, c(-1, -1), c(1, 1), ..., control = control),",
    "    interrupt = function(i) 'interrupted', error = identity),",
    "  message = function(m) { shown <<- c(shown, conditionMessage(m)); invokeRestart('muffleMessage') },",
    "  warning = function(w) { shown <<- c(shown, conditionMessage(w)); invokeRestart('muffleWarning') })",
    ...))
}

interrupt_child <- function(child, after, gaps = numeric()) {
  wait_for_file(child$ready)
  Sys.sleep(after)
  pid <- child_pid(child)
  tools::pskill(pid, tools::SIGINT)
  for (gap in gaps) {
    Sys.sleep(gap)
    tools::pskill(pid, tools::SIGINT)
  }
}

# What other code then gets from the cluster: right values or an error, never
# wrong values.
probe_lines <- c(
  "probe <- tryCatch(unlist(parallel::parLapply(cluster, 1:4, function(i) i * 10)),",
  "                  error = function(e) 'error')",
  "again <- tryCatch(plexor(function(x) sum(x^2), c(-1, -1), c(1, 1),",
  "  control = plexor_control(seed = 4, max_evaluations = 200, parallel = TRUE, cluster = cluster)),",
  "  error = identity)")

test_that("two Ctrl-C leave the cluster answered or stopped with a clear message, never out of step", {
  skip_on_os("windows")
  skip_if_valgrind()
  for (gap in c(0.3, 1.5)) {
    child <- cluster_child(
      "result <- run()",
      probe_lines,
      "saveRDS(list(result = result, shown = shown, probe = probe, again = again), paths$answer)",
      sleep = 0.4)
    interrupt_child(child, after = 1, gaps = gap)
    answer <- readRDS(wait_for_file(child$answer))
    expect_s3_class(answer$result, "plexor")
    expect_identical(answer$result$termination, "interrupted")
    expect_match(answer$shown, "^plexor: waiting for the jobs of this loop that the cluster's 2 workers are running",
                 all = FALSE)
    expect_match(answer$shown, "plexor stopped the cluster's 2 workers", all = FALSE, fixed = TRUE)
    expect_false(any(grepl("plexor: plexor", answer$shown, fixed = TRUE)))
    # The stopped cluster refuses work; it never answers with old values.
    expect_identical(answer$probe, "error")
    expect_s3_class(answer$again, "plexor_worker_died")
    expect_match(conditionMessage(answer$again), "^a worker of the cluster died or cannot be reached")
  }
})

test_that("a Ctrl-C while fn and a large `...` are sent leaves every worker answered and read", {
  skip_on_os("windows")
  skip_if_valgrind()
  child <- start_child(c(
    "library(plexor)",
    "cluster <- parallel::makeCluster(2)",
    "big <- runif(2.5e7)  # 200 MB of `...`",
    "writeLines('go', paths$ready)",
    "shown <- character()",
    "result <- withCallingHandlers(tryCatch(plexor(function(x, big) sum(x^2), c(-1, -1), c(1, 1), big = big,",
    "  control = plexor_control(seed = 4, parallel = TRUE, cluster = cluster)),",
    "  interrupt = function(i) 'interrupted'),",
    "  message = function(m) { shown <<- c(shown, conditionMessage(m)); invokeRestart('muffleMessage') },",
    "  warning = function(w) { shown <<- c(shown, conditionMessage(w)); invokeRestart('muffleWarning') })",
    "rm(big)",
    "probe <- unlist(parallel::parLapply(cluster, 1:4, function(i) i * 10))",
    "idle <- parallel::clusterEvalQ(cluster, plexor:::worker_state$search)",
    "saveRDS(list(result = result, shown = shown, probe = probe, idle = idle), paths$answer)"))
  interrupt_child(child, after = 0.3)
  answer <- readRDS(wait_for_file(child$answer, seconds = 120))
  # It says what it waits for, then ends as an interrupted search ends.
  expect_identical(answer$shown[[1L]], paste0(
    "plexor: waiting for the cluster's workers to receive `fn` and its data; the search ",
    "then stops as interrupted; press Ctrl-C again to stop waiting\n"))
  expect_s3_class(answer$result, "plexor")
  expect_identical(answer$result$termination, "interrupted")
  expect_identical(answer$result$counts, 0L)
  expect_match(answer$shown, "^plexor: interrupted at evaluation 1", all = FALSE)
  expect_identical(answer$probe, c(10, 20, 30, 40))
  expect_identical(answer$idle, list(NULL, NULL))
})

test_that("a worker killed during a search is reported as a dead worker, not as a failure of fn", {
  skip_if_valgrind()
  cluster <- parallel::makeCluster(2)
  on.exit(try(parallel::stopCluster(cluster), silent = TRUE))
  # The worker that evaluates a point near the minimum kills itself.
  deadly <- function(x) {
    v <- sum(x^2)
    if (v < 1e-2) tools::pskill(Sys.getpid(), tools::SIGKILL)
    v
  }
  died <- tryCatch(plexor(deadly, c(-1, -1), c(1, 1),
                          control = plexor_control(seed = 5, parallel = TRUE, cluster = cluster)),
                   error = identity)
  expect_s3_class(died, "plexor_worker_died")
  expect_s3_class(died, "plexor_error")
  expect_match(conditionMessage(died), "^a worker of the cluster died or cannot be reached")
  expect_gt(died$result$counts, 0L)
  expect_identical(died$result$termination, "failed")
  # The cluster was stopped with it: reusing it says so.
  reused <- tryCatch(plexor(function(x) sum(x^2), c(-1, -1), c(1, 1),
                            control = plexor_control(seed = 5, parallel = TRUE, cluster = cluster)),
                     error = identity)
  expect_s3_class(reused, "plexor_worker_died")
  expect_match(conditionMessage(reused), "make a new cluster", fixed = TRUE)
})

test_that("workers load plexor from the library it was loaded from, not from their library paths", {
  skip_on_os("windows")
  skip_if_valgrind()
  child <- start_child(c(
    "library <- find.package('plexor')",
    "library <- dirname(library)",
    "# This session finds plexor only through lib.loc, its workers not at all.",
    ".libPaths(character())",
    "Sys.unsetenv(c('R_LIBS', 'R_LIBS_USER', 'R_LIBS_SITE'))",
    "library(plexor, lib.loc = library)",
    "cluster <- parallel::makeCluster(1)",
    "control <- plexor_control(seed = 3, max_evaluations = 300, parallel = TRUE)",
    "alone <- plexor(function(x) sum(x^2), c(-1, -1), c(1, 1), control = control)",
    "control$cluster <- cluster",
    "there <- tryCatch(plexor(function(x) sum(x^2), c(-1, -1), c(1, 1), control = control), error = identity)",
    "alone$call <- NULL; if (inherits(there, 'plexor')) there$call <- NULL",
    "where <- parallel::clusterEvalQ(cluster, getNamespaceInfo('plexor', 'path'))[[1]]",
    "saveRDS(list(same = identical(alone, there), there = there, where = where, library = library),",
    "        paths$answer)"))
  answer <- readRDS(wait_for_file(child$answer))
  expect_true(answer$same, info = if (inherits(answer$there, "error")) conditionMessage(answer$there))
  # The package's own directory, whatever links lead to it (R CMD check
  # reaches it through one).
  expect_identical(normalizePath(answer$where),
                   normalizePath(file.path(answer$library, "plexor")))
})

test_that("fn's globals and packages reach the workers through globals and packages, and a missing one is explained", {
  skip_on_os("windows")
  skip_if_valgrind()
  child <- start_child(c(
    "library(plexor)",
    "library(tools)  # file_path_sans_ext(), attached only here",
    "simulate <- function(p) sum((p - 0.25)^2)  # masks stats::simulate on a bare worker",
    "offset <- nchar(file_path_sans_ext('a.txt'))",
    "fn <- function(x) simulate(x) + offset",
    "cluster <- parallel::makeCluster(2)",
    "control <- function(...) plexor_control(seed = 8, max_evaluations = 400, parallel = TRUE, ...)",
    "alone <- plexor(fn, c(-1, -1), c(1, 1), control = control())",
    "bare <- tryCatch(plexor(fn, c(-1, -1), c(1, 1), control = control(cluster = cluster)), error = identity)",
    "fn2 <- function(x) simulate(x) + nchar(file_path_sans_ext('a.txt'))",
    "unpackaged <- tryCatch(plexor(fn2, c(-1, -1), c(1, 1),",
    "  control = control(cluster = cluster, globals = 'simulate')), error = identity)",
    "given <- plexor(fn, c(-1, -1), c(1, 1),",
    "  control = control(cluster = cluster, globals = c('simulate', 'offset'), packages = 'tools'))",
    "listed <- plexor(fn, c(-1, -1), c(1, 1),",
    "  control = control(cluster = cluster, globals = list(simulate = simulate, offset = offset)))",
    "left <- parallel::clusterEvalQ(cluster, exists('simulate', envir = globalenv(), inherits = FALSE))",
    "alone$call <- given$call <- listed$call <- NULL",
    "saveRDS(list(bare = bare, unpackaged = unpackaged, same = identical(alone, given),",
    "             listed = identical(alone, listed), left = left), paths$answer)"))
  answer <- readRDS(wait_for_file(child$answer))
  for (failed in list(answer$bare, answer$unpackaged)) {
    expect_s3_class(failed, "plexor_error")
    expect_match(conditionMessage(failed), "`fn` ran on a worker of the cluster", fixed = TRUE)
    expect_match(conditionMessage(failed), "plexor_control(globals = ", fixed = TRUE)
  }
  expect_match(conditionMessage(answer$bare), "no applicable method for 'simulate'", fixed = TRUE)
  expect_match(conditionMessage(answer$unpackaged), "could not find function", fixed = TRUE)
  expect_true(answer$same)
  expect_true(answer$listed)
  # The workers keep nothing of a search.
  expect_identical(answer$left, list(FALSE, FALSE))
})

test_that("a search leaves the workers' own variables as it found them", {
  skip_if_valgrind()
  theirs <- list(target = "theirs", fresh = FALSE)
  cluster <- parallel::makeCluster(2)
  on.exit(parallel::stopCluster(cluster))
  parallel::clusterEvalQ(cluster, target <- "theirs")
  expect_identical(workers_after_shadowing_search(cluster, on_cluster_workers(cluster)),
                   list(theirs, theirs))
  skip_if_not_installed("mirai")
  mirai::daemons(2)
  on.exit(mirai::daemons(0), add = TRUE)
  mirai::collect_mirai(mirai::everywhere({}, target = "theirs"))
  expect_identical(workers_after_shadowing_search("mirai", function(expr) {
    mirai::collect_mirai(mirai::everywhere(eval(expr, globalenv()), .args = list(expr = expr)))
  }), list(theirs, theirs))
})

test_that("globals and packages are checked", {
  cases <- list(
    list(list(globals = 1), "`globals` must be NULL, the names of the objects"),
    list(list(globals = list(1)), "`globals` must be NULL, the names of the objects"),
    list(list(globals = NA_character_), "`globals` must be NULL"),
    list(list(packages = TRUE), "`packages` must be NULL or the names of the packages"))
  for (case in cases) {
    expect_error(do.call(plexor_control, case[[1L]]), case[[2L]], fixed = TRUE)
  }
  skip_if_valgrind()
  one <- parallel::makeCluster(1)
  on.exit(parallel::stopCluster(one))
  expect_error(plexor(function(x) sum(x^2), c(-1, -1), c(1, 1),
                      control = plexor_control(parallel = TRUE, cluster = one,
                                               globals = "no_such_object_here")),
               "`globals`: `no_such_object_here` not found from `fn`'s environment", fixed = TRUE)
})
