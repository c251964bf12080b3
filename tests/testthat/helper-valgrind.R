# Under valgrind, R's sums accumulate in double instead of long double
# precision, so an objective evaluated there and on native cluster workers
# gives values that differ in the last bits: comparisons with a cluster are
# skipped there. valgrind preloads its run-time, which names it.
skip_if_valgrind <- function(why = "valgrind's long double differs from the cluster workers'") {
  skip_if(grepl("vgpreload", Sys.getenv("LD_PRELOAD"), fixed = TRUE), why)
}
