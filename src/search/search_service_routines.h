// The `.Call` entry points of plexor()'s search service, a shared object of
// its own beside the library, so that the library registers only the routines
// its metadata describes. Each takes one R object per argument and runs its
// work behind the call gate.
#pragma once

#include <Rinternals.h>

extern "C" {

SEXP wrap__plexor_search(SEXP arguments);

SEXP wrap__read_evaluation_log(SEXP path);

// Numbers written with 17 significant digits, read back exactly (a session's
// log).
SEXP wrap__read_exact_numbers(SEXP text);

// The counts of a search (the fifteen arguments as one list) as the core
// resolves them, or its refusal.
SEXP wrap__resolve_counts(SEXP arguments);

// The parameter space (lower, upper, fixed, transform, integer as one list)
// as the library decides it, or its refusal.
SEXP wrap__parameter_space(SEXP arguments);

// Calls of fn beside the search (objective_call.h): at the model's points
// given, or around the best point for its Hessian.
SEXP wrap__plexor_evaluate(SEXP arguments, SEXP points);
SEXP wrap__plexor_hessian(SEXP arguments, SEXP par);

// The constants that plexor()'s R code needs: list(stagnation_loops,
// stagnation_tolerance, history_loop_columns, transforms).
SEXP wrap__library_constants();

// The parallel search (plexor_control(parallel = TRUE)) and the job that a
// worker of its cluster runs.
SEXP wrap__plexor_worker(SEXP job, SEXP arguments);

// An ask-and-tell session (plexor_session()): its search started, the points
// it asks for, the values told, logged rows answered at once, its end.
SEXP wrap__ask_tell_open(SEXP arguments);
SEXP wrap__ask_tell_ask(SEXP session);
SEXP wrap__ask_tell_tell(SEXP session, SEXP values);
SEXP wrap__ask_tell_replay(SEXP session, SEXP points, SEXP values);
SEXP wrap__ask_tell_close(SEXP session);
SEXP wrap__ask_tell_order(SEXP session);

// A session whose loops' tasks run in task order, whole elsewhere (several
// searches on a cluster): the switch, the tasks asked for as jobs, their
// answers told.
SEXP wrap__ask_tell_task_order(SEXP session, SEXP whole);
SEXP wrap__ask_tell_tasks(SEXP session);
SEXP wrap__ask_tell_tell_tasks(SEXP session, SEXP points, SEXP values);
SEXP wrap__ask_tell_model_points(SEXP session, SEXP points);
}
