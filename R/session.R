# Ask and tell: plexor()'s search driven by a caller that evaluates the points
# itself (a job array, a pipeline, a model outside R). The search runs in the
# library on a thread of its own and asks for values instead of calling fn;
# the session keeps the seed, the settings and every value told, in memory
# and, with `log`, in a file written at every tell, from which the same call
# re-opens it in another R process. Once the search has ended, its result is
# plexor()'s own: plexor() runs once more over the values told, in the
# search's order, which also proves that they are the ones the search took.

plexor_session <- function(lower, upper, x0 = NULL, control = plexor_control(),
                           log = NULL) {
    call <- match.call()
    control <- as_plexor_control(control)
    refuse_session_control(control)
    bounds <- check_bounds(lower, upper, x0)
    n <- length(bounds$lower)
    check_counts_for_dimension(control, n)
    if (control$keep_evaluations) {
        check_frame_names(bounds$names)
    }
    if (control$searches > 1L) {
        return(open_searches_session(bounds, control, log, call))
    }
    open_session(bounds, control, call, log)
}

# A session of checked bounds (check_bounds(), or describe_parameters() for
# fixed, transformed or integer parameters, whose points are then asked on
# the model's scale).
open_session <- function(bounds, control, call, log = NULL) {
    n <- length(bounds$lower)
    logged <- NULL
    if (!is.null(log)) {
        log <- as_log_path(log)
        check_session_log_path(log)
        if (file.exists(log)) {
            logged <- read_session_log(log, n)
        }
    }
    seed <- control$seed %||% logged$settings[["seed"]] %||% draw_seed()
    seed <- as.integer(seed)
    settings <- log_settings(bounds, control, seed)
    if (!is.null(logged)) {
        check_session_settings(logged$settings, settings, log)
    }
    record <- prepare_record(utils::modifyList(control, list(log = NULL)),
                             bounds, seed)$record
    arguments <- search_arguments(function(x) NA_real_, environment(), bounds,
                                  control, seed, record,
                                  list(reporter = NULL, report_every = NULL))
    session <- new.env(parent = emptyenv())
    session$pointer <- .Call(wrap__ask_tell_open$address, arguments)
    session$bounds <- bounds
    session$control <- control
    session$seed <- seed
    session$call <- call
    session$log <- log
    session$columns <- column_names(bounds$names, n)
    session$answered <- 0L  # points of the asks answered in whole
    session$points <- matrix(0, 0L, n)
    session$values <- numeric(0)
    class(session) <- "plexor_session"
    if (is.null(logged)) {
        if (!is.null(log)) {
            write_session_log_header(log, settings, session$columns)
        }
        next_ask(session)
    } else {
        replay_session_log(session, logged)
    }
    session
}

# Where the caller evaluates, the search has no fn to call, no cluster to run
# on and no log of its own: the session's log records what is told.
refuse_session_control <- function(control) {
    if (!is.null(control$log)) {
        stop("a session records its values in its own log: give ",
             "`log` to plexor_session(), not to plexor_control()",
             call. = FALSE)
    }
    if (!is.null(control$cluster)) {
        stop("a session's points are evaluated by its caller, not on a ",
             "`cluster`: send the asked points to your workers yourself",
             call. = FALSE)
    }
    if (isTRUE(control$batch)) {
        stop("`batch = TRUE` is for plexor(), whose fn then takes a matrix; ",
             "a session asks for its points in batches already", call. = FALSE)
    }
}

# The search's next ask, after the last one was answered in whole.
next_ask <- function(session) {
    asked <- .Call(wrap__ask_tell_ask$address, session$pointer)
    if (is.null(asked)) {
        asked <- matrix(0, 0L, length(session$bounds$lower))
    }
    colnames(asked) <- session$columns
    session$asked <- asked
    session$ask_ids <- session$answered + seq_len(nrow(asked))
    session$told <- rep(NA_real_, nrow(asked))
    session$is_told <- logical(nrow(asked))
    invisible(session)
}

plexor_ask <- function(session) {
    check_session(session)
    if (is_searches_session(session)) {
        return(ask_searches(session))
    }
    waiting <- !session$is_told
    points <- session$asked[waiting, , drop = FALSE]
    ids <- session$ask_ids[waiting]
    rownames(points) <- if (length(ids) > 0L) as.character(ids)
    attr(points, "id") <- ids
    points
}

plexor_tell <- function(session, values, id = NULL) {
    check_session(session)
    if (is_searches_session(session)) {
        return(tell_searches(session, values, id))
    }
    told <- read_told(values, id, session$ask_ids[!session$is_told])
    values <- told$values
    id <- told$id
    id <- check_told_ids(session, id, length(values))
    at <- match(id, session$ask_ids)
    if (!is.null(session$log)) {
        append_session_rows(session$log, id, session$asked[at, , drop = FALSE],
                            values)
    }
    session$told[at] <- values
    session$is_told[at] <- TRUE
    if (all(session$is_told) && length(session$is_told) > 0L) {
        answer_ask(session)
    }
    invisible(session)
}

# The values of a tell and their ids, as given: a data frame of `id` and
# `value`, values named by their ids, or the values of every point waiting.
read_told <- function(values, id, waiting) {
    if (is.data.frame(values)) {
        if (!all(c("id", "value") %in% names(values))) {
            stop("a data frame of values needs the columns `id` and `value`",
                 call. = FALSE)
        }
        id <- values$id
        values <- values$value
    }
    if (!(is.numeric(values) || (is.logical(values) && all(is.na(values))))) {
        stop(sprintf("`values` must be numeric, not %s", describe_value(values)),
             call. = FALSE)
    }
    if (is.null(id)) {
        id <- told_ids_from_names(names(values), length(values), waiting)
    }
    check_told_id_form(id, length(values))
    list(values = as.double(values), id = id)
}

# Values named by their ids (as apply() over plexor_ask()'s rows names them),
# or, unnamed, the values of every point still waiting, in the ask's order.
told_ids_from_names <- function(value_names, count, waiting) {
    if (!is.null(value_names)) {
        ids <- suppressWarnings(as.numeric(value_names))
        if (!anyNA(ids)) {
            return(ids)
        }
    }
    if (count != length(waiting)) {
        stop(sprintf(paste0("%s told without ids, but %s waiting: give `id`, ",
                            "or one value for each point that plexor_ask() ",
                            "gives, in its order"),
                     count_of(count, "value"),
                     count_of(length(waiting), "point is", "points are")),
             call. = FALSE)
    }
    waiting
}

# Whole numbers, one for each value, each once.
check_told_id_form <- function(id, count) {
    if (!is.numeric(id) || anyNA(id) || any(id != round(id))) {
        stop("`id` must be whole numbers: the ids that plexor_ask() gives",
             call. = FALSE)
    }
    if (length(id) != count) {
        stop(sprintf("%s but %s: one id for each value", count_of(count, "value"),
                     count_of(length(id), "id")), call. = FALSE)
    }
    if (anyDuplicated(id)) {
        stop(sprintf("id %s is told twice in one tell",
                     format(id[anyDuplicated(id)])), call. = FALSE)
    }
}

# Every told id must be a point of the current ask not told before; the
# whole tell is refused, and nothing is written, otherwise.
check_told_ids <- function(session, id, count) {
    check_told_id_form(id, count)
    at <- match(id, session$ask_ids)
    earlier <- is.na(at) & id >= 1 & id <= session$answered
    if (any(earlier)) {
        stop(sprintf("id %s was told already; nothing of this tell is kept",
                     format(id[earlier][[1L]])), call. = FALSE)
    }
    if (anyNA(at)) {
        stop(sprintf(paste0("id %s was not asked for (the points waiting are ",
                            "%s); nothing of this tell is kept"),
                     format(id[is.na(at)][[1L]]),
                     describe_ids(session$ask_ids[!session$is_told])),
             call. = FALSE)
    }
    if (any(session$is_told[at])) {
        stop(sprintf("id %s was told already; nothing of this tell is kept",
                     format(id[session$is_told[at]][[1L]])), call. = FALSE)
    }
    as.integer(id)
}

describe_ids <- function(ids) {
    if (length(ids) == 0L) return("none")
    if (length(ids) == 1L) return(format(ids))
    if (all(diff(ids) == 1L)) return(sprintf("%d to %d", ids[[1L]], ids[[length(ids)]]))
    paste(ids, collapse = ", ")
}

# A whole ask answered: its values go to the search in the ask's order.
answer_ask <- function(session) {
    keep_answered(session, session$asked, session$told)
    .Call(wrap__ask_tell_tell$address, session$pointer, session$told)
    session$answered <- session$answered + length(session$told)
    next_ask(session)
}

# The points and values answered, in the search's order, kept for the
# result; grown by doubling, so that a long session appends in constant time.
keep_answered <- function(session, points, values) {
    used <- session$answered
    need <- used + length(values)
    # Taken out of the session while changed: `session$points[rows, ] <- `
    # would copy the whole matrix at every tell.
    kept_points <- session$points
    kept_values <- session$values
    session$points <- session$values <- NULL
    if (need > length(kept_values)) {
        size <- max(need, 2L * length(kept_values), 64L)
        grown <- matrix(0, size, ncol(points))
        grown[seq_len(used), ] <- kept_points[seq_len(used), , drop = FALSE]
        kept_points <- grown
        kept_values <- c(kept_values[seq_len(used)], numeric(size - used))
    }
    rows <- used + seq_along(values)
    kept_points[rows, ] <- points
    kept_values[rows] <- values
    session$points <- kept_points
    session$values <- kept_values
}

check_session <- function(session) {
    if (!inherits(session, "plexor_session")) {
        stop(sprintf("`session` must be made by plexor_session(), not %s",
                     describe_value(session)), call. = FALSE)
    }
    if (is_searches_session(session)) {
        if (searches_session_lost(session)) reopen_session(session)
    } else if (is_null_pointer(session$pointer)) {
        reopen_session(session)
    }
}

# A session's search lives in this process's memory only; a session saved
# with saveRDS() (or kept by a process that has ended) and read back holds a
# null pointer. With a log it is re-opened from the log, in place; without
# one, its values are gone with the process that held them.
reopen_session <- function(session) {
    log <- session$log
    if (is.null(log) || !file.exists(log)) {
        stop(paste0("this plexor session was saved and read back, or its R process ",
                    "has ended: its search lives only in the memory of the process ",
                    "that opened it. A session opened with `log` is re-opened from ",
                    "its log; this one has none, so open a new one"),
             call. = FALSE)
    }
    bounds <- session$bounds
    lower <- stats::setNames(bounds$lower, bounds$names)
    control <- utils::modifyList(unclass(session$control), list(seed = session$seed))
    fresh <- plexor_session(lower, bounds$upper, x0 = bounds$x0,
                            control = do.call(plexor_control, control), log = log)
    for (field in setdiff(ls(fresh, all.names = TRUE), "call")) {
        assign(field, get(field, envir = fresh), envir = session)
    }
    invisible(session)
}

# serialize() keeps no external pointer's address: what it reads back is
# the null pointer, made once.
pointer_cache <- new.env(parent = emptyenv())
is_null_pointer <- function(pointer) {
    null <- pointer_cache$null
    if (is.null(null)) {
        null <- unserialize(serialize(pointer, NULL))
        pointer_cache$null <- null
    }
    identical(pointer, null)
}

plexor_session_finished <- function(session) {
    check_session(session)
    if (is_searches_session(session)) {
        return(searches_finished(session))
    }
    # A search that runs its tasks whole on workers asks for no points while
    # it waits for their tasks.
    nrow(session$asked) == 0L && is.null(asked_tasks(session))
}

# The result, once the search has ended: plexor()'s, from the values told.
plexor_session_result <- function(session) {
    check_session(session)
    if (is_searches_session(session)) {
        return(searches_session_result(session))
    }
    if (!plexor_session_finished(session)) {
        stop(sprintf(paste0("the search has not ended: %s waiting (plexor_ask() ",
                            "gives them); it has %s so far"),
                     count_of(sum(!session$is_told), "point is", "points are"),
                     count_of(session$answered, "value")), call. = FALSE)
    }
    # The search takes the points of an ask of several complexes' tasks
    # complex after complex, as plexor() evaluates them.
    order <- .Call(wrap__ask_tell_order$address, session$pointer)
    replay_session(session, session$points[order, , drop = FALSE],
                   session$values[order])
}

# plexor() run over the values told (`points` and `values` in the search's
# order). `cut_short`: the values end before the search does, and plexor()
# ends there as if interrupted, with the result of the values so far.
replay_session <- function(session, points, values, cut_short = FALSE) {
    bounds <- session$bounds
    used <- length(values)
    k <- 0L
    told <- function(x) {
        k <<- k + 1L
        if (k > used && cut_short) {
            stop(structure(class = c("interrupt", "condition"),
                           list(message = "the values told end here", call = NULL)))
        }
        if (k > used || any(x != points[k, ])) {
            stop("plexor: the session's search and plexor() parted at ",
                 "evaluation ", k, "; please report this", call. = FALSE)
        }
        values[[k]]
    }
    control <- session$control
    # The values come one by one, whatever fn took.
    replay_control <- utils::modifyList(unclass(control),
                                        list(seed = session$seed, trace = FALSE,
                                             report_every = NULL, batch = FALSE))
    lower <- stats::setNames(bounds$lower, bounds$names)
    # fn's failure as plexor() reports it (a non-finite value with
    # nonfinite = "stop"), carrying the session's result.
    result <- tryCatch(
        plexor(told, lower, bounds$upper, x0 = bounds$x0, fixed = bounds$fixed,
               transform = bounds$transform, integer = bounds$integer,
               control = do.call(plexor_control, replay_control)),
        plexor_error = function(e) {
            e$result <- as_session_result(e$result, session)
            stop(e)
        })
    as_session_result(result, session)
}

as_session_result <- function(result, session) {
    if (is.null(result)) return(result)
    result$control <- session$control
    result$control[c("cluster", "globals", "packages")] <- list(NULL)
    result$call <- session$call
    result
}

print.plexor_session <- function(x, ...) {
    n <- length(x$bounds$lower)
    cat(sprintf("plexor session: %s, seed %d\n", count_of(n, "parameter"),
                x$seed))
    cat(sprintf("Told:    %s\n", count_of(x$answered + sum(x$is_told), "value")))
    if (plexor_session_finished(x)) {
        cat("Status:  the search has ended; plexor_session_result() gives its result\n")
    } else {
        waiting <- x$ask_ids[!x$is_told]
        cat(sprintf("Waiting: %s (ids %s)\n",
                    count_of(length(waiting), "point"), describe_ids(waiting)))
    }
    if (!is.null(x$log)) {
        cat(sprintf("Log:     %s\n", x$log))
    }
    invisible(x)
}
