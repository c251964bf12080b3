\name{plot.plexor}
\alias{plot.plexor}
\title{Plot the Progress of a plexor Search}
\description{
  Plots, against the number of evaluations, the best and worst objective
  values of the population after each loop, and optionally the best point's
  parameters, one panel per parameter; or, as dotty plots, the objective
  against each parameter for every evaluation. Uses base graphics.
}
\usage{
\method{plot}{plexor}(x, what = "value", log = NULL, parameters = NULL, ...)
}
\arguments{
  \item{x}{a result of \code{\link{plexor}}.}
  \item{what}{what to plot: \code{"value"} (the objective values),
    \code{"par"} (the best point's parameters) or both; several panels share
    one page. Or \code{"dotty"}, alone: one panel per parameter with the
    objective value of every evaluation against that parameter, the x axis
    spanning the bounds and the best point marked in red. Dotty plots need the
    search's evaluations: run it with \code{plexor_control(log = path)} or
    \code{plexor_control(keep_evaluations = TRUE)}.}
  \item{log}{\code{TRUE} for a logarithmic value axis, \code{FALSE} for a
    linear one, \code{NULL} to choose: logarithmic when all values are
    positive and span at least two orders of magnitude.}
  \item{parameters}{names or indices of the parameters to plot with
    \code{what = "par"} or \code{"dotty"}; \code{NULL} for all that the
    search moved (fixed parameters are drawn only when named). A parameter
    searched on the log scale is drawn on a log axis.}
  \item{\dots}{graphical parameters passed on to \code{\link{plot}} for the
    value panel, such as \code{main} or \code{xlim}.}
}
\details{
  The values are shown in the sign of \code{fn}, so in a maximisation the
  best line lies above the worst. In the parameter panels a dotted line
  marks the final best value of each parameter. The graphical parameters of
  the device are restored when several panels were drawn.

  The first evaluations of a search can be worse than the last by orders of
  magnitude, so a dotty plot shows the best 90\% of the values (the lowest
  in a minimisation, the highest in a maximisation) and says so above each
  panel; \code{quantile = 0.5}, passed in \code{\dots}, shows the best half.
  A search that \code{fn} ended during its initial population has no loop to
  plot, and \code{what = "value"} or \code{"par"} then draws an empty panel
  that says so; a search with the initial population only draws its one
  point per line and says that no loop was completed, and, when the budget
  was smaller than the initial population, how many points it sampled.
  The key of the value plot lies in room kept free beyond the worst values
  (above them, below them in a maximisation), on one row where the panel is
  wide enough, so that it covers no line.

  Values that are not finite (with \code{plexor_control(nonfinite =
  "worst")}) have no place on an axis: the axis, and the choice of a log
  scale, come from the finite values; a worst value that is not finite is
  marked by a triangle on the edge of the panel (the top in a minimisation,
  the bottom in a maximisation), and a dotty plot leaves such evaluations
  out and counts them above each panel. With restarts, each search of the
  run is drawn as its own line, and a dotted vertical line marks where each
  restart begins, in the value plot and in the parameter panels alike. The
  history holds the searches' loops only: with
  \code{plexor_control(polish = ...)}, a red triangle at the run's last
  evaluation marks the best value after the polish, and with
  \code{"each"} or \code{"both"} a gap between two searches holds the
  evaluations that polished the first one's best point.
}
\value{\code{x}, invisibly.}
\seealso{\code{\link{plexor}}, \code{\link{summary.plexor}}}
\examples{
rosenbrock <- function(x) 100 * (x[2] - x[1]^2)^2 + (1 - x[1])^2
fit <- plexor(rosenbrock, lower = c(a = -2, b = -2), upper = c(2, 2),
              control = plexor_control(seed = 1))
plot(fit)
plot(fit, what = c("value", "par"))
plot(fit, what = "par", parameters = "b")

## Every evaluation, as dotty plots
fit <- plexor(rosenbrock, lower = c(a = -2, b = -2), upper = c(2, 2),
              control = plexor_control(seed = 1, keep_evaluations = TRUE))
plot(fit, what = "dotty")
}
\keyword{hplot}
