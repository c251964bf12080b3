# plexor_read_log() for the logs that carry no check per row: the log of an
# ask-and-tell session ("id,<parameters>,value") and that of several
# searches ("search,id,<parameters>,value"). Each is read by its own reader,
# the one that re-opens or resumes it, so that what is read is what a
# resume would replay.

# A path that is no readable file is left to the evaluation log's reader,
# which says what it is.
log_kind <- function(path) {
    if (!file.exists(path) || dir.exists(path)) return("evaluations")
    first <- tryCatch(readLines(path, n = 1L, warn = FALSE), error = function(e) character())
    if (length(first) == 0L) return("evaluations")
    if (startsWith(first, "# plexor session log")) return("session")
    if (startsWith(first, "# plexor searches log")) return("searches")
    "evaluations"
}

read_log_of_kind <- function(path, kind, salvage, to) {
    if (!is.null(to)) {
        stop(sprintf(paste0("%s is the log of %s, which salvage does not copy: ",
                            "its rows carry no checks, and a torn last row is ",
                            "left out when it is read or resumed"), path,
                     if (kind == "session") "an ask-and-tell session" else "several searches"),
             call. = FALSE)
    }
    top <- log_top(path)
    header <- parse_log_comments(top$comments)
    n <- as.integer(header[["parameters"]])
    columns <- top$columns
    logged <- if (kind == "session") read_session_log(path, n) else read_searches_log(path, n)
    frame <- data.frame(id = as.integer(logged$id))
    if (kind == "searches") frame <- data.frame(search = as.integer(logged$search), frame)
    points <- as.data.frame(logged$points, optional = TRUE)
    names(points) <- columns[length(frame) + seq_len(n)]
    frame <- cbind(frame, points)
    frame$value <- logged$values
    settings <- log_settings_list(header)
    if (kind == "searches") {
        settings$searches <- as.integer(header[["searches"]])
        settings$share <- if ("share" %in% names(header)) unname(header[["share"]]) else "equal"
    }
    attr(frame, "settings") <- settings
    frame
}

# The header's comment lines and the column names of the line after them.
log_top <- function(path) {
    text <- readLines(path, warn = FALSE)
    lines <- match(FALSE, startsWith(text, "#"), nomatch = length(text) + 1L) - 1L
    list(comments = text[seq_len(lines)],
         columns = names(utils::read.csv(text = text[[lines + 1L]], header = TRUE,
                                         check.names = FALSE)))
}
