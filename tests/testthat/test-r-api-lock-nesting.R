# The nesting of the R API lock's holds on one thread, driven directly by a
# test routine built with the package's own lock source. Needs the source tree
# and a compiler, so it is skipped where they are not available.
lock_probe <- function() {
  source_dir <- test_path("..", "..", "src")
  skip_if_not(file.exists(file.path(source_dir, "r_api_lock.cpp")), "the package sources are not available")
  source_dir <- normalizePath(source_dir)
  build_dir <- tempfile("plexor-lock-probe-")
  dir.create(build_dir)
  sources <- c(normalizePath(test_path("probe", "lock_nesting_probe.cpp")),
               file.path(source_dir, "r_api_lock.cpp"))
  file.copy(sources, build_dir)
  writeLines(c("CXX_STD = CXX17", paste0("PKG_CPPFLAGS = -I", source_dir)),
             file.path(build_dir, "Makevars"))
  old <- setwd(build_dir)
  on.exit(setwd(old))
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "SHLIB", "-o", "lock_nesting_probe.so", basename(sources)),
                    stdout = FALSE, stderr = FALSE)
  skip_if_not(status == 0, "the test library could not be built")
  dyn.load(file.path(build_dir, "lock_nesting_probe.so"))
}

test_that("only the outermost hold of a thread gives the lock back", {
  library <- lock_probe()
  moments <- .Call(getNativeSymbolInfo("probe_lock_nesting", library))
  dimnames(moments) <- list(c("held_here", "other_thread_gets_it"),
                            c("outer_and_inner", "outer_only", "none", "none_again"))
  expect_identical(moments["held_here", ], c(outer_and_inner = 1L, outer_only = 1L, none = 0L, none_again = 0L))
  expect_identical(moments["other_thread_gets_it", ],
                   c(outer_and_inner = 0L, outer_only = 0L, none = 1L, none_again = 1L))
})
