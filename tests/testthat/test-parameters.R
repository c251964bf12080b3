# Parameters as a modeller writes them: fixed, log-, logit-scale and integer
# parameters, a parameter table, and the Hessian of a fit.

decay_time <- seq(0, 200, by = 10)
decay_data <- 5 * exp(-0.012 * decay_time) + sin(decay_time) / 50
decay_sse <- function(p) sum((decay_data - p[["a"]] * exp(-p[["k"]] * decay_time))^2)

# The search without its call, which names the arguments given.
search_outcome <- function(result) {
  result[c("par", "value", "counts", "iterations", "termination", "history")]
}

test_that("plain bounds described as parameters are the plain search, bit for bit", {
  control <- plexor_control(seed = 4, max_evaluations = 600)
  plain <- plexor(decay_sse, c(a = 0, k = 0), c(a = 10, k = 1), control = control)
  described <- plexor(decay_sse, c(a = 0, k = 0), c(a = 10, k = 1),
                      transform = c(k = "none"), integer = c(a = FALSE),
                      fixed = c(a = NA), control = control)
  expect_identical(search_outcome(described), search_outcome(plain))
  expect_null(described$parameters)
})

test_that("a fixed parameter leaves the search and comes back in every point fn sees", {
  seen <- new.env()
  seen$c <- numeric()
  fn3 <- function(p) {
    seen$c <- c(seen$c, p[["c"]])
    decay_sse(p)
  }
  fn2 <- function(p) decay_sse(p)
  control <- plexor_control(seed = 7, max_evaluations = 500, keep_evaluations = TRUE)
  free <- plexor(fn2, c(a = 0, k = 0), c(a = 10, k = 1), control = control)
  by_bounds <- plexor(fn3, c(a = 0, k = 0, c = 3), c(a = 10, k = 1, c = 3), control = control)
  by_name <- plexor(fn3, c(a = 0, k = 0, c = 0), c(a = 10, k = 1, c = 5), fixed = c(c = 3),
                    control = control)
  # The search of the free parameters alone, the fixed one put back.
  expect_identical(by_bounds$par, c(free$par, c = 3))
  expect_identical(by_bounds$history[names(free$history)], free$history)
  expect_identical(by_name$par, by_bounds$par)
  expect_true(all(seen$c == 3))
  expect_identical(by_name$evaluations$c, rep(3, nrow(by_name$evaluations)))
  expect_identical(by_name$evaluations[c("a", "k", "value")], free$evaluations[c("a", "k", "value")])
  expect_identical(by_name$parameters$fixed, c(NA, NA, 3))
  expect_output(print(summary(by_name)), "c +3\\.0+ +0 +5 +fixed")
})

test_that("a log-scale parameter is sampled and moved between the logs of its bounds", {
  seen <- new.env()
  seen$k <- numeric()
  fn <- function(p) {
    seen$k <- c(seen$k, p[["k"]])
    decay_sse(p)
  }
  result <- plexor(fn, c(a = 0, k = 1e-3), c(a = 10, k = 1e3), transform = c(k = "log"),
                   control = plexor_control(seed = 2, max_evaluations = 3000,
                                            keep_evaluations = TRUE))
  initial <- seen$k[seq_len(50)]
  # Log-uniform: about half the initial points below 1, none outside the bounds.
  expect_gt(mean(initial < 1), 0.3)
  expect_true(all(seen$k >= 1e-3 & seen$k <= 1e3))
  expect_equal(result$par[["k"]], 0.012, tolerance = 0.05)
  # The model's scale in the kept evaluations and the history.
  expect_identical(result$evaluations$k, seen$k)
  expect_identical(result$history$k[nrow(result$history)], result$par[["k"]])
  expect_output(print(summary(result)), "k +0\\.01.* +log")
})

test_that("logit- and integer-scale parameters give fn only values it can take", {
  seen <- new.env()
  seen$x <- NULL
  fn <- function(p) {
    seen$x <- rbind(seen$x, p)
    (p[["share"]] - 0.02)^2 + (p[["layers"]] - 3.4)^2
  }
  result <- plexor(fn, c(share = 0.001, layers = 1), c(share = 0.999, layers = 8),
                   transform = c(share = "logit"), integer = "layers",
                   control = plexor_control(seed = 5, max_evaluations = 1500))
  expect_true(all(seen$x[, "share"] >= 0.001 & seen$x[, "share"] <= 0.999))
  expect_true(all(seen$x[, "layers"] %in% 1:8))
  # Every whole number is drawn, the outermost ones included.
  expect_setequal(unique(seen$x[seq_len(60), "layers"]), 1:8)
  expect_identical(result$par[["layers"]], 3)
  expect_equal(result$par[["share"]], 0.02, tolerance = 1e-3)
})

test_that("a parameter table in `lower` is the same search as the arguments", {
  table <- data.frame(name = c("a", "k", "c"), lower = c(0, 1e-3, 0),
                      upper = c(10, 1e3, 1), transform = c("none", "log", "none"),
                      fixed = c(NA, NA, 0.5), start = c(4, 0.1, NA))
  fn <- function(p) decay_sse(p) + p[["c"]]
  control <- plexor_control(seed = 9, max_evaluations = 800)
  from_table <- plexor(fn, table, control = control)
  from_arguments <- plexor(fn, c(a = 0, k = 1e-3, c = 0), c(a = 10, k = 1e3, c = 1),
                           x0 = c(a = 4, k = 0.1, c = 0.5), fixed = c(c = 0.5),
                           transform = c(k = "log"), control = control)
  expect_identical(search_outcome(from_table), search_outcome(from_arguments))
  expect_identical(from_table$parameters$name, c("a", "k", "c"))
  printed <- capture.output(print(summary(from_table)))
  expect_true(any(grepl("^k .* log", printed)))
  expect_true(any(grepl("^c .*fixed", printed)))

  cases <- list(
    list(table, list(upper = 1), "leave `upper` out"),
    list(table, list(x0 = c(1, 1, 1)), "give `x0` in the table"),
    list(cbind(table, units = "m"), list(), "column \"units\""),
    list(table[c("name", "lower")], list(), "needs a column \"upper\""),
    list(transform(table, name = c("a", "a", "c")), list(), "name each parameter once")
  )
  for (case in cases) {
    expect_error(do.call(plexor, c(list(fn, case[[1L]]), case[[2L]])), case[[3L]],
                 label = case[[3L]])
  }
})

test_that("a description that the library refuses is worded with the parameter's name", {
  fn <- function(p) sum(p)
  cases <- list(
    list(c(a = 1, b = 0), c(a = 1, b = 0), list(), "every parameter is fixed"),
    list(c(a = 0, b = 0), c(a = 1, b = 1), list(fixed = c(z = 1)), "`fixed` names \"z\""),
    list(c(a = 0, b = 0), c(a = 1, b = 1), list(fixed = c(a = 2)),
         "fixed value of parameter\\[\"a\"\\] \\(2\\) is not within its bounds \\[0, 1\\]"),
    list(c(a = 0, b = 0), c(a = 1, b = 1), list(transform = c(b = "log")),
         "parameter\\[\"b\"\\] is searched on the log scale, so its bounds must be positive: lower\\[\"b\"\\] = 0"),
    list(c(a = 0, b = 0), c(a = 1, b = 1), list(transform = c(b = "logit")),
         "strictly between 0 and 1"),
    list(c(a = 1, b = 0), c(a = 9, b = 1), list(transform = c(a = "log10")),
         "\"log\" is the same search on any base"),
    list(c(a = 0.2, b = 0), c(a = 0.7, b = 1), list(integer = "a"),
         "no whole number lies within its bounds \\[0.2, 0.7\\]"),
    list(c(a = 0, b = 0), c(a = 1, b = 1), list(transform = "log"),
         "gives one value for each of the 2")
  )
  for (case in cases) {
    expect_error(do.call(plexor, c(list(fn, case[[1L]], case[[2L]]), case[[3L]])),
                 case[[4L]], label = case[[4L]])
  }
})

test_that("a log records the parameter table and refuses a resume that changes it", {
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  run <- function(budget, resume = FALSE, ...) {
    arguments <- list(decay_sse, c(a = 0, k = 1e-3), c(a = 10, k = 1e3), ...)
    if (is.null(list(...)$transform)) arguments$transform <- c(k = "log")
    do.call(plexor, c(arguments, list(control = plexor_control(
      seed = 3, max_evaluations = budget, log = path, resume = resume))))
  }
  first <- run(300)
  header <- readLines(path, 40L)
  expect_true("# transform: none, log" %in% header)
  expect_true("# fixed: NA, NA" %in% header)
  expect_true(any(grepl("^# fingerprint: [0-9a-f]{32} parameters$", header)))
  logged <- plexor_read_log(path)
  expect_identical(names(logged), c("evaluation", "a", "k", "value"))
  expect_true(all(logged$k >= 1e-3 & logged$k <= 1e3))
  expect_identical(attr(logged, "settings")$transform, c("none", "log"))

  resumed <- run(700, resume = TRUE)
  whole <- plexor(decay_sse, c(a = 0, k = 1e-3), c(a = 10, k = 1e3), transform = c(k = "log"),
                  control = plexor_control(seed = 3, max_evaluations = 700))
  expect_identical(search_outcome(resumed), search_outcome(whole))

  before <- readLines(path)
  expect_error(run(900, resume = TRUE, transform = c(k = "none")),
               "parameter k had transform log, this search's has none")
  expect_error(run(900, resume = TRUE, fixed = c(a = 5)),
               "parameter a had fixed NA, this search's has 5")
  expect_identical(readLines(path), before)
})

test_that("the workers of a cluster call fn through the same mapping", {
  cluster <- new_cluster(2L)
  on.exit(parallel::stopCluster(cluster))
  fn <- function(p, data, time) {
    if (p[["c"]] != 2 || p[["k"]] <= 0) stop("not the model's point")
    sum((data - p[["a"]] * exp(-p[["k"]] * time))^2)
  }
  search <- function(cluster) {
    plexor(fn, c(a = 0, k = 1e-3, c = 2), c(a = 10, k = 1e3, c = 2), transform = c(k = "log"),
           data = decay_data, time = decay_time,
           control = plexor_control(seed = 8, max_evaluations = 600, complexes = 4,
                                    parallel = TRUE, cluster = cluster))
  }
  expect_identical(search_outcome(search(cluster)), search_outcome(search(NULL)))
})

test_that("the Hessian is fn's, at the best point, with one-sided differences at a bound", {
  # 3 a^2 + a b + 2 b^2: the Hessian is [[6, 1], [1, 4]] everywhere.
  quadratic <- function(p) 3 * p[[1]]^2 + p[[1]] * p[[2]] + 2 * p[[2]]^2 + 1
  expected <- matrix(c(6, 1, 1, 4), 2, dimnames = list(c("a", "b"), c("a", "b")))
  inside <- plexor(quadratic, c(a = -1, b = -1), c(a = 1, b = 1), hessian = TRUE,
                   control = plexor_control(seed = 1))
  expect_equal(inside$hessian, expected, tolerance = 1e-4)
  # Its evaluations are its own.
  expect_gt(inside$hessian_counts, 0L)
  expect_lte(inside$counts, 10000L)
  at_bound <- plexor(quadratic, c(a = 0.5, b = -1), c(a = 1, b = 1), hessian = TRUE,
                     control = plexor_control(seed = 1))
  expect_equal(at_bound$par[["a"]], 0.5, tolerance = 1e-6)
  expect_equal(at_bound$hessian, expected, tolerance = 1e-4)
  # On the model's scale; fixed and integer parameters left out.
  scaled <- plexor(function(p) quadratic(p) + (p[["n"]] - 2)^2, c(a = -1, b = 1e-3, n = 0, c = 1),
                   c(a = 1, b = 1, n = 5, c = 1), transform = c(b = "log"), integer = "n",
                   hessian = TRUE, control = plexor_control(seed = 1))
  expect_identical(dimnames(scaled$hessian), list(c("a", "b"), c("a", "b")))
  expect_equal(scaled$hessian[["a", "a"]], 6, tolerance = 1e-4)

  k <- 0
  failing <- function(p) {
    k <<- k + 1
    if (k > 300) stop("the model crashed")
    quadratic(p)
  }
  expect_warning(kept <- plexor(failing, c(a = -1, b = -1), c(a = 1, b = 1), hessian = TRUE,
                                control = plexor_control(seed = 1, max_evaluations = 300)),
                 "the Hessian could not be computed: `fn` failed: the model crashed")
  expect_identical(kept$counts, 300L)
  expect_true(all(is.na(kept$hessian)))
  expect_error(plexor(quadratic, -1, 1, hessian = "yes"), "`hessian` must be TRUE, FALSE")
})

test_that("a likelihood fit's summary shows the standard errors its Hessian implies", {
  set.seed(1)
  x <- rnorm(200, mean = 3, sd = 2)
  nll <- function(p) -sum(stats::dnorm(x, p[["mu"]], p[["sigma"]], log = TRUE))
  fit <- plexor(nll, c(mu = -10, sigma = 0.01), c(mu = 10, sigma = 100),
                transform = c(sigma = "log"), hessian = "likelihood",
                control = plexor_control(seed = 1))
  # The normal model's own: sigma / sqrt(n) and sigma / sqrt(2 n).
  se <- summary(fit)$parameters$std_error
  expect_equal(se, unname(fit$par[["sigma"]] / sqrt(c(200, 400))), tolerance = 1e-3)
  expect_output(print(summary(fit)), "std_error")
  # Maximising the log-likelihood gives the same errors.
  loglik <- plexor(function(p) -nll(p), c(mu = -10, sigma = 0.01), c(mu = 10, sigma = 100),
                   transform = c(sigma = "log"), hessian = "likelihood",
                   control = plexor_control(seed = 1, fnscale = -1))
  expect_equal(summary(loglik)$parameters$std_error, se, tolerance = 1e-3)
  expect_null(summary(plexor(nll, c(mu = -10, sigma = 0.01), c(mu = 10, sigma = 100),
                             hessian = TRUE, control = plexor_control(seed = 1,
                             max_evaluations = 300)))$parameters$std_error)
})
