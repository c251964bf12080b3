#include "search/batch_matrix.h"

namespace plexor {

namespace {

// Cells above which a matrix is not kept: 512 KB, so that the population's
// first batch is not held through the search.
constexpr std::size_t largest_kept = std::size_t{1} << 16;

bool reusable(SEXP x, std::size_t rows, std::size_t n) {
    if (x == R_NilValue || MAYBE_SHARED(x)) return false;
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    return TYPEOF(dim) == INTSXP && XLENGTH(dim) == 2 &&
           static_cast<std::size_t>(INTEGER(dim)[0]) == rows &&
           static_cast<std::size_t>(INTEGER(dim)[1]) == n;
}

}  // namespace

SEXP batch_matrix(SEXP kept, std::size_t rows, std::size_t n, SEXP names) {
    SEXP settled = VECTOR_ELT(kept, 0);
    if (reusable(settled, rows, n)) return settled;
    SEXP latest = VECTOR_ELT(kept, 1);
    if (reusable(latest, rows, n)) {
        // A size asked for again is the loops' size: it settles.
        SET_VECTOR_ELT(kept, 0, latest);
        SET_VECTOR_ELT(kept, 1, settled);
        return latest;
    }
    SEXP x = Rf_protect(Rf_allocMatrix(REALSXP, static_cast<int>(rows), static_cast<int>(n)));
    if (names != R_NilValue) {
        SEXP dimnames = Rf_protect(Rf_allocVector(VECSXP, 2));
        SET_VECTOR_ELT(dimnames, 1, names);
        Rf_setAttrib(x, R_DimNamesSymbol, dimnames);
        Rf_unprotect(1);
    }
    if (rows * n <= largest_kept) SET_VECTOR_ELT(kept, 1, x);
    Rf_unprotect(1);
    return x;
}

}  // namespace plexor
