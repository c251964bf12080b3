/*
 * Maps the positional R arguments onto the fields of one search's inputs. Holds on the arguments
 * are taken first, then the decoding rules run one by one through a small helper that remembers
 * the first refusal and skips the rest. Only when no rule has refused is the function argument
 * checked and stored. The result is either a complete set of inputs or a single message.
 */
#include "plumbing/decode_arguments.h"

#include <utility>

#include "plumbing/decode.h"

namespace plexor {

namespace {

// Applies rules in turn until one refuses: the user sees the earliest
// refusal, and no argument after it is examined.
class Decoder {
public:
    // The rule is passed as a callable so that it can be skipped altogether. A refused or skipped
    // rule leaves `field` at its earlier value.
    template <class Rule, class T>
    void next(Rule rule, T& field) {
        if (refusal_) return;
        auto decoded = rule();
        if (decoded) {
            field = std::move(decoded).value();
        } else {
            // The message is built at once, while `decoded` still holds the refused object;
            // afterwards only text is kept.
            refusal_ = Failure{decoded.error().message()};
        }
    }

    // Returned by reference so that the caller can move the text out.
    std::optional<Failure>& refusal() { return refusal_; }

private:
    std::optional<Failure> refusal_;
};

}  // namespace

Result<DecodedArguments, Failure> decode_arguments(const MinimizeArguments& arguments) {
    DecodedArguments decoded;
    // Taken before the first rule, since reading an ALTREP vector may run R code.
    decoded.argument_holds.reserve(arguments.size());
    for (SEXP argument : arguments) decoded.argument_holds.emplace_back(argument);

    // These positions must match the order given for MinimizeArguments. Several neighbours share a
    // type, so a swapped pair would compile and could decode without a refusal.
    const SEXP fun = arguments[0];
    const SEXP lower = arguments[1];
    const SEXP upper = arguments[2];
    const SEXP max_evaluations = arguments[3];
    const SEXP kstop = arguments[4];
    const SEXP pcento = arguments[5];
    const SEXP seed = arguments[6];
    const SEXP complexes = arguments[7];
    const SEXP points_per_complex = arguments[8];
    const SEXP simplex_size = arguments[9];
    const SEXP evolution_steps = arguments[10];
    const SEXP min_complexes = arguments[11];
    const SEXP include_initial = arguments[12];
    const SEXP initial_point = arguments[13];
    const SEXP parameter_epsilon = arguments[14];
    SearchOptions& options = decoded.options;

    Decoder decode;
    // The order of these calls is the order in which bad arguments are reported: if both `lower`
    // and `seed` are bad, the user reads about `lower`.
    decode.next([&] { return decode_doubles(lower); }, decoded.lower);
    decode.next([&] { return decode_doubles(upper); }, decoded.upper);
    decode.next([&] { return decode_int32(max_evaluations); }, options.max_evaluations);
    decode.next([&] { return decode_int32(kstop); }, options.kstop);
    decode.next([&] { return decode_double(pcento); }, options.pcento);
    decode.next([&] { return decode_int32(seed); }, options.seed);
    decode.next([&] { return decode_int32(complexes); }, options.complexes);
    decode.next([&] { return decode_optional_int32(points_per_complex); }, options.points_per_complex);
    decode.next([&] { return decode_optional_int32(simplex_size); }, options.simplex_size);
    decode.next([&] { return decode_optional_int32(evolution_steps); }, options.evolution_steps);
    decode.next([&] { return decode_optional_int32(min_complexes); }, options.min_complexes);
    decode.next([&] { return decode_logical(include_initial); }, options.include_initial);
    decode.next([&] { return decode_optional_doubles(initial_point); }, options.initial_point);
    decode.next([&] { return decode_double(parameter_epsilon); }, options.parameter_epsilon);
    if (decode.refusal()) return std::move(*decode.refusal());

    if (!Rf_isFunction(fun)) return Failure{"`fn` must be an R function."};
    // A bare pointer: it relies on the hold in argument_holds, which travels in the same struct.
    decoded.fun = fun;
    return decoded;
}

}  // namespace plexor
