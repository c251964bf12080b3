# What a user reads and sees when values are odd: exact messages, no stand-in
# shown as a value, wording, and plots that draw odd searches.

# fn that returns `value` at its `at`-th evaluation and a sphere otherwise.
odd_at <- function(at, value) {
  calls <- 0L
  function(x) {
    calls <<- calls + 1L
    if (calls == at) value else sum(x^2)
  }
}

failure <- function(fn, ...) {
  tryCatch(plexor(fn, c(-1, -1), c(1, 1), ..., control = plexor_control(seed = 2)),
           plexor_error = function(e) e)
}

test_that("fn's unusable values get exact messages", {
  cases <- list(
    list(NULL, "^`fn` must return a single number, but returned NULL at evaluation 4, x = \\("),
    list(factor("b", levels = c("a", "b")),
         "^`fn` must return a single number, but returned a factor at evaluation 4, x = \\(.*a factor's codes are not values"),
    list(NaN, "^`fn` returned NaN at evaluation 4, .*plexor_control\\(nonfinite = \"worst\"\\) counts such values"),
    list(list(1), "but returned an object of class \"list\" and length 1 at evaluation 4"))
  for (case in cases) {
    error <- failure(odd_at(4L, case[[1L]]))
    expect_match(conditionMessage(error), case[[2L]])
    expect_identical(error$value, case[[1L]])
    expect_null(error$parent)
    expect_identical(error$result$counts, 3L)
  }
  # An integer is a number; a factor is refused however it is coded.
  expect_s3_class(plexor(function(x) 1L, 0, 1, control = plexor_control(max_evaluations = 30)),
                  "plexor")
})

test_that("numbers in messages are not padded to each other's width", {
  error <- failure(odd_at(4L, NaN))
  point <- sub("^.*x = \\(([^)]*)\\).*$", "\\1", conditionMessage(error))
  expect_false(grepl("  ", point))
  expect_false(grepl("( ", conditionMessage(error), fixed = TRUE))
})

test_that("bounds whose width is not a finite number are refused", {
  expect_error(plexor(function(x) sum(x), c(0, -1e308), c(1, 1e308)),
               "upper\\[2\\] - lower\\[2\\] = 1e\\+308 - \\(-1e\\+308\\) is not a finite number")
  expect_error(plexor(function(x) sum(x), c(a = -.Machine$double.xmax), .Machine$double.xmax),
               "upper\\[\"a\"\\] - lower\\[\"a\"\\]")
})

test_that("the stand-in for the worst value is never shown as a value", {
  # Every evaluation so far non-finite, then an interrupt-like end by an error.
  calls <- 0L
  fn <- function(x) {
    calls <<- calls + 1L
    if (calls > 6L) stop("gave up")
    NaN
  }
  for (fnscale in c(1, -1)) {
    calls <- 0L
    error <- NULL
    capture.output(error <- tryCatch(
      plexor(fn, c(-1, -1), c(1, 1), control = plexor_control(
        nonfinite = "worst", fnscale = fnscale, trace = TRUE, report_every = 2L)),
      plexor_error = function(e) e))
    result <- error$result
    expect_identical(result$value, NA_real_)
    expect_true(all(is.na(result$par)))
    printed <- capture.output(print(result))
    expect_true(any(grepl("^Best value: NA after 6 of", printed)))
    expect_false(any(grepl("e\\+308", printed)))
    expect_false(any(grepl("NA", capture.output(print(summary(result)))[-1L][
      grepl("Final population|note", capture.output(print(summary(result)))[-1L])])))
  }
  calls <- 0L
  trace <- capture.output(try(plexor(fn, c(-1, -1), c(1, 1), control = plexor_control(
    nonfinite = "worst", trace = TRUE, report_every = 2L)), silent = TRUE))
  expect_identical(trace, c("plexor: 2/10000 evaluations, best value none yet (0.0 s)",
                            "plexor: 4/10000 evaluations, best value none yet (0.0 s)",
                            "plexor: 6/10000 evaluations, best value none yet (0.0 s)"))
})

test_that("counts are singular or plural, and a search with no loop says so", {
  expect_output(one <- plexor(function(x) sum(x^2), c(-1, -1), c(1, 1),
                              control = plexor_control(seed = 1, kstop = 1, pcento = 0.5,
                                                       trace = TRUE, report_every = 1000L)),
                "stopped after [0-9]+ evaluations and [0-9]+ loops")
  expect_match(one$message, "over 1 loop$")
  expect_output(plexor:::report_finish(list(counts = 1L, iterations = 1L, termination = "x",
                                            value = 2)),
                "^plexor: stopped after 1 evaluation and 1 loop \\(x\\), best value 2$")
  restarted <- plexor(function(x) sum(x^2), c(-1, -1), c(1, 1),
                      control = plexor_control(seed = 1, restarts = 1))
  expect_identical(restarted$restarts, 1L)
  expect_output(print(summary(restarted)), "Restarts: 1 search after the first")

  early <- failure(odd_at(3L, NULL))$result
  shown <- capture.output(print(summary(early)))
  expect_true(any(grepl(paste0("^Final population: none; the search ended before ",
                               "its initial population was complete$"), shown)))
  expect_false(any(grepl("\\bNA\\b", shown[!grepl("^(Best value|x[12]) ", shown)])))
  expect_false(any(grepl("best of the initial population", shown)))
  expect_false(any(grepl("NA$", shown[grepl("^x[12] ", shown)])))
})

test_that("a budget smaller than the initial population is called a random sample", {
  sample <- plexor(function(x) sum(x^2), c(-1, -1), c(1, 1),
                   control = plexor_control(seed = 1, max_evaluations = 10, trace = TRUE,
                                            report_every = 100L)) |>
    expect_output("plexor: the budget of 10 evaluations was spent before the initial population of 25 points")
  expect_match(sample$message, "the result is the best of a random sample")
  expect_output(print(sample), "random sample")
  # Its one row of history is a sample, not a population of complexes.
  shown <- capture.output(print(summary(sample)))
  expect_true(any(grepl("^Final population: none, 10 of its 25 points sampled; worst value ", shown)))
  expect_false(any(grepl("complexes,", shown)))
  # A sample without a finite value does not claim a whole initial population.
  expect_error(plexor(function(x) NaN, c(-1, -1), c(1, 1),
                      control = plexor_control(nonfinite = "worst", max_evaluations = 20)),
               paste0("^every one of the 20 evaluations that the budget allows, fewer than ",
                      "the initial population of 25 points, gave a value that is not a finite"))
  # A budget that covers the initial population keeps its usual words.
  enough <- plexor(function(x) sum(x^2), c(-1, -1), c(1, 1),
                   control = plexor_control(seed = 1, max_evaluations = 25))
  expect_identical(enough$message, "the budget of 25 evaluations was spent")
})

test_that("plots draw odd searches: non-finite values, no or one loop, restarts, maximisation", {
  nonfinite <- function(x) if (x[1] > 0.5) NaN else sum((x - 0.2)^2) + 1
  infinite <- function(x) if (x[1] > 0.5) Inf else 10^(6 * sum(x^2))
  searches <- list(
    worst = plexor(nonfinite, c(-1, -1), c(1, 1), control = plexor_control(
      seed = 1, nonfinite = "worst", keep_evaluations = TRUE, max_evaluations = 600)),
    worst_log = plexor(infinite, c(-1, -1), c(1, 1), control = plexor_control(
      seed = 2, nonfinite = "worst", keep_evaluations = TRUE, max_evaluations = 800)),
    maximised_worst = plexor(function(x) -nonfinite(x), c(-1, -1), c(1, 1),
                             control = plexor_control(seed = 1, fnscale = -1, nonfinite = "worst",
                                                      keep_evaluations = TRUE,
                                                      max_evaluations = 600)),
    restarts = plexor(function(x) sum(x^2), c(-1, -1), c(1, 1), control = plexor_control(
      seed = 1, restarts = 2, keep_evaluations = TRUE, max_evaluations = 3000)),
    one_loop = plexor(function(x) sum(x^2), c(-1, -1), c(1, 1), control = plexor_control(
      seed = 1, max_evaluations = 60, keep_evaluations = TRUE)),
    no_loop = plexor(function(x) sum(x^2), c(-1, -1), c(1, 1), control = plexor_control(
      seed = 1, max_evaluations = 25, keep_evaluations = TRUE)),
    no_row = tryCatch(plexor(odd_at(5L, NULL), c(-1, -1), c(1, 1), control = plexor_control(
      seed = 1, keep_evaluations = TRUE)), plexor_error = function(e) e$result))
  expect_true(any(is.infinite(searches$worst_log$history$worst_f)))
  for (name in names(searches)) {
    for (what in list("value", c("value", "par"), "dotty")) {
      path <- tempfile(fileext = ".png")
      grDevices::png(path)
      expect_silent(plot(searches[[name]], what = what))
      grDevices::dev.off()
      expect_gt(file.size(path), 1000)
    }
  }
  # The log axis is chosen from the finite values only.
  expect_true(plexor:::use_log_scale(c(1, 1e4), NULL))
  expect_false(plexor:::use_log_scale(numeric(0), NULL))
})

test_that("the value plot's key lies in room above the worst values, below them when maximising", {
  patchy <- function(x) if (x[1] > 0.5) Inf else sum((x - 0.2)^2) + 1
  # The fraction of the panel, from its top (bottom when maximising), that
  # the data leave free, and the height of the key as drawn.
  room_and_key <- function(search, width, height) {
    path <- tempfile(fileext = ".png")
    grDevices::png(path, width = width, height = height)
    on.exit(grDevices::dev.off())
    plot(search)
    usr <- graphics::par("usr")
    y <- c(search$history$best_f, search$history$worst_f)
    y <- y[is.finite(y)]
    if (graphics::par("ylog")) y <- log10(y)
    maximising <- search$control$fnscale < 0
    free <- if (maximising) (min(y) - usr[3]) / diff(usr[3:4])
            else (usr[4] - max(y)) / diff(usr[3:4])
    key <- graphics::legend("topright", legend = c("best", "worst", "worst not finite"),
                            pch = 1, lty = 1, bty = "n", plot = FALSE,
                            horiz = width >= 600)$rect$h / diff(usr[3:4])
    c(free = free, key = key)
  }
  for (fnscale in c(1, -1)) {
    search <- plexor(function(x) fnscale * patchy(x), c(-1, -1), c(1, 1), control = plexor_control(
      seed = 1, nonfinite = "worst", fnscale = fnscale, max_evaluations = 600))
    expect_true(any(is.infinite(search$history$worst_f)))
    for (size in list(c(800, 600), c(400, 300))) {
      measured <- room_and_key(search, size[[1L]], size[[2L]])
      expect_gt(measured[["free"]], measured[["key"]])
    }
  }
})
