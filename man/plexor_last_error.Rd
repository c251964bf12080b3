\name{plexor_last_error}
\alias{plexor_last_error}
\title{The Last Failed Search}
\description{
  The \code{plexor_error} of the last search in this session that did not
  end by its stopping rules: one that \code{fn} ended by an error or an
  unusable value, or one that a handler or restart established around
  \code{plexor()} took over. Its \code{result} holds the work done, so
  nothing is lost when a search fails at top level, without a
  \code{tryCatch()}.
}
\usage{
plexor_last_error()
}
\value{
  A condition of class \code{"plexor_error"} with the fields described in
  \code{\link{plexor}} (\code{evaluation}, \code{x}, \code{value},
  \code{parent} and \code{result}), or \code{NULL} when no search has
  failed in this session. For a search that a handler or restart beyond
  \code{plexor()} took over, the message says so and \code{parent} is
  \code{NULL}: the condition went to that handler.
}
\seealso{\code{\link{plexor}}}
\examples{
calls <- 0
fn <- function(x) {
  calls <<- calls + 1
  if (calls == 300) stop("the model failed")
  sum((x - 0.3)^2)
}
try(plexor(fn, c(-1, -1), c(1, 1), control = plexor_control(seed = 1)))
plexor_last_error()$result
}
