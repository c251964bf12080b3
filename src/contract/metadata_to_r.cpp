/*
 * Copies the metadata structs into nested named R lists, working from the inside out: arguments,
 * then functions, then the whole. Elements are stored by index and named afterwards, so each index
 * must agree with its place in the name list. The argument defaults and the routine pointers are
 * not carried over.
 */
#include "contract/metadata_to_r.h"

#include <R_ext/Arith.h>

#include "plumbing/r_values.h"

namespace plexor {

namespace {

Held argument_to_r(const ArgumentMetadata& argument) {
    Held list = new_vector(VECSXP, 2);
    // The temporary from `new_string` lives until the end of the full statement, so it still holds
    // the string while it is being stored.
    set_list_element(list.get(), 0, new_string(argument.name).get());
    set_list_element(list.get(), 1, new_string(argument.arg_type).get());
    set_names(list.get(), {"name", "arg_type"});
    return list;
}

Held function_to_r(const FunctionMetadata& function) {
    // A function without arguments gets a list of length zero here, not NULL.
    Held args = new_vector(VECSXP, function.args.size());
    for (std::size_t i = 0; i < function.args.size(); ++i) {
        set_list_element(args.get(), i, argument_to_r(function.args[i]).get());
    }

    // A new field needs three changes together: this length, a store at the new index, and a name
    // in the same position below.
    Held list = new_vector(VECSXP, 9);
    set_list_element(list.get(), 0, new_string(function.doc).get());
    set_list_element(list.get(), 1, new_string(function.native_name).get());
    set_list_element(list.get(), 2, new_string(function.mod_name).get());
    set_list_element(list.get(), 3, new_string(function.r_name).get());
    set_list_element(list.get(), 4, new_string(function.c_name).get());
    set_list_element(list.get(), 5, args.get());
    set_list_element(list.get(), 6, new_string(function.return_type).get());
    set_list_element(list.get(), 7, new_logical(function.hidden ? TRUE : FALSE).get());
    // Three states survive: unset gives NA, while a set value gives TRUE or FALSE. The wrapper
    // generator, by contrast, treats unset as false.
    const int invisible = function.invisible ? (*function.invisible ? TRUE : FALSE) : NA_LOGICAL;
    set_list_element(list.get(), 8, new_logical(invisible).get());
    set_names(list.get(), {"doc", "native_name", "mod_name", "r_name", "c_name", "args",
                           "return_type", "hidden", "invisible"});
    return list;
}

}  // namespace

Held metadata_to_r(const Metadata& metadata) {
    Held functions = new_vector(VECSXP, metadata.functions.size());
    for (std::size_t i = 0; i < metadata.functions.size(); ++i) {
        set_list_element(functions.get(), i, function_to_r(metadata.functions[i]).get());
    }

    // No method groups are defined, so `impls` is always an empty list.
    Held list = new_vector(VECSXP, 3);
    set_list_element(list.get(), 0, new_string(metadata.name).get());
    set_list_element(list.get(), 1, functions.get());
    set_list_element(list.get(), 2, new_vector(VECSXP, 0).get());
    set_names(list.get(), {"name", "functions", "impls"});
    return list;
}

}  // namespace plexor
