library(testthat)
library(plexor)

test_check("plexor")
