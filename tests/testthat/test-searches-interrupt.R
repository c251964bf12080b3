# Several searches that Ctrl-C ends: a result, the best search's so far, every
# search's best so far, and a warning that says where the work is kept; a
# resume from the log goes on to the outcome of the calibration run whole.

interrupted_child <- function(settings, cluster = FALSE) {
  child <- start_child(c(
    "library(plexor)",
    sprintf("ready <- %s", deparse(tempfile())),
    "calls <- 0L",
    # On a cluster fn runs on the worker: it writes the child's ready file.
    "fn <- function(x) { Sys.sleep(0.005); calls <<- get0('calls', ifnotfound = 0L) + 1L; if (calls == 150L) writeLines('go', READY); sum((x - 0.2)^2) + 0.1 * sum(cos(9 * x)) }",
    "body(fn) <- do.call(substitute, list(body(fn), list(READY = paths$ready)))",
    if (cluster) "cluster <- parallel::makeCluster(1)" else "cluster <- NULL",
    "warned <- NULL",
    sprintf(paste0("result <- withCallingHandlers(plexor(fn, c(a = -1, b = -1), c(1, 1), ",
                   "control = plexor_control(%s, cluster = cluster)), warning = function(w) { ",
                   "warned <<- c(warned, conditionMessage(w)); invokeRestart('muffleWarning') })"),
            settings),
    "saveRDS(list(result = result, warned = warned, calls = calls, after = 'went on'), paths$answer)"))
  wait_for_file(child$ready)
  tools::pskill(child_pid(child), tools::SIGINT)
  readRDS(wait_for_file(child$answer))
}

test_that("Ctrl-C ends several searches with their work, in this process and on a cluster", {
  skip_on_os("windows")
  skip_if_valgrind()
  objective <- function(x) sum((x - 0.2)^2) + 0.1 * sum(cos(9 * x))
  cases <- list(c(cluster = FALSE, log = FALSE, parallel = FALSE),
                c(cluster = FALSE, log = TRUE, parallel = FALSE),
                c(cluster = FALSE, log = TRUE, parallel = TRUE),
                c(cluster = TRUE, log = TRUE, parallel = TRUE))
  for (case in cases) {
    cluster <- case[["cluster"]]
    log <- case[["log"]]
    base <- sprintf("seed = 3, max_evaluations = 3000, searches = 3, parallel = %s",
                    case[["parallel"]])
    path <- tempfile(fileext = ".csv")
    settings <- if (log) sprintf("%s, log = %s", base, deparse(path)) else base
    answer <- interrupted_child(settings, cluster)
    label <- paste(names(case), case, collapse = ", ")
    result <- answer$result
    searches <- result$searches
    expect_identical(answer$after, "went on", label = label)
    expect_identical(result$termination, "interrupted", label = label)
    expect_identical(result$value, min(searches$value, na.rm = TRUE), label = label)
    expect_identical(searches$termination[[3L]], "interrupted", label = label)
    expect_length(answer$warned, 1L)
    expect_match(answer$warned, "the searches were interrupted after", label = label)
    # Every value that fn gave, but for one that the interrupt cut off; the
    # parallel search takes a loop's values once all complexes have evolved
    # (the log keeps them all).
    if (!cluster) {
      left_out <- answer$calls - sum(searches$evaluations)
      expect_true(left_out >= 0L && (case[["parallel"]] || left_out <= 1L), label = label)
    }
    if (!log) {
      expect_match(answer$warned, "give plexor_control(log = path)", fixed = TRUE)
      next
    }
    expect_match(answer$warned, "resume = TRUE", fixed = TRUE)
    logged <- nrow(read.csv(path, comment.char = "#"))
    expect_gte(logged, sum(searches$evaluations))
    whole <- plexor(objective, c(a = -1, b = -1), c(1, 1),
                    control = eval(parse(text = sprintf("plexor_control(%s)", base))))
    resumed <- plexor(objective, c(a = -1, b = -1), c(1, 1),
                      control = eval(parse(text = sprintf(
                        "plexor_control(%s, log = path, resume = TRUE)", base))))
    expect_identical(resumed$searches, whole$searches, label = label)
    expect_identical(resumed$par, whole$par, label = label)
  }
})
