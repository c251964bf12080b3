\name{plexor_minimize}
\alias{plexor_minimize}
\title{Low-Level Interface to the Compiled Minimiser}
\description{
  Runs one shuffled complex evolution search on an R function, with every
  option given explicitly. This is the generated wrapper of the library's
  \code{.Call} routine; \code{\link{plexor}} is the convenient interface built
  on it. The arguments are passed to the compiled code unchanged: there are no
  defaults, no recycling and no conversion beyond the rules below.
}
\usage{
plexor_minimize(fun, lower, upper, max_evaluations, kstop, pcento, seed,
                complexes, points_per_complex, simplex_size, evolution_steps,
                min_complexes, include_initial, initial_point,
                parameter_epsilon)
}
\arguments{
  \item{fun}{the objective, an R function. It is called as \code{fun(x = v)}
    in the global environment, with \code{v} a new plain double vector of the
    parameters for every evaluation, and must return one number (a double or
    an integer, not \code{NA}). An error in \code{fun}, or any other value,
    counts as \code{NaN}; a \code{NaN} or infinite value ends the search with
    an error.}
  \item{lower, upper}{double vectors of equal length n, the finite bounds of
    the parameters, \code{lower < upper} element by element. Integer vectors
    are refused.}
  \item{max_evaluations}{the budget of objective evaluations, at least 1. This
    and the other counts take an integer or a whole double within the 32-bit
    range.}
  \item{kstop}{the number of loops, 1 to 9, over which the best value must
    change by less than \code{pcento} for objective convergence.}
  \item{pcento}{the relative change of the best value below which the
    objective has converged; finite, not negative (0 turns the test off).}
  \item{seed}{the seed of the search's own random generator; seeds \code{s}
    and \code{-s} give the same search. R's random state is not used or
    changed.}
  \item{complexes}{the number of complexes in the first loop, at least 1.}
  \item{points_per_complex}{points per complex, at least 2, or \code{NULL}
    (or \code{NA}) for \code{2 * n + 1}.}
  \item{simplex_size}{points drawn by one evolution step, from 2 to
    \code{points_per_complex}, or \code{NULL} for \code{n + 1}; when it is
    below \code{points_per_complex}, at most the positions of a complex that
    single-precision draws reach (all of them up to 5792 points per complex,
    all but the last up to 10032).}
  \item{evolution_steps}{evolution steps per complex and loop, at least 1, or
    \code{NULL} for \code{points_per_complex}.}
  \item{min_complexes}{the number of complexes never drops below this, from 1
    to \code{complexes}, or \code{NULL} for \code{complexes}.}
  \item{include_initial}{\code{TRUE} to evaluate \code{initial_point} first
    and put it into the initial population.}
  \item{initial_point}{a double vector of length n within the bounds, or
    \code{NULL} (or \code{NA}) for none.}
  \item{parameter_epsilon}{the population's geometric range at or below which
    the parameters have converged; finite and positive.}
}
\value{
  A list with elements
  \item{par}{the best point found, a double vector of length n.}
  \item{value}{its objective value.}
  \item{counts}{the number of objective evaluations, an integer.}
  \item{iterations}{the number of completed evolution loops, an integer.}
  \item{termination}{why the search stopped: \code{"max_evaluations"},
    \code{"objective_convergence"} or \code{"parameter_convergence"}.}
  \item{history}{a list of seven columns with one element per loop, the first
    describing the initial population: \code{loop_index},
    \code{evaluations} and \code{complexes} (integers), \code{best_f},
    \code{worst_f} and \code{geometric_range} (doubles), and \code{best_x}, a
    list of the best point of each loop.}
  A bad argument or configuration, or a non-finite objective value, raises an
  R error whose message names the problem.
}
\seealso{\code{\link{plexor}}, the interface for everyday use.}
\examples{
sphere <- function(x) sum(x^2)
result <- plexor_minimize(sphere, lower = c(-5, -5), upper = c(5, 5),
                          max_evaluations = 2000L, kstop = 5L, pcento = 0.001,
                          seed = 1L, complexes = 2L, points_per_complex = NULL,
                          simplex_size = NULL, evolution_steps = NULL,
                          min_complexes = NULL, include_initial = FALSE,
                          initial_point = NULL, parameter_epsilon = 1e-6)
result$par
result$termination
}
\keyword{optimize}
