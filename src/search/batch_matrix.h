// The matrix that a batch fn gets, kept from call to call: most calls of a
// search hold as many points as the call before, and a new matrix for each
// would cost an allocation of fresh memory, its dimnames and, for larger
// batches, page faults and garbage collections, per call. A kept matrix is
// filled again only when nothing but the keeper references it (R's reference
// counts), so a fn that keeps its x, or an x that R has not let go, never sees
// it change: such a matrix is left to fn and a new one is made.
#pragma once

#include <cstddef>

#include <Rinternals.h>

namespace plexor {

// `kept`: a list of two (or NULL), the settled matrix, whose size was asked
// for again after it was made (the loops' calls, one point of each complex),
// then the latest new one (the sizes of a loop's last calls, as its complexes
// finish, and the population's). Returns a `rows` x `n` double matrix with
// `names` (or no names) on its columns, its cells to be filled. A new one is
// kept as the latest unless it is large, when filling it costs more than its
// allocation. Allocates, so runs under unwind protection.
SEXP batch_matrix(SEXP kept, std::size_t rows, std::size_t n, SEXP names);

}  // namespace plexor
