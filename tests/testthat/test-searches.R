# Several searches as one calibration: each search is the search run alone
# with its own seed and share of the budget, and the outcome is the same on
# any engine, any number of workers and after a resume.

several <- function(cluster = NULL, ...) {
  plexor(bumpy, bounds$lower, bounds$upper, centre = 0.3, width = 5,
         control = plexor_control(seed = 11, max_evaluations = 900, complexes = 3,
                                  parallel = TRUE, searches = 3, cluster = cluster, ...))
}

test_that("each search is the search run alone with its seed and share of the budget", {
  result <- several()
  searches <- result$searches
  expect_identical(searches$search, 1:3)
  expect_identical(searches$seed[[1L]], 11L)
  expect_identical(anyDuplicated(searches$seed), 0L)
  expect_identical(result$best_search, which.min(searches$value))
  expect_identical(result$value, min(searches$value))
  shares <- c(300L, 300L, 300L)
  expect_identical(searches$share, shares)
  for (s in 1:3) {
    alone <- plexor(bumpy, bounds$lower, bounds$upper, centre = 0.3, width = 5,
                    control = plexor_control(seed = searches$seed[[s]],
                                             max_evaluations = shares[[s]],
                                             complexes = 3, parallel = TRUE))
    expect_identical(searches$value[[s]], alone$value)
    expect_identical(unlist(searches[s, c("a", "b", "c")], use.names = FALSE),
                     unname(alone$par))
    expect_identical(searches$evaluations[[s]], alone$counts)
    if (s == result$best_search) expect_identical(result$history, alone$history)
  }
  # An uneven budget: the first searches take one more each.
  expect_identical(plexor:::search_budgets(1001L, 3L), c(334L, 334L, 333L))
  printed <- capture.output(print(result))
  expect_match(printed, "Searches:   3, each with its own seed and 300 evaluations of the budget", fixed = TRUE, all = FALSE)
  expect_match(capture.output(print(summary(result))),
               sprintf("the result is search %d's", result$best_search),
               fixed = TRUE, all = FALSE)
})

test_that("the serial search and restarts run per search, and the seed comes from R", {
  set.seed(3)
  a <- plexor(function(x) sum((x - 0.2)^2), c(-1, -1), c(1, 1),
              control = plexor_control(max_evaluations = 2000, searches = 2,
                                       restarts = 2, polish = TRUE))
  set.seed(3)
  b <- plexor(function(x) sum((x - 0.2)^2), c(-1, -1), c(1, 1),
              control = plexor_control(max_evaluations = 2000, searches = 2,
                                       restarts = 2, polish = TRUE))
  a$call <- b$call <- NULL
  expect_identical(a, b)
  expect_false(is.null(a$restarts))
  expect_lt(max(a$searches$value), 1e-10)
  # Maximised: the best search has the largest value.
  up <- plexor(function(x) -sum(abs(x - 0.2)), c(-1, -1), c(1, 1),
               control = plexor_control(seed = 2, max_evaluations = 300, searches = 3,
                                        fnscale = -1))
  expect_identical(up$value, max(up$searches$value))
  expect_identical(up$best_search, which.max(up$searches$value))
})

test_that("the outcome is identical in this process, on a PSOCK cluster and on mirai daemons", {
  here <- several(restarts = 1)
  cluster <- new_cluster(2)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  expect_identical(outcome(several(cluster, restarts = 1)), outcome(here))
  skip_if_not_installed("mirai")
  mirai::daemons(2)
  on.exit(mirai::daemons(0), add = TRUE)
  expect_identical(outcome(several("mirai", restarts = 1)), outcome(here))
})

test_that("a cluster with more workers than the searches use is told so once", {
  cluster <- new_cluster(2)
  on.exit(parallel::stopCluster(cluster))
  messages <- character()
  withCallingHandlers(
    plexor(function(x) sum(x^2), c(-1, -1), c(1, 1),
           control = plexor_control(seed = 1, max_evaluations = 200, complexes = 1,
                                    parallel = TRUE, cluster = cluster)),
    message = function(m) {
      messages <<- c(messages, conditionMessage(m))
      invokeRestart("muffleMessage")
    })
  expect_identical(length(messages), 1L)
  expect_match(messages, "2 workers, but 1 search of 1 complex can keep at most 1 of them busy; set `searches = 2`",
               fixed = TRUE)
})

test_that("what several searches do not take is refused before any evaluation", {
  fn <- function(x) stop("fn was called")
  cases <- list(
    list(quote(plexor_control(searches = 0)), "`searches` must be a whole number of at least 1"),
    list(quote(plexor(fn, c(0, 0), c(1, 1),
                      control = plexor_control(searches = 5, max_evaluations = 4))),
         "cannot be shared by 5 searches"))
  for (case in cases) expect_error(eval(case[[1L]]), case[[2L]], fixed = TRUE)
})

test_that("a calibration killed mid-run resumes from its log to the identical outcome", {
  # The killed child evaluates natively; fn's sums differ under valgrind.
  skip_if_valgrind()
  path <- tempfile(fileext = ".csv")
  settings <- "seed = 5, max_evaluations = 1200, complexes = 3, parallel = TRUE, searches = 3, restarts = 1"
  whole <- eval(parse(text = sprintf(
    "plexor(bumpy, bounds$lower, bounds$upper, centre = 0.3, width = 5, control = plexor_control(%s))",
    settings)))
  child <- start_child(c(
    "library(plexor)",
    "calls <- 0L",
    sprintf("bumpy <- %s", paste(deparse(bumpy), collapse = "\n")),
    "fn <- function(x, centre, width) { calls <<- calls + 1L; if (calls == 700L) { writeLines('go', paths$ready); Sys.sleep(120) }; bumpy(x, centre, width) }",
    sprintf("plexor(fn, c(a = -2, b = -2, c = -2), c(2, 2, 2), centre = 0.3, width = 5, control = plexor_control(%s, log = %s))",
            settings, deparse(path))))
  wait_for_file(child$ready)
  kill_child(child)
  expect_identical(nrow(read.csv(path, comment.char = "#")), 699L)
  calls <- 0L
  counting <- function(x, centre, width) {
    calls <<- calls + 1L
    bumpy(x, centre, width)
  }
  expect_error(plexor(counting, bounds$lower, bounds$upper, centre = 0.3, width = 5,
                      control = eval(parse(text = sprintf("plexor_control(%s, log = path)", settings)))),
               "exists: set resume = TRUE", fixed = TRUE)
  resumed <- plexor(counting, bounds$lower, bounds$upper, centre = 0.3, width = 5,
                    control = eval(parse(text = sprintf(
                      "plexor_control(%s, log = path, resume = TRUE)", settings))))
  expect_identical(calls, sum(whole$searches$evaluations) - 699L)
  resumed$call <- whole$call <- NULL
  expect_identical(resumed$searches_log, normalizePath(path))
  resumed$searches_log <- NULL
  resumed$control <- whole$control
  expect_identical(resumed, whole)
  # Another seed does not go on with this log.
  expect_error(plexor(counting, bounds$lower, bounds$upper, centre = 0.3, width = 5,
                      control = eval(parse(text = sprintf(
                        "plexor_control(%s, log = path, resume = TRUE)",
                        sub("seed = 5", "seed = 6", settings))))),
               "seed: 5 in the log, 6 now", fixed = TRUE)
})

test_that("fn's failures on a worker end the calibration as in this process, naming the search", {
  cluster <- new_cluster(2)
  on.exit(parallel::stopCluster(cluster))
  control <- function(cluster) {
    plexor_control(seed = 1, max_evaluations = 600, searches = 2, parallel = TRUE,
                   cluster = cluster)
  }
  failing <- list(
    list(fn = function(x) if (x[1] > 0.9) NA else sum(x^2), class = "plexor_error",
         here = "search 1 of 2: `fn`", there = "search 1 of 2: `fn` returned NaN at evaluation 5"),
    list(fn = function(x) if (x[1] > 0.9) stop("model blew up") else sum(x^2), class = "error",
         here = "failed at evaluation 5", there = "fn failed at evaluation 5 of search 1 (on a worker): model blew up"),
    list(fn = function(x) if (x[1] > 0.9) "oops" else sum(x^2), class = "error",
         here = "returned \"oops\" (character) at evaluation 5",
         there = "returned \"oops\" (character) at evaluation 5 of search 1"))
  for (case in failing) {
    expect_error(suppressMessages(plexor(case$fn, c(-1, -1), c(1, 1), control = control(NULL))),
                 case$here, fixed = TRUE, class = case$class)
    expect_error(suppressMessages(plexor(case$fn, c(-1, -1), c(1, 1), control = control(cluster))),
                 case$there, fixed = TRUE, class = case$class)
  }
})

test_that("fn's failure in one search keeps the work of every search", {
  cluster <- new_cluster(2)
  on.exit(parallel::stopCluster(cluster))
  sphere <- function(x) sum((x - 0.3)^2)
  control <- function(...) {
    plexor_control(seed = 1, max_evaluations = 1800, searches = 3, restarts = Inf, ...)
  }
  whole <- plexor(sphere, rep(-1, 3), rep(1, 3), control = control())
  # The licence is lost at the 900th call: search 2's 300th evaluation in
  # this process, where the searches run one after another.
  for (case in list(list(), list(log = tempfile(fileext = ".csv")))) {
    calls <- 0L
    fn <- function(x) {
      calls <<- calls + 1L
      if (calls == 900L) stop("licence lost")
      sphere(x)
    }
    failure <- tryCatch(plexor(fn, rep(-1, 3), rep(1, 3), control = do.call(control, case)),
                        plexor_error = function(e) e)
    expect_match(conditionMessage(failure), "licence lost", fixed = TRUE)
    expect_match(conditionMessage(failure), "The work done is kept: plexor_last_error()$result",
                 fixed = TRUE)
    expect_identical(plexor_last_error(), failure)
    kept <- failure$result$searches
    expect_identical(failure$result$termination, "failed")
    # Search 1 ended before the failure, as it ends without one.
    expect_identical(kept[1L, ], whole$searches[1L, ])
    expect_identical(kept$termination[[2L]], "failed")
    expect_lt(kept$evaluations[[2L]], 300L)
    if (!is.null(case$log)) expect_match(conditionMessage(failure), "resume = TRUE", fixed = TRUE)
  }
  # On a cluster, and with a batch fn, the searches run side by side: each
  # keeps its work.
  failing <- function(x) {
    if (is.matrix(x)) return(apply(x, 1, failing))
    if (x[1] > 0.29 && x[1] < 0.291) stop("licence lost") else sphere(x)
  }
  for (case in list(list(parallel = TRUE, cluster = cluster), list(batch = TRUE))) {
    failure <- tryCatch(plexor(failing, rep(-1, 3), rep(1, 3), control = do.call(control, case)),
                        plexor_error = function(e) e)
    expect_match(conditionMessage(failure), "licence lost", fixed = TRUE)
    expect_identical(nrow(failure$result$searches), 3L)
    expect_true(all(failure$result$searches$evaluations > 0L))
  }
})

test_that("the Hessian of several searches is the best search's, as it computes it alone", {
  fn <- function(x, centre) sum((x - centre)^2 * c(1, 4)) + 0.1 * sum(cos(7 * x))
  result <- plexor(fn, c(u = -1, v = -1), c(1, 1), centre = 0.3, hessian = TRUE,
                   control = plexor_control(seed = 4, max_evaluations = 1200, searches = 3))
  best <- result$searches[result$best_search, ]
  alone <- plexor(fn, c(u = -1, v = -1), c(1, 1), centre = 0.3, hessian = TRUE,
                  control = plexor_control(seed = best$seed, max_evaluations = best$share))
  expect_identical(result$hessian, alone$hessian)
  expect_identical(result$hessian_counts, alone$hessian_counts)
})

test_that("trace = TRUE reports the calibration and each search as it ends; nothing by default", {
  run <- function(...) {
    capture.output(invisible(plexor(function(x) sum(x^2), c(-1, -1), c(1, 1),
                          control = plexor_control(seed = 2, max_evaluations = 600,
                                                   searches = 2, ...))))
  }
  for (log in list(NULL, tempfile(fileext = ".csv"))) {
    printed <- run(trace = TRUE, report_every = 200, log = log)
    expect_match(printed, "^plexor: 200/600 evaluations, best value", all = FALSE)
    ends <- grep("^plexor: search [12] of 2 stopped after [0-9]+ evaluations \\(", printed,
                 value = TRUE)
    expect_length(ends, 2L)
    expect_identical(run(log = if (!is.null(log)) tempfile(fileext = ".csv")), character())
  }
})
