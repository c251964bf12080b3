# Installs both shared objects of the package: the library and the search
# service (see Makevars).
libraries <- c(paste0("plexor", SHLIB_EXT), paste0("plexor_search", SHLIB_EXT))
destination <- file.path(R_PACKAGE_DIR, paste0("libs", R_ARCH))
dir.create(destination, recursive = TRUE, showWarnings = FALSE)
stopifnot(all(file.copy(libraries, destination, overwrite = TRUE)))
if (file.exists("symbols.rds")) file.copy("symbols.rds", destination, overwrite = TRUE)
