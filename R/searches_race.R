# How several searches share the budget. With share = "equal" each search
# has its fixed share from the start (R/searches.R). With share = "halving"
# they race for it by successive halving: the searches run in rounds, and
# at the end of each round the better half of those still searching go on
# while the others stop, leaving the rest of the budget to the better ones.
#
# The schedule for k searches and a budget B: round 1 has k searches, round
# j + 1 ceiling(m_j / 2) of the m_j of round j, down to one; each of the R
# rounds spends B / R of the budget (whole evaluations, the first B mod R
# rounds one more), in equal parts among its searches. A search in the race
# until round j may thus take c_j evaluations, c_j the sum of its parts up
# to round j: its checkpoint. Every search runs as plexor() alone with the
# budget c_R would, so that a search's points never depend on the race,
# only how far it goes.
#
# A round ends once every search in it has taken its first c_j values (ids
# 1 to c_j of its own order) or ended by itself. The searches that ended
# leave the race; of the others the m_(j+1) with the best values among their
# first c_j go on (ties to the lower search), the rest stop there. The
# decision reads only values, so that the outcome depends on neither the
# workers nor the timing, and a resume makes the same decisions from the
# values in the log.

race_schedule <- function(budget, searches) {
    alive <- as.integer(searches)
    while (alive[[length(alive)]] > 1L) {
        alive <- c(alive, as.integer(ceiling(alive[[length(alive)]] / 2)))
    }
    rounds <- length(alive)
    spend <- budget %/% rounds + (seq_len(rounds) <= budget %% rounds)
    list(alive = alive, checkpoints = as.integer(cumsum(spend %/% alive)))
}

# The sharing of the budget among the sessions of the searches: each
# session's budget as it is opened (`budgets`), the least part a search may
# get (`smallest`), which ids each may be asked now (`limit`), which have
# been stopped by the race (`dropped`), `settle(sessions)`, called after
# values are told, which ends the rounds that are over and gives the
# searches whose limit it raised and those it stopped, and what each search
# could take (`shares`).
searches_race <- function(control) {
    k <- control$searches
    if (!identical(control$share, "halving")) {
        budgets <- search_budgets(control$max_evaluations, k)
        return(list(racing = FALSE, budgets = budgets, smallest = min(budgets),
                    limit = function(s) .Machine$integer.max,
                    dropped = function(s) FALSE,
                    settle = function(sessions) list(released = integer(), dropped = integer()),
                    shares = function() budgets))
    }
    schedule <- race_schedule(control$max_evaluations, k)
    checkpoints <- schedule$checkpoints
    rounds <- length(checkpoints)
    fnscale <- control$fnscale
    round <- 1L
    alive <- seq_len(k)
    limits <- rep(checkpoints[[1L]], k)
    dropped_at <- rep(NA_integer_, k)

    settle <- function(sessions) {
        released <- integer()
        dropped <- integer()
        while (round < rounds && length(alive) > 0L) {
            checkpoint <- checkpoints[[round]]
            over <- vapply(alive, function(s) {
                plexor_session_finished(sessions[[s]]) ||
                    taken_up_to(sessions[[s]], checkpoint)
            }, TRUE)
            if (!all(over)) break
            # Ended by itself within the round (a resume may find a search
            # that ended in a later round: it was still searching here).
            ended <- vapply(alive, function(s) {
                plexor_session_finished(sessions[[s]]) &&
                    values_taken(sessions[[s]]) <= checkpoint
            }, TRUE)
            rivals <- alive[!ended]
            best <- vapply(rivals, function(s) {
                best_up_to(sessions[[s]], checkpoint, fnscale)
            }, numeric(1))
            keep <- rivals[order(best, rivals)][seq_len(min(length(rivals),
                                                            schedule$alive[[round + 1L]]))]
            out <- setdiff(rivals, keep)
            dropped_at[out] <<- checkpoint
            limits[keep] <<- checkpoints[[round + 1L]]
            alive <<- sort(keep)
            round <<- round + 1L
            released <- union(released, keep)
            dropped <- c(dropped, out)
        }
        list(released = sort(released), dropped = sort(dropped))
    }
    list(racing = TRUE,
         budgets = rep(checkpoints[[rounds]], k),
         smallest = min(checkpoints),
         limit = function(s) limits[[s]],
         dropped = function(s) !is.na(dropped_at[[s]]),
         settle = settle,
         shares = function() limits)
}

# The number of values a session has taken, and whether it has taken all of
# its first `count` (ids 1 to count: answered in order, or told in its ask).
values_taken <- function(session) {
    session$answered + sum(session$is_told)
}

taken_up_to <- function(session, count) {
    if (session$answered >= count) return(TRUE)
    session$answered + sum(session$is_told & session$ask_ids <= count) >= count
}

# The best of a session's first `count` values, on the minimisation's scale;
# Inf when none of them is a number.
best_up_to <- function(session, count, fnscale) {
    answered <- seq_len(min(session$answered, count))
    values <- c(session$values[answered],
                session$told[session$is_told & session$ask_ids <= count])
    values <- values / fnscale
    values <- values[is.finite(values)]
    if (length(values) == 0L) Inf else min(values)
}

# The points of a search's ask that are waiting and within its limit.
waiting_points <- function(session, limit) {
    waiting <- !session$is_told & session$ask_ids <= limit
    list(ids = session$ask_ids[waiting],
         points = session$asked[waiting, , drop = FALSE])
}

# A search that the race stopped: its result over the values it took, which
# ends there.
dropped_search_result <- function(session, s, k, checkpoint) {
    result <- named_search(s, k, session_result_so_far(session))
    # Every value it took counts, also those past the end of its order so
    # far (a loop of independent complexes takes its values out of order).
    result$counts <- as.integer(values_taken(session))
    result$termination <- "dropped"
    result$convergence <- convergence_code("dropped")
    result$message <- sprintf(paste0("stopped by the race after %s: better searches ",
                                     "went on with the budget"),
                              count_of(checkpoint, "evaluation"))
    result
}
