// Making the R values that the library hands to R. Each maker returns its
// object already held; allocation runs under unwind protection and the lock.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

#include <Rinternals.h>

#include "plumbing/protection_registry.h"

namespace plexor {

Held new_vector(SEXPTYPE type, std::size_t length);
Held new_double(double value);
Held new_integer(int value);
Held new_logical(int value);  // TRUE, FALSE or NA_LOGICAL
// A character vector of length 1 marked UTF-8.
Held new_string(std::string_view text);
// A double vector holding `values`.
Held new_doubles(const std::vector<double>& values);
// A double matrix, column by column as R keeps it.
Held new_matrix(std::size_t rows, std::size_t columns);

// Element `index` of a character vector, marked UTF-8.
void set_string_element(SEXP vector, std::size_t index, std::string_view text);

// Stores `value` as element `index` of the list, which then keeps it alive.
void set_list_element(SEXP list, std::size_t index, SEXP value);

// Attaches a `names` attribute made of `names`, one per element of the list.
void set_names(SEXP list, std::initializer_list<const char*> names);

}  // namespace plexor
