# A real child R process running `script` with the installed package: it is
# started in the background, waits as told, and leaves its answer in a file.
start_child <- function(script) {
  dir <- tempfile("plexor-child-")
  dir.create(dir)
  paths <- list(dir = dir, script = file.path(dir, "child.R"), pid = file.path(dir, "pid"),
                ready = file.path(dir, "ready"), answer = file.path(dir, "answer.rds"),
                output = file.path(dir, "output.txt"))
  code <- function(value) paste(deparse(value), collapse = " ")
  writeLines(c(sprintf(".libPaths(%s)", code(.libPaths())),
               sprintf("paths <- %s", code(paths)),
               "writeLines(as.character(Sys.getpid()), paths$pid)",
               script), paths$script)
  system2(file.path(R.home("bin"), "Rscript"), shQuote(paths$script),
          stdout = paths$output, stderr = paths$output, wait = FALSE)
  paths
}

# Waits for a file the child writes; fails the test after `seconds`.
wait_for_file <- function(path, seconds = 60) {
  deadline <- Sys.time() + seconds
  while (!file.exists(path) || file.size(path) == 0) {
    if (Sys.time() > deadline) stop("the child process did not write ", path)
    Sys.sleep(0.05)
  }
  invisible(path)
}

child_pid <- function(child) as.integer(readLines(wait_for_file(child$pid)))

# Kills the child and waits until it is gone, or is a zombie whose threads
# have all ended: a process closes its files (and frees its log's lock) only
# once its last thread has ended, which can come after its main thread shows
# as a zombie.
kill_child <- function(child, seconds = 30) {
  pid <- child_pid(child)
  tools::pskill(pid, tools::SIGKILL)
  proc <- file.path("/proc", pid)
  ended <- function() {
    if (!isTRUE(tools::pskill(pid, 0L))) return(TRUE)
    stat <- tryCatch(readLines(file.path(proc, "stat"), warn = FALSE)[1L], error = function(e) "")
    zombie <- grepl(") Z ", stat, fixed = TRUE)
    zombie && length(list.files(file.path(proc, "task"))) <= 1L
  }
  deadline <- Sys.time() + seconds
  while (!ended()) {
    if (Sys.time() > deadline) stop("the child process ", pid, " did not end")
    Sys.sleep(0.02)
  }
  invisible(pid)
}
