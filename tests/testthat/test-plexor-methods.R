# One search that stopped for each of the three reasons.
stopped_searches <- function() {
    sphere <- function(x) sum((x - 0.5)^2)
    list(
        max_evaluations = plexor(sphere, c(a = 0, b = 0), c(1, 1),
                                 control = plexor_control(
                                     seed = 1, max_evaluations = 120)),
        objective_convergence = plexor(function(x) 2, c(0, 0, 0), c(1, 1, 1),
                                       control = plexor_control(
                                           seed = 1, kstop = 1, pcento = 0.01)),
        parameter_convergence = plexor(function(x) 5 - sphere(x), 0, 1,
                                       control = plexor_control(
                                           seed = 1, fnscale = -1))
    )
}

with_null_device <- function(expr) {
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    expr
}

test_that("the three searches stop for the reason they stand for", {
    searches <- stopped_searches()
    expect_identical(vapply(searches, `[[`, "", "termination"),
                     setNames(names(searches), names(searches)))
    expect_identical(vapply(searches, `[[`, 0L, "convergence"),
                     c(max_evaluations = 1L, objective_convergence = 0L,
                       parameter_convergence = 0L))
})

test_that("print and summary say why the search stopped, in the user's terms", {
    searches <- stopped_searches()
    expect_output(print(searches$max_evaluations),
                  "Best value: .* after 120 of 120 evaluations")
    expect_output(print(searches$max_evaluations),
                  "the budget of 120 evaluations was spent")
    expect_output(print(searches$objective_convergence),
                  "changed by less than 1% over 1 loop\n")
    expect_output(print(searches$parameter_convergence),
                  "plexor: maximisation of 1 parameter")
    expect_output(print(searches$parameter_convergence), "Best value: 5 ")

    for (search in searches) {
        s <- summary(search)
        expect_s3_class(s, "summary.plexor")
        expect_output(print(s), "Parameters:")
        expect_output(print(s), sprintf("Seed: %d", search$seed))
        expect_identical(s$parameters$estimate, unname(search$par))
    }
    expect_output(print(summary(searches$max_evaluations)),
                  "plexor\\(fn = sphere, lower = c\\(a = 0, b = 0\\)")
})

test_that("summary flags parameters that end on a bound", {
    slope <- function(x) x[[1]] - x[[2]]
    result <- plexor(slope, c(p = 0, q = 0), c(1, 1),
                     control = plexor_control(seed = 3))
    s <- summary(result)
    expect_identical(s$parameters$note, c("at lower bound", "at upper bound"))
    expect_output(print(s), "at lower bound")
})

test_that("as.data.frame gives one row per loop with the best point's columns", {
    for (search in stopped_searches()) {
        frame <- as.data.frame(search)
        expect_s3_class(frame, "data.frame")
        expect_identical(nrow(frame), search$iterations + 1L)
        expect_identical(frame$loop_index, seq(0L, search$iterations))
        expect_identical(names(frame)[1:6],
                         c("loop_index", "evaluations", "complexes", "best_f",
                           "worst_f", "geometric_range"))
        expect_identical(ncol(frame), 6L + length(search$par))
    }
    frame <- as.data.frame(stopped_searches()$max_evaluations,
                           row.names = NULL)
    expect_identical(names(frame)[7:8], c("a", "b"))
})

test_that("plot draws values and parameters for every kind of stop", {
    for (search in stopped_searches()) {
        with_null_device({
            expect_identical(plot(search), search)
            plot(search, what = "par")
            plot(search, what = c("value", "par"), log = FALSE)
            plot(search, what = "par", parameters = 1)
        })
    }
})

test_that("long parameter names are shortened to fit their panels' titles and labels", {
  long <- c("soil_moisture_capacity_of_the_upper_zone_mm", "groundwater_recession_per_day_fast")
  fit <- plexor(function(x) sum(x^2), stats::setNames(c(-1, -1), long), c(1, 1),
                control = plexor_control(seed = 1, max_evaluations = 300, keep_evaluations = TRUE))
  grDevices::pdf(NULL, width = 5, height = 4)
  on.exit(grDevices::dev.off())
  plot(fit, what = c("value", "par"))
  plot(fit, what = "dotty")
  # In a panel of four on this device: cut with "...", within the figure.
  graphics::par(mfrow = c(2, 2))
  graphics::plot.new()
  width <- graphics::par("fin")[[1L]]
  title <- plexor:::fit_text(sprintf("best %s per loop", long[[1L]]), width, "main")
  expect_match(title, "^best soil_moisture.*\\.\\.\\.$")
  expect_lte(graphics::strwidth(title, units = "inches", cex = graphics::par("cex.main"),
                                font = graphics::par("font.main")), width)
  expect_identical(plexor:::fit_text("best k per loop", width, "main"), "best k per loop")
})

test_that("every method copes with a search that stopped after its initial population", {
    sampled_only <- plexor(function(x) sum(x^2), c(-1, -1), c(1, 1),
                           control = plexor_control(seed = 1,
                                                    max_evaluations = 10))
    expect_identical(sampled_only$iterations, 0L)
    expect_identical(nrow(as.data.frame(sampled_only)), 1L)
    expect_output(print(sampled_only), "in 0 loops")
    expect_output(print(summary(sampled_only)), "best of the initial population")
    with_null_device(plot(sampled_only, what = c("value", "par")))
})

test_that("plot picks a log axis only for positive values spanning decades", {
    expect_true(plexor:::use_log_scale(c(1e-6, 1, 100), NULL))
    expect_false(plexor:::use_log_scale(c(2, 3, 5), NULL))
    expect_false(plexor:::use_log_scale(c(0, 1, 1000), NULL))
    expect_warning(expect_false(plexor:::use_log_scale(c(-1, 5), TRUE)),
                   "not all positive")
    search <- stopped_searches()$max_evaluations
    with_null_device({
        expect_error(plot(search, what = "trace"), "should be one of")
        expect_error(plot(search, what = "par", parameters = "c"),
                     "unknown parameter: c")
        expect_error(plot(search, what = "par", parameters = 3),
                     "indices from 1 to 2")
        expect_error(plot(search, log = "y"), "`log` must be NULL")
    })
})
