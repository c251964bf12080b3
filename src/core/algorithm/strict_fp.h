// Included first by every core source file. A search is exact to the bit, so
// every multiplication and addition must be rounded on its own and never be
// fused into one multiply-add instruction, whatever flags the package is
// built with (GNU mode contracts a*b+c on targets that have FMA).
#pragma once

#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace plexor {

// Hands back `value` as a rounded result the compiler cannot look through, so
// an addition that follows cannot fuse with the product that made it. The
// pragmas above already forbid contraction; this also holds under clang's
// -ffp-contract=fast, which disregards them. It emits no instruction.
template <class T>
inline T rounded(T value) noexcept {
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    __asm__("" : "+x"(value));
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__aarch64__)
    __asm__("" : "+w"(value));
#endif
    return value;
}

}  // namespace plexor
