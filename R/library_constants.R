# The library's constants that R words or lays out (the stagnation rule's
# window and tolerance, the history's layout, the transforms of a
# parameter), read from the library once per session, never copied.
library_constants_cache <- new.env(parent = emptyenv())

library_constant <- function(name) {
    if (is.null(library_constants_cache$values)) {
        library_constants_cache$values <- .Call(wrap__library_constants$address)
    }
    library_constants_cache$values[[name]]
}
