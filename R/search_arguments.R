# The one argument list of the library's search routine: a named list that
# the library reads by name. A cluster's workers get the part that calls fn
# (worker_arguments()); the counts check gets the minimiser's part.

# The minimiser's arguments, as plexor_minimize() takes them.
minimizer_arguments <- function(fn, bounds, control, seed) {
    list(fn = fn, lower = bounds$lower, upper = bounds$upper,
         max_evaluations = control$max_evaluations, kstop = control$kstop,
         pcento = control$pcento, seed = seed, complexes = control$complexes,
         points_per_complex = control$points_per_complex,
         simplex_size = control$simplex_size,
         evolution_steps = control$evolution_steps,
         min_complexes = control$min_complexes, x0 = bounds$x0,
         parameter_epsilon = control$parameter_epsilon)
}

# The whole search: how fn is called (in `frame`, which holds plexor()'s
# `...`), the progress reports, the record (log, replay, kept evaluations),
# the strategy around the search, and which search runs. A cluster's
# dispatcher and size are added once its workers have the search.
# `model_points`: a job's points are on the model's scale already (the asks
# of several searches), not the search's.
search_arguments <- function(fn, frame, bounds, control, seed, record, progress) {
    c(minimizer_arguments(fn, bounds, control, seed),
      space_arguments(bounds),
      list(frame = frame, names = bounds$names, fnscale = control$fnscale,
           nonfinite_worst = identical(control$nonfinite, "worst"),
           reporter = progress$reporter, report_every = progress$report_every,
           record = record, strategy = search_strategy(control),
           driver = if (control$parallel) "independent" else "serial",
           dispatch = NULL, workers = 1L, batch = isTRUE(control$batch),
           model_points = FALSE))
}

# What a worker needs to call fn as this process does; the frame is the
# worker's own.
worker_arguments <- function(arguments) {
    arguments[c(names(minimizer_arguments(NULL, list(), list(), NULL)),
                names(space_arguments(list())), "names", "fnscale",
                "nonfinite_worst", "batch", "model_points")]
}
