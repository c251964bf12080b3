# Several searches of fixed, log-scale and integer parameters: each search
# moves on its own scale, fn gets the model's, and the outcome is each search
# run alone, whether the searches log, resume or run on a cluster.

model <- function(x, target) {
  stopifnot(length(x) == 4L, identical(names(x), c("rate", "frac", "layers", "k")))
  sum((log(x[c("rate", "frac")]) - log(target[1:2]))^2) + (x[["layers"]] - target[[3]])^2 / 10
}
mapped_lower <- c(rate = 0.01, frac = 0.05, layers = 1, k = 0)
mapped_upper <- c(rate = 100, frac = 0.95, layers = 9, k = 5)
mapped_cases <- list(
  fixed = list(fixed = c(k = 2.5)),
  log = list(transform = c(rate = "log"), fixed = c(k = 1)),
  integer = list(integer = "layers", fixed = c(k = 1)),
  all = list(fixed = c(k = 3), transform = c(rate = "log", frac = "logit"), integer = "layers"))

mapped_searches <- function(case, ...) {
  plexor(model, mapped_lower, mapped_upper, target = c(2, 0.3, 4),
         fixed = case$fixed, transform = case$transform, integer = case$integer,
         control = plexor_control(seed = 21, max_evaluations = 600, searches = 3, ...))
}

test_that("each search of mapped parameters is the search run alone, fn on the model's scale", {
  for (name in names(mapped_cases)) {
    case <- mapped_cases[[name]]
    result <- mapped_searches(case)
    searches <- result$searches
    expect_identical(result$value, min(searches$value), label = name)
    # The searches' points are the model's: fixed values, whole integers.
    fixed <- names(case$fixed)
    expect_true(all(searches[[fixed]] == case$fixed[[fixed]]), label = name)
    if (!is.null(case$integer)) {
      expect_true(all(searches$layers == round(searches$layers)), label = name)
    }
    for (s in 1:3) {
      alone <- plexor(model, mapped_lower, mapped_upper, target = c(2, 0.3, 4),
                      fixed = case$fixed, transform = case$transform, integer = case$integer,
                      control = plexor_control(seed = searches$seed[[s]],
                                               max_evaluations = searches$share[[s]]))
      expect_identical(unlist(searches[s, names(mapped_lower)], use.names = FALSE),
                       unname(alone$par), label = paste(name, s))
      expect_identical(searches$value[[s]], alone$value, label = paste(name, s))
      if (s == result$best_search) {
        expect_identical(result$parameters, alone$parameters, label = name)
        expect_identical(result$history, alone$history, label = name)
      }
    }
    # The same outcome through the searches' log.
    path <- tempfile(fileext = ".csv")
    logged <- mapped_searches(case, log = path)
    expect_identical(logged$searches, searches, label = name)
    expect_identical(logged$par, result$par, label = name)
    rows <- read.csv(path, comment.char = "#")
    expect_true(all(rows$k == case$fixed[[fixed]]), label = name)
  }
})

test_that("a log of mapped searches resumes exactly, in this process and on a cluster", {
  case <- mapped_cases$all
  whole <- mapped_searches(case)
  path <- tempfile(fileext = ".csv")
  mapped_searches(case, log = path)
  # Cut to its header and first 250 values, as a killed run leaves it.
  text <- readLines(path)
  body <- which(!startsWith(text, "#"))[[1L]]
  writeLines(text[seq_len(body + 250L)], path)
  calls <- 0L
  counted <- function(x, target) {
    calls <<- calls + 1L
    model(x, target)
  }
  resumed <- plexor(counted, mapped_lower, mapped_upper, target = c(2, 0.3, 4),
                    fixed = case$fixed, transform = case$transform, integer = case$integer,
                    control = plexor_control(seed = 21, max_evaluations = 600, searches = 3,
                                             log = path, resume = TRUE))
  expect_identical(calls, sum(whole$searches$evaluations) - 250L)
  expect_identical(resumed$searches, whole$searches)
  expect_identical(resumed$par, whole$par)
  cluster <- new_cluster(2)
  on.exit(parallel::stopCluster(cluster))
  there <- suppressMessages(mapped_searches(case, cluster = cluster, parallel = TRUE))
  here <- mapped_searches(case, parallel = TRUE)
  expect_identical(outcome(there), outcome(here))
  # Whole tasks on the workers log their points on the model's scale, and
  # the log resumes here.
  path <- tempfile(fileext = ".csv")
  suppressMessages(mapped_searches(case, cluster = cluster, parallel = TRUE, log = path))
  rows <- read.csv(path, comment.char = "#")
  expect_true(all(rows$k == case$fixed[["k"]]))
  expect_true(all(rows$layers == round(rows$layers)))
  text <- readLines(path)
  body <- which(!startsWith(text, "#"))[[1L]]
  writeLines(text[seq_len(body + 250L)], path)
  resumed <- mapped_searches(case, parallel = TRUE, log = path, resume = TRUE)
  expect_identical(resumed$searches, here$searches)
  expect_identical(resumed$par, here$par)
  expect_identical(resumed$history, here$history)
})
