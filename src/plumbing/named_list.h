// The fields of a named R list, looked up by name: how the search routine
// and its worker read the one argument list that plexor()'s R code builds.
#pragma once

#include <cstring>
#include <string>

#include <Rinternals.h>

#include "core/algorithm/result.h"
#include "plumbing/call_gate.h"

namespace plexor {

class NamedList {
public:
    explicit NamedList(SEXP list) noexcept : list_(list) {}

    bool valid() const noexcept {
        return TYPEOF(list_) == VECSXP && TYPEOF(Rf_getAttrib(list_, R_NamesSymbol)) == STRSXP;
    }

    // The field `name`, or a refusal that names it.
    Result<SEXP, Failure> operator[](const char* name) const {
        if (SEXP value = find(name)) return value;
        return Failure{std::string("the search's arguments have no `") + name + "`"};
    }

    // The field `name`, or NULL when the list has none.
    SEXP get_or_null(const char* name) const {
        SEXP value = find(name);
        return value ? value : R_NilValue;
    }

private:
    // nullptr when the list has no field `name`.
    SEXP find(const char* name) const {
        if (!valid()) return nullptr;
        SEXP names = Rf_getAttrib(list_, R_NamesSymbol);
        for (R_xlen_t i = 0; i < Rf_xlength(names); ++i)
            if (std::strcmp(CHAR(STRING_ELT(names, i)), name) == 0) return VECTOR_ELT(list_, i);
        return nullptr;
    }

    SEXP list_;
};

}  // namespace plexor
