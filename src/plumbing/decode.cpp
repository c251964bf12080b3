/*
 * Turns a single R argument into a C++ value, or into a refusal that records why it was rejected.
 * The public rules check length, missingness and R type in an order that decides which refusal a
 * doubly bad argument gets. Scalar numbers go through one shared set of first tests, and doubles
 * meant as integers then pass a range and wholeness check. Optional rules settle NULL and NA first
 * and hand the rest to the plain rule. R calls that may raise an error run under unwind
 * protection, and the user's text is built only when message() is called.
 */
#include "plumbing/decode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/algorithm/number_format.h"
#include "plumbing/r_type_name.h"
#include "plumbing/unwind_protect.h"

namespace plexor {

namespace {

// The refusal keeps the object itself, since message() reads its R type later.
DecodeError refuse(DecodeErrorKind kind, SEXP object) { return DecodeError{kind, Held(object)}; }

DecodeError refuse_whole_number(SEXP object, WholeNumberReason reason, double received) {
    return DecodeError{DecodeErrorKind::NotWholeNumber, Held(object), reason, received};
}

const char* reason_text(WholeNumberReason reason) {
    switch (reason) {
        case WholeNumberReason::Underflow: return "underflow";
        case WholeNumberReason::Overflow: return "overflow";
        case WholeNumberReason::NotWhole: return "not a whole number";
    }
    return "not a whole number";
}

// The tests that every scalar rule makes first, in this order.
std::optional<DecodeError> refuse_non_scalar(SEXP object) {
    // Length comes first, so NULL is refused as Empty. The NA test precedes any type test, so
    // NA_character_ given for a number is reported as missing, not as non-numeric.
    const R_xlen_t length = Rf_xlength(object);
    if (length == 0) return refuse(DecodeErrorKind::Empty, object);
    if (length > 1) return refuse(DecodeErrorKind::NotScalar, object);
    if (is_na(object)) return refuse(DecodeErrorKind::MissingValue, object);
    return std::nullopt;
}

// Both 32-bit limits are accepted. Range is judged on the truncated value, before wholeness:
// 2147483648.5 truncates to 2147483648 and is an Overflow, while 2147483647.5 truncates to
// 2147483647, passes the range and is refused as NotWhole.
Decoded<std::int32_t> whole_number(SEXP object, double x) {
    if (std::isinf(x)) {
        return refuse_whole_number(
            object, x > 0 ? WholeNumberReason::Overflow : WholeNumberReason::Underflow, x);
    }
    // A plain NaN gets this far because is_na recognises only R's own NA among doubles.
    if (std::isnan(x)) return refuse_whole_number(object, WholeNumberReason::NotWhole, x);
    // Negative zero compares equal to 0.0 and also becomes 0.
    if (x == 0.0) return std::int32_t{0};
    if (std::fpclassify(x) == FP_SUBNORMAL) {
        return refuse_whole_number(object, WholeNumberReason::NotWhole, x);
    }
    const double truncated = std::trunc(x);
    if (truncated < -2147483648.0) return refuse_whole_number(object, WholeNumberReason::Underflow, x);
    if (truncated > 2147483647.0) return refuse_whole_number(object, WholeNumberReason::Overflow, x);
    if (truncated != x) return refuse_whole_number(object, WholeNumberReason::NotWhole, x);
    // The cast is exact here; for a value out of range it would be undefined behaviour.
    return static_cast<std::int32_t>(truncated);
}

// An ALTREP vector, such as the compact sequence 1:1e10, may have no memory
// behind it: its data pointer would make R allocate it in full, and a failed
// allocation is an R error that would jump over this call's C++ objects. Its
// elements are read through R's region access, under unwind protection since
// a class of another package may run R code to produce them.
std::vector<double> copy_doubles(SEXP object) {
    const R_xlen_t length = Rf_xlength(object);
    // Allocated before the protected call, so the code that R may jump out of creates no C++
    // object.
    std::vector<double> values(static_cast<std::size_t>(length));
    if (!ALTREP(object)) {
        const double* data = REAL(object);
        std::copy(data, data + length, values.begin());
        return values;
    }
    double* out = values.data();
    run_unwind_protected([&] {
        REAL_GET_REGION(object, 0, length, out);
        return R_NilValue;
    });
    return values;
}

// The text of an R string in UTF-8, the encoding of every text the library
// makes. A Latin-1 or native string is translated; a string of "bytes" has no
// encoding to translate from and is taken as it is. Translation may raise an
// R error, and its scratch memory is given back at once.
std::string utf8_text(SEXP string) {
    if (Rf_getCharCE(string) == CE_BYTES) return std::string(CHAR(string));
    std::string text;
    run_unwind_protected([&] {
        const void* scratch = vmaxget();
        // The copy into text must come before vmaxset, because the translated characters may lie
        // in the scratch memory it releases.
        text = Rf_translateCharUTF8(string);
        vmaxset(scratch);
        return R_NilValue;
    });
    return text;
}

}  // namespace

// For 2.5 given as a whole number, the text joins "not a whole number" with the formatted value
// received. Only the type refusals and NotScalar name the object's R type.
std::string DecodeError::message() const {
    const SEXP refused = object.get();
    switch (kind) {
        case DecodeErrorKind::NotDoubles: return std::string("Expected Doubles got ") + r_type_name(refused);
        case DecodeErrorKind::NotLogicals: return std::string("Expected Logicals got ") + r_type_name(refused);
        case DecodeErrorKind::NotStrings: return std::string("Expected Strings got ") + r_type_name(refused);
        case DecodeErrorKind::NotNumeric: return std::string("Expected Numeric, got ") + r_type_name(refused);
        case DecodeErrorKind::Empty: return "Expected non zero length";
        case DecodeErrorKind::NotScalar: return std::string("Expected Scalar, got ") + r_type_name(refused);
        case DecodeErrorKind::MissingValue: return "Must not be NA.";
        case DecodeErrorKind::NotWholeNumber:
            return std::string("Failed to convert a float to a whole number: ") + reason_text(reason) +
                   ". Actual value received: " + format_received(received);
    }
    return "Must not be NA.";
}

// A vector of any other length is never missing, even when all its elements are NA. For doubles,
// R_IsNA tells NA from NaN, so NaN returns false; a complex value is judged by its real part
// alone.
bool is_na(SEXP object) noexcept {
    if (Rf_xlength(object) != 1) return false;
    switch (TYPEOF(object)) {
        case LGLSXP: return LOGICAL(object)[0] == NA_LOGICAL;
        case INTSXP: return INTEGER(object)[0] == NA_INTEGER;
        case REALSXP: return R_IsNA(REAL(object)[0]) != 0;
        case CPLXSXP: return R_IsNA(COMPLEX(object)[0].r) != 0;
        case STRSXP: return STRING_ELT(object, 0) == NA_STRING;
        default: return false;
    }
}

// Integers are not coerced: c(1, 2) is accepted but 1:2 is refused. Length and contents go
// unchecked, so an empty vector or NA elements pass through to the caller.
Decoded<std::vector<double>> decode_doubles(SEXP object) {
    if (TYPEOF(object) != REALSXP) return refuse(DecodeErrorKind::NotDoubles, object);
    return copy_doubles(object);
}

Decoded<std::optional<std::vector<double>>> decode_optional_doubles(SEXP object) {
    using Optional = std::optional<std::vector<double>>;
    // Runs before the type check, so a bare NA, which is logical in R, means "not given" instead
    // of being refused as NotDoubles.
    if (Rf_isNull(object) || is_na(object)) return Optional();
    auto decoded = decode_doubles(object);
    if (!decoded) return std::move(decoded).error();
    return Optional(std::move(decoded).value());
}

Decoded<std::int32_t> decode_int32(SEXP object) {
    if (auto refusal = refuse_non_scalar(object)) return std::move(*refusal);
    switch (TYPEOF(object)) {
        // NA_INTEGER was refused above, so the value here is a real integer.
        case INTSXP: return std::int32_t{INTEGER(object)[0]};
        case REALSXP: return whole_number(object, REAL(object)[0]);
        default: return refuse(DecodeErrorKind::NotNumeric, object);
    }
}

// Only NULL and a single NA count as absent; integer(0) still reaches decode_int32 and is refused
// as Empty.
Decoded<std::optional<std::int32_t>> decode_optional_int32(SEXP object) {
    using Optional = std::optional<std::int32_t>;
    if (Rf_isNull(object) || is_na(object)) return Optional();
    auto decoded = decode_int32(object);
    if (!decoded) return std::move(decoded).error();
    return Optional(decoded.value());
}

// Infinities and NaN are accepted as they are; of the special values only NA is refused.
Decoded<double> decode_double(SEXP object) {
    if (auto refusal = refuse_non_scalar(object)) return std::move(*refusal);
    switch (TYPEOF(object)) {
        case REALSXP: return REAL(object)[0];
        case INTSXP: return static_cast<double>(INTEGER(object)[0]);
        default: return refuse(DecodeErrorKind::NotNumeric, object);
    }
}

// The type is tested before the length, unlike in the numeric rules: c(1, 2) is refused as
// NotLogicals, and c(TRUE, FALSE) as NotScalar. A number is not taken as a truth value.
Decoded<bool> decode_logical(SEXP object) {
    if (is_na(object)) return refuse(DecodeErrorKind::MissingValue, object);
    if (TYPEOF(object) != LGLSXP) return refuse(DecodeErrorKind::NotLogicals, object);
    const R_xlen_t length = Rf_xlength(object);
    if (length == 0) return refuse(DecodeErrorKind::Empty, object);
    if (length > 1) return refuse(DecodeErrorKind::NotScalar, object);
    return LOGICAL(object)[0] != 0;
}

// Length is tested before type, so c(1, 2) is refused as NotScalar and a single 1 as NotStrings. A
// symbol has length 1 and yields its print name.
Decoded<std::string> decode_string(SEXP object) {
    if (is_na(object)) return refuse(DecodeErrorKind::MissingValue, object);
    const R_xlen_t length = Rf_xlength(object);
    if (length == 0) return refuse(DecodeErrorKind::Empty, object);
    if (length > 1) return refuse(DecodeErrorKind::NotScalar, object);
    switch (TYPEOF(object)) {
        case STRSXP: return utf8_text(STRING_ELT(object, 0));
        case CHARSXP: return utf8_text(object);
        case SYMSXP: return utf8_text(PRINTNAME(object));
        default: return refuse(DecodeErrorKind::NotStrings, object);
    }
}

}  // namespace plexor
