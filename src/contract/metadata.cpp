/*
 * Describes the library's `.Call` routines as data: names, labelled arguments, result label and C
 * entry point. One builder per routine fills a record, and `build_metadata` gathers the records
 * into a single value. Registration at load walks that value, taking each routine's address and
 * argument count from it, so a record must agree with the C function it points to.
 */
#include "contract/metadata.h"

#include "contract/routines.h"
#include "plumbing/routine_table.h"

namespace plexor {

namespace {

// One label per kind of argument or result.
namespace label {
const char* const any_object = "SEXP";
const char* const doubles = "doubles";
const char* const int32 = "int32";
const char* const real = "double";
// Says only that the argument may be absent, not what type it has when present: counts such as
// `simplex_size` and the `initial_point` share it.
const char* const optional = "optional";
const char* const logical = "logical";
const char* const text = "string";

const char* const result_or_error = "result_or_error";
const char* const metadata = "Metadata";
const char* const character = "character";
}  // namespace label

// The length of the argument list becomes the registered argument count, here 15. Adding or
// dropping an entry therefore needs the same change in `wrap__plexor_minimize`.
FunctionMetadata plexor_minimize_metadata() {
    return FunctionMetadata{
        "",
        "plexor_minimize",
        "plexor_minimize",
        "plexor_minimize",
        "wrap__plexor_minimize",
        {
            {"fun", label::any_object, std::nullopt},
            {"lower", label::doubles, std::nullopt},
            {"upper", label::doubles, std::nullopt},
            {"max_evaluations", label::int32, std::nullopt},
            {"kstop", label::int32, std::nullopt},
            {"pcento", label::real, std::nullopt},
            {"seed", label::int32, std::nullopt},
            {"complexes", label::int32, std::nullopt},
            {"points_per_complex", label::optional, std::nullopt},
            {"simplex_size", label::optional, std::nullopt},
            {"evolution_steps", label::optional, std::nullopt},
            {"min_complexes", label::optional, std::nullopt},
            {"include_initial", label::logical, std::nullopt},
            {"initial_point", label::optional, std::nullopt},
            {"parameter_epsilon", label::real, std::nullopt},
        },
        label::result_or_error,
        false,
        std::nullopt,
        entry_point(&wrap__plexor_minimize),
    };
}

// The empty argument list registers the routine with a count of 0.
FunctionMetadata get_plexor_metadata_metadata() {
    return FunctionMetadata{
        "Metadata access function.",
        "get_plexor_metadata",
        "get_plexor_metadata",
        "get_plexor_metadata",
        "wrap__get_plexor_metadata",
        {},
        label::metadata,
        true,
        std::nullopt,
        entry_point(&wrap__get_plexor_metadata),
    };
}

FunctionMetadata make_plexor_wrappers_metadata() {
    return FunctionMetadata{
        "Wrapper generator.",
        "make_plexor_wrappers",
        "make_plexor_wrappers",
        "make_plexor_wrappers",
        "wrap__make_plexor_wrappers",
        {
            {"use_symbols", label::logical, std::nullopt},
            {"package_name", label::text, std::nullopt},
        },
        label::character,
        true,
        std::nullopt,
        entry_point(&wrap__make_plexor_wrappers),
    };
}

}  // namespace

// Builds a new value on every call. Registration passes on pointers into its strings, so the
// caller must keep the value alive while the table is being registered.
Metadata build_metadata() {
    return Metadata{
        "plexor",
        {plexor_minimize_metadata(), get_plexor_metadata_metadata(), make_plexor_wrappers_metadata()},
        {},
    };
}

}  // namespace plexor
