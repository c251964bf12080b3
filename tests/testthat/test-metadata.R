minimize_formals <- c("fun", "lower", "upper", "max_evaluations", "kstop", "pcento", "seed",
                      "complexes", "points_per_complex", "simplex_size", "evolution_steps",
                      "min_complexes", "include_initial", "initial_point", "parameter_epsilon")

make_wrappers <- function(use_symbols, package_name) {
  .Call(plexor:::wrap__make_plexor_wrappers, use_symbols, package_name)
}

test_that("the metadata list describes the three routines exactly", {
  argument <- function(name, arg_type) list(name = name, arg_type = arg_type)
  routine <- function(name, doc, args, return_type, hidden) {
    list(doc = doc, native_name = name, mod_name = name, r_name = name,
         c_name = paste0("wrap__", name), args = args, return_type = return_type,
         hidden = hidden, invisible = NA)
  }
  minimize_types <- c("SEXP", "doubles", "doubles", "int32", "int32", "double", "int32", "int32",
                      "optional", "optional", "optional", "optional", "logical", "optional", "double")
  expected <- list(
    name = "plexor",
    functions = list(
      routine("plexor_minimize", "", unname(Map(argument, minimize_formals, minimize_types)),
              "result_or_error", FALSE),
      routine("get_plexor_metadata", "Metadata access function.", list(), "Metadata", TRUE),
      routine("make_plexor_wrappers", "Wrapper generator.",
              list(argument("use_symbols", "logical"), argument("package_name", "string")),
              "character", TRUE)
    ),
    impls = list()
  )
  metadata <- .Call(plexor:::wrap__get_plexor_metadata)
  expect_identical(metadata, expected)
  expect_identical(.Call(plexor:::wrap__get_plexor_metadata), metadata)
})

test_that("each kind of argument and result has its own label", {
  functions <- .Call(plexor:::wrap__get_plexor_metadata)$functions
  argument_labels <- unlist(lapply(functions, function(f) vapply(f$args, `[[`, "", "arg_type")))
  return_labels <- vapply(functions, `[[`, "", "return_type")
  expect_length(unique(argument_labels), 7)
  expect_length(unique(return_labels), 3)
  expect_length(intersect(argument_labels, return_labels), 0)
})

test_that("the wrapper text is one line per visible routine, by string or by symbol", {
  names_list <- paste(minimize_formals, collapse = ", ")
  by_string <- paste0("plexor_minimize <- function(", names_list, ") .Call(\"wrap__plexor_minimize\", ",
                      names_list, ", PACKAGE = \"plexor\")\n\n")
  by_symbol <- paste0("plexor_minimize <- function(", names_list, ") .Call(wrap__plexor_minimize, ",
                      names_list, ")\n\n")
  expect_identical(make_wrappers(FALSE, "plexor"), by_string)
  expect_identical(make_wrappers(TRUE, "plexor"), by_symbol)
  expect_identical(make_wrappers(FALSE, quote(otherpkg)), sub("\"plexor\")", "\"otherpkg\")", by_string))
  expect_identical(make_wrappers(TRUE, "otherpkg"), by_symbol)
  expect_false(grepl("get_plexor_metadata|make_plexor_wrappers|#'", make_wrappers(FALSE, "plexor")))
})

test_that("a package name in Latin-1 reaches the wrapper text in UTF-8", {
  name <- "paquet\u00e9"
  latin1 <- iconv(name, "UTF-8", "latin1")
  expect_identical(Encoding(latin1), "latin1")
  expected <- sub("\"plexor\")", "\"paquet\u00e9\")", make_wrappers(FALSE, "plexor"))
  for (given in list(latin1, name)) {
    text <- make_wrappers(FALSE, given)
    expect_identical(Encoding(text), "UTF-8")
    # identical() would compare the texts after translation; the bytes show it.
    expect_identical(charToRaw(text), charToRaw(expected), label = deparse(given))
  }
})

test_that("the wrapper generator's arguments are decoded like the minimiser's", {
  cases <- list(
    list(NA, "plexor", "Must not be NA."),
    list(1, "plexor", "Expected Logicals got Doubles"),
    list(c(TRUE, FALSE), "plexor", "Expected Scalar, got Logicals"),
    list(logical(0), "plexor", "Expected non zero length"),
    list(NA, 1, "Must not be NA."),
    list(TRUE, NA_character_, "Must not be NA."),
    list(TRUE, character(0), "Expected non zero length"),
    list(TRUE, c("a", "b"), "Expected Scalar, got Strings"),
    list(TRUE, 1, "Expected Strings got Doubles"),
    list(TRUE, NULL, "Expected non zero length"),
    list(TRUE, list("plexor"), "Expected Strings got List")
  )
  for (case in cases) {
    expect_identical(error_message(make_wrappers(case[[1]], case[[2]])), case[[3]],
                     label = deparse(case[1:2]))
  }
})

test_that("the package's wrapper file is what the library generates", {
  path <- test_path("..", "..", "R", "wrappers.R")
  skip_if_not(file.exists(path), "the package source tree is not available")
  committed <- readChar(path, file.size(path), useBytes = TRUE)
  expect_identical(committed, make_wrappers(TRUE, "plexor"))
})

test_that("the exported function is the generated wrapper", {
  expect_identical(names(formals(plexor_minimize)), minimize_formals)
})
