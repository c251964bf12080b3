\name{summary.plexor}
\alias{summary.plexor}
\alias{print.summary.plexor}
\alias{print.plexor}
\alias{as.data.frame.plexor}
\title{Print, Summarise and Tabulate a plexor Search}
\description{
  \code{print} shows the best point and value and why the search stopped;
  \code{summary} adds the call, each parameter beside its bounds (flagging
  those that ended on a bound), the final population and the settings used;
  \code{as.data.frame} gives the history of the search, one row per loop, or
  every evaluation.
}
\usage{
\method{print}{plexor}(x, digits = max(3L, getOption("digits") - 3L), ...)

\method{summary}{plexor}(object, ...)

\method{print}{summary.plexor}(x, digits = max(3L, getOption("digits") - 3L),
      ...)

\method{as.data.frame}{plexor}(x, row.names = NULL, optional = FALSE, ...,
              what = c("history", "evaluations"))
}
\arguments{
  \item{x, object}{a result of \code{\link{plexor}} (for
    \code{print.summary.plexor}, a result of \code{summary}).}
  \item{digits}{the number of significant digits to show.}
  \item{row.names}{\code{NULL} or row names for the data frame.}
  \item{optional}{ignored; the column names are those of the history.}
  \item{\dots}{passed on to \code{\link{print}} (ignored by \code{summary} and
    \code{as.data.frame}).}
  \item{what}{\code{"history"}, one row per loop, or \code{"evaluations"},
    one row per evaluation of \code{fn}: read from the search's evaluation
    log (\code{plexor_control(log = path)}) or, with
    \code{plexor_control(keep_evaluations = TRUE)}, from the result.}
}
\details{
  A parameter is flagged as being at a bound when it lies within 0.1\% of
  the width of its bounds from that bound: the optimum may lie outside the
  bounds, which are then worth widening.
}
\value{
  \code{print} methods return their argument invisibly.

  \code{summary} returns a list of class \code{"summary.plexor"} with the
  \code{call}, the \code{goal} (minimisation or maximisation), the best
  \code{value}, the best value of the initial population
  (\code{initial_value}), \code{counts}, \code{iterations},
  \code{termination} and \code{message}, a data frame \code{parameters}
  (\code{estimate}, \code{lower}, \code{upper} and \code{note}; with
  \code{plexor(hessian = "likelihood")} \code{std_error}, the square roots
  of the diagonal of the inverse Hessian, \code{NA} where it is not positive
  definite; with fixed, transformed or integer parameters \code{scale}, and
  \code{"fixed"} as the note of a fixed parameter), the number
  of complexes, worst value and geometric range of the final population
  (\code{final_complexes}, \code{final_worst}, \code{geometric_range}), the
  \code{settings} with the counts left to their defaults resolved, and the
  \code{seed}; with restarts, their number (\code{restarts}), and with
  \code{plexor_control(polish = ...)}, the result's \code{polish} report
  (the polishes made, their evaluations, the best value before and after).

  \code{as.data.frame} returns the \code{history} component: columns
  \code{loop_index} (0 for the initial population), \code{evaluations},
  \code{complexes}, \code{best_f}, \code{worst_f} and
  \code{geometric_range}, then one column per parameter holding the best
  point of each loop (named \code{x1}, \code{x2}, \dots when the parameters
  have no names). With \code{what = "evaluations"} it returns every
  evaluation, as \code{\link{plexor_read_log}} does: \code{evaluation},
  one column per parameter, and the \code{value} \code{fn} returned.
}
\seealso{\code{\link{plexor}}, \code{\link{plot.plexor}}}
\examples{
himmelblau <- function(x) (x[1]^2 + x[2] - 11)^2 + (x[1] + x[2]^2 - 7)^2
fit <- plexor(himmelblau, lower = c(x = 0, y = 0), upper = c(x = 5, y = 5),
              control = plexor_control(seed = 4))
print(fit)
summary(fit)
history <- as.data.frame(fit)
history[, c("evaluations", "best_f", "x", "y")]
}
\keyword{optimize}
