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

}
