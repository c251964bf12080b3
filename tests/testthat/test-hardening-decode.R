# A compact sequence such as as.double(1:1e7) has no memory behind it. Reading
# it through its data pointer made R allocate it in full, and when R could
# not, its error jumped over the call's C++ objects and their holds, and the
# user saw R's allocation message instead of the library's own answer.
test_that("a long compact sequence is decoded without R allocating it", {
  reference <- minimize_with()
  # Let R allocate less than the sequence would take (the limit cannot be
  # set below R's current heap size).
  invisible(gc())
  usage <- gc()
  used_mb <- usage[2, 2]
  limit_mb <- ceiling(max(usage[2, 4], used_mb + 16))
  n <- ceiling((limit_mb - used_mb + 16) * 2^20 / 8)
  sequence <- as.double(seq_len(n))
  skip_if_not(any(grepl("compact", utils::capture.output(.Internal(inspect(sequence))))),
              "this R makes no compact sequences")
  old_limit <- mem.maxVSize()
  on.exit(mem.maxVSize(old_limit))
  skip_if_not(mem.maxVSize(limit_mb) == limit_mb, "R's vector memory cannot be limited here")

  for (i in 1:3) {
    expect_identical(error_message(minimize_with(lower = sequence)),
                     sprintf("lower and upper bounds must have the same length, got %.0f and 2", n))
    expect_identical(error_message(minimize_with(initial_point = sequence)),
                     sprintf("initial point has length %.0f, expected 2", n))
  }
  mem.maxVSize(old_limit)
  expect_identical(minimize_with(), reference)
})

test_that("the elements of a compact sequence are decoded in order", {
  lower <- as.double(1:5)
  upper <- lower + 0.5
  expect_identical(minimize_with(lower = lower, upper = upper, max_evaluations = 30L),
                   minimize_with(lower = c(1, 2, 3, 4, 5), upper = upper, max_evaluations = 30L))
})
