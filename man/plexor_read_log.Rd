\name{plexor_read_log}
\alias{plexor_read_log}
\title{Read a plexor Evaluation Log}
\description{
  Reads the evaluation log that a search wrote with
  \code{plexor_control(log = path)}: every evaluation, as the exact doubles
  that were written, with the search's settings. It also reads the log of
  an ask-and-tell session (\code{plexor_session(log = path)}) and that of
  several searches (\code{plexor_control(searches = k, log = path)}).
}
\usage{
plexor_read_log(path, salvage = FALSE, to = NULL)
}
\arguments{
  \item{path}{the path of the log.}
  \item{salvage}{\code{TRUE} to read a damaged log (for example one that two
    processes wrote at once) up to its first bad line, with a warning that
    names the line, instead of refusing it.}
  \item{to}{with \code{salvage = TRUE}, a new path: the sound part of the
    log (its header and the rows before the first bad line) is copied
    there, byte for byte, as a log that \code{plexor_control(log = to,
    resume = TRUE)} resumes. An existing file is never overwritten.}
}
\details{
  The rows are checked as they are read: a row changed by hand after it was
  written is an error that names its line, unless \code{salvage = TRUE}. A last row cut off by a killed
  process is left out. \code{read.csv(path, comment.char = "#")} reads the
  same rows (with the \code{check} column), but R's own reading of decimals
  may differ from the written doubles in the last bit; this function reads
  them exactly.
}
\value{
  A data frame with one row per evaluation: \code{evaluation} (an integer
  from 1), one column per parameter, and \code{value}, the value \code{fn}
  returned (before \code{fnscale}). Its attribute \code{"settings"} is a
  list of the header's records: \code{format}, \code{package}, \code{seed},
  \code{names}, \code{lower}, \code{upper}, \code{x0}, and the search
  options of \code{\link{plexor_control}} (\code{NULL} where left to their
  defaults), and \code{fingerprint}: the hashes of the problem, named by
  what they hash (\code{NULL} for a log written before logs had them).

  The log of a session has \code{id} (the id told) in place of
  \code{evaluation}, one row per value told; that of several searches has
  \code{search} and \code{id} (the place in that search's order), one row
  per value in the order the values came in, and its settings add
  \code{searches} and \code{share}. Their rows carry no checks: a torn
  last row is left out, as a resume leaves it out, and \code{to} does not
  apply to them.
}
\seealso{\code{\link{plexor_control}} for writing and resuming logs,
  \code{\link{plot.plexor}} for dotty plots.}
\examples{
path <- tempfile(fileext = ".csv")
branin <- function(x) {
    (x[2] - 5.1 / (4 * pi^2) * x[1]^2 + 5 / pi * x[1] - 6)^2 +
        10 * (1 - 1 / (8 * pi)) * cos(x[1]) + 10
}
fit <- plexor(branin, lower = c(-5, 0), upper = c(10, 15),
              control = plexor_control(seed = 1, log = path))
evaluations <- plexor_read_log(path)
head(evaluations)
attr(evaluations, "settings")$seed

## Good parameter sets, for an uncertainty analysis
good <- evaluations[evaluations$value < fit$value + 1, ]
nrow(good)

## The same search, resumed from its complete log: fn is asked only at the
## log's first, best and last points, to check that it is the objective
## that wrote the log
again <- plexor(branin, lower = c(-5, 0), upper = c(10, 15),
                control = plexor_control(log = path, resume = TRUE))
identical(again$par, fit$par)
unlink(path)
}
\keyword{optimize}
