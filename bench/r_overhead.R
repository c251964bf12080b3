# Cost of a search per evaluation against the floor: the same R objective
# called the same number of times from C with a fresh double vector per call
# through R_tryEval. Then the search's cost in parts: the objective bridge
# alone (the same calls through the package's ObjectiveBridge) and the core
# alone (the same search with a C++ objective). Run from the package root
# against an installed plexor:
#   R_LIBS=<library> Rscript bench/r_overhead.R [evaluations] [runs]
library(plexor)

arguments <- commandArgs(trailingOnly = TRUE)
evaluations <- if (length(arguments) >= 1) as.integer(arguments[[1]]) else 100000L
runs <- if (length(arguments) >= 2) as.integer(arguments[[2]]) else 7L
complexes <- 4L

# Builds one library in a fresh directory from `files`: the paths to copy,
# named by their place in the build directory. Only sources are copied, so no
# object of an earlier build is picked up.
build_library <- function(name, files) {
  build_dir <- tempfile(paste0("plexor-", name, "-"))
  for (target in names(files)) {
    dir.create(dirname(file.path(build_dir, target)), recursive = TRUE, showWarnings = FALSE)
    file.copy(files[[target]], file.path(build_dir, target))
  }
  writeLines(c("CXX_STD = CXX17", "PKG_CPPFLAGS = -I. -DR_NO_REMAP"), file.path(build_dir, "Makevars"))
  old <- setwd(build_dir)
  on.exit(setwd(old))
  library_file <- paste0(name, .Platform$dynlib.ext)
  sources <- grep("\\.(c|cpp)$", names(files), value = TRUE)
  status <- system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", "-o", library_file, sources),
                    stdout = FALSE, stderr = FALSE)
  if (status != 0) stop("could not build ", name)
  dyn.load(file.path(build_dir, library_file))
}

in_place <- function(paths, from) setNames(normalizePath(file.path(from, paths)), paths)

floor_dll <- build_library("r_overhead_floor", in_place("r_overhead_floor.c", "bench"))
parts_dll <- local({
  core <- file.path("core", list.files(file.path("src", "core"), pattern = "\\.(cpp|h)$"))
  bridge <- file.path("plumbing", c("objective_bridge.cpp", "r_api_lock.cpp",
                                    "protection_registry.cpp", "unwind_protect.cpp",
                                    list.files(file.path("src", "plumbing"), pattern = "\\.h$")))
  build_library("r_overhead_parts", c(in_place("r_overhead_parts.cpp", "bench"),
                                      in_place(c(bridge, core), "src")))
})

sum_of_squares <- function(x) sum(x^2)

# Nanoseconds per evaluation of one run.
per_evaluation <- function(expr, counts) {
  gc()
  start <- .Call(parts_dll$monotonic_ns)
  force(expr)
  (.Call(parts_dll$monotonic_ns) - start) / counts
}

search <- function(n) {
  # pcento 0 and a parameter threshold below any reachable range: the search
  # spends its whole budget.
  plexor_minimize(sum_of_squares, rep(-5, n), rep(5, n), evaluations, 5L, 0, 1L, complexes,
                  NULL, NULL, NULL, NULL, FALSE, NULL, 1e-300)
}

# The runs of the four measures alternate, so that a change in the machine's
# load reaches all of them alike; the parts are medians of differences within
# one round.
rows <- lapply(c(2L, 10L, 30L), function(n) {
  counts <- search(n)$counts
  times <- matrix(NA_real_, runs, 6, dimnames = list(NULL, c("search", "floor", "bridge", "core",
                                                            "floor_builtin", "bridge_builtin")))
  for (run in seq_len(runs)) {
    times[run, "search"] <- per_evaluation(search(n), counts)
    times[run, "floor"] <- per_evaluation(.Call(floor_dll$floor_reused_call, sum_of_squares, n, counts), counts)
    times[run, "bridge"] <- per_evaluation(.Call(parts_dll$bridge_loop, sum_of_squares, n, counts), counts)
    times[run, "core"] <- per_evaluation(.Call(parts_dll$core_search, n, counts, complexes), counts)
    # A builtin objective costs R far less, so the bridge's own share stands
    # out of the machine's noise more clearly.
    times[run, "floor_builtin"] <- per_evaluation(.Call(floor_dll$floor_reused_call, sum, n, counts), counts)
    times[run, "bridge_builtin"] <- per_evaluation(.Call(parts_dll$bridge_loop, sum, n, counts), counts)
  }
  data.frame(n = n, evaluations = counts,
             search_ns = median(times[, "search"]), floor_ns = median(times[, "floor"]),
             ratio = median(times[, "search"] / times[, "floor"]),
             bridge_calls_ns = median(times[, "bridge"]),
             bridge_own_ns = median(times[, "bridge"] - times[, "floor"]),
             core_ns = median(times[, "core"]),
             unexplained_ns = median(times[, "search"] - times[, "bridge"] - times[, "core"]),
             bridge_own_builtin_ns = median(times[, "bridge_builtin"] - times[, "floor_builtin"]))
})
table <- do.call(rbind, rows)

cat(sprintf("plexor: search cost per evaluation against the floor (medians of %d runs)\n", runs))
cat("floor: the R function through R_tryEval, a fresh vector per call in a call built once\n")
cat("bridge_calls: the same calls through the objective bridge; bridge_own = bridge_calls - floor\n")
cat("core: the same search with a C++ objective; unexplained = search - bridge_calls - core\n")
cat("bridge_own_builtin: bridge_own with the builtin `sum` as the objective\n\n")
options(width = 150)
print(format(table, digits = 3), row.names = FALSE)
cat("\ntarget: ratio <= 1.20\n")
