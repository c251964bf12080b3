# The parameters' names become column names: of the history (and so of
# as.data.frame()), of the kept evaluations and of a log. Names that would
# be renamed there, so that one parameter had two names, are refused before
# the search, as "value" is for the evaluations.

history_columns <- c("loop_index", "evaluations", "complexes", "best_f",
                     "worst_f", "geometric_range", "restart")

check_parameter_names <- function(par_names) {
    if (is.null(par_names)) {
        return(invisible())
    }
    named <- par_names[nzchar(par_names)]
    twice <- unique(named[duplicated(named)])
    if (length(twice) > 0L) {
        stop(sprintf(paste0("the parameters must have different names: %s names ",
                            "more than one; rename them"),
                     encodeString(twice[[1L]], quote = "\"")), call. = FALSE)
    }
    taken <- intersect(par_names, history_columns)
    if (length(taken) > 0L) {
        stop(sprintf(paste0("a parameter is named \"%s\", like a column of the ",
                            "history (%s): rename it"),
                     taken[[1L]], paste(history_columns, collapse = ", ")),
             call. = FALSE)
    }
    invisible()
}
