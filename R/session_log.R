# A session's log: the settings that decide its search (the lines that an
# evaluation log's header has), then one row per value told, appended and
# flushed at every tell: "id,<parameters>,value", the numbers with 17
# significant digits so that they read back exactly. Rows of one ask may come
# in any order; the id is the point's place in the search's order.

session_log_format_version <- "1"

check_session_log_path <- function(path) {
    if (dir.exists(path)) {
        stop(sprintf("the log %s is a directory; give the path of a file in it",
                     path), call. = FALSE)
    }
    if (is_link(path)) {
        stop(sprintf(paste0("the log %s is a symbolic link; give the path of ",
                            "the file itself"), path), call. = FALSE)
    }
}

write_session_log_header <- function(path, settings, columns) {
    header <- c(
        "# plexor session log: one row per value told; plexor_session() with the same settings re-opens it",
        sprintf("# format: %s", session_log_format_version),
        sprintf("# package: plexor %s", utils::packageVersion("plexor")),
        sprintf("# %s: %s", names(settings), settings),
        paste(quote_columns(c("id", columns, "value")), collapse = ","))
    connection <- file(path, open = "wx")  # never over an existing file
    on.exit(close(connection))
    writeLines(header, connection)
}

quote_columns <- function(columns) {
    ifelse(grepl("[\",\n#]", columns),
           sprintf("\"%s\"", gsub("\"", "\"\"", columns)), columns)
}

format_exact <- function(x) {
    text <- sprintf("%.17g", x)
    text[is.na(x) & !is.nan(x)] <- "NA"
    text
}

append_session_rows <- function(path, id, points, values) {
    # Column by column: paste() then joins the rows at once.
    columns <- lapply(seq_len(ncol(points)), function(j) format_exact(points[, j]))
    rows <- do.call(paste, c(list(id), columns, list(format_exact(values)), sep = ","))
    connection <- file(path, open = "a")
    on.exit(close(connection))
    writeLines(rows, connection)
    flush(connection)
}

# The settings and the rows of a session's log: a torn last line (a process
# killed while writing it) is left out, any other unreadable line refused.
read_session_log <- function(path, n) {
    text <- readLines(path, warn = FALSE)
    bytes <- file.size(path)
    torn <- bytes > 0 && !identical(readBin(path, "raw", n = 1L, size = 1L), raw(0)) &&
        !ends_with_newline(path, bytes)
    comments <- text[startsWith(text, "#")]
    if (length(comments) == 0L || !startsWith(comments[[1L]], "# plexor session log")) {
        stop(sprintf("%s is not a plexor session log", path), call. = FALSE)
    }
    settings <- parse_log_comments(comments)
    body <- text[!startsWith(text, "#")][-1L]
    header_lines <- length(text) - length(body)
    if (torn && length(body) > 0L) {
        body <- body[-length(body)]
    }
    numbers <- scan_session_rows(path, header_lines, length(body), n)
    if (!is.null(numbers)) {
        return(list(settings = settings, id = numbers[, 1L],
                    points = numbers[, 1L + seq_len(n), drop = FALSE],
                    values = numbers[, n + 2L]))
    }
    fields <- strsplit(body, ",", fixed = TRUE)
    bad <- which(lengths(fields) != n + 2L)
    if (length(bad) > 0L) {
        stop(sprintf("line %d of the session log %s is not a row of %d fields",
                     match(body[bad[[1L]]], text), path, n + 2L), call. = FALSE)
    }
    cells <- matrix(as.character(unlist(fields, use.names = FALSE)), ncol = n + 2L,
                    byrow = TRUE)
    numbers <- array(read_exact_numbers(cells), dim(cells))
    unreadable <- is.na(numbers) & !is.nan(numbers) & cells != "NA"
    unreadable[, -(n + 2L)] <- unreadable[, -(n + 2L)] | is.na(numbers[, -(n + 2L)])
    if (any(unreadable)) {
        row <- which(rowSums(unreadable) > 0L)[[1L]]
        stop(sprintf("line %d of the session log %s holds a field that is no number",
                     match(body[row], text), path), call. = FALSE)
    }
    list(settings = settings, id = numbers[, 1L],
         points = numbers[, 1L + seq_len(n), drop = FALSE],
         values = numbers[, n + 2L])
}

# The rows as a matrix, read by scan() from the file (fast for a long log),
# or NULL for rows that are not all of n + 2 numbers, the points' never NA:
# read_session_log() then finds the line at fault and names it.
scan_session_rows <- function(path, skip, rows, n) {
    if (rows == 0L) return(matrix(0, 0L, n + 2L))
    fields <- tryCatch(
        utils::count.fields(path, sep = ",", quote = "", skip = skip, comment.char = "",
                            blank.lines.skip = FALSE),
        error = function(e) NULL)
    if (length(fields) < rows || any(fields[seq_len(rows)] != n + 2L)) return(NULL)
    numbers <- tryCatch(
        scan(path, what = character(), sep = ",", skip = skip, nlines = rows,
             na.strings = character(), quiet = TRUE, blank.lines.skip = FALSE),
        error = function(e) NULL)
    if (is.null(numbers) || length(numbers) != rows * (n + 2L)) return(NULL)
    values <- read_exact_numbers(numbers)
    if (any(is.na(values) & !is.nan(values) & numbers != "NA")) return(NULL)
    numbers <- matrix(values, ncol = n + 2L, byrow = TRUE)
    if (anyNA(numbers[, -(n + 2L)])) return(NULL)
    numbers
}

# Numbers as the log wrote them (17 significant digits), read by the
# library: R's reader can round the last digit otherwise.
read_exact_numbers <- function(text) {
    .Call(wrap__read_exact_numbers$address, as.character(text))
}

ends_with_newline <- function(path, bytes) {
    connection <- file(path, open = "rb")
    on.exit(close(connection))
    seek(connection, bytes - 1)
    identical(readBin(connection, "raw", n = 1L), as.raw(10L))
}

check_session_settings <- function(logged, current, path) {
    keys <- union(names(logged), names(current))
    keys <- setdiff(keys, c("format", "package"))
    differ <- keys[vapply(keys, function(key) {
        !identical(unname(logged[key]), unname(current[key]))
    }, TRUE)]
    if (length(differ) > 0L) {
        shown <- vapply(differ, function(key) {
            sprintf("%s: %s in the log, %s now", key,
                    logged[key] %|NA|% "unset", current[key] %|NA|% "unset")
        }, "")
        stop(sprintf(paste0("the session log %s was written with other ",
                            "settings, so its values belong to another search ",
                            "(%s); give the settings it was written with, or ",
                            "another log"), path, paste(shown, collapse = "; ")),
             call. = FALSE)
    }
}

`%|NA|%` <- function(x, y) if (is.na(x)) y else x

# The logged asks answered in whole go to the search at once; the values of
# the ask it waits on then are told again, as they were.
replay_session_log <- function(session, logged) {
    id <- logged$id
    if (anyNA(id) || any(id != round(id)) || any(id < 1) || anyDuplicated(id)) {
        stop(sprintf("the session log %s holds ids that are not whole numbers, each once",
                     session$log), call. = FALSE)
    }
    order <- order(id)
    id <- id[order]
    points <- logged$points[order, , drop = FALSE]
    values <- logged$values[order]
    prefix <- sum(id == seq_along(id))
    replayed <- .Call(wrap__ask_tell_replay$address, session$pointer,
                      points[seq_len(prefix), , drop = FALSE], values[seq_len(prefix)])
    if (replayed$mismatch > 0) {
        stop(sprintf(paste0("the point of id %d in the session log %s is not the ",
                            "one the search asks for: the log was written by ",
                            "another search"), as.integer(replayed$mismatch),
                     session$log), call. = FALSE)
    }
    used <- as.integer(replayed$used)
    keep_answered(session, points[seq_len(used), , drop = FALSE],
                  values[seq_len(used)])
    session$answered <- used
    next_ask(session)
    rest <- seq_along(id) > used
    at <- match(id[rest], session$ask_ids)
    if (anyNA(at)) {
        stop(sprintf(paste0("the session log %s holds a value for id %d, which ",
                            "the search does not ask for"), session$log,
                     as.integer(id[rest][is.na(at)][[1L]])), call. = FALSE)
    }
    same <- points[rest, , drop = FALSE] == session$asked[at, , drop = FALSE]
    if (!all(same)) {
        stop(sprintf(paste0("the point of id %d in the session log %s is not the ",
                            "one the search asks for: the log was written by ",
                            "another search"),
                     as.integer(id[rest][which(rowSums(!same) > 0L)[[1L]]]),
                     session$log), call. = FALSE)
    }
    session$told[at] <- values[rest]
    session$is_told[at] <- TRUE
    if (length(at) > 0L && all(session$is_told)) {
        answer_ask(session)
    }
    invisible(session)
}
