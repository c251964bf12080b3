# A log belongs to one problem and one writer: the problem's fingerprint and
# its values at logged points are checked on resume, values keep what fn
# returned, a second writer is refused, a damaged log is salvaged, and a
# result reads its own rows back.

bowl <- function(x, limit) sum((x - c(0.3, -0.2))^2) + if (x[[1L]] > limit) 1 else 0
box <- list(lower = c(a = -1, b = -1), upper = c(a = 1, b = 1))

search_log <- function(path, fn = bowl, ..., max_evaluations = 600, control = list()) {
  plexor(fn, box$lower, box$upper, ...,
         control = do.call(plexor_control, modifyList(list(seed = 5, max_evaluations = max_evaluations,
                                                           log = path), control)))
}
same_search <- function(a, b) {
  fields <- c("par", "value", "counts", "iterations", "termination", "history", "seed")
  expect_identical(unclass(a)[fields], unclass(b)[fields])
}

test_that("a changed problem is refused by name, and resumed only by force, which the log records", {
  whole <- search_log(tempfile(fileext = ".csv"), limit = 0.9)
  path <- tempfile(fileext = ".csv")
  calls <- 0L
  stopping <- function(x, limit) {
    calls <<- calls + 1L  # fn's own state: not part of the problem
    if (calls == 300L) stop("the model crashed")
    bowl(x, limit)
  }
  expect_error(search_log(path, stopping, limit = 0.9), "the model crashed")
  before <- readBin(path, "raw", file.size(path))
  # A limit that the logged points do not reveal: the fingerprint does.
  expect_error(search_log(path, stopping, limit = 0.5, control = list(resume = TRUE)),
               "written for another problem: the argument limit given in `...` changed",
               fixed = TRUE)
  expect_identical(readBin(path, "raw", file.size(path) + 1), before)

  # A variable fn takes from its environment counts too.
  made <- function(limit) function(x) bowl(x, limit)
  closure_path <- tempfile(fileext = ".csv")
  search_log(closure_path, made(0.9), max_evaluations = 200)
  expect_error(search_log(closure_path, made(0.5), max_evaluations = 200,
                          control = list(resume = TRUE)),
               "the variable limit that fn uses changed", fixed = TRUE)

  # Unchanged (fn's counter aside): resumed, exactly the search that never stopped.
  resumed <- search_log(path, stopping, limit = 0.9, control = list(resume = TRUE))
  same_search(resumed, whole)

  # fn changed where no logged point shows it: resumed by force, and noted.
  forced_path <- tempfile(fileext = ".csv")
  calls <- 0L
  expect_error(search_log(forced_path, stopping, limit = 0.9))
  fixed <- function(x, limit) bowl(x, limit)
  expect_message(forced <- search_log(forced_path, fixed, limit = 0.9,
                                      control = list(resume = "force")),
                 "fn (its body or arguments) changed", fixed = TRUE)
  same_search(forced, whole)
  notes <- grep("^# resumed", readLines(forced_path), value = TRUE)
  expect_identical(notes, paste0("# resumed after evaluation 299 with resume = \"force\" ",
                                 "although fn (its body or arguments) changed"))
  expect_identical(nrow(plexor_read_log(forced_path)), whole$counts)
  # The forced result reads its rows back, under the log's own fingerprint.
  expect_identical(as.data.frame(forced, what = "evaluations"),
                   plexor_read_log(forced_path), ignore_attr = TRUE)

  # Forced, but fn gives another value at the log's best or last point: refused.
  logged <- plexor_read_log(path)
  for (k in c(which.min(logged$value), nrow(logged))) {
    x <- unlist(logged[k, c("a", "b")])
    other <- function(p, limit) if (identical(unname(p), unname(x))) -1 else bowl(p, limit)
    expect_error(search_log(path, other, limit = 0.9, control = list(resume = "force")),
                 sprintf("`fn` gives -1 at evaluation %d", k), fixed = TRUE)
  }
})

test_that("the same script run again in a new R process resumes its own log", {
  skip_on_os("windows")
  path <- tempfile(fileext = ".csv")
  script <- function(budget) c(
    "library(plexor)",
    "observed <- data.frame(t = 1:50, q = sin(1:50 / 7))",
    "model <- function(p, t) p[[1]] * sin(t / 7) + p[[2]]",
    "fn <- function(p, weight) sum(weight * (model(p, observed$t) - observed$q)^2)",
    sprintf(paste0("fit <- plexor(fn, c(a = -2, b = -2), c(a = 2, b = 2), weight = 2, ",
                   "control = plexor_control(seed = 3, max_evaluations = %d, log = %s, ",
                   "resume = TRUE))"), budget, deparse(path)),
    "saveRDS(fit[c('par', 'value', 'counts', 'history')], paths$answer)")
  first <- start_child(script(300))
  short <- readRDS(wait_for_file(first$answer))
  second <- start_child(script(900))
  longer <- readRDS(wait_for_file(second$answer))
  expect_identical(longer$counts, 900L)
  expect_identical(plexor_read_log(path)$value[1:300], plexor_read_log(path)$value[1:short$counts])
  expect_false(any(grepl("no log", readLines(second$output, warn = FALSE))))
})

test_that("NA, NA_integer_, NaN and the infinities are kept and logged as fn returned them", {
  corners <- function(x) {
    if (x[[1L]] < -0.7) return(NA_real_)
    if (x[[1L]] > 0.7) return(NaN)
    if (x[[2L]] < -0.7) return(NA_integer_)
    if (x[[2L]] > 0.8) return(Inf)
    if (x[[2L]] > 0.7) return(-Inf)
    sum(x^2)
  }
  path <- tempfile(fileext = ".csv")
  run <- function(...) {
    plexor(corners, box$lower, box$upper, x0 = c(a = -0.9, b = 0),
           control = plexor_control(seed = 2, max_evaluations = 400, nonfinite = "worst",
                                    keep_evaluations = TRUE, log = path, ...))
  }
  fit <- run()
  kept <- fit$evaluations
  expected <- vapply(seq_len(nrow(kept)), function(i) {
    as.double(corners(unlist(kept[i, c("a", "b")])))
  }, 0)
  expect_identical(kept$value, expected)
  expect_true(identical(kept$value[[1L]], NA_real_))
  kinds <- c(na = anyNA(expected[!is.nan(expected)]), nan = any(is.nan(expected)),
             inf = any(expected == Inf, na.rm = TRUE), minus = any(expected == -Inf, na.rm = TRUE))
  expect_true(all(kinds))
  expect_identical(plexor_read_log(path)$value, kept$value)
  # The check on resume compares exactly, NA with NA.
  resumed <- run(resume = TRUE)
  expect_identical(resumed$evaluations, kept)
})

test_that("a log has one writer: a second process is refused at once and the first goes on", {
  skip_on_os("windows")
  path <- tempfile(fileext = ".csv")
  child <- start_child(c(
    "library(plexor)",
    "calls <- 0L",
    "slow <- function(x) { calls <<- calls + 1L; if (calls == 50L) writeLines('go', paths$ready); Sys.sleep(0.01); sum(x^2) }",
    sprintf("plexor(slow, c(-1, -1), c(1, 1), control = plexor_control(seed = 4, max_evaluations = 3000, log = %s))",
            deparse(path))))
  on.exit(tools::pskill(child_pid(child), tools::SIGKILL), add = TRUE)
  wait_for_file(child$ready)
  slow <- function(x) sum(x^2)
  expect_error(plexor(slow, c(-1, -1), c(1, 1),
                      control = plexor_control(seed = 4, max_evaluations = 3000, log = path,
                                               resume = "force")),
               "is being written by another process", fixed = TRUE)
  Sys.sleep(0.3)
  kill_child(child)
  # The child's rows, all sound; the log resumes once its writer is gone.
  rows <- nrow(plexor_read_log(path))
  expect_gt(rows, 50L)
  fit <- suppressMessages(plexor(slow, c(-1, -1), c(1, 1),
                                 control = plexor_control(seed = 4, max_evaluations = 3000,
                                                          log = path, resume = "force")))
  expect_identical(nrow(plexor_read_log(path)), fit$counts)
})

test_that("a second writer in this session is told that the other writer is this session", {
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  inner <- function(x) {
    control <- plexor_control(seed = 1, max_evaluations = 30, log = path, resume = TRUE)
    plexor(function(y) sum(y^2), c(-1, -1), c(1, 1), control = control)$value + sum(x^2)
  }
  error <- tryCatch(plexor(inner, c(-1, -1), c(1, 1),
                           control = plexor_control(seed = 2, max_evaluations = 30, log = path)),
                    plexor_error = identity)
  expect_match(conditionMessage(error),
               "is being written by another search of this R session", fixed = TRUE)
  expect_identical(nrow(plexor_read_log(path)), 0L)
  # Once that search has ended, the log is free again.
  resumed <- plexor(function(x) sum(x^2), c(-1, -1), c(1, 1),
                    control = plexor_control(log = path, resume = "force", max_evaluations = 30))
  expect_identical(resumed$counts, 30L)
})

test_that("a damaged log is salvaged up to its first bad line, into a log that resumes", {
  path <- tempfile(fileext = ".csv")
  whole <- search_log(path, limit = 0.9)
  good <- plexor_read_log(path)$value
  lines <- readLines(path)
  first_row <- which(startsWith(lines, "evaluation,")) + 1L
  bytes <- readBin(path, "raw", file.size(path))
  # Another writer's NUL bytes over rows 201 to 260.
  offsets <- cumsum(nchar(lines, type = "bytes") + 1L)
  from <- offsets[[first_row + 199L]]
  to <- offsets[[first_row + 259L]] - 1L
  bytes[(from + 1L):to] <- as.raw(0L)
  writeBin(bytes, path)

  expect_error(plexor_read_log(path), "salvage = TRUE")
  expect_error(search_log(path, limit = 0.9, control = list(resume = TRUE)),
               sprintf("line %d of the evaluation log", first_row + 200L), fixed = TRUE)
  repaired <- tempfile(fileext = ".csv")
  expect_warning(rows <- plexor_read_log(path, salvage = TRUE, to = repaired),
                 "the 200 rows before it are kept and written to")
  expect_identical(rows$value, good[1:200])
  expect_identical(plexor_read_log(repaired)$value, good[1:200])
  resumed <- search_log(repaired, limit = 0.9, control = list(resume = TRUE))
  same_search(resumed, whole)
  expect_error(plexor_read_log(path, salvage = TRUE, to = repaired), "exists already")
})

test_that("salvage writes the rows it keeps before it warns, even when the warning becomes an error", {
  path <- tempfile(fileext = ".csv")
  search_log(path, limit = 0.9, max_evaluations = 100)
  write("101,0.1", path, append = TRUE)
  repaired <- tempfile(fileext = ".csv")
  warned <- tryCatch(plexor_read_log(path, salvage = TRUE, to = repaired), warning = identity)
  expect_match(conditionMessage(warned), "rows before it are kept and written to", fixed = TRUE)
  expect_identical(plexor_read_log(repaired), suppressWarnings(plexor_read_log(path, salvage = TRUE)))
})

test_that("an empty log, or one whose header was cut off, is named as such with what to do", {
  whole <- tempfile(fileext = ".csv")
  search_log(whole, limit = 0.9, max_evaluations = 50)
  text <- rawToChar(readBin(whole, "raw", file.size(whole)))
  header <- regexpr("\nevaluation,", text)[[1L]]
  path <- tempfile(fileext = ".csv")
  # Empty, cut inside the first line, after some lines, inside the column names.
  for (bytes in c(0L, 10L, 120L, header + 5L)) {
    writeBin(charToRaw(substr(text, 1L, bytes)), path)
    for (resume in list(FALSE, TRUE)) {
      expect_error(search_log(path, limit = 0.9, control = list(resume = resume)),
                   "holds no evaluation: it is empty, or its header was cut off as its search began",
                   fixed = TRUE, label = paste(bytes, resume))
    }
    expect_identical(file.size(path), as.double(bytes))
  }
  # Another file is still refused as existing.
  writeLines("a,b", path)
  expect_error(search_log(path, limit = 0.9), "exists already")
})

test_that("a result reads its own rows from its log, wherever R is, or refuses", {
  home <- tempfile("plexor-home-")
  dir.create(home)
  elsewhere <- tempfile("plexor-elsewhere-")
  dir.create(elsewhere)
  old <- setwd(home)
  on.exit(setwd(old), add = TRUE)
  fit <- search_log("calibration.csv", limit = 0.9, max_evaluations = 400)
  setwd(elsewhere)
  # Another calibration at the same relative path here.
  search_log("calibration.csv", limit = 0.9, max_evaluations = 700, control = list(seed = 6))
  own <- as.data.frame(fit, what = "evaluations")
  expect_identical(nrow(own), 400L)
  expect_identical(own, plexor_read_log(file.path(home, "calibration.csv"))[1:400, ], ignore_attr = TRUE)

  # Resumed with a larger budget: the first result still reads its own rows.
  setwd(home)
  longer <- search_log("calibration.csv", limit = 0.9, max_evaluations = 1000,
                       control = list(resume = TRUE))
  expect_identical(nrow(as.data.frame(fit, what = "evaluations")), 400L)
  expect_identical(nrow(as.data.frame(longer, what = "evaluations")), longer$counts)

  # Replaced by another search's log: refused.
  unlink("calibration.csv")
  search_log("calibration.csv", limit = 0.9, max_evaluations = 400, control = list(seed = 8))
  expect_error(as.data.frame(fit, what = "evaluations"), "no longer holds this result's search")
  png(tempfile(fileext = ".png"))
  on.exit(dev.off(), add = TRUE)
  expect_error(plot(fit, what = "dotty"), "no longer holds this result's search")
})

test_that("a larger budget goes on where the serial search without restarts stopped, others are refused", {
  whole_path <- tempfile(fileext = ".csv")
  whole <- search_log(whole_path, limit = 0.9, max_evaluations = 1500)
  path <- tempfile(fileext = ".csv")
  short <- search_log(path, limit = 0.9, max_evaluations = 500)
  calls <- 0L
  counting <- function(x, limit) {
    calls <<- calls + 1L
    bowl(x, limit)
  }
  longer <- suppressMessages(search_log(path, counting, limit = 0.9, max_evaluations = 1500,
                                        control = list(resume = "force")))
  same_search(longer, whole)
  expect_identical(plexor_read_log(path), plexor_read_log(whole_path), ignore_attr = TRUE)
  expect_true(any(grepl("^# resumed after evaluation 500 with max_evaluations 1500 \\(the log's search had 500\\)",
                        readLines(path))))
  expect_lte(calls, 3L + 1000L)

  refusals <- list(
    list(list(max_evaluations = 400), "a smaller budget than the log's cannot go on with it"),
    list(list(parallel = TRUE), "(with the parallel search, a larger budget takes other steps"))
  for (case in refusals) {
    settings <- modifyList(list(max_evaluations = 1500, resume = TRUE), case[[1L]])
    expect_error(search_log(path, limit = 0.9, max_evaluations = settings$max_evaluations,
                            control = settings[names(settings) != "max_evaluations"]),
                 case[[2L]], fixed = TRUE)
  }
  # Settings whose steps depend on the budget, each in a log of its own.
  shaped <- list(
    list(list(restarts = 2), "with restarts, a larger budget takes other steps"),
    list(list(polish = "end"), "with a final polish (polish = \"end\"), a larger budget"),
    list(list(polish = "both"), "with a final polish (polish = \"both\"), a larger budget"))
  for (case in shaped) {
    own <- tempfile(fileext = ".csv")
    search_log(own, limit = 0.9, max_evaluations = 500, control = case[[1L]])
    expect_error(search_log(own, limit = 0.9, max_evaluations = 900,
                            control = c(case[[1L]], list(resume = TRUE))),
                 case[[2L]], fixed = TRUE)
  }
  # A polish after the search only where it stopped: the budget cuts it short.
  each_whole <- search_log(tempfile(fileext = ".csv"), limit = 0.9, max_evaluations = 900,
                           control = list(polish = "each"))
  each_path <- tempfile(fileext = ".csv")
  search_log(each_path, limit = 0.9, max_evaluations = 500, control = list(polish = "each"))
  same_search(search_log(each_path, limit = 0.9, max_evaluations = 900,
                         control = list(polish = "each", resume = TRUE)), each_whole)
})

test_that("paths and parameter names that a log cannot take are named, others work", {
  dir <- tempfile("plexor-dir-")
  dir.create(dir)
  expect_error(search_log(dir, limit = 0.9), "is a directory; give the path of a file in it")
  expect_error(plexor_read_log(dir), "is a directory, not an evaluation log")

  missing <- tempfile(fileext = ".csv")
  expect_message(search_log(missing, limit = 0.9, max_evaluations = 100,
                            control = list(resume = TRUE)),
                 "there is no log .* to resume .* a new search starts")

  odd <- c("rate, fast" = 0, "k\"x" = 0)
  path <- tempfile(fileext = ".csv")
  fit <- plexor(function(x) sum(x^2), c(-1, -1) + odd, c(1, 1) + odd,
                control = plexor_control(seed = 1, max_evaluations = 100, log = path))
  logged <- plexor_read_log(path)
  expect_identical(names(logged), c("evaluation", names(odd), "value"))
  expect_identical(attr(logged, "settings")$names, names(odd))
  expect_identical(names(as.data.frame(fit, what = "evaluations")), c("evaluation", names(odd), "value"))

  cases <- list(
    list(c("a\nb", "c"), list(log = tempfile(fileext = ".csv")), "holds a line break"),
    list(c("value", "b"), list(log = tempfile(fileext = ".csv")), "a parameter is named \"value\""),
    list(c("a", "evaluation"), list(keep_evaluations = TRUE), "a parameter is named \"evaluation\""))
  for (case in cases) {
    lower <- setNames(c(-1, -1), case[[1L]])
    expect_error(plexor(function(x) sum(x^2), lower, c(1, 1),
                        control = do.call(plexor_control, c(list(max_evaluations = 50), case[[2L]]))),
                 case[[3L]], fixed = TRUE)
  }

  skip_if(identical(Sys.info()[["user"]], "root"), "root writes to read-only files")
  read_only <- tempfile(fileext = ".csv")
  search_log(read_only, limit = 0.9, max_evaluations = 100)
  Sys.chmod(read_only, "0444")
  error <- tryCatch(search_log(read_only, limit = 0.9, max_evaluations = 200,
                               control = list(resume = TRUE)), error = function(e) e)
  expect_match(conditionMessage(error), "cannot be written")
  expect_no_match(conditionMessage(error), "resume = TRUE", fixed = TRUE)
})

test_that("a parallel search checks its log on a worker, where fn works", {
  skip_on_os("windows")
  cluster <- parallel::makeCluster(1)
  on.exit(parallel::stopCluster(cluster))
  # A function only the workers have, as a package loaded by clusterEvalQ().
  parallel::clusterEvalQ(cluster, worker_only <- function(x) sum((x - 0.1)^2))
  fn <- function(x) worker_only(x)
  path <- tempfile(fileext = ".csv")
  run <- function(budget, resume = FALSE) {
    plexor(fn, c(-1, -1), c(1, 1),
           control = plexor_control(seed = 9, max_evaluations = budget, complexes = 3,
                                    parallel = TRUE, cluster = cluster, log = path,
                                    resume = resume))
  }
  whole <- run(400)
  again <- run(400, resume = TRUE)
  expect_identical(again[c("par", "value", "counts", "history")], whole[c("par", "value", "counts", "history")])
  expect_error(fn(c(0, 0)), "worker_only")
  # A worker that gives other values now is caught on the worker.
  parallel::clusterEvalQ(cluster, worker_only <- function(x) sum(x^2))
  expect_error(run(400, resume = TRUE), "written with another objective: `fn` gives")
})

test_that("the check on a worker has the globals and packages sent to the workers, and runs on mirai daemons", {
  skip_on_os("windows")
  skip_if_valgrind()
  # What fn needs reaches the workers only through plexor_control(globals, packages).
  shift <- function(x) x - 0.1
  fn <- function(x) sum(shift(x)^2) + stats::median(x) * 0
  environment(fn) <- globalenv()
  assign("shift", shift, envir = globalenv())
  on.exit(rm("shift", envir = globalenv()), add = TRUE)
  cluster <- parallel::makeCluster(1)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  run <- function(cluster, path, resume = FALSE) {
    plexor(fn, c(-1, -1), c(1, 1),
           control = plexor_control(seed = 9, max_evaluations = 300, complexes = 3,
                                    parallel = TRUE, cluster = cluster, log = path,
                                    resume = resume, globals = "shift", packages = "stats"))
  }
  path <- tempfile(fileext = ".csv")
  whole <- run(cluster, path)
  expect_identical(run(cluster, path, TRUE)[c("par", "counts", "history")],
                   whole[c("par", "counts", "history")])
  # The worker keeps none of the globals.
  expect_false(parallel::clusterEvalQ(cluster, exists("shift"))[[1L]])

  skip_if_not_installed("mirai")
  mirai::daemons(1)
  on.exit(mirai::daemons(0), add = TRUE)
  mirai_path <- tempfile(fileext = ".csv")
  again <- run("mirai", mirai_path)
  expect_identical(run("mirai", mirai_path, TRUE)[c("par", "counts", "history")],
                   again[c("par", "counts", "history")])
  # A worker-only function that the daemons lack now: the check fails there.
  mirai_fn <- function(x) daemon_only(x)
  expect_error(plexor(mirai_fn, c(-1, -1), c(1, 1),
                      control = plexor_control(seed = 9, max_evaluations = 300, complexes = 3,
                                               parallel = TRUE, cluster = "mirai",
                                               log = mirai_path, resume = "force")),
               "could not be checked: `fn` failed at its evaluation 1.*daemon_only")
})
