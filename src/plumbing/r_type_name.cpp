/*
 * Maps the type code of an R object to a fixed word; the results are string literals, so the
 * caller frees nothing.
 */
#include "plumbing/r_type_name.h"

namespace plexor {

const char* r_type_name(SEXP object) noexcept {
    switch (TYPEOF(object)) {
        case NILSXP: return "Null";
        case SYMSXP: return "Symbol";
        case LISTSXP: return "Pairlist";
        // Closures alone get this name. Primitives fall under the cases below: quote is a Special
        // and sum a Builtin.
        case CLOSXP: return "Function";
        case ENVSXP: return "Environment";
        case PROMSXP: return "Promise";
        case LANGSXP: return "Language";
        case SPECIALSXP: return "Special";
        case BUILTINSXP: return "Builtin";
        // One element of a character vector; the vector itself is Strings.
        case CHARSXP: return "Rstr";
        case LGLSXP: return "Logicals";
        // The storage type decides, not the class, so a factor is reported as Integers too.
        case INTSXP: return "Integers";
        case REALSXP: return "Doubles";
        case CPLXSXP: return "Complexes";
        case STRSXP: return "Strings";
        case DOTSXP: return "Dot";
        case ANYSXP: return "Any";
        case VECSXP: return "List";
        case EXPRSXP: return "Expressions";
        case BCODESXP: return "Bytecode";
        case EXTPTRSXP: return "ExternalPtr";
        case WEAKREFSXP: return "WeakRef";
        case RAWSXP: return "Raw";
        case S4SXP: return "S4";
        default: return "Unknown";
    }
}

}  // namespace plexor
