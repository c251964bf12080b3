# Several searches through one session, plexor_control(searches = k): the k
# searches of plexor() (R/searches.R), each a session of one search with its
# own seed and share of the budget, asked and told as one. An ask holds the
# points that every search needs now; a tell may mix the searches' values.
#
# Ids are unique across the session: point i of search s (i its place in
# that search's order) has id (i - 1) * k + s. An id thus names its search
# and its place whatever the order in which the searches advance, and a
# re-opened session gives every point waiting the id it had.
#
# The log is the one plexor() writes for several searches ("search,id,...",
# the id the search's own): plexor_session() re-opens it, and plexor() with
# resume = TRUE goes on from it, whichever of the two wrote it.

open_searches_session <- function(bounds, control, log, call) {
    k <- control$searches
    check_several_searches(control)
    if (!is.null(log)) {
        log <- as_log_path(log)
        check_session_log_path(log)
    }
    seed <- control$seed %||%
        logged_searches_seed(list(log = log, resume = TRUE)) %||% draw_seed()
    seed <- as.integer(seed)
    seeds <- search_seeds(seed, k)
    race <- searches_race(control)
    budgets <- race$budgets
    lower <- stats::setNames(bounds$lower, bounds$names)
    searches <- lapply(seq_len(k), function(s) {
        plexor_session(lower, bounds$upper, x0 = if (s == 1L) bounds$x0,
                       control = search_control(control, seeds[[s]], budgets[[s]]))
    })
    session <- new.env(parent = emptyenv())
    session$searches <- searches
    session$race <- race
    session$seeds <- seeds
    session$bounds <- bounds
    session$control <- control
    session$seed <- seed
    session$call <- call
    session$log <- log
    session$columns <- column_names(bounds$names, length(bounds$lower))
    class(session) <- c("plexor_searches_session", "plexor_session")
    if (!is.null(log)) {
        record <- open_searches_log(log, resume = TRUE, bounds, control, seed,
                                    session$columns)
        replay_searches_log(searches, record$rows)
    }
    session$race$settle(searches)
    session
}

is_searches_session <- function(session) {
    inherits(session, "plexor_searches_session")
}

# Saved and read back (or kept by a process that has ended): the searches'
# threads are gone, and the session is re-opened from its log.
searches_session_lost <- function(session) {
    any(vapply(session$searches, function(search) {
        is_null_pointer(search$pointer)
    }, TRUE))
}

# The points waiting, search after search, each with its session-wide id.
ask_searches <- function(session) {
    k <- length(session$searches)
    parts <- lapply(seq_len(k), function(s) {
        asked <- waiting_points(session$searches[[s]], session$race$limit(s))
        list(points = asked$points, id = searches_id(asked$ids, s, k),
             search = rep(s, length(asked$ids)))
    })
    points <- do.call(rbind, lapply(parts, `[[`, "points"))
    ids <- unlist(lapply(parts, `[[`, "id"))
    if (is.null(ids)) ids <- integer()
    colnames(points) <- session$columns
    rownames(points) <- if (length(ids) > 0L) as.character(ids)
    attr(points, "id") <- ids
    attr(points, "search") <- as.integer(unlist(lapply(parts, `[[`, "search")))
    points
}

searches_id <- function(local, s, k) {
    (as.integer(local) - 1L) * as.integer(k) + as.integer(s)
}

# A tell is checked whole against every search before any of it is written
# or told.
tell_searches <- function(session, values, id) {
    k <- length(session$searches)
    waiting <- attr(ask_searches(session), "id")
    told <- read_told(values, id, waiting)
    values <- told$values
    id <- told$id
    s <- (id - 1) %% k + 1
    local <- (id - 1) %/% k + 1
    for (i in seq_along(id)) {
        refuse_searches_id(session, id[[i]], s[[i]], local[[i]], waiting)
    }
    s <- as.integer(s)
    local <- as.integer(local)
    points <- do.call(rbind, lapply(seq_along(id), function(i) {
        search <- session$searches[[s[[i]]]]
        search$asked[match(local[[i]], search$ask_ids), ]
    }))
    if (!is.null(session$log) && length(id) > 0L) {
        append_searches_rows(session$log, s, local, points, values)
    }
    for (one in unique(s)) {
        mine <- s == one
        tell_search(session$searches[[one]], local[mine], values[mine])
    }
    session$race$settle(session$searches)
    invisible(session)
}

refuse_searches_id <- function(session, id, s, local, waiting) {
    search <- if (id >= 1) session$searches[[s]]
    at <- if (!is.null(search)) match(local, search$ask_ids) else NA_integer_
    if ((is.na(at) && !is.null(search) && local <= search$answered) ||
        (!is.na(at) && search$is_told[[at]])) {
        stop(sprintf("id %s was told already; nothing of this tell is kept",
                     format(id)), call. = FALSE)
    }
    if (is.na(at)) {
        stop(sprintf(paste0("id %s was not asked for (the points waiting are ",
                            "%s); nothing of this tell is kept"),
                     format(id), describe_searches_ids(waiting)), call. = FALSE)
    }
}

# The ids of several searches interleave: a long list is shortened.
describe_searches_ids <- function(ids) {
    if (length(ids) <= 8L) return(describe_ids(ids))
    paste(c(utils::head(ids, 4L), "...", utils::tail(ids, 2L)), collapse = ", ")
}

# Every search has ended, by itself or stopped by the race.
searches_finished <- function(session) {
    all(vapply(seq_along(session$searches), function(s) {
        nrow(session$searches[[s]]$asked) == 0L || session$race$dropped(s)
    }, TRUE))
}

# plexor()'s result for the same settings: each search's result from the
# values told, and the best of them with every search's summary.
searches_session_result <- function(session) {
    k <- length(session$searches)
    if (!searches_finished(session)) {
        waiting <- length(attr(ask_searches(session), "id"))
        told <- sum(vapply(session$searches, function(search) {
            search$answered + sum(search$is_told)
        }, 0))
        stop(sprintf(paste0("the searches have not ended: %s waiting (plexor_ask() ",
                            "gives them); they have %s so far"),
                     count_of(waiting, "point is", "points are"),
                     count_of(told, "value")), call. = FALSE)
    }
    race <- session$race
    results <- lapply(seq_len(k), function(s) {
        if (race$dropped(s)) {
            return(dropped_search_result(session$searches[[s]], s, k, race$limit(s)))
        }
        named_search(s, k, plexor_session_result(session$searches[[s]]))
    })
    # A logged session names its log as plexor() does.
    several_searches_result(results, session$seeds, session$control,
                            session$call, if (!is.null(session$log)) list(path = session$log),
                            race$shares())
}

print.plexor_searches_session <- function(x, ...) {
    n <- length(x$bounds$lower)
    k <- length(x$searches)
    cat(sprintf("plexor session of %d searches: %s, seed %d\n", k,
                count_of(n, "parameter"), x$seed))
    told <- vapply(x$searches, function(search) {
        search$answered + sum(search$is_told)
    }, 0)
    cat(sprintf("Told:    %s (%s)\n", count_of(sum(told), "value"),
                paste(sprintf("search %d: %d", seq_len(k), as.integer(told)),
                      collapse = ", ")))
    if (searches_finished(x)) {
        cat("Status:  the searches have ended; plexor_session_result() gives the result\n")
    } else {
        waiting <- attr(ask_searches(x), "id")
        cat(sprintf("Waiting: %s (ids %s)\n", count_of(length(waiting), "point"),
                    describe_searches_ids(waiting)))
    }
    if (!is.null(x$log)) {
        cat(sprintf("Log:     %s\n", x$log))
    }
    invisible(x)
}
