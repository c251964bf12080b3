/*
 * Builds R vectors, strings and matrices, and stores elements and names in them. Allocation goes
 * through run_unwind_protected, so an R error arrives as a C++ exception. A new vector is put in a
 * Held before anything is made to go into it, because making a string may start a collection.
 */
#include "plumbing/r_values.h"

#include <algorithm>

#include "plumbing/r_api_lock.h"
#include "plumbing/unwind_protect.h"

namespace plexor {

namespace {

SEXP make_utf8_char(std::string_view text) {
    return run_unwind_protected([&] {
        // The length is passed because a string_view need not end in a null byte; it must fit an
        // int. The result is not held, so callers store it before they allocate again.
        return Rf_mkCharLenCE(text.data(), static_cast<int>(text.size()), CE_UTF8);
    });
}

}  // namespace

Held new_vector(SEXPTYPE type, std::size_t length) {
    // R leaves the elements of a numeric vector unset, so they must be written before they are
    // read; a list starts out filled with NULL.
    return Held(run_unwind_protected(
        [&] { return Rf_allocVector(type, static_cast<R_xlen_t>(length)); }));
}

Held new_double(double value) {
    Held vector = new_vector(REALSXP, 1);
    REAL(vector.get())[0] = value;
    return vector;
}

Held new_integer(int value) {
    Held vector = new_vector(INTSXP, 1);
    INTEGER(vector.get())[0] = value;
    return vector;
}

// R keeps logicals as ints, and a bool could not carry NA_LOGICAL.
Held new_logical(int value) {
    Held vector = new_vector(LGLSXP, 1);
    LOGICAL(vector.get())[0] = value;
    return vector;
}

Held new_string(std::string_view text) {
    Held vector = new_vector(STRSXP, 1);
    SEXP element = make_utf8_char(text);
    with_r_api_lock([&] { SET_STRING_ELT(vector.get(), 0, element); });
    return vector;
}

Held new_doubles(const std::vector<double>& values) {
    Held vector = new_vector(REALSXP, values.size());
    std::copy(values.begin(), values.end(), REAL(vector.get()));
    return vector;
}

Held new_matrix(std::size_t rows, std::size_t columns) {
    return Held(run_unwind_protected([&] {
        // R's dimensions are ints, so both counts must fit one. Counting from zero, row 1 of
        // column 2 in a matrix of 3 rows lies at 2 * 3 + 1 = 7.
        return Rf_allocMatrix(REALSXP, static_cast<int>(rows), static_cast<int>(columns));
    }));
}

void set_string_element(SEXP vector, std::size_t index, std::string_view text) {
    SEXP element = make_utf8_char(text);
    with_r_api_lock([&] { SET_STRING_ELT(vector, static_cast<R_xlen_t>(index), element); });
}

void set_list_element(SEXP list, std::size_t index, SEXP value) {
    with_r_api_lock([&] { SET_VECTOR_ELT(list, static_cast<R_xlen_t>(index), value); });
}

void set_names(SEXP list, std::initializer_list<const char*> names) {
    Held vector = new_vector(STRSXP, names.size());
    R_xlen_t index = 0;
    for (const char* name : names) {
        SEXP element = make_utf8_char(name);
        // Stored before the next name is made, since the held vector is what keeps this string
        // reachable.
        with_r_api_lock([&] { SET_STRING_ELT(vector.get(), index++, element); });
    }
    // Setting the attribute can raise an R error, for example when there are more names than
    // elements, hence the protection.
    run_unwind_protected([&] { return Rf_setAttrib(list, R_NamesSymbol, vector.get()); });
}

}  // namespace plexor
