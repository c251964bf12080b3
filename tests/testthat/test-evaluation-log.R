# The evaluation log: every evaluation kept on disk as it is made, and a
# resumed search that is exactly the one that never stopped.

bumpy <- function(x) sum((x - c(0.3, -0.2))^2) + 0.05 * sum(sin(25 * x))
log_bounds <- list(lower = c(a = -1, b = -1), upper = c(a = 1, b = 1))
search_fields <- c("par", "value", "counts", "iterations", "termination", "history", "seed")

logged_search <- function(path, ..., fn = bumpy, max_evaluations = 1500) {
  plexor(fn, log_bounds$lower, log_bounds$upper,
         control = plexor_control(seed = 17, max_evaluations = max_evaluations, log = path, ...))
}
expect_same_search <- function(a, b) expect_identical(unclass(a)[search_fields], unclass(b)[search_fields])

test_that("a search killed at any moment resumes to exactly the search that never stopped", {
  skip_on_os("windows")
  whole <- logged_search(tempfile(fileext = ".csv"))
  # During the initial population, in the first loop, and right at the end of a loop.
  for (kill_at in c(9L, 40L, whole$history$evaluations[[3L]] + 1L)) {
    path <- tempfile(fileext = ".csv")
    child <- start_child(c(
      "library(plexor)",
      "calls <- 0L",
      sprintf("bumpy <- %s", paste(deparse(bumpy), collapse = "\n")),
      sprintf("fn <- function(x) { calls <<- calls + 1L; if (calls == %dL) { writeLines('go', paths$ready); Sys.sleep(120) }; bumpy(x) }", kill_at),
      sprintf("plexor(fn, c(a = -1, b = -1), c(a = 1, b = 1), control = plexor_control(seed = 17, max_evaluations = 1500, log = %s))", deparse(path))))
    wait_for_file(child$ready)
    kill_child(child)
    expect_identical(nrow(read.csv(path, comment.char = "#")), kill_at - 1L)

    calls <- 0L
    counting <- function(x) {
      calls <<- calls + 1L
      bumpy(x)
    }
    logged <- plexor_read_log(path)$value
    # Another fn than the child's, of the same values: resumed by force.
    expect_message(resumed <- logged_search(path, resume = "force", fn = counting),
                   "fn (its body or arguments) changed", fixed = TRUE)
    expect_same_search(resumed, whole)
    # fn is asked to check the log at its first, best and last points, then
    # only for what the log lacks.
    checks <- length(unique(c(1L, which.min(logged), length(logged))))
    expect_identical(calls, checks + whole$counts - (kill_at - 1L))
    expect_identical(plexor_read_log(path)$value, as.data.frame(whole, what = "evaluations")$value)
  }
})

test_that("a log of another search is refused with the first difference, and left as it was", {
  path <- tempfile(fileext = ".csv")
  logged_search(path, max_evaluations = 300)
  before <- readBin(path, "raw", file.size(path))
  resume <- function(..., fn = bumpy, lower = log_bounds$lower, upper = log_bounds$upper) {
    plexor(fn, lower, upper, control = plexor_control(max_evaluations = 300, log = path,
                                                      resume = TRUE, ...))
  }
  cases <- list(
    list(quote(resume(seed = 18)), "its seed is 17, this search's is 18"),
    list(quote(resume(upper = c(a = 1, b = 2))), "its upper is 1, 1, this search's is 1, 2"),
    list(quote(resume(complexes = 4)), "its complexes is 5, this search's is 4"),
    list(quote(resume(fn = function(x) sum(x^2))), "written with another objective: `fn` gives"),
    list(quote(plexor(bumpy, log_bounds$lower, log_bounds$upper,
                      control = plexor_control(log = path))), "exists already; plexor never overwrites"))
  for (case in cases) {
    expect_error(eval(case[[1L]]), case[[2L]], fixed = TRUE)
    expect_identical(readBin(path, "raw", file.size(path) + 1), before)
  }
})

test_that("a torn last row is dropped and a row changed by hand is refused", {
  path <- tempfile(fileext = ".csv")
  whole <- logged_search(path)
  lines <- readLines(path)
  header <- sum(startsWith(lines, "#")) + 1L
  keep <- header + 200L

  torn <- tempfile(fileext = ".csv")
  writeLines(c(lines[seq_len(keep)], substr(lines[[keep + 1L]], 1L, 15L)), torn, sep = "\n")
  # A torn row has no newline.
  writeBin(head(readBin(torn, "raw", file.size(torn)), -1L), torn)
  expect_message(resumed <- logged_search(torn, resume = TRUE), "cut off")
  expect_same_search(resumed, whole)
  expect_identical(readLines(torn), lines)

  changed <- tempfile(fileext = ".csv")
  row <- strsplit(lines[[keep]], ",", fixed = TRUE)[[1L]]
  row[[4L]] <- "0.5"
  writeLines(c(lines[seq_len(keep - 1L)], paste(row, collapse = ","), lines[-seq_len(keep)]), changed)
  expect_error(logged_search(changed, resume = TRUE),
               sprintf("line %d of the evaluation log .* does not match its check", keep))
})

test_that("the rows read as data: read.csv, plexor_read_log and the result itself", {
  path <- tempfile(fileext = ".csv")
  fit <- logged_search(path, keep_evaluations = TRUE, fnscale = -1,
                       fn = function(x) -bumpy(x))
  rows <- read.csv(path, comment.char = "#")
  expect_identical(names(rows), c("evaluation", "a", "b", "value", "check"))
  expect_identical(nrow(rows), fit$counts)

  logged <- plexor_read_log(path)
  kept <- as.data.frame(fit, what = "evaluations")
  expect_identical(names(kept), c("evaluation", "a", "b", "value"))
  expect_equal(unclass(logged), unclass(kept), ignore_attr = TRUE)
  expect_identical(logged$value, kept$value)  # bit for bit, as fn returned them
  expect_identical(max(kept$value), fit$value)
  expect_equal(rows$value, kept$value, tolerance = 1e-15)
  settings <- attr(logged, "settings")
  expect_identical(settings$seed, 17L)
  expect_identical(settings$upper, c(1, 1))
  expect_identical(settings$fnscale, -1)

  png(tempfile(fileext = ".png"))
  expect_silent(plot(fit, what = "dotty"))
  dev.off()
  expect_error(as.data.frame(plexor(bumpy, -1, c(1, 1), control = plexor_control(max_evaluations = 50)),
                             what = "evaluations"), "kept no evaluations")
})

test_that("resume = TRUE without a log starts the search, and a failure says how to go on", {
  path <- tempfile(fileext = ".csv")
  fresh <- logged_search(path, resume = TRUE)
  # Created with R's usual rights, and never through a link.
  expect_identical(as.integer(file.info(path)$mode),
                   bitwAnd(strtoi("666", 8L), bitwNot(as.integer(Sys.umask()))))
  expect_same_search(fresh, logged_search(tempfile(fileext = ".csv")))

  calls <- 0L
  failing <- function(x) {
    calls <<- calls + 1L
    if (calls == 300L) stop("the model crashed")
    bumpy(x)
  }
  failed_path <- tempfile(fileext = ".csv")
  error <- tryCatch(logged_search(failed_path, fn = failing), plexor_error = function(e) e)
  expect_match(conditionMessage(error), "resume = TRUE", fixed = TRUE)
  expect_identical(nrow(plexor_read_log(failed_path)), 299L)
  # fn fixed: the same values, so resumed by force.
  expect_message(resumed <- logged_search(failed_path, resume = "force"), "as resume = \"force\" asks")
  expect_same_search(resumed, fresh)

  link <- tempfile(fileext = ".csv")
  skip_if_not(file.symlink(tempfile(), link))
  expect_error(logged_search(link), "is a symbolic link")
  expect_error(logged_search(link, resume = TRUE), "is a symbolic link")
})

test_that("plexor_read_log() reads the logs of a session and of several searches", {
  session_log <- tempfile(fileext = ".csv")
  searches_log <- tempfile(fileext = ".csv")
  on.exit(unlink(c(session_log, searches_log)), add = TRUE)
  sphere <- function(x) sum((x - 0.2)^2)
  session <- plexor_session(c(a = -1, b = -1), c(1, 1), log = session_log,
                            control = plexor_control(seed = 1, max_evaluations = 200))
  told <- list()
  for (i in 1:4) {
    x <- plexor_ask(session)
    values <- apply(x, 1, sphere)
    plexor_tell(session, values)
    told[[i]] <- data.frame(id = attr(x, "id"), a = unname(x[, "a"]), b = unname(x[, "b"]),
                            value = unname(values))
  }
  read <- plexor_read_log(session_log)
  expect_identical(names(read), c("id", "a", "b", "value"))
  expect_identical(`attributes<-`(read, NULL), `attributes<-`(do.call(rbind, told), NULL))
  expect_identical(attr(read, "settings")$seed, 1L)
  fit <- plexor(sphere, c(a = -1, b = -1), c(1, 1),
                control = plexor_control(seed = 2, max_evaluations = 400, searches = 2,
                                         share = "halving", log = searches_log))
  read <- plexor_read_log(searches_log)
  expect_identical(names(read), c("search", "id", "a", "b", "value"))
  expect_identical(as.vector(table(read$search)), fit$searches$evaluations)
  expect_identical(min(read$value), fit$value)
  expect_identical(attr(read, "settings")[c("searches", "share")],
                   list(searches = 2L, share = "halving"))
  expect_error(plexor_read_log(searches_log, salvage = TRUE, to = tempfile()),
               "which salvage does not copy", fixed = TRUE)
})
