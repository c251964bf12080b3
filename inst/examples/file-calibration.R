# A calibration driven through files, as a scheduler's job array runs it.
#
#   Rscript file-calibration.R ask DIR          tell the values found, ask again
#   Rscript file-calibration.R evaluate DIR K   run the model at row K of the ask
#
# `ask` re-opens the session from its log (DIR/session.csv), tells every value
# that a job has written (DIR/values/<id>.csv) for a point still waiting,
# and writes the points still waiting to DIR/points.csv (columns id and one
# per parameter). It prints the number of rows of points.csv, 0 once the
# search has ended, when it saves the result to DIR/result.rds. A job of the
# array, given its task number K (1 to that number of rows), evaluates row K
# and writes its value. Files are written to a temporary name and renamed,
# so that no reader ever sees half a file, and a process killed at any time
# loses nothing: run `ask` again, and the jobs whose values are missing.
# Paths are made only from DIR and from ids that are read as whole numbers;
# nothing read from a file is ever put into a command.

library(plexor)

lower <- c(smax = 10, beta = 0.1, k = 1)
upper <- c(smax = 500, beta = 8, k = 60)
# A small budget, so that the example runs in seconds; a real calibration
# gives thousands.
settings <- plexor_control(seed = 7, max_evaluations = 60)

model <- function(par) {
    # Stands in for a model run of minutes or hours.
    (log(par[["smax"]] / 220))^2 + (par[["beta"]] - 2.5)^2 + (log(par[["k"]] / 12))^2
}

# Numbers with 17 significant digits, so that they read back exactly: the
# model runs at the search's own point, and the search gets the model's own
# value.
write_atomically <- function(frame, path) {
    frame[] <- lapply(frame, function(column) {
        if (is.double(column)) sprintf("%.17g", column) else column
    })
    temporary <- paste0(path, ".tmp", Sys.getpid())
    utils::write.csv(frame, temporary, row.names = FALSE, quote = FALSE)
    invisible(file.rename(temporary, path))
}

ask <- function(dir) {
    dir.create(file.path(dir, "values"), recursive = TRUE, showWarnings = FALSE)
    session <- plexor_session(lower, upper, control = settings,
                              log = file.path(dir, "session.csv"))
    waiting <- attr(plexor_ask(session), "id")
    files <- file.path(dir, "values", sprintf("%d.csv", waiting))
    found <- do.call(rbind, lapply(files[file.exists(files)], utils::read.csv))
    if (!is.null(found)) {
        plexor_tell(session, found[c("id", "value")])
    }
    points <- plexor_ask(session)
    write_atomically(data.frame(id = attr(points, "id"), points, check.names = FALSE),
                     file.path(dir, "points.csv"))
    if (plexor_session_finished(session)) {
        saveRDS(plexor_session_result(session), file.path(dir, "result.rds"))
    }
    cat(nrow(points), "\n")
}

evaluate <- function(dir, task) {
    points <- utils::read.csv(file.path(dir, "points.csv"), check.names = FALSE)
    row <- points[task, ]
    id <- as.integer(row$id)
    par <- unlist(row[names(lower)])
    value <- model(par)
    write_atomically(data.frame(id = id, value = value),
                     file.path(dir, "values", sprintf("%d.csv", id)))
}

arguments <- commandArgs(trailingOnly = TRUE)
if (length(arguments) >= 2L) {
    dir <- arguments[[2L]]
    switch(arguments[[1L]],
        ask = ask(dir),
        evaluate = {
            task <- suppressWarnings(as.integer(arguments[[3L]]))
            if (is.na(task) || task < 1L) stop("the task number must be a whole number from 1")
            evaluate(dir, task)
        },
        stop("the first argument is `ask` or `evaluate`"))
}
