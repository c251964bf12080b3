// The eigen decomposition of a small symmetric matrix: Householder reduction
// to tridiagonal form, then the implicit QL method with shifts (the EISPACK
// routines tred2 and tql2). Some 10 n^3 operations, against 50 to 100 n^3
// for cyclic Jacobi sweeps from the identity.
//
// Its results are part of a search's trajectory, so every product that feeds
// a sum is rounded on its own, and the only library function it calls is
// the square root, which IEEE 754 rounds exactly: the same bits on every
// build and platform.
#pragma once

#include <vector>

namespace plexor {

// The eigenvectors of the symmetric `a` (as the columns of `vectors`) and
// its eigenvalues (`values`, in no particular order). False when the QL
// iterations did not converge; `vectors` and `values` then hold no
// decomposition.
bool symmetric_eigen(const std::vector<std::vector<double>>& a,
                     std::vector<std::vector<double>>& vectors, std::vector<double>& values);

}  // namespace plexor
