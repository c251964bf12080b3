sphere <- function(x) sum((x - 0.25)^2)
same_search <- function(a, b) {
    fields <- setdiff(names(a), c("call", "control"))
    expect_identical(unclass(a)[fields], unclass(b)[fields])
}

test_that("plexor() finds the minimum and returns a complete result", {
    result <- plexor(sphere, lower = c(-1, -1), upper = c(1, 1),
                     control = plexor_control(seed = 11))
    expect_s3_class(result, "plexor")
    expect_equal(result$par, c(0.25, 0.25), tolerance = 1e-3)
    expect_lt(result$value, 1e-6)
    expect_identical(result$termination, "parameter_convergence")
    expect_identical(result$convergence, 0L)
    expect_type(result$counts, "integer")
    expect_identical(result$seed, 11L)
    history <- result$history
    expect_s3_class(history, "data.frame")
    expect_identical(nrow(history), result$iterations + 1L)
    expect_identical(history$evaluations[[nrow(history)]], result$counts)
    expect_identical(history$best_f[[nrow(history)]], result$value)
    expect_identical(unlist(history[nrow(history), c("x1", "x2")],
                            use.names = FALSE), result$par)
})

test_that("extra arguments in ... reach fn", {
    shifted <- function(x, target, scale = 1) scale * sum((x - target)^2)
    result <- plexor(shifted, lower = rep(-5, 3), upper = rep(5, 3),
                     target = c(1, -2, 3), scale = 2,
                     control = plexor_control(seed = 5))
    expect_equal(result$par, c(1, -2, 3), tolerance = 1e-3)
    # fn's first argument may have any name: it is passed by position.
    by_other_name <- function(p, target) sum((p - target)^2)
    result <- plexor(by_other_name, -5, c(5, 5), target = c(1, 2),
                     control = plexor_control(seed = 5))
    expect_equal(result$par, c(1, 2), tolerance = 1e-3)
})

test_that("parameter names round-trip to fn, par, history and bounds", {
    seen <- NULL
    named_fn <- function(x) {
        seen <<- names(x)
        (x[["rate"]] - 0.5)^2 + (x[["shape"]] - 2)^2
    }
    result <- plexor(named_fn, lower = c(rate = 0, shape = 0),
                     upper = c(1, 5), control = plexor_control(seed = 2))
    expect_identical(seen, c("rate", "shape"))
    expect_identical(names(result$par), c("rate", "shape"))
    expect_identical(names(result$lower), c("rate", "shape"))
    expect_identical(names(result$history)[7:8], c("rate", "shape"))
    expect_equal(result$par, c(rate = 0.5, shape = 2), tolerance = 1e-3)

    from_x0 <- plexor(named_fn, lower = c(0, 0), upper = c(1, 5),
                      x0 = c(rate = 0.1, shape = 1),
                      control = plexor_control(seed = 2, max_evaluations = 50))
    expect_identical(names(from_x0$par), c("rate", "shape"))
    from_upper <- plexor(named_fn, lower = 0, upper = c(rate = 1, shape = 5),
                         control = plexor_control(seed = 2,
                                                  max_evaluations = 50))
    expect_identical(names(from_upper$par), c("rate", "shape"))

    unnamed <- plexor(sphere, 0, c(1, 1),
                      control = plexor_control(max_evaluations = 30))
    expect_null(names(unnamed$par))
    expect_identical(names(unnamed$history)[7:8], c("x1", "x2"))
})

test_that("x0 is evaluated first and the search keeps it when it is best", {
    first <- NULL
    recording <- function(x) {
        if (is.null(first)) first <<- x
        sum(x^2)
    }
    x0 <- c(a = 0.125, b = -0.5)
    result <- plexor(recording, lower = c(-1, -1), upper = c(1, 1), x0 = x0,
                     control = plexor_control(max_evaluations = 1, seed = 4))
    expect_identical(first, x0)
    expect_identical(result$par, x0)
    expect_identical(result$counts, 1L)
})

test_that("maximising with fnscale = -1 finds the point of minimising -fn", {
    peak <- function(x) 3 - sum((x - c(0.2, -0.4))^2)
    control <- plexor_control(seed = 8, max_evaluations = 2000)
    maximised <- plexor(peak, c(-1, -1), c(1, 1),
                        control = plexor_control(seed = 8,
                                                 max_evaluations = 2000,
                                                 fnscale = -1))
    minimised <- plexor(function(x) -peak(x), c(-1, -1), c(1, 1),
                        control = control)
    expect_identical(maximised$par, minimised$par)
    expect_identical(maximised$counts, minimised$counts)
    expect_identical(maximised$value, -minimised$value)
    expect_identical(maximised$history$best_f, -minimised$history$best_f)
    expect_identical(maximised$history$worst_f, -minimised$history$worst_f)
    expect_equal(maximised$value, 3, tolerance = 1e-6)
    expect_true(all(maximised$history$best_f >= maximised$history$worst_f))

    # A number that carries a class is scaled like any other, with or
    # without a trace.
    classed_peak <- function(x) structure(peak(x), class = "measure")
    for (trace in c(FALSE, TRUE)) {
        output <- capture.output(classed <- plexor(
            classed_peak, c(-1, -1), c(1, 1),
            control = plexor_control(seed = 8, max_evaluations = 2000,
                                     fnscale = -1, trace = trace)))
        expect_identical(classed$par, maximised$par)
        expect_identical(classed$value, maximised$value)
        expect_identical(length(output) > 0L, trace)
    }
})

test_that("set.seed() makes a search reproducible and its seed repeats it", {
    multimodal <- function(x) sum(x^2 - cos(5 * x))
    run <- function(...) {
        plexor(multimodal, rep(-2, 3), rep(2, 3),
               control = plexor_control(max_evaluations = 800, ...))
    }
    set.seed(42)
    first <- run()
    set.seed(42)
    second <- run()
    same_search(first, second)
    repeated <- run(seed = first$seed)
    same_search(first, repeated)
    set.seed(43)
    other <- run()
    expect_false(identical(first$seed, other$seed))
})

test_that("progress reports never change the search", {
    bumpy <- function(x) sum(abs(x)) + 0.1 * sum(sin(20 * x))
    quiet <- plexor(bumpy, c(-1, -1), c(1, 1),
                    control = plexor_control(seed = 21, max_evaluations = 600))
    expect_output(
        loud <- plexor(bumpy, c(-1, -1), c(1, 1),
                       control = plexor_control(seed = 21,
                                                max_evaluations = 600,
                                                trace = TRUE,
                                                report_every = 100)),
        "plexor: 100/600 evaluations, best value")
    same_search(quiet, loud)
    expect_silent(plexor(bumpy, c(-1, -1), c(1, 1),
                         control = plexor_control(seed = 21,
                                                  max_evaluations = 600)))
    lines <- capture.output(
        traced <- plexor(bumpy, c(-1, -1), c(1, 1),
               control = plexor_control(seed = 21, max_evaluations = 600,
                                        trace = TRUE)))
    expect_length(grep("evaluations, best value", lines), 20L)
    expect_match(lines[[length(lines)]],
                 "stopped after 600 evaluations .*max_evaluations")
})

test_that("bounds are checked in R terms, with scalar bounds recycled", {
    recycled <- plexor(sphere, lower = -1, upper = c(1, 2, 3),
                       control = plexor_control(max_evaluations = 40))
    expect_identical(recycled$lower, c(-1, -1, -1))
    expect_identical(length(recycled$par), 3L)
    from_x0 <- plexor(sphere, lower = -1, upper = 1, x0 = c(0, 0),
                      control = plexor_control(max_evaluations = 40))
    expect_identical(length(from_x0$par), 2L)
    integer_bounds <- plexor(sphere, lower = 0L, upper = 1:2,
                             control = plexor_control(max_evaluations = 40))
    expect_identical(integer_bounds$upper, c(1, 2))

    cases <- list(
        list(numeric(0), numeric(0), NULL, "at least one parameter is required"),
        list(c(0, 0), c(1, 1, 1), NULL, "`lower` \\(length 2\\), `upper` \\(length 3\\) must have the same length"),
        list(c(0, 0), c(1, 1), c(0.5, 0.5, 0.5), "and `x0` \\(length 3\\)"),
        list(c(0, 1.5), c(1, 1), NULL, "lower\\[2\\] \\(1.5\\) must be below upper\\[2\\] \\(1\\)"),
        list(c(a = 0, b = 2), c(1, 1), NULL, "lower\\[\"b\"\\] \\(2\\) must be below upper\\[\"b\"\\] \\(1\\)"),
        list(c(0, -Inf), c(1, 1), NULL, "bounds must be finite.*lower\\[2\\] = -Inf"),
        list(c(0, NA), c(1, 1), NULL, "`lower` must not contain NA"),
        list("0", 1, NULL, "`lower` must be a numeric vector"),
        list(c(0, 0), c(1, 2.5), c(0.5, 3), "x0\\[2\\] = 3 is not within its bounds \\[0, 2.5\\]"),
        list(c(0, 0), c(1, 1), c(0.5, NaN), "`x0` must not contain NA"),
        list(c(a = 0, b = 0), c(c = 1, d = 1), NULL, "`lower` and `upper` name the parameters differently")
    )
    for (case in cases) {
        expect_error(plexor(sphere, case[[1L]], case[[2L]], x0 = case[[3L]]),
                     case[[4L]], label = deparse(case[1:3]))
    }
    expect_error(plexor("no such function", 0, 1), "no such function")
})

test_that("a failing fn is reported with the evaluation and the point", {
    quietly <- function(expr) {
        capture.output(result <- expr, type = "message")
        result
    }
    at_point <- "at evaluation 3, x = \\(a = [-0-9.e]+, b = [-0-9.e]+\\)"
    failing_third <- function(value_or_error) {
        calls <- 0L
        function(x) {
            calls <<- calls + 1L
            if (calls < 3L) sum(x) else value_or_error()
        }
    }
    cases <- list(
        list(function() stop("model blew up"), paste0("`fn` failed ", at_point, ": model blew up")),
        list(function() NaN, paste0("`fn` returned NaN ", at_point, "; it must be finite")),
        list(function() -Inf, "`fn` returned -Inf at evaluation 3"),
        list(function() NA, "`fn` must return a single number, but returned NA \\(logical\\) at evaluation 3"),
        list(function() c(1, 2), "returned a numeric vector of length 2 at evaluation 3"),
        list(function() "1", "returned \"1\" \\(character\\) at evaluation 3")
    )
    for (case in cases) {
        expect_error(quietly(plexor(failing_third(case[[1L]]),
                                    c(a = 0, b = 0), c(1, 1),
                                    control = plexor_control(seed = 1))),
                     case[[2L]])
    }
    # Integer values and numbers with attributes are ordinary numbers.
    ok <- plexor(function(x) structure(1L, tag = "n"), 0, 1,
                 control = plexor_control(max_evaluations = 20))
    expect_identical(ok$value, 1)
})
