/*
 * Builds R source text by appending one assignment per visible function to a single string, in
 * metadata order. Names, defaults and documentation are inserted as they stand, without escaping.
 */
#include "contract/wrapper_source.h"

namespace plexor {

namespace {

// No space is added after the marker: the text "a\nb" becomes the lines `#'a` and `#'b`.
void append_doc_lines(std::string& text, const std::string& doc) {
    text += "#'";
    for (char c : doc) {
        text += c;
        if (c == '\n') text += "#'";
    }
    text += '\n';
}

void append_wrapper(std::string& text, const FunctionMetadata& function, bool use_symbols,
                    const std::string& package_name) {
    const bool invisible = function.invisible.value_or(false);
    if (!function.doc.empty()) append_doc_lines(text, function.doc);

    text += function.r_name;
    text += " <- function(";
    for (std::size_t i = 0; i < function.args.size(); ++i) {
        if (i > 0) text += ", ";
        text += function.args[i].name;
        // The default is pasted as R code, so a string default must carry its own quotes.
        if (function.args[i].default_value) text += " = " + *function.args[i].default_value;
    }
    text += invisible ? ") invisible(.Call(" : ") .Call(";

    // For `f` with argument `x`, C name `c_f` and package `p`, the string form reads `f <-
    // function(x) .Call("c_f", x, PACKAGE = "p")`.
    text += use_symbols ? function.c_name : '"' + function.c_name + '"';
    for (const ArgumentMetadata& argument : function.args) text += ", " + argument.name;
    if (!use_symbols) text += ", PACKAGE = \"" + package_name + '"';
    text += invisible ? "))\n\n" : ")\n\n";
}

}  // namespace

std::string make_wrapper_source(const Metadata& metadata, bool use_symbols,
                                const std::string& package_name) {
    std::string text;
    for (const FunctionMetadata& function : metadata.functions) {
        if (!function.hidden) append_wrapper(text, function, use_symbols, package_name);
    }
    return text;
}

}  // namespace plexor
