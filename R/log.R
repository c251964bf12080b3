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
      names = paste(bounds$names %||% paste0("x", seq_len(n)), collapse = ", "),
      lower = numbers(bounds$lower),
      upper = numbers(bounds$upper),
      x0 = numbers(bounds$x0),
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
      parallel = if (isTRUE(control$parallel)) "TRUE" else "FALSE")
}

log_header <- function(settings, par_names) {
    columns <- c("evaluation", par_names, "value", "check")
    quoted <- ifelse(grepl("[\",\n]", columns),
                     sprintf("\"%s\"", gsub("\"", "\"\"", columns)), columns)
    c("# plexor evaluation log: one row per evaluation; read it with plexor_read_log()",
      sprintf("# format: %s", log_format_version),
      sprintf("# package: plexor %s", utils::packageVersion("plexor")),
      sprintf("# %s: %s", names(settings), settings),
      paste(quoted, collapse = ","))
}

# The "# key: value" lines of a log's header as a named character vector.
parse_log_comments <- function(comments) {
    pairs <- regmatches(comments, regexec("^# ([a-z_0-9]+): (.*)$", comments))
    pairs <- pairs[lengths(pairs) == 3L]
    stats::setNames(vapply(pairs, `[[`, "", 3L), vapply(pairs, `[[`, "", 2L))
}

read_log_raw <- function(path) {
    tryCatch(.Call(wrap__read_evaluation_log$address, path),
             error = function(e) stop(conditionMessage(e), call. = FALSE))
}

plexor_read_log <- function(path) {
    if (!is.character(path) || length(path) != 1L || is.na(path)) {
        stop("`path` must be the path of an evaluation log", call. = FALSE)
    }
    raw <- read_log_raw(path.expand(path))
    header <- parse_log_comments(raw$comments)
    columns <- names(utils::read.csv(text = raw$columns, header = TRUE,
                                     check.names = FALSE))
    values <- raw$values
    frame <- as.data.frame(values, optional = TRUE)
    names(frame) <- columns[seq_len(ncol(values))]
    frame[[1L]] <- as.integer(frame[[1L]])
    attr(frame, "settings") <- log_settings_list(header)
    frame
}

# The header's settings as R values.
log_settings_list <- function(header) {
    numbers <- function(text) {
        if (is.na(text) || text == "NULL") NULL
        else as.numeric(strsplit(text, ", ", fixed = TRUE)[[1L]])
    }
    counts <- function(text) {
        if (is.na(text) || text == "NULL") NULL else as.integer(text)
    }
    settings <- list(
        format = unname(header["format"]),
        package = unname(header["package"]),
        seed = counts(header["seed"]),
        names = strsplit(unname(header["names"]), ", ", fixed = TRUE)[[1L]],
        lower = numbers(header["lower"]),
        upper = numbers(header["upper"]),
        x0 = numbers(header["x0"]))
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
prepare_record <- function(control, bounds, seed_given) {
    none <- list(record = list(NULL, NULL, NULL, NULL, NULL, NULL,
                               control$keep_evaluations, NULL),
                 seed = seed_given %||% draw_seed(), replayed = 0L)
    path <- control$log
    if (is.null(path)) {
        return(none)
    }
    if (is_link(path)) {
        stop(sprintf(paste0("the log %s is a symbolic link; plexor writes a log ",
                            "only at the path given, so give the path of the ",
                            "file itself"), path), call. = FALSE)
    }
    if (!file.exists(path)) {
        seed <- seed_given %||% draw_seed()
        settings <- log_settings(bounds, control, seed)
        header <- log_header(settings, column_names(bounds$names, length(bounds$lower)))
        return(list(record = list(path, header, NULL, NULL, NULL, NULL,
                                  control$keep_evaluations, NULL),
                    seed = seed, replayed = 0L))
    }
    if (!control$resume) {
        stop(sprintf(paste0("the log %s exists already; plexor never overwrites ",
                            "a log: resume it with plexor_control(log = ",
                            "\"%s\", resume = TRUE), or give another path"),
                     path, path), call. = FALSE)
    }
    raw <- read_log_raw(path)
    logged <- parse_log_comments(raw$comments)
    if (!identical(unname(logged["format"]), log_format_version)) {
        stop(sprintf("%s is not an evaluation log of format %s", path,
                     log_format_version), call. = FALSE)
    }
    seed <- seed_given %||% as.integer(logged[["seed"]])
    current <- log_settings(bounds, control, seed)
    for (name in names(current)) {
        was <- unname(logged[name])
        if (!identical(was, current[[name]])) {
            stop(sprintf(paste0("the log %s was written by another search: its ",
                                "%s is %s, this search's is %s; the log is left ",
                                "as it was"),
                         path, name, was %||% "missing", current[[name]]),
                 call. = FALSE)
        }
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
    list(record = list(path, NULL, raw$complete_bytes, raw$last_check,
                       nrow(values) + 1L, replay, control$keep_evaluations,
                       raw$trailing_notes),
         seed = seed, replayed = nrow(values), logged = values)
}

column_names <- function(par_names, n) par_names %||% paste0("x", seq_len(n))

is_link <- function(path) {
    target <- Sys.readlink(path)
    !is.na(target) && nzchar(target)
}

resume_hint <- function(control) {
    if (is.null(control$log)) {
        return("")
    }
    sprintf(paste0("; every evaluation is in the log %s: go on with ",
                   "plexor_control(log = \"%s\", resume = TRUE)"),
            control$log, control$log)
}

mismatch_message <- function(raw, prepared, bounds, control) {
    k <- raw$evaluation
    n <- length(bounds$lower)
    logged <- prepared$logged[k, 1L + seq_len(n)]
    names(logged) <- bounds$names
    asked <- raw$x
    names(asked) <- bounds$names
    sprintf(paste0("the log %s does not match this search at evaluation %d: ",
                   "the search evaluates x = %s where the log has x = %s ",
                   "(another objective, or a log changed by hand); the log is ",
                   "left as it was"),
            control$log, k, format_point_exact(asked), format_point_exact(logged))
}

format_point_exact <- function(x) {
    shown <- sprintf("%.17g", x)
    if (!is.null(names(x))) {
        shown <- paste(names(x), shown, sep = " = ")
    }
    sprintf("(%s)", paste(shown, collapse = ", "))
}

# A log resumed with another objective would replay values that this `fn`
# never gave, so `fn` is asked once, at the log's first point, and must give
# the logged value bit for bit.
check_logged_objective <- function(fn, frame, prepared, bounds, control) {
    n <- length(bounds$lower)
    first <- prepared$logged[1L, ]
    x <- first[1L + seq_len(n)]
    names(x) <- bounds$names
    logged <- first[[n + 2L]]
    # Called as the library calls it: fn(x, ...) in plexor()'s frame.
    call <- as.call(list(fn, x, quote(...)))
    value <- tryCatch(eval(call, frame), error = function(e) {
        stop(sprintf(paste0("the log %s could not be checked: `fn` failed at ",
                            "its first point, x = %s: %s"),
                     control$log, format_point(x), conditionMessage(e)),
             call. = FALSE)
    })
    same <- (is.double(value) || is.integer(value)) && length(value) == 1L &&
        identical(as.double(unclass(value)), logged, num.eq = FALSE)
    if (!same) {
        stop(sprintf(paste0("the log %s was written with another objective: ",
                            "`fn` gives %s at evaluation 1, x = %s, where the ",
                            "log has %s; the log is left as it was"),
                     control$log, paste(format(value, digits = 17), collapse = " "),
                     format_point_exact(x), sprintf("%.17g", logged)),
             call. = FALSE)
    }
}
