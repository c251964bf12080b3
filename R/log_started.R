# A log that a search began but that holds no evaluation: an empty file, or
# a header cut off before its line of column names (the search was stopped
# or killed as it started). Neither can be resumed, and plexor does not
# overwrite it.

# TRUE for such a file: empty, or a beginning of a plexor log's header whose
# every complete line is a comment.
log_without_rows <- function(path) {
    size <- file.size(path)
    if (is.na(size)) return(FALSE)
    if (size == 0) return(TRUE)
    # A header is a few kilobytes of text.
    if (size > 2^16) return(FALSE)
    bytes <- readBin(path, "raw", size)
    if (any(bytes == as.raw(0L))) return(FALSE)
    text <- rawToChar(bytes)
    first <- "# plexor evaluation log"
    if (!startsWith(text, first) && !startsWith(first, text)) return(FALSE)
    lines <- strsplit(text, "\n", fixed = TRUE)[[1L]]
    complete <- if (endsWith(text, "\n")) lines else lines[-length(lines)]
    all(startsWith(complete, "#"))
}

log_without_rows_message <- function(path) {
    sprintf(paste0("the log %s holds no evaluation: it is empty, or its header ",
                   "was cut off as its search began; plexor never overwrites ",
                   "a log: delete it or move it aside to start the search ",
                   "there, or give another path"), path)
}
