// The constant description of the library's routines. Registration, the
// metadata routine and the wrapper generator all read it, so they never
// disagree.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <R_ext/Rdynload.h>

namespace plexor {

struct ArgumentMetadata {
    std::string name;
    std::string arg_type;
    std::optional<std::string> default_value;
};

struct FunctionMetadata {
    std::string doc;
    std::string native_name;
    std::string mod_name;
    std::string r_name;
    std::string c_name;
    std::vector<ArgumentMetadata> args;
    std::string return_type;
    bool hidden = false;
    std::optional<bool> invisible;
    DL_FUNC routine = nullptr;
};

// A group of methods; this library defines none.
struct ImplMetadata {
    std::string name;
    std::vector<FunctionMetadata> methods;
};

struct Metadata {
    std::string name;
    std::vector<FunctionMetadata> functions;
    std::vector<ImplMetadata> impls;
};

Metadata build_metadata();

}  // namespace plexor
