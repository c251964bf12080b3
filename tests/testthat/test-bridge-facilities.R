# The call gate, the R API lock, the protection registry and unwind protection,
# driven directly by test routines built from the package's own bridge sources
# into a separate library. Needs the source tree and a compiler, so it is
# skipped where they are not available (as inside R CMD check).
probe_library <- local({
  loaded <- NULL
  function() {
    if (!is.null(loaded)) return(loaded)
    source_dir <- test_path("..", "..", "src")
    skip_if_not(file.exists(file.path(source_dir, "plumbing", "call_gate.h")), "the package sources are not available")
    source_dir <- normalizePath(source_dir)
    build_dir <- tempfile("plexor-probe-")
    dir.create(build_dir)
    sources <- c(normalizePath(test_path("probe", "bridge_probe.cpp")),
                 file.path(source_dir, "plumbing", c("r_api_lock.cpp", "raise_r_error.cpp",
                                         "unwind_protect.cpp", "protection_registry.cpp")))
    file.copy(sources, build_dir)
    writeLines(c("CXX_STD = CXX17", paste0("PKG_CPPFLAGS = -DR_NO_REMAP -I", source_dir)),
               file.path(build_dir, "Makevars"))
    old <- setwd(build_dir)
    on.exit(setwd(old))
    status <- system2(file.path(R.home("bin"), "R"),
                      c("CMD", "SHLIB", "-o", "bridge_probe.so", basename(sources)),
                      stdout = FALSE, stderr = FALSE)
    skip_if_not(status == 0, "the test library could not be built")
    loaded <<- dyn.load(file.path(build_dir, "bridge_probe.so"))
    loaded
  }
})

probe <- function(name, ...) .Call(getNativeSymbolInfo(name, probe_library()), ...)

test_that("a failure's text reaches R verbatim, format characters included", {
  for (text in c("100% sure: %s %d %n %%", "")) {
    expect_identical(error_message(probe("probe_fail_with", text)), text)
  }
})

test_that("an internal fault reports its own text, or the routine's when it has none", {
  expect_identical(error_message(probe("probe_fault", TRUE)), "index out of range")
  expect_identical(error_message(probe("probe_fault", FALSE)), "User function panicked: plexor_minimize")
})

test_that("an R error inside unwind protection becomes one error and leaves nothing held or locked", {
  run <- run_quietly(probe("probe_r_error_in_unwind"))
  expect_identical(run$message, "R has thrown an error.")
  expect_identical(probe("probe_state"), c(0L, 0L, 1L))
  # Repeated faults and failures leave the same state.
  for (i in 1:20) {
    run_quietly(probe("probe_r_error_in_unwind"))
    error_message(probe("probe_fault", FALSE))
    error_message(probe("probe_fail_with", "no"))
  }
  expect_identical(probe("probe_state"), c(0L, 0L, 1L))
})

test_that("the lock is re-entrant for its thread and excludes other threads", {
  expect_identical(probe("probe_lock_excludes_other_threads"), c(0L, 1L))
})

test_that("only the outermost hold of a thread gives the lock back", {
  moments <- probe("probe_lock_nesting")
  dimnames(moments) <- list(c("held_here", "other_thread_gets_it"),
                            c("outer_and_inner", "outer_only", "none", "none_again"))
  expect_identical(moments["held_here", ], c(outer_and_inner = 1L, outer_only = 1L, none = 0L, none_again = 0L))
  expect_identical(moments["other_thread_gets_it", ],
                   c(outer_and_inner = 0L, outer_only = 0L, none = 1L, none_again = 1L))
})

test_that("an object held twice stays protected until both holds are released", {
  expect_identical(probe("probe_counted_holds"), c(1L, 0L))
  expect_identical(probe("probe_many_holds", 300L), 300L)
  expect_identical(probe("probe_state")[[1]], 0L)
})
