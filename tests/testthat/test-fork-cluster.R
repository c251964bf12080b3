# FORK workers (unix) copy this process as it is. They are tried before any
# test starts mirai, whose socket threads a forked copy of this process
# would inherit half-done: test files run in the order of their names.

test_that("the outcome for a seed is identical with FORK workers", {
  skip_on_os("windows")
  reference <- search_with(NULL, keep_evaluations = TRUE, fnscale = -1)
  fork <- new_cluster(2, "FORK")
  on.exit(parallel::stopCluster(fork), add = TRUE)
  ran <- search_with(fork, keep_evaluations = TRUE, fnscale = -1)
  expect_identical(outcome(ran), outcome(reference))
  # A second search on the same cluster: the workers kept nothing.
  again <- search_with(fork, fn = function(x, ...) sum(abs(x)))
  expect_identical(outcome(again), outcome(search_with(NULL, fn = function(x, ...) sum(abs(x)))))
})

test_that("a search leaves the FORK workers' inherited variables as it found them", {
  skip_on_os("windows")
  fork <- new_cluster(2, "FORK")
  on.exit(parallel::stopCluster(fork), add = TRUE)
  parallel::clusterEvalQ(fork, target <- "theirs")
  theirs <- list(target = "theirs", fresh = FALSE)
  expect_identical(workers_after_shadowing_search(fork, on_cluster_workers(fork)),
                   list(theirs, theirs))
})
