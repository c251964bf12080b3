# Evaluation logs: the header that records a search's settings, reading a log
# back, and the preparation of a search that writes or resumes one. The
# library writes the rows, one per evaluation, and reads them back exactly.

log_format_version <- "1"

# The settings that decide a search's evaluations, as the log records them:
# numbers with 17 significant digits, so that they compare exactly.
log_settings <- function(bounds, control, seed) {
    numbers <- function(x) {
        if (is.null(x)) "NULL" else paste(sprintf("%.17g", x), collapse = ", ")
    }
    count <- function(x) if (is.null(x)) "NULL" else as.character(x)
    n <- length(bounds$lower)
    c(seed = as.character(seed),
      parameters = as.character(n),
      names = names_setting(bounds$names %||% paste0("x", seq_len(n))),
      lower = numbers(bounds$lower),
      upper = numbers(bounds$upper),
      x0 = numbers(bounds$x0),
      space_log_settings(bounds),
      max_evaluations = count(control$max_evaluations),
      complexes = count(control$complexes),
      points_per_complex = count(control$points_per_complex),
      simplex_size = count(control$simplex_size),
      evolution_steps = count(control$evolution_steps),
      min_complexes = count(control$min_complexes),
      kstop = count(control$kstop),
      pcento = numbers(control$pcento),
      parameter_epsilon = numbers(control$parameter_epsilon),
      fnscale = numbers(control$fnscale),
      nonfinite = control$nonfinite,
      restarts = format(control$restarts),
      strategy_log_settings(control),
      parallel = if (isTRUE(control$parallel)) "TRUE" else "FALSE")
}

# The names joined by ", "; each quoted (with escapes) when one of them would
# not read back from that form.
names_setting <- function(par_names) {
    if (any(grepl(", |^\"", par_names)) || any(grepl("\\", par_names, fixed = TRUE))) {
        par_names <- encodeString(par_names, quote = "\"")
    }
    paste(par_names, collapse = ", ")
}

read_names_setting <- function(text) {
    if (is.na(text)) {
        return(NULL)
    }
    if (!startsWith(text, "\"")) {
        return(strsplit(text, ", ", fixed = TRUE)[[1L]])
    }
    # Read as R reads the strings, never evaluated.
    parsed <- parse(text = paste0("c(", text, ")"), keep.source = FALSE)[[1L]]
    as.character(as.list(parsed)[-1L])
}

log_header <- function(settings, par_names, fingerprint = NULL) {
    columns <- c("evaluation", par_names, "value", "check")
    # Quoted where read.csv() would split, trim or take a comment otherwise.
    quoted <- ifelse(grepl("[\",\n#]|^\\s|\\s$", columns),
                     sprintf("\"%s\"", gsub("\"", "\"\"", columns)), columns)
    c("# plexor evaluation log: one row per evaluation; read it with plexor_read_log()",
      sprintf("# format: %s", log_format_version),
      sprintf("# package: plexor %s", utils::packageVersion("plexor")),
      sprintf("# %s: %s", names(settings), settings),
      fingerprint_lines(fingerprint),
      paste(quoted, collapse = ","))
}

# The "# key: value" lines of a log's header as a named character vector.
parse_log_comments <- function(comments) {
    pairs <- regmatches(comments, regexec("^# ([a-z_0-9]+): (.*)$", comments))
    pairs <- pairs[lengths(pairs) == 3L]
    stats::setNames(vapply(pairs, `[[`, "", 3L), vapply(pairs, `[[`, "", 2L))
}

# The library reads a log as far as it is sound; unless salvaging, a bad
# line anywhere makes the whole log unreadable.
read_log_raw <- function(path, salvage = FALSE) {
    raw <- tryCatch(.Call(wrap__read_evaluation_log$address, path),
                    error = function(e) stop(conditionMessage(e), call. = FALSE))
    if (!is.null(raw$fault) && !salvage) {
        stop(sprintf(paste0("%s; plexor_read_log(\"%s\", salvage = TRUE) reads ",
                            "the rows before it"), raw$fault, path), call. = FALSE)
    }
    raw
}

plexor_read_log <- function(path, salvage = FALSE, to = NULL) {
    if (!is.character(path) || length(path) != 1L || is.na(path)) {
        stop("`path` must be the path of an evaluation log", call. = FALSE)
    }
    salvage <- as_flag(salvage, "salvage")
    if (!is.null(to) && !salvage) {
        stop("`to` receives the rows that salvage = TRUE keeps", call. = FALSE)
    }
    if (!is.null(to)) {
        to <- as_log_path(to)
        if (file.exists(to)) {
            stop(sprintf("%s exists already; plexor never overwrites a log: ",
                         to), "give `to` a new path", call. = FALSE)
        }
    }
    path <- path.expand(path)
    kind <- log_kind(path)
    if (kind != "evaluations") return(read_log_of_kind(path, kind, salvage, to))
    raw <- read_log_raw(path, salvage)
    if (!is.null(to)) {
        # The sound part, byte for byte: a log whose checks hold, to resume.
        # Written before the warning, which a handler may turn into an error.
        writeBin(readBin(path, "raw", raw$complete_bytes), to)
    }
    if (!is.null(raw$fault)) {
        warning(sprintf(paste0("%s; the %d rows before it are kept%s"), raw$fault,
                        nrow(raw$values),
                        if (is.null(to)) "" else sprintf(" and written to %s", to)),
                call. = FALSE)
    }
    header <- parse_log_comments(raw$comments)
    columns <- names(utils::read.csv(text = raw$columns, header = TRUE,
                                     check.names = FALSE))
    values <- raw$values
    frame <- as.data.frame(values, optional = TRUE)
    names(frame) <- columns[seq_len(ncol(values))]
    frame[[1L]] <- as.integer(frame[[1L]])
    settings <- log_settings_list(header)
    settings["fingerprint"] <- list(logged_fingerprint(raw$comments))
    attr(frame, "settings") <- settings
    frame
}

# The header's settings as R values.
log_settings_list <- function(header) {
    numbers <- function(text) {
        if (is.na(text) || text == "NULL") NULL
        else read_exact_numbers(strsplit(text, ", ", fixed = TRUE)[[1L]])
    }
    counts <- function(text) {
        if (is.na(text) || text == "NULL") NULL else as.integer(text)
    }
    settings <- list(
        format = unname(header["format"]),
        package = unname(header["package"]),
        seed = counts(header["seed"]),
        names = read_names_setting(unname(header["names"])),
        lower = numbers(header["lower"]),
        upper = numbers(header["upper"]),
        x0 = numbers(header["x0"]))
    settings <- c(settings, read_space_settings(header))
    for (name in c("max_evaluations", "complexes", "points_per_complex",
                   "simplex_size", "evolution_steps", "min_complexes",
                   "kstop")) {
        settings[name] <- list(counts(header[name]))
    }
    for (name in c("pcento", "parameter_epsilon", "fnscale")) {
        settings[name] <- list(numbers(header[name]))
    }
    settings["nonfinite"] <- list(if (is.na(header["nonfinite"])) NULL
                                  else unname(header["nonfinite"]))
    settings$parallel <- identical(unname(header["parallel"]), "TRUE")
    settings["restarts"] <- list(if (is.na(header["restarts"])) NULL
                                 else as.numeric(header[["restarts"]]))
    settings
}

# What the library needs to write (or go on with) a log, and to replay the
# logged evaluations. Returns the record settings and the seed to search with.
prepare_record <- function(control, bounds, seed_given, fingerprint = NULL) {
    record <- function(path = NULL, header = NULL, keep_bytes = NULL,
                       check = NULL, next_row = NULL, replay = NULL,
                       trailing_notes = NULL, note = NULL) {
        list(path = path, header = header, keep_bytes = keep_bytes,
             check = check, next_row = next_row, replay = replay,
             keep_evaluations = control$keep_evaluations,
             trailing_notes = trailing_notes, note = note)
    }
    path <- control$log
    if (is.null(path)) {
        return(list(record = record(), seed = seed_given %||% draw_seed(),
                    replayed = 0L))
    }
    check_log_names(bounds, length(bounds$lower))
    if (dir.exists(path)) {
        stop(sprintf(paste0("the log %s is a directory; give the path of a file ",
                            "in it, e.g. \"%s\""), path,
                     file.path(path, "calibration.csv")), call. = FALSE)
    }
    if (is_link(path)) {
        stop(sprintf(paste0("the log %s is a symbolic link; plexor writes a log ",
                            "only at the path given, so give the path of the ",
                            "file itself"), path), call. = FALSE)
    }
    if (!file.exists(path)) {
        if (!isFALSE(control$resume)) {
            message(sprintf(paste0("plexor: there is no log %s to resume ",
                                   "(in %s); a new search starts and writes it"),
                            path, getwd()))
        }
        seed <- seed_given %||% draw_seed()
        settings <- log_settings(bounds, control, seed)
        header <- log_header(settings, column_names(bounds$names, length(bounds$lower)),
                             fingerprint)
        return(list(record = record(path, header), seed = seed, replayed = 0L,
                    settings = settings, fingerprint = fingerprint))
    }
    if (log_without_rows(path)) {
        stop(log_without_rows_message(path), call. = FALSE)
    }
    if (isFALSE(control$resume)) {
        stop(sprintf(paste0("the log %s exists already; plexor never overwrites ",
                            "a log: resume it with plexor_control(log = ",
                            "\"%s\", resume = TRUE), or give another path"),
                     path, path), call. = FALSE)
    }
    if (file.access(path, 2L) != 0L) {
        stop(sprintf(paste0("the log %s cannot be written, and resuming appends ",
                            "to it: make it writable (Sys.chmod), or resume a ",
                            "writable copy of it"), path), call. = FALSE)
    }
    raw <- read_log_raw(path)
    logged <- parse_log_comments(raw$comments)
    if (!identical(unname(logged["format"]), log_format_version)) {
        stop(sprintf("%s is not an evaluation log of format %s", path,
                     log_format_version), call. = FALSE)
    }
    seed <- seed_given %||% as.integer(logged[["seed"]])
    current <- log_settings(bounds, control, seed)
    notes <- character()
    check_logged_space(path, logged, current, bounds)
    for (name in names(current)) {
        was <- unname(logged[name])
        if (identical(was, current[[name]])) {
            next
        }
        if (name == "max_evaluations" && larger_budget_continues(was, current, control)) {
            notes <- c(notes, sprintf("max_evaluations %s (the log's search had %s)",
                                      current[[name]], was))
            next
        }
        stop(sprintf(paste0("the log %s was written by another search: its ",
                            "%s is %s, this search's is %s%s; the log is left ",
                            "as it was"),
                     path, name, was %||% "missing", current[[name]],
                     if (name == "max_evaluations") budget_hint(was, current, control)
                     else ""),
             call. = FALSE)
    }
    n <- length(bounds$lower)
    values <- raw$values
    if (ncol(values) != n + 2L) {
        stop(sprintf("the log %s has %d columns of numbers, not %d", path,
                     ncol(values), n + 2L), call. = FALSE)
    }
    if (raw$torn) {
        message(sprintf(paste0("plexor: the last row of %s was cut off when ",
                               "its search stopped; it is dropped and its ",
                               "evaluation made again"), path))
    }
    # Row by row: the coordinates, then the value.
    replay <- if (nrow(values) > 0L) as.vector(t(values[, -1L, drop = FALSE])) else NULL
    list(record = record(path, NULL, raw$complete_bytes, raw$last_check,
                         nrow(values) + 1L, replay, raw$trailing_notes),
         seed = seed, replayed = nrow(values), logged = values,
         settings = current, notes = notes,
         logged_fingerprint = logged_fingerprint(raw$comments),
         fingerprint = fingerprint)
}

# The search of a larger budget makes the same evaluations as that of the
# smaller one, then more: the budget only cuts the serial search short, and
# a polish after the search only where that search stopped. Not so with
# restarts (a restart's share depends on what is left), with a final polish
# (its share is taken from the budget before the search) or in the parallel
# search (each loop splits what is left among its complexes).
larger_budget_continues <- function(was, current, control) {
    !is.na(was) && as.numeric(current[["max_evaluations"]]) > as.numeric(was) &&
        is.null(budget_shaped_by(control))
}

# What makes the steps of a search depend on its budget; NULL when nothing does.
budget_shaped_by <- function(control) {
    if (isTRUE(control$parallel)) {
        return("the parallel search")
    }
    if (control$restarts > 0) {
        return("restarts")
    }
    if (polish_when(control) %in% c("end", "both")) {
        return(sprintf("a final polish (polish = \"%s\")", polish_when(control)))
    }
    NULL
}

budget_hint <- function(was, current, control) {
    if (is.na(was) || as.numeric(current[["max_evaluations"]]) < as.numeric(was)) {
        return("; a smaller budget than the log's cannot go on with it")
    }
    paste0(" (with ", budget_shaped_by(control),
           ", a larger budget takes other steps, so it cannot go on with this ",
           "log: start a new log with the larger budget)")
}

# The log's header and its column line keep names on one line each, and the
# evaluations frame has columns of its own.
check_log_names <- function(bounds, n) {
    par_names <- bounds$names
    if (is.null(par_names)) {
        return(invisible())
    }
    bad <- grepl("[\r\n]", par_names)
    if (any(bad)) {
        stop(sprintf(paste0("the parameter name %s holds a line break; a log ",
                            "keeps each name on one line: rename it"),
                     encodeString(par_names[bad][[1L]], quote = "\"")),
             call. = FALSE)
    }
    check_frame_names(par_names)
}

check_frame_names <- function(par_names) {
    taken <- intersect(par_names, c("evaluation", "value", "check"))
    if (length(taken) > 0L) {
        stop(sprintf(paste0("a parameter is named \"%s\", like a column of the ",
                            "evaluations (evaluation, value, check): rename it"),
                     taken[[1L]]), call. = FALSE)
    }
}

column_names <- function(par_names, n) par_names %||% paste0("x", seq_len(n))

is_link <- function(path) {
    target <- Sys.readlink(path)
    !is.na(target) && nzchar(target)
}

# A log resumed with another objective would replay values that this `fn`
# never gave, so `fn` is asked again at the log's first, best and last
# points and must give the logged values bit for bit; where the workers of a
# cluster run fn, one of them does. Then the problem's fingerprint, which
# also sees changes that those points do not show.
check_logged_problem <- function(fn, frame, dots, prepared, bounds, control) {
    n <- length(bounds$lower)
    logged <- prepared$logged
    if (nrow(logged) == 0L) {
        return(check_fingerprint(prepared, control))
    }
    values <- logged[, n + 2L]
    finite <- which(is.finite(values))
    best <- if (length(finite) > 0L) finite[[which.min(values[finite] / control$fnscale)]]
    rows <- unique(c(1L, best, nrow(logged)))
    points <- lapply(rows, function(k) {
        x <- logged[k, 1L + seq_len(n)]
        names(x) <- bounds$names
        x
    })
    if (isTRUE(control$batch)) {
        fn <- one_row_batch(fn)
    }
    answers <- if (isTRUE(control$parallel) && !is.null(control$cluster)) {
        arguments <- call_arguments(fn, frame, bounds, control)
        arguments$frame <- NULL
        evaluate_on_worker(control$cluster, points, dots,
                           worker_globals(control$globals, fn), control$packages,
                           arguments)
    } else {
        # Called by the library as the search calls it: fn(x, ...) in
        # plexor()'s frame.
        arguments <- call_arguments(fn, frame, bounds, control)
        lapply(points, function(x) library_evaluate(arguments, x))
    }
    for (i in seq_along(rows)) {
        check_logged_value(answers[[i]], rows[[i]], points[[i]], values[[rows[[i]]]],
                           control)
    }
    check_fingerprint(prepared, control)
}

# A batch fn called for one point, as the search calls it: a matrix of one
# row, the parameters' names on its columns.
one_row_batch <- function(fn) {
    with_one_row <- function(x, ...) {
        fn(matrix(x, nrow = 1L, dimnames = list(NULL, names(x))), ...)
    }
    # Only fn goes with it to a worker, not this frame.
    environment(with_one_row) <- list2env(list(fn = fn), parent = baseenv())
    with_one_row
}

check_logged_value <- function(answer, k, x, logged, control) {
    if (!is.null(answer$error)) {
        stop(sprintf(paste0("the log %s could not be checked: `fn` failed at ",
                            "its evaluation %d, x = %s: %s"),
                     control$log, k, format_point(x), answer$error),
             call. = FALSE)
    }
    value <- answer$value
    same <- (is.double(value) || is.integer(value)) && length(value) == 1L &&
        identical(as.double(unclass(value)), logged, num.eq = FALSE)
    if (!same) {
        stop(sprintf(paste0("the log %s was written with another objective: ",
                            "`fn` gives %s at evaluation %d, x = %s, where the ",
                            "log has %s; the log is left as it was"),
                     control$log, paste(format(value, digits = 17), collapse = " "),
                     k, format_point_exact(x), format_number_exact(logged)),
             call. = FALSE)
    }
}

format_number_exact <- function(x) {
    if (is.na(x) && !is.nan(x)) "NA" else sprintf("%.17g", x)
}

check_fingerprint <- function(prepared, control) {
    logged <- prepared$logged_fingerprint
    if (is.null(logged)) {
        message(sprintf(paste0("plexor: the log %s records no fingerprint of its ",
                               "problem (an earlier version of plexor wrote it); ",
                               "only fn's values at its first, best and last ",
                               "points were checked"), control$log))
        return(invisible(character()))
    }
    changes <- fingerprint_changes(logged, prepared$fingerprint)
    if (length(changes) == 0L) {
        return(invisible(character()))
    }
    if (identical(control$resume, "force")) {
        message(sprintf(paste0("plexor: resuming the log %s although %s, as ",
                               "resume = \"force\" asks; the log records it"),
                        control$log, paste(changes, collapse = ", ")))
        return(invisible(changes))
    }
    stop(sprintf(paste0("the log %s was written for another problem: %s. ",
                        "If the change leaves every value of fn as it was, ",
                        "resume with plexor_control(log = \"%s\", resume = ",
                        "\"force\"); otherwise give this search another log. ",
                        "The log is left as it was"),
                 control$log, paste(changes, collapse = ", "), control$log),
         call. = FALSE)
}

# The note that the log keeps of how this search differs from the one that
# wrote its rows; NULL when it does not.
resume_note <- function(prepared, forced) {
    parts <- c(prepared$notes,
               if (length(forced) > 0L)
                   sprintf("resume = \"force\" although %s", paste(forced, collapse = ", ")))
    if (length(parts) == 0L) {
        return(NULL)
    }
    gsub("[\r\n]", " ", sprintf("resumed after evaluation %d with %s",
                                 prepared$replayed, paste(parts, collapse = "; ")))
}
