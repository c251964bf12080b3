// The library's `.Call` entry points. Each takes one R object per
// argument and runs its work behind the call gate.
#pragma once

#include <Rinternals.h>

extern "C" {

SEXP wrap__plexor_minimize(SEXP fun, SEXP lower, SEXP upper, SEXP max_evaluations, SEXP kstop,
                           SEXP pcento, SEXP seed, SEXP complexes, SEXP points_per_complex,
                           SEXP simplex_size, SEXP evolution_steps, SEXP min_complexes,
                           SEXP include_initial, SEXP initial_point, SEXP parameter_epsilon);

SEXP wrap__get_plexor_metadata();

SEXP wrap__make_plexor_wrappers(SEXP use_symbols, SEXP package_name);

// Called by the package's own R code only; no generated wrapper describes it.
SEXP wrap__plexor_search(SEXP arguments, SEXP frame, SEXP names, SEXP fnscale, SEXP reporter,
                         SEXP report_every, SEXP record, SEXP nonfinite_worst, SEXP restarts);

SEXP wrap__read_evaluation_log(SEXP path);

// The parallel search (plexor_control(parallel = TRUE)) and the job that a
// worker of its cluster runs.
SEXP wrap__plexor_parallel_search(SEXP arguments, SEXP options, SEXP record);

SEXP wrap__plexor_worker(SEXP job, SEXP arguments, SEXP frame, SEXP names, SEXP fnscale, SEXP nonfinite_worst);

}
