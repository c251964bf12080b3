# The log of several searches: the settings that decide them, then one row
# per value, "search,id,<parameters>,value", appended and flushed as each
# job's values come in, the numbers with 17 significant digits so that they
# read back exactly. Rows of different searches interleave as their jobs
# finish; each row names its search and its place in that search's order
# (id), so a resume gives every search exactly its own values, in its order,
# whatever the order of the rows.

# Format 1 numbers the evaluations of a loop of independent complexes in the
# order asked (one point of every complex at a time), format 2 in task order
# (complex after complex); a log is resumed in its own order.
searches_log_format_version <- "1"
searches_log_task_order_format <- "2"

searches_log_settings <- function(bounds, control, seed) {
    c(log_settings(bounds, control, seed),
      searches = as.character(control$searches),
      parallel = as.character(isTRUE(control$parallel)),
      # Only when set, so that the logs of equal shares read as before.
      share = if (identical(control$share, "halving")) "halving")
}

# A resume without a seed goes on with the log's.
logged_searches_seed <- function(control) {
    path <- control$log
    if (is.null(path) || isFALSE(control$resume) || !file.exists(path) ||
        file.size(path) == 0) {
        return(NULL)
    }
    header <- readLines(path, n = 8L, warn = FALSE)
    seed <- parse_log_comments(header[startsWith(header, "#")])[["seed"]]
    if (is.null(seed) || is.na(seed)) NULL else as.integer(seed)
}

# The log to write to, and, on a resume, the rows it holds.
open_searches_log <- function(path, resume, bounds, control, seed, columns,
                              task_order = FALSE) {
    check_session_log_path(path)
    settings <- searches_log_settings(bounds, control, seed)
    if (file.exists(path) && file.size(path) > 0) {
        if (isFALSE(resume)) {
            stop(sprintf(paste0("the log %s exists: set resume = TRUE to go on ",
                                "with its searches, or give another path"), path),
                 call. = FALSE)
        }
        logged <- read_searches_log(path, length(columns))
        check_searches_settings(logged$settings, settings, path)
        return(list(path = path, rows = logged))
    }
    header <- c(
        "# plexor searches log: one row per value of each search; plexor() with the same settings and resume = TRUE goes on from it",
        sprintf("# format: %s", if (task_order) searches_log_task_order_format
                                else searches_log_format_version),
        sprintf("# package: plexor %s", utils::packageVersion("plexor")),
        sprintf("# %s: %s", names(settings), settings),
        paste(quote_columns(c("search", "id", columns, "value")), collapse = ","))
    connection <- file(path, open = if (file.exists(path)) "w" else "wx")
    on.exit(close(connection))
    writeLines(header, connection)
    list(path = path, rows = NULL)
}

check_searches_settings <- function(logged, current, path) {
    keys <- setdiff(union(names(logged), names(current)), c("format", "package"))
    differ <- keys[vapply(keys, function(key) {
        !identical(unname(logged[key]), unname(current[key]))
    }, TRUE)]
    if (length(differ) > 0L) {
        shown <- vapply(differ, function(key) {
            sprintf("%s: %s in the log, %s now", key,
                    logged[key] %|NA|% "unset", current[key] %|NA|% "unset")
        }, "")
        stop(sprintf(paste0("the log %s was written by searches with other ",
                            "settings (%s); give the settings it was written ",
                            "with, or another log"), path,
                     paste(shown, collapse = "; ")), call. = FALSE)
    }
}

# A row is a session's row with its search first: the session's writer lays
# out the numbers, column by column.
append_searches_rows <- function(path, search, id, points, values) {
    append_session_rows(path, paste(search, id, sep = ","), points, values)
}

# The settings and rows of a searches log; a torn last line (a process killed
# while writing it) is left out, any other unreadable line refused.
read_searches_log <- function(path, n) {
    text <- readLines(path, warn = FALSE)
    bytes <- file.size(path)
    torn <- bytes > 0 && !ends_with_newline(path, bytes)
    comments <- text[startsWith(text, "#")]
    if (length(comments) == 0L ||
        !startsWith(comments[[1L]], "# plexor searches log")) {
        stop(sprintf(paste0("%s is not the log of several searches (a log of ",
                            "plexor_control(searches = k), k > 1)"), path),
             call. = FALSE)
    }
    settings <- parse_log_comments(comments)
    body <- text[!startsWith(text, "#")][-1L]
    if (torn && length(body) > 0L) {
        body <- body[-length(body)]
    }
    width <- n + 3L
    fields <- strsplit(body, ",", fixed = TRUE)
    cells <- matrix(as.character(unlist(fields, use.names = FALSE)),
                    ncol = width, byrow = TRUE)
    numbers <- array(read_exact_numbers(cells), dim(cells))
    unreadable <- is.na(numbers) & !is.nan(numbers) & cells != "NA"
    unreadable[, -width] <- unreadable[, -width] | is.na(numbers[, -width])
    if (any(lengths(fields) != width) || any(unreadable)) {
        bad <- which(lengths(fields) != width)
        if (length(bad) == 0L) bad <- which(rowSums(unreadable) > 0L)
        stop(sprintf("line %d of the log %s is not a row of %d numbers",
                     match(body[bad[[1L]]], text), path, width), call. = FALSE)
    }
    list(settings = settings, search = numbers[, 1L], id = numbers[, 2L],
         points = numbers[, 2L + seq_len(n), drop = FALSE],
         values = numbers[, width])
}

# Every search is given its own logged values, in its own order.
replay_searches_log <- function(sessions, rows) {
    if (is.null(rows)) return(invisible())
    unknown <- !rows$search %in% seq_along(sessions)
    if (any(unknown)) {
        stop(sprintf("the log holds values of search %s, which these searches do not have",
                     format(rows$search[unknown][[1L]])), call. = FALSE)
    }
    for (s in seq_along(sessions)) {
        mine <- rows$search == s
        if (!any(mine)) next
        session <- sessions[[s]]
        session$log <- sprintf("(search %d)", s)
        replay_session_log(session, list(id = rows$id[mine],
                                         points = rows$points[mine, , drop = FALSE],
                                         values = rows$values[mine]))
        session$log <- NULL
    }
    invisible()
}
