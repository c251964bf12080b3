# The engines of the parallel search: mirai daemons, a cluster made by
# mirai::make_cluster(), and what each gives back: the same outcome, fn's
# warnings in the search's order, a log written job by job.

skip_without_mirai <- function() {
  skip_if_not_installed("mirai")
  skip_if_valgrind()
}

with_daemons <- function(count, code) {
  mirai::daemons(count)
  on.exit(mirai::daemons(0))
  code
}

wavy <- function(p, centre) sum((p - centre)^2) + 0.2 * sum(cos(5 * p))

search_on <- function(cluster, fn = wavy, ...) {
  result <- plexor(fn, c(a = -2, b = -2, c = -2), c(2, 2, 2), centre = 0.3,
                   control = plexor_control(seed = 11, max_evaluations = 500, complexes = 4,
                                            parallel = TRUE, cluster = cluster,
                                            keep_evaluations = TRUE, ...))
  result$call <- NULL
  result
}

test_that("mirai daemons and a mirai cluster give the outcome of the search in this process", {
  skip_without_mirai()
  reference <- search_on(NULL)
  # One daemon, then two (as many as a CRAN check allows).
  for (count in 1:2) {
    with_daemons(count, {
      expect_identical(search_on("mirai"), reference, label = sprintf("%d daemons", count))
      # Workers keep nothing of a search.
      left <- mirai::collect_mirai(mirai::everywhere(plexor:::worker_state$search))
      expect_true(all(vapply(left, is.null, logical(1))))
    })
  }
  cluster <- mirai::make_cluster(2)
  on.exit(parallel::stopCluster(cluster))
  expect_identical(search_on(cluster), reference)
})

test_that("fn's warnings on workers are raised here in the search's order", {
  skip_without_mirai()
  noisy <- function(x) {
    if (x[[1L]] > 1.2) warning(sprintf("high a = %.4f", x[[1L]]), call. = FALSE)
    sum(x^2)
  }
  warned <- function(cluster) {
    seen <- character()
    withCallingHandlers(
      plexor(noisy, c(-2, -2), c(2, 2),
             control = plexor_control(seed = 1, max_evaluations = 200, parallel = TRUE,
                                      cluster = cluster)),
      warning = function(w) {
        seen <<- c(seen, conditionMessage(w))
        invokeRestart("muffleWarning")
      })
    seen
  }
  here <- warned(NULL)
  expect_gt(length(here), 3L)
  with_daemons(2, expect_identical(warned("mirai"), here))
  cluster <- parallel::makeCluster(2)
  on.exit(parallel::stopCluster(cluster))
  expect_identical(warned(cluster), here)
})

test_that("a worker's warning made an error names its own evaluation and point, as in this session", {
  skip_if_valgrind()
  noisy <- function(x, limit) {
    if (x[[1L]] > limit) warning(sprintf("high a = %.4f", x[[1L]]))
    sum(x^2)
  }
  # What plexor_last_error() holds once a warning of fn ended the search:
  # made an error by warn = 2, or taken by a handler outside the search.
  ended <- function(cluster, limit, how) {
    control <- plexor_control(seed = 1, max_evaluations = 200, parallel = TRUE,
                              cluster = cluster, keep_evaluations = TRUE)
    run <- function() plexor(noisy, c(-1, -1), c(1, 1), limit = limit, control = control)
    caught <- if (how == "warn = 2") {
      saved <- options(warn = 2)
      on.exit(options(saved))
      tryCatch(run(), error = identity)
    } else {
      tryCatch(run(), warning = identity)
    }
    error <- plexor_last_error()
    list(caught = conditionMessage(caught), message = conditionMessage(error), evaluation = error$evaluation, x = error$x,
         kept = error$result$evaluations, counts = error$result$counts)
  }
  cluster <- parallel::makeCluster(2)
  on.exit(parallel::stopCluster(cluster))
  # The first warning in the initial batch, then in a loop.
  for (limit in c(0.9, 0.99)) {
    for (how in c("warn = 2", "handler")) {
      here <- ended(NULL, limit, how)
      expect_false(anyNA(here$x))
      expect_identical(suppressMessages(ended(cluster, limit, how)), here,
                       label = paste(limit, how))
    }
  }
  expect_match(here$message, "^the search ended at evaluation 20, x = ")
})

test_that("cluster = \"mirai\" without daemons or a dead daemon say what is wrong", {
  skip_without_mirai()
  expect_error(plexor(function(x) sum(x^2), c(-1, -1), c(1, 1),
                      control = plexor_control(parallel = TRUE, cluster = "mirai")),
               "none are set: start them first, e.g. mirai::daemons(4)", fixed = TRUE)
  deadly <- function(x) {
    v <- sum(x^2)
    if (v < 1e-2) tools::pskill(Sys.getpid(), tools::SIGKILL)
    v
  }
  with_daemons(2, {
    died <- tryCatch(plexor(deadly, c(-1, -1), c(1, 1),
                            control = plexor_control(seed = 5, parallel = TRUE, cluster = "mirai")),
                     error = identity)
    expect_s3_class(died, "plexor_worker_died")
    expect_match(conditionMessage(died), "^a worker of the cluster died or cannot be reached")
    expect_gt(died$result$counts, 0L)
  })
  # A cluster of mirai::make_cluster() answers for the dead node with mirai's
  # code of a lost connection, which is no failure of a job.
  cluster <- mirai::make_cluster(2)
  on.exit(try(parallel::stopCluster(cluster), silent = TRUE))
  died <- tryCatch(plexor(deadly, c(-1, -1), c(1, 1),
                          control = plexor_control(seed = 5, parallel = TRUE, cluster = cluster)),
                   error = identity)
  expect_s3_class(died, "plexor_worker_died")
  expect_match(conditionMessage(died), "Connection reset", fixed = TRUE)
  expect_gt(died$result$counts, 0L)
})

# The engines that answer job by job, as a child's set-up line and the
# `cluster` it gives: a PSOCK cluster, and mirai daemons where mirai is there.
child_engines <- function() {
  engines <- list(psock = c("cluster <- parallel::makeCluster(2)", "cluster"))
  if (requireNamespace("mirai", quietly = TRUE)) {
    engines$mirai <- c("mirai::daemons(2)", "'mirai'")
  }
  engines
}

# Runs code with a cluster of 2 workers of an engine of child_engines().
with_engine <- function(engine, code) {
  if (engine == "mirai") return(with_daemons(2, code("mirai")))
  cluster <- parallel::makeCluster(2)
  on.exit(parallel::stopCluster(cluster))
  code(cluster)
}

test_that("a killed session has logged every job read, in order, and its log resumes to the same outcome", {
  skip_if_valgrind()
  skip_on_os("windows")
  control <- function(...) plexor_control(seed = 21, parallel = TRUE, complexes = 4,
                                          max_evaluations = 600, ...)
  reference <- plexor(function(x) sum((x - 0.2)^2), c(-1, -1, -1), c(1, 1, 1),
                      control = control(keep_evaluations = TRUE))
  for (engine in names(child_engines())) {
    setup <- child_engines()[[engine]]
    path <- tempfile(fileext = ".csv")
    child <- start_child(c(
      "library(plexor)",
      setup[[1L]],
      sprintf("path <- %s", deparse(path)),
      "slow <- function(x) { Sys.sleep(0.03); sum((x - 0.2)^2) }",
      "writeLines('go', paths$ready)",
      "plexor(slow, c(-1, -1, -1), c(1, 1, 1), control = plexor_control(seed = 21, parallel = TRUE,",
      sprintf("  complexes = 4, max_evaluations = 600, cluster = %s, log = path))", setup[[2L]])))
    wait_for_file(child$ready)
    # The log grows job by job: counts between the ends of loops appear.
    ends <- c(0L, reference$history$evaluations)
    seen <- integer()
    deadline <- Sys.time() + 60
    while (length(setdiff(seen, ends)) < 2L && Sys.time() < deadline) {
      if (file.exists(path)) {
        rows <- tryCatch(nrow(plexor_read_log(path)), error = function(e) NA_integer_)
        if (!is.na(rows)) seen <- union(seen, rows)
      }
      Sys.sleep(0.01)
    }
    kill_child(child)
    expect_gte(length(setdiff(seen, ends)), 2L, label = engine)
    logged <- plexor_read_log(path)
    expect_lt(nrow(logged), reference$counts, label = engine)
    expect_identical(unname(as.matrix(logged[, -1L])),
                     unname(as.matrix(reference$evaluations[seq_len(nrow(logged)), -1L])),
                     label = engine)
    # Without the pause, fn gives the same values: the resume says so.
    resumed <- plexor(function(x) sum((x - 0.2)^2), c(-1, -1, -1), c(1, 1, 1),
                      control = control(log = path, resume = "force"))
    for (field in c("par", "value", "counts", "iterations", "termination", "history")) {
      expect_identical(resumed[[field]], reference[[field]], label = paste(engine, field))
    }
    unlink(path)
  }
})

test_that("the progress bar counts evaluations as jobs return, and its clock runs while they do", {
  skip_if_valgrind()
  slow <- function(x) { Sys.sleep(0.05); sum(x^2) }
  # cli's logger shows every update of the bar, with its count.
  saved <- options(plexor.progress_bar = TRUE, cli.progress_show_after = 0,
                   cli.progress_handlers_only = "logger")
  on.exit(options(saved))
  for (engine in names(child_engines())) {
    run <- with_engine(engine, function(cluster) {
      shown <- utils::capture.output(
        result <- plexor(slow, c(-1, -1), c(1, 1),
                         control = plexor_control(seed = 1, max_evaluations = 120, complexes = 2,
                                                  parallel = TRUE, cluster = cluster)))
      list(shown = shown, result = result)
    })
    shown <- run$shown
    result <- run$result
    updates <- grep(" [0-9]+/120 updated$", shown, value = TRUE)
    counts <- as.integer(sub(".* ([0-9]+)/120 updated$", "\\1", updates))
    # Counts between the ends of the batch and loops: the bar follows the jobs.
    expect_gte(sum(!counts %in% c(0L, result$history$evaluations)), 2L, label = engine)
    expect_true(all(diff(counts) >= 0L), label = engine)
  }
})
