# The fingerprint of the problem that a log is written for, kept in the log's
# header so that a resumed search cannot mix two problems: fn, the variables
# that fn takes from its environment, and the values given in `...`. Each is
# hashed on its own (MD5), so that a refused resume can say what changed.
#
# What is hashed is what defines the problem, in a form that the same script
# run again gives again:
# - a function as its formals and body, without the source references and
#   byte code that R adds or not depending on options and on how often the
#   function has run;
# - the variables that fn (and the functions of the user's that fn calls)
#   finds in its own environments and in the global environment; what it
#   finds in packages and in base R is not hashed;
# - every other value as serialize() writes it in its version 2 (XDR), which
#   writes a compact or deferred vector (ALTREP) as the plain vector it
#   stands for, whatever has been expanded of it; functions inside lists are
#   taken as above.
# Variables that fn assigns with `<<-` (a counter, a cache) are its state, not
# the problem, and are left out.

problem_fingerprint <- function(fn, dots) {
    parts <- list(fn = function_form(fn))
    closures <- list(fn)
    system_envs <- lapply(seq_along(search())[-1L], pos.to.env)
    is_system <- function(env) {
        identical(env, baseenv()) || isNamespace(env) ||
            any(vapply(system_envs, identical, TRUE, env))
    }
    while (length(closures) > 0L) {
        f <- closures[[1L]]
        closures <- closures[-1L]
        if (is.primitive(f)) {
            next
        }
        for (name in free_names(f)) {
            env <- binding_env(name, environment(f))
            label <- paste("variable", encodeString(name))
            if (is.null(env) || is_system(env) || label %in% names(parts)) {
                next
            }
            value <- get(name, envir = env, inherits = FALSE)
            parts[label] <- list(canonical_value(value))
            if (is.function(value)) {
                closures <- c(closures, list(value))
            }
        }
    }
    dot_names <- names(dots) %||% character(length(dots))
    for (i in seq_along(dots)) {
        label <- paste("argument", if (nzchar(dot_names[[i]]))
                                       encodeString(dot_names[[i]]) else i)
        parts[label] <- list(canonical_value(dots[[i]]))
    }
    hash_values(parts)
}

# The names a function uses but does not define as its arguments or assign
# with `<<-`.
free_names <- function(f) {
    used <- unique(c(all.names(body(f)),
                     unlist(lapply(formals(f), all.names), use.names = FALSE)))
    setdiff(used, c(names(formals(f)), superassigned(body(f))))
}

superassigned <- function(code) {
    if (!is.call(code)) {
        return(character())
    }
    found <- character()
    if (identical(code[[1L]], as.name("<<-"))) {
        target <- code[[2L]]
        # x[i] <<- v and names(x) <<- v assign x.
        while (is.call(target) && length(target) > 1L) {
            target <- target[[2L]]
        }
        found <- as.character(target)
    }
    c(found, unlist(lapply(as.list(code)[-1L], superassigned), use.names = FALSE))
}

binding_env <- function(name, env) {
    while (!identical(env, emptyenv())) {
        if (exists(name, envir = env, inherits = FALSE)) {
            return(env)
        }
        env <- parent.env(env)
    }
    NULL
}

function_form <- function(f) {
    if (is.primitive(f)) {
        return(f)
    }
    f <- utils::removeSource(f)
    list(formals = formals(f), body = body(f))
}

canonical_value <- function(value) {
    if (is.function(value)) {
        return(function_form(value))
    }
    if (is.list(value)) {
        return(rapply(value, function_form, classes = "function", how = "replace"))
    }
    value
}

# Written to files as they are serialized, so that a large value is never
# held twice in memory, and hashed there.
hash_values <- function(values) {
    dir <- tempfile("plexor-fingerprint-")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE))
    files <- file.path(dir, seq_along(values))
    for (i in seq_along(values)) {
        write_serialized(values[[i]], files[[i]])
    }
    stats::setNames(unname(tools::md5sum(files)), names(values))
}

write_serialized <- function(value, path) {
    connection <- file(path, "wb")
    on.exit(close(connection))
    serialize(value, connection, xdr = TRUE, version = 2L)
    invisible()
}

fingerprint_lines <- function(fingerprint) {
    sprintf("# fingerprint: %s %s", fingerprint, names(fingerprint))
}

# The fingerprint in a log's header lines; NULL for a log written before logs
# had one.
logged_fingerprint <- function(comments) {
    found <- regmatches(comments,
                        regexec("^# fingerprint: ([0-9a-f]{32}) (.+)$", comments))
    found <- found[lengths(found) == 3L]
    if (length(found) == 0L) {
        return(NULL)
    }
    stats::setNames(vapply(found, `[[`, "", 2L), vapply(found, `[[`, "", 3L))
}

# What differs between two fingerprints, in words; empty when nothing does.
fingerprint_changes <- function(logged, current) {
    both <- intersect(names(current), names(logged))
    c(sprintf("%s changed", describe_part(both[logged[both] != current[both]])),
      sprintf("%s is new", describe_part(setdiff(names(current), names(logged)))),
      sprintf("%s is gone", describe_part(setdiff(names(logged), names(current)))))
}

describe_part <- function(labels) {
    words <- labels
    fn <- labels == "fn"
    words[fn] <- "fn (its body or arguments)"
    variable <- startsWith(labels, "variable ")
    words[variable] <- sprintf("the variable %s that fn uses",
                               substring(labels[variable], 10L))
    argument <- startsWith(labels, "argument ")
    words[argument] <- sprintf("the argument %s given in `...`",
                               substring(labels[argument], 10L))
    words[labels == "parameters"] <- "the parameter table (fixed, transform, integer)"
    words
}
