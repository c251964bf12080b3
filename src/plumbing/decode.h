// The rules by which one R argument is accepted and converted, or refused.
// Decoding only reads its objects; it allocates no R object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <Rinternals.h>

#include "core/algorithm/result.h"
#include "plumbing/protection_registry.h"

namespace plexor {

enum class DecodeErrorKind {
    NotDoubles,
    NotLogicals,
    NotStrings,
    NotNumeric,
    Empty,
    NotScalar,
    MissingValue,
    NotWholeNumber,
};

enum class WholeNumberReason { Underflow, Overflow, NotWhole };

struct DecodeError {
    DecodeErrorKind kind;
    Held object;  // the refused argument, named by its R type in the message
    WholeNumberReason reason = WholeNumberReason::NotWhole;
    double received = 0.0;  // NotWholeNumber: the value as received

    std::string message() const;
};

template <class T>
using Decoded = Result<T, DecodeError>;

// R's notion of a missing value: length 1 and NA of its type.
bool is_na(SEXP object) noexcept;

Decoded<std::vector<double>> decode_doubles(SEXP object);
Decoded<std::optional<std::vector<double>>> decode_optional_doubles(SEXP object);
Decoded<std::int32_t> decode_int32(SEXP object);
Decoded<std::optional<std::int32_t>> decode_optional_int32(SEXP object);
Decoded<double> decode_double(SEXP object);
Decoded<bool> decode_logical(SEXP object);
// The text in UTF-8, translated from the string's declared encoding.
Decoded<std::string> decode_string(SEXP object);

}  // namespace plexor
