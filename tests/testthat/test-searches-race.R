# Several searches that race for the budget (share = "halving"): each search
# is the search run alone with the last round's budget, stopped where the
# race stops it, and the outcome is the same in this process, with a batch
# fn, on a cluster, through a session and after a resume from any point.

rastrigin <- function(x) 10 * length(x) + sum(x^2 - 10 * cos(2 * pi * x))
race_control <- function(...) {
  plexor_control(seed = 3, max_evaluations = 2400, searches = 4, share = "halving",
                 restarts = Inf, ...)
}
race <- function(...) {
  plexor(rastrigin, rep(-4, 4), rep(6, 4), control = race_control(...))
}

test_that("the schedule halves the searches and spends no more than the budget", {
  cases <- list(list(budget = 2400L, k = 4L, alive = c(4L, 2L, 1L), at = c(200L, 600L, 1400L)),
                list(budget = 1000L, k = 2L, alive = c(2L, 1L), at = c(250L, 750L)),
                list(budget = 1001L, k = 5L, alive = c(5L, 3L, 2L, 1L), at = c(50L, 133L, 258L, 508L)),
                list(budget = 7L, k = 1L, alive = 1L, at = 7L))
  for (case in cases) {
    schedule <- plexor:::race_schedule(case$budget, case$k)
    expect_identical(schedule$alive, case$alive)
    expect_identical(schedule$checkpoints, case$at)
    rounds <- diff(c(0L, schedule$checkpoints)) * schedule$alive
    expect_lte(sum(rounds), case$budget)
  }
})

test_that("each search is the search alone with the last round's budget, cut where the race stops it", {
  result <- race()
  searches <- result$searches
  expect_identical(searches$share, c(600L, 200L, 1400L, 200L))
  expect_identical(searches$termination == "dropped", c(TRUE, TRUE, FALSE, TRUE))
  expect_identical(searches$evaluations, searches$share)
  expect_lte(sum(searches$evaluations), 2400L)
  expect_identical(result$best_search, 3L)
  expect_identical(result$value, min(searches$value))
  for (s in 1:4) {
    values <- numeric()
    alone <- plexor(function(x) {
      values[[length(values) + 1L]] <<- rastrigin(x)
      values[[length(values)]]
    }, rep(-4, 4), rep(6, 4),
    control = plexor_control(seed = searches$seed[[s]], max_evaluations = 1400,
                             restarts = Inf))
    # The race's decision: the best of the first values decides who goes on.
    expect_identical(searches$value[[s]], min(values[seq_len(searches$share[[s]])]))
    if (s == 3L) {
      expect_identical(unname(result$par), unname(alone$par))
      expect_identical(result$history, alone$history)
    }
  }
  expect_match(capture.output(print(result)),
               "Searches:   4, each with its own seed, racing for the budget by halving (3 stopped by the race); the result is search 3's",
               fixed = TRUE, all = FALSE)
  expect_match(capture.output(print(summary(result))), "racing for the budget",
               fixed = TRUE, all = FALSE)
})

test_that("a race has one outcome in this process, with a batch fn, on a cluster and through a session", {
  here <- race(parallel = TRUE)
  batched <- plexor(function(x) 10 * ncol(x) + rowSums(x^2 - 10 * cos(2 * pi * x)),
                    rep(-4, 4), rep(6, 4), control = race_control(parallel = TRUE, batch = TRUE))
  expect_identical(batched$searches, here$searches)
  cluster <- new_cluster(2)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  on_cluster <- race(parallel = TRUE, cluster = cluster)
  expect_identical(on_cluster$searches, here$searches)
  expect_identical(on_cluster$par, here$par)
  session <- plexor_session(rep(-4, 4), rep(6, 4), control = race_control(parallel = TRUE))
  repeat {
    x <- plexor_ask(session)
    if (nrow(x) == 0L) break
    plexor_tell(session, apply(x, 1, rastrigin))
  }
  expect_identical(plexor_session_result(session)$searches, here$searches)
})

test_that("a resume from any point of a race's log makes the same decisions", {
  log <- tempfile(fileext = ".csv")
  on.exit(unlink(log), add = TRUE)
  whole <- race(log = log)
  expect_identical(whole$searches, race()$searches)
  lines <- readLines(log)
  header <- sum(startsWith(lines, "#")) + 1L
  # Within round 1, at its end, within round 2 and within the last.
  for (rows in c(150L, 800L, 1300L, 2000L)) {
    cut <- tempfile(fileext = ".csv")
    on.exit(unlink(cut), add = TRUE)
    writeLines(lines[seq_len(header + rows)], cut)
    resumed <- race(log = cut, resume = TRUE)
    expect_identical(resumed$searches, whole$searches)
    expect_identical(resumed$par, whole$par)
  }
  # A log of equal shares is not a race's.
  equal <- tempfile(fileext = ".csv")
  on.exit(unlink(equal), add = TRUE)
  plexor(rastrigin, rep(-4, 4), rep(6, 4),
         control = plexor_control(seed = 3, max_evaluations = 400, searches = 4,
                                  restarts = Inf, log = equal))
  expect_error(plexor(rastrigin, rep(-4, 4), rep(6, 4),
                      control = plexor_control(seed = 3, max_evaluations = 400,
                                               searches = 4, restarts = Inf,
                                               share = "halving", log = equal,
                                               resume = TRUE)),
               "share: unset in the log, halving now", fixed = TRUE)
})

test_that("a race's settings are checked before any work", {
  expect_error(plexor_control(share = "race"), "share", fixed = TRUE)
  expect_error(plexor(rastrigin, rep(-4, 4), rep(6, 4),
                      control = plexor_control(max_evaluations = 20, searches = 8,
                                               share = "halving")),
               "cannot be shared by 8 searches", fixed = TRUE)
})
