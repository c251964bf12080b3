// The routines that describe the library: its metadata and its R wrappers.
#include "contract/metadata.h"
#include "contract/metadata_to_r.h"
#include "contract/routines.h"
#include "contract/wrapper_source.h"
#include "plumbing/call_gate.h"
#include "plumbing/decode.h"
#include "plumbing/r_values.h"

namespace plexor {

namespace {

WorkOutcome get_metadata_work() { return metadata_to_r(build_metadata()); }

// Both values are decoded here, inside the gate's callback, so a bad argument becomes a Failure
// like other errors.
WorkOutcome make_wrappers_work(SEXP use_symbols_argument, SEXP package_name_argument) {
    Held use_symbols_hold(use_symbols_argument);
    Held package_name_hold(package_name_argument);

    // Decoding stops at the first bad argument: if both are bad, only the message for
    // `use_symbols` is returned.
    auto use_symbols = decode_logical(use_symbols_argument);
    if (!use_symbols) return Failure{use_symbols.error().message()};
    auto package_name = decode_string(package_name_argument);
    if (!package_name) return Failure{package_name.error().message()};

    // `package_name` reaches the text only when `use_symbols` is false, yet it must decode in both
    // cases.
    return new_string(make_wrapper_source(build_metadata(), use_symbols.value(), package_name.value()));
}

}  // namespace

}  // namespace plexor

extern "C" SEXP wrap__get_plexor_metadata() {
    return plexor::call_gate([] { return plexor::get_metadata_work(); },
                             "User function panicked: get_plexor_metadata");
}

extern "C" SEXP wrap__make_plexor_wrappers(SEXP use_symbols, SEXP package_name) {
    // Capturing by reference is enough because both parameters live in this frame until the gate
    // returns.
    return plexor::call_gate(
        [&] { return plexor::make_wrappers_work(use_symbols, package_name); },
        "User function panicked: make_plexor_wrappers");
}
