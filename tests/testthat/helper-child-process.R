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

# Kills the child and waits until it is gone (or a zombie, whose files are
# closed): until then it may still hold its log's lock.
kill_child <- function(child, seconds = 30) {
  pid <- child_pid(child)
  tools::pskill(pid, tools::SIGKILL)
  stat <- file.path("/proc", pid, "stat")
  deadline <- Sys.time() + seconds
  repeat {
    gone <- !isTRUE(tools::pskill(pid, 0L)) ||
      (file.exists(stat) && isTRUE(grepl(") Z ", readLines(stat, warn = FALSE)[1L], fixed = TRUE)))
    if (gone) return(invisible(pid))
    if (Sys.time() > deadline) stop("the child process ", pid, " did not end")
    Sys.sleep(0.02)
  }
}
