# What plexor() says when a search does not end by its stopping rules: the
# plexor_error of a search that `fn` ended, its message, and the last failed
# search kept for plexor_last_error().

# The last failed search of this session: a plexor_error whose `result` holds
# the work done, kept so that a failure at top level loses nothing.
last_failure <- new.env(parent = emptyenv())

plexor_last_error <- function() {
    last_failure$error
}

remember_failure <- function(error) {
    last_failure$error <- error
    invisible(error)
}

# The error of a search that `fn` ended: its message names the evaluation
# and the point, and it carries the work done in `result`. It also has the
# classes of fn's own error, so that a handler for them matches it.
plexor_error <- function(raw, bounds, result, control) {
    x <- raw$x
    names(x) <- bounds$names
    parent <- raw$condition
    # The cluster failed, not fn: its own classes and message come first.
    cluster <- inherits(parent, "plexor_cluster_error")
    structure(
        class = unique(c(if (cluster) setdiff(class(parent), c("error", "condition")),
                         "plexor_error", if (!cluster) own_classes(parent),
                         "error", "condition")),
        list(message = paste0(if (cluster) cluster_failure_message(raw, result)
                              else failure_message(raw, x),
                              polish_failure_note(raw, result),
                              resume_hint(control), last_error_hint()),
             call = NULL,
             evaluation = raw$evaluation, x = x, value = unusable_value(raw),
             parent = parent, result = result))
}

# A search that ended by a rule of its own, not by fn's failure: a
# plexor_error with the work done all the same.
search_ended_error <- function(message, raw, bounds, result) {
    x <- raw$x
    names(x) <- bounds$names
    structure(class = c("plexor_error", "error", "condition"),
              list(message = paste0(message, last_error_hint()), call = NULL,
                   evaluation = raw$evaluation, x = x, value = unusable_value(raw),
                   parent = NULL, result = result))
}

# The classes that say what went wrong in `fn`, without those every error
# has and those whose methods would print the plexor_error as their own.
own_classes <- function(condition) {
    if (is.null(condition)) {
        return(character())
    }
    setdiff(class(condition), c("plexor_error", "simpleError", "error",
                                "condition", "rlang_error"))
}

last_error_hint <- function() {
    "\nThe work done is kept: plexor_last_error()$result"
}

# What fn returned at the failing evaluation comes wrapped in a list, so that
# a NULL from fn differs from no value at all.
unusable_value <- function(raw) {
    if (is.list(raw$value) && length(raw$value) == 1L) raw$value[[1L]] else NULL
}

failure_message <- function(raw, x) {
    at <- sprintf("at evaluation %d, x = %s%s", raw$evaluation, format_point(x),
                  if (isTRUE(raw$in_polish)) " in a polish of the best point"
                  else "")
    # The log, or the cluster's dispatcher, ended the search, not fn.
    stopped_by <- switch(raw$ending,
                         log_refused = raw$log_error,
                         cluster_failed = conditionMessage(raw$condition))
    if (!is.null(stopped_by)) {
        return(sprintf("the search stopped %s: %s", at, stopped_by))
    }
    if (!is.null(raw$condition)) {
        # A plexor() inside fn that failed: this search's hint replaces its own.
        parent_text <- sub(last_error_hint(), "", conditionMessage(raw$condition),
                           fixed = TRUE)
        return(sprintf("`fn` failed %s: %s%s", at, parent_text,
                       worker_hint(raw$condition)))
    }
    if (!is.list(raw$value)) {
        # fn's value was a finite number that overflowed when divided by
        # fnscale.
        return(sprintf(paste0("`fn` failed %s: its value divided by `fnscale` ",
                              "is not finite"), at))
    }
    value <- unusable_value(raw)
    if (is.factor(value)) {
        return(sprintf(paste0("`fn` must return a single number, but returned ",
                              "a factor %s; a factor's codes are not values"),
                       at))
    }
    if (isTRUE(raw$batch) && (!is.numeric(value) || length(value) != 1L)) {
        return(sprintf(paste0("`fn` with batch = TRUE must return one number ",
                              "for each row of its matrix, but returned %s for ",
                              "the batch %s"), describe_value(value), at))
    }
    if (!is.numeric(value) || length(value) != 1L) {
        # nonfinite = "worst" takes a logical NA as it takes NA_real_.
        missing <- is.logical(value) && length(value) == 1L && is.na(value)
        return(sprintf("`fn` must return a single number, but returned %s %s%s",
                       describe_value(value), at,
                       if (missing) paste0("; or plexor_control(nonfinite = \"worst\") ",
                                           "counts NA as worse than every finite value")
                       else ""))
    }
    sprintf(paste0("`fn` returned %s %s; it must be finite everywhere ",
                   "within the bounds, or plexor_control(nonfinite = \"worst\") ",
                   "counts such values as worse than every finite value"),
            format(value), at)
}

# A failure in a polish comes after the searches have found a best point:
# the run ends there as a search would, and says what it had found.
polish_failure_note <- function(raw, result) {
    if (!isTRUE(raw$in_polish) || !is.finite(result$value)) {
        return("")
    }
    sprintf(paste0("\nThe run ended in the polish, as a search ends at such an ",
                   "evaluation; its result holds the best point found before ",
                   "it, value %s after %s"),
            format(result$value, digits = 7), count_of(result$counts, "evaluation"))
}

# A search that a handler or restart beyond plexor() ended: the jump to it
# goes on once plexor() is done, and the work done is kept on the way.
remember_escaped_search <- function(frame) {
    escaped <- get0(".plexor_escaped", envir = frame, inherits = FALSE)
    if (is.null(escaped)) {
        return(invisible())
    }
    # Runs while R unwinds towards the handler: nothing here may fail.
    try(silent = TRUE, {
        raw <- escaped$answer
        result <- search_result(raw, frame$bounds, frame$control, frame$seed,
                                frame$call, frame$prepared)
        x <- raw$x
        names(x) <- frame$bounds$names
        remember_failure(structure(
            class = c("plexor_error", "error", "condition"),
            list(message = sprintf(paste0(
                     "the search ended at evaluation %d, x = %s: a handler ",
                     "or restart outside plexor() took over"),
                     raw$evaluation, format_point(x)),
                 call = NULL, evaluation = raw$evaluation, x = x,
                 value = NULL, parent = NULL, result = result)))
    })
    invisible()
}

all_nonfinite_message <- function(raw, size) {
    # A budget below the population's size ends before the population does.
    which <- if (raw$evaluation < size)
        sprintf(paste0("one of the %s that the budget allows, fewer than ",
                       "the initial population of %d points,"),
                count_of(raw$evaluation, "evaluation"), size)
    else sprintf("point of the initial population (%s)",
                 count_of(raw$evaluation, "evaluation"))
    sprintf(paste0("every %s gave a value that is not a finite ",
                   "number: there is nothing to search from; check `fn` and ",
                   "the bounds"), which)
}

interrupted_warning <- function(raw, result) {
    sprintf(paste0("plexor: interrupted at evaluation %d; the result holds the ",
                   "best point of the %s made"),
            raw$evaluation, count_of(result$counts, "evaluation"))
}

# "1 loop", "2 loops".
count_of <- function(count, noun, plural = paste0(noun, "s")) {
    sprintf("%d %s", as.integer(count), if (count == 1) noun else plural)
}

# Each coordinate formatted on its own, so that none is padded to the width
# of the others.
format_point <- function(x) {
    shown <- vapply(x, function(value) format(value, digits = 7), "",
                    USE.NAMES = FALSE)
    if (!is.null(names(x))) {
        shown <- paste(names(x), shown, sep = " = ")
    }
    sprintf("(%s)", paste(shown, collapse = ", "))
}

# ---- hints, and the failures of logs and clusters --------------------------

# How to go on with a search that stopped, when it wrote a log.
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

# A search that its cluster ended: what failed, then the work kept.
cluster_failure_message <- function(raw, result) {
    sprintf(paste0("%s; the search stopped after %d evaluations, and the ",
                   "error's `result` holds the best point of them"),
            conditionMessage(raw$condition), result$counts)
}

# fn failed on a worker for want of something this session has: what to do.
worker_hint <- function(condition) {
    missing <- paste0("could not find function|object '.*' not found|",
                      "there is no package called|no applicable method")
    if (!isTRUE(attr(condition, "plexor_on_worker")) ||
        !grepl(missing, conditionMessage(condition))) {
        return("")
    }
    paste0("\n`fn` ran on a worker of the cluster, another R process: the ",
           "objects and packages it uses must be there too. Pass them with ",
           "plexor_control(globals = c(\"name\", ...), packages = ",
           "c(\"pkg\", ...)), or put them in `fn`'s own environment")
}

# The cluster failed, not fn: a worker that died or cannot be reached, or an
# R error on a worker outside fn.
worker_died <- function(message) {
    stop(structure(class = c("plexor_worker_died", "plexor_cluster_error",
                             "error", "condition"),
                   list(message = message, call = NULL)))
}

cluster_error <- function(message) {
    stop(structure(class = c("plexor_cluster_error", "error", "condition"),
                   list(message = message, call = NULL)))
}
