/* The floor for the bridge's cost per evaluation: the same R function called
 * the same number of times from C, through R_tryEval in the global
 * environment, with a fresh double vector per call. Bench only: loaded with
 * dyn.load by r_overhead.R, never part of the package. */
#include <R.h>
#include <Rinternals.h>

static void fill(double *x, int n, int i) {
    for (int j = 0; j < n; ++j) x[j] = 0.001 * (double)((i + 7 * j) % 1000) - 0.5;
}

/* The call is built once; only its argument vector is new per call. */
SEXP floor_reused_call(SEXP fun, SEXP n_arg, SEXP count_arg) {
    const int n = Rf_asInteger(n_arg), count = Rf_asInteger(count_arg);
    SEXP call = PROTECT(Rf_lang2(fun, R_NilValue));
    SET_TAG(CDR(call), Rf_install("x"));
    double total = 0.0;
    for (int i = 0; i < count; ++i) {
        SEXP x = Rf_allocVector(REALSXP, n);
        SETCADR(call, x);
        fill(REAL(x), n, i);
        int failed = 0;
        SEXP value = R_tryEval(call, R_GlobalEnv, &failed);
        if (!failed) total += Rf_asReal(value);
    }
    UNPROTECT(1);
    return Rf_ScalarReal(total);
}

/* The call is built anew for every evaluation, as the bridge does. */
SEXP floor_new_call(SEXP fun, SEXP n_arg, SEXP count_arg) {
    const int n = Rf_asInteger(n_arg), count = Rf_asInteger(count_arg);
    SEXP x_symbol = Rf_install("x");
    double total = 0.0;
    for (int i = 0; i < count; ++i) {
        SEXP call = PROTECT(Rf_lang2(fun, Rf_allocVector(REALSXP, n)));
        SET_TAG(CDR(call), x_symbol);
        fill(REAL(CADR(call)), n, i);
        int failed = 0;
        SEXP value = R_tryEval(call, R_GlobalEnv, &failed);
        if (!failed) total += Rf_asReal(value);
        UNPROTECT(1);
    }
    return Rf_ScalarReal(total);
}

/* A batch fn's own cost: the same R function called `count` times from C
 * on a `rows` x n matrix, refilled before each call. */
SEXP floor_batch_call(SEXP fun, SEXP n_arg, SEXP rows_arg, SEXP count_arg) {
    const int n = Rf_asInteger(n_arg), rows = Rf_asInteger(rows_arg);
    const int count = Rf_asInteger(count_arg);
    SEXP x = PROTECT(Rf_allocMatrix(REALSXP, rows, n));
    SEXP call = PROTECT(Rf_lang2(fun, x));
    SET_TAG(CDR(call), Rf_install("x"));
    double total = 0.0;
    for (int i = 0; i < count; ++i) {
        for (int row = 0; row < rows; ++row) fill(REAL(x) + row * n, n, i + row);
        int failed = 0;
        SEXP value = R_tryEval(call, R_GlobalEnv, &failed);
        if (!failed) total += REAL(value)[0];
    }
    UNPROTECT(2);
    return Rf_ScalarReal(total);
}
