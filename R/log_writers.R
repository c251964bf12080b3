# The logs that searches of this session are writing. A second search here
# with the same log (one that fn runs, or one started from a callback while
# the first runs) is told that the other writer is this session: the file's
# lock alone could only say "another process".
session_writers <- new.env(parent = emptyenv())

log_key <- function(path) {
    file.path(normalizePath(dirname(path), mustWork = FALSE), basename(path))
}

# Claims the log for a search of this session, or refuses; returns the
# function that gives it back.
claim_log_in_session <- function(path) {
    key <- log_key(path)
    if (exists(key, envir = session_writers, inherits = FALSE)) {
        stop(sprintf(paste0("the evaluation log %s is being written by another ",
                            "search of this R session (a plexor() that is still ",
                            "running, such as the one whose `fn` runs this ",
                            "search); give this search another log"), path),
             call. = FALSE)
    }
    assign(key, TRUE, envir = session_writers)
    function() {
        if (exists(key, envir = session_writers, inherits = FALSE)) {
            rm(list = key, envir = session_writers)
        }
    }
}
