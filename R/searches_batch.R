# Several searches with a batch fn (plexor_control(batch = TRUE)) in this
# process: each call of fn takes the points that every search waits for at
# that moment, a matrix of one row per point (the parameters' names on its
# columns, the model's scale), and gives one value per row. Each search is
# told its own values in its own order, so the outcome is the one-point fn's.

run_searches_batched <- function(sessions, evaluate, keep, ended, bounds_names,
                                 race, settle) {
    repeat {
        asks <- lapply(seq_along(sessions), function(s) {
            c(list(search = s), waiting_points(sessions[[s]], race$limit(s)))
        })
        asks <- asks[vapply(asks, function(ask) length(ask$ids) > 0L, TRUE)]
        if (length(asks) == 0L) {
            # In a race, the searches that a round's end lets go on.
            if (length(settle()) == 0L) break
            next
        }
        open <- vapply(asks, `[[`, 1L, "search")
        x <- do.call(rbind, lapply(asks, `[[`, "points"))
        dimnames(x) <- list(NULL, bounds_names)
        values <- tryCatch(evaluate(x), error = function(e) {
            stop(sprintf("fn failed at a batch of %s of %s: %s",
                         count_of(nrow(x), "point"), describe_searches(open),
                         conditionMessage(e)), call. = FALSE)
        })
        values <- batch_values(values, nrow(x), open)
        first <- 0L
        for (ask in asks) {
            rows <- first + seq_along(ask$ids)
            first <- first + length(ask$ids)
            suspendInterrupts({
                keep(ask$search, ask$ids, ask$points, values[rows])
                tell_search(sessions[[ask$search]], ask$ids, values[rows])
            })
            ended(ask$search)
        }
    }
}

# A batch fn's values: one number per row (NA and non-finite ones
# included, which each search's `nonfinite` rule handles).
batch_values <- function(value, rows, searches) {
    numbers <- (is.numeric(value) || (is.logical(value) && all(is.na(value)))) &&
        !is.factor(value) && length(value) == rows
    if (!numbers) {
        stop(sprintf(paste0("`fn` with batch = TRUE must return one number for ",
                            "each row of its matrix, but returned %s for a batch ",
                            "of %s of %s"),
                     describe_value(value), count_of(rows, "point"),
                     describe_searches(searches)), call. = FALSE)
    }
    as.double(value)
}

describe_searches <- function(searches) {
    if (length(searches) == 1L) sprintf("search %d", searches)
    else sprintf("searches %s", describe_ids(searches))
}
