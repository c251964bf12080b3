test_that("plexor_control() gives documented defaults as library-ready types", {
    control <- plexor_control()
    expect_s3_class(control, "plexor_control")
    expect_identical(control$max_evaluations, 10000L)
    expect_identical(control$kstop, 5L)
    expect_identical(control$pcento, 0)
    expect_identical(control$parameter_epsilon, 1e-4)
    expect_identical(control$complexes, 5L)
    for (count in c("points_per_complex", "simplex_size", "evolution_steps",
                    "min_complexes", "seed", "report_every")) {
        expect_null(control[[count]], label = count)
    }
    expect_identical(control$fnscale, 1)
    # NULL: a progress bar in interactive sessions only.
    expect_null(control$trace)
    expect_false(control$parallel)
    expect_null(control$cluster)
})

test_that("whole doubles become integers and NULL counts are left to the library", {
    control <- plexor_control(max_evaluations = 500, complexes = 3,
                              points_per_complex = 7, simplex_size = 4L,
                              evolution_steps = 2, min_complexes = 2,
                              seed = -12, report_every = 50)
    for (count in c("max_evaluations", "complexes", "points_per_complex",
                    "simplex_size", "evolution_steps", "min_complexes", "seed",
                    "report_every")) {
        expect_type(control[[count]], "integer")
    }
    expect_identical(control$seed, -12L)
    counts <- plexor:::resolve_counts(plexor_control(complexes = 4), n = 3)
    expect_identical(counts, list(complexes = 4L, points_per_complex = 7L,
                                  simplex_size = 4L, evolution_steps = 7L,
                                  min_complexes = 4L))
})

test_that("every ill-typed or out-of-range option is named in its error", {
    cases <- list(
        list(list(max_evaluations = 0), "`max_evaluations` must be a whole number of at least 1, not 0"),
        list(list(max_evaluations = 10.5), "`max_evaluations`.*not 10.5"),
        list(list(max_evaluations = 3e9), "`max_evaluations`"),
        list(list(max_evaluations = 3e9),
             "must be a whole number from 1 to 2147483647, the largest count that plexor takes, not 3e\\+09"),
        list(list(max_evaluations = "100"), "`max_evaluations`.*\"100\" \\(character\\)"),
        list(list(max_evaluations = c(1, 2)), "`max_evaluations`.*numeric vector of length 2"),
        list(list(max_evaluations = NA), "`max_evaluations`"),
        list(list(kstop = 10), "`kstop` must be a whole number from 1 to 9, not 10"),
        list(list(kstop = 0), "`kstop` must be a whole number from 1 to 9"),
        list(list(pcento = -0.1), "`pcento` must be a finite number of at least 0"),
        list(list(pcento = Inf), "`pcento`"),
        list(list(parameter_epsilon = 0), "`parameter_epsilon` must be a finite number above 0"),
        list(list(complexes = 0), "`complexes`"),
        list(list(complexes = TRUE), "`complexes`.*TRUE \\(logical\\)"),
        list(list(points_per_complex = 1), "`points_per_complex` must be a whole number of at least 2"),
        list(list(simplex_size = 1), "`simplex_size`"),
        list(list(evolution_steps = 0), "`evolution_steps`"),
        list(list(min_complexes = 0), "`min_complexes`"),
        list(list(seed = 1.5), "`seed`"),
        list(list(seed = 2^31), "`seed`"),
        list(list(fnscale = 0), "`fnscale` must be a finite non-zero number"),
        list(list(fnscale = NaN), "`fnscale`"),
        list(list(trace = "yes"), "`trace` must be TRUE or FALSE"),
        list(list(trace = NA), "`trace` must be TRUE or FALSE"),
        list(list(report_every = 0), "`report_every`"),
        list(list(complexes = 2, min_complexes = 3), "min_complexes \\(3\\) must not exceed complexes \\(2\\)"),
        list(list(points_per_complex = 3, simplex_size = 4), "simplex_size \\(4\\) must not exceed points_per_complex \\(3\\)"),
        list(list(points_per_complex = 10033, simplex_size = 10032),
             paste("simplex_size \\(10032\\) exceeds the 10031 positions that single-precision draws",
                   "reach in a complex of points_per_complex \\(10033\\) points; points_per_complex",
                   "up to 10032 serves every simplex_size"))
    )
    for (case in cases) {
        expect_error(do.call(plexor_control, case[[1L]]), case[[2L]],
                     label = deparse(case[[1L]]))
    }
})

test_that("unknown options are refused with a suggestion", {
    expect_error(plexor_control(maxit = 100),
                 "unknown option: 'maxit' \\(did you mean 'max_evaluations'\\?\\)")
    expect_error(plexor_control(max_eval = 100), "did you mean 'max_evaluations'")
    expect_error(plexor_control(ngs = 4), "did you mean 'complexes'")
    expect_error(plexor_control(kstp = 4), "did you mean 'kstop'")
    expect_error(plexor_control(colour = "red", ngs = 4),
                 "unknown options: 'colour', 'ngs'.*\nknown options: max_evaluations")
    expect_error(plexor_control(100), "every option of plexor_control\\(\\) must be named")
})

test_that("plexor() takes a plain list as control, checked like plexor_control()", {
    sphere <- function(x) sum(x^2)
    from_list <- plexor(sphere, c(-1, -1), c(1, 1),
                        control = list(seed = 3, max_evaluations = 200))
    from_control <- plexor(sphere, c(-1, -1), c(1, 1),
                           control = plexor_control(seed = 3,
                                                    max_evaluations = 200))
    expect_identical(from_list$par, from_control$par)
    expect_identical(from_list$control, from_control$control)
    expect_error(plexor(sphere, 0, 1, control = list(maxit = 5)),
                 "unknown option: 'maxit'")
    expect_error(plexor(sphere, 0, 1, control = 5),
                 "`control` must be made by plexor_control\\(\\)")
})

test_that("counts that depend on the number of parameters are checked before the search", {
    calls <- 0L
    counting <- function(x) {
        calls <<- calls + 1L
        sum(x^2)
    }
    expect_error(
        plexor(counting, rep(0, 10), rep(1, 10),
               control = plexor_control(points_per_complex = 5)),
        "simplex_size \\(11, from n \\+ 1\\) must not exceed points_per_complex \\(5\\)")
    expect_error(
        plexor(counting, rep(0, 99851), rep(1, 99851),
               control = plexor_control(points_per_complex = 100000)),
        paste("simplex_size \\(99852, from n \\+ 1\\) exceeds the 99851 positions that",
              "single-precision draws reach in a complex of points_per_complex \\(100000\\)"))
    expect_identical(calls, 0L)
})

test_that("plexor_control() refuses exactly the simplex sizes that the library refuses", {
    sizes <- list(c(10032, 10031), c(10033, 10031), c(10033, 10032), c(10033, 10033),
                  c(100000, 99851), c(100000, 99852), c(1000000, 985099),
                  c(1000000, 985100), c(2147483647, 2))
    for (size in sizes) {
        in_r <- error_message(plexor_control(points_per_complex = size[[1L]],
                                             simplex_size = size[[2L]]))
        in_library <- error_message(minimize_with(
            max_evaluations = 1L, points_per_complex = as.integer(size[[1L]]),
            simplex_size = as.integer(size[[2L]])))
        expect_identical(is.na(in_r), is.na(in_library),
                         label = paste(size, collapse = " points, simplex of "))
    }
})

test_that("a control prints its options", {
    expect_output(print(plexor_control(seed = 9)), "max_evaluations.*10000")
    expect_output(print(plexor_control()), "simplex_size.*NULL")
})
