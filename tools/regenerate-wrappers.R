# Regenerates R/wrappers.R from the installed library's own wrapper generator.
# Run from the package root against a freshly installed plexor (`make wrappers`).
# The wrappers name the routines by their registered symbol objects, resolved
# once at load, so the file does not hard-wire the package name.
library(plexor)
source_text <- .Call("wrap__make_plexor_wrappers", TRUE, "plexor", PACKAGE = "plexor")
writeBin(charToRaw(enc2utf8(source_text)), "R/wrappers.R")
cat("wrote R/wrappers.R\n")
