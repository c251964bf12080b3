\name{plexor}
\alias{plexor}
\title{Bounded Global Minimisation by Shuffled Complex Evolution}
\description{
  Minimises (or maximises) a function of several parameters within lower and
  upper bounds, without derivatives, by the shuffled complex evolution method
  (SCE-UA) of Duan, Sorooshian and Gupta. The search runs in compiled code and
  is exactly reproducible: the same seed gives the same evaluations, in the
  same order, on every platform.
}
\usage{
plexor(fn, lower, upper, ..., x0 = NULL, fixed = NULL, transform = NULL,
       integer = NULL, hessian = FALSE, control = plexor_control())
}
\arguments{
  \item{fn}{the objective: a function (or the name of one) whose first
    argument, whatever its name, is the numeric vector of parameters and
    which returns a single finite number: one double or integer, whatever its
    class or attributes. It is called as \code{fn(x, ...)}, as
    \code{\link{optim}} calls it.
    The vector carries the parameters' names when
    \code{lower}, \code{upper} or \code{x0} has names. With
    \code{plexor_control(batch = TRUE)}, \code{x} is a matrix of points, one
    row each, and \code{fn} returns one value per row. For a model that is
    not an R function, or that runs as jobs, \code{\link{plexor_session}}
    asks for the points instead of calling \code{fn}.}
  \item{lower, upper}{numeric vectors of finite bounds, \code{lower <= upper}
    element by element; equal bounds fix a parameter (as in
    \code{\link{optim}}). A bound of length one is recycled to the length of
    the other bound or of \code{x0}. Or, with \code{upper} left out, a
    parameter table in \code{lower}: see \sQuote{Parameters}.}
  \item{\dots}{further arguments passed on to \code{fn}.}
  \item{x0}{an optional starting point within the bounds. It is evaluated
    first and takes the place of one randomly drawn point of the initial
    population, so the search never ends worse than \code{x0}.}
  \item{fixed}{parameters held at a value and left out of the search, by
    name: \code{fixed = c(k = 3.34)}; the value must lie within the bounds.
    \code{fn} still receives every parameter.}
  \item{transform}{the scale on which the search samples and moves a
    parameter, by name: \code{"none"} (the default), \code{"log"} (bounds
    must be positive) or \code{"logit"} (a fraction, \code{0 < lower < upper
    < 1}). See \sQuote{Parameters}.}
  \item{integer}{the names of parameters that take whole numbers only (or
    \code{TRUE}/\code{FALSE} for each).}
  \item{hessian}{\code{TRUE} to differentiate \code{fn} numerically at the
    best point, as \code{optim(hessian = TRUE)} does; \code{"likelihood"}
    also says that \code{fn} is a negative log-likelihood (or, maximised
    with \code{fnscale < 0}, a log-likelihood), so that
    \code{\link[=summary.plexor]{summary}} shows the standard errors the
    Hessian implies.}
  \item{control}{search options made by \code{\link{plexor_control}}, or a
    named list of its options (as \code{\link{optim}} takes one).}
}
\details{
  The search draws a population of \code{complexes * points_per_complex}
  points uniformly within the bounds and sorts it by objective value. In
  every loop the population is dealt into \code{complexes} interleaved
  complexes; each complex evolves by \code{evolution_steps} competitive
  complex evolution steps (a sub-simplex is drawn with a bias toward the
  better points, and its worst point is reflected through the centroid of
  the others, contracted toward it, or replaced by a random point near the
  simplex's best point); then the complexes are shuffled back together by
  sorting the whole population. The number of complexes may shrink by one per
  loop down to \code{min_complexes}.

  The search stops, whichever comes first, when the evaluation budget
  \code{max_evaluations} is spent, when the best value has changed by less
  than the fraction \code{pcento} over the last \code{kstop} loops (off by
  default), or when the population has contracted to a geometric range of at
  most \code{parameter_epsilon}, measured relative to the bounds. See
  \code{\link{plexor_control}} for the options and their defaults.

  \emph{Reproducibility.} The search uses a random generator of its own,
  seeded by \code{control$seed}. When no seed is given, one is drawn from R's
  generator, so \code{set.seed()} before \code{plexor()} makes the search
  reproducible; the seed used is returned as \code{seed}, and
  \code{plexor_control(seed = fit$seed)} repeats the search exactly.

  \emph{Maximisation.} With \code{plexor_control(fnscale = -1)} the search
  minimises \code{fn(x) / fnscale}, that is maximises \code{fn}, and reports
  every value in the sign of \code{fn}.

  \emph{Failures.} \code{fn} must return a finite number at every point
  within the bounds. The first call that raises an error or returns
  \code{NA}, \code{NaN}, an infinite value or anything but a single number
  ends the search, and \code{plexor()} signals an error of class
  \code{c("plexor_error", "error", "condition")}; when \code{fn} raised an
  error of a class of its own, say \code{"model_fail"}, that class comes
  too: \code{c("plexor_error", "model_fail", "error", "condition")}, so a
  handler for \code{model_fail} around \code{plexor()} catches it (with the
  work done, below). Where one \code{tryCatch()} has handlers for both
  \code{plexor_error} and \code{model_fail}, the one listed first wins, as
  always in R. A factor is refused, not taken for its codes, and so is
  \code{NULL} (from an \code{if} without \code{else}, or a trailing
  \code{for}); with \code{plexor_control(nonfinite = "worst")} a value
  that is \code{NA}, \code{NaN} or infinite counts as the worst instead
  of ending the search. The error's message names the evaluation, the point
  and \code{fn}'s own message, and it carries the work done:
  \describe{
    \item{\code{evaluation}}{the number of the failing evaluation.}
    \item{\code{x}}{the point at which \code{fn} failed, named.}
    \item{\code{value}}{what \code{fn} returned when it returned something
      unusable, otherwise \code{NULL}.}
    \item{\code{parent}}{\code{fn}'s own condition object (of its own
      class) when \code{fn} raised an error, otherwise \code{NULL}.}
    \item{\code{result}}{a \code{"plexor"} result with the best point and
      value of the evaluations made before the failure, their \code{counts},
      the history of the completed loops, \code{termination = "failed"} and
      \code{convergence = 3}.}
  }
  So \code{tryCatch(plexor(...), plexor_error = function(e) e$result)} gives
  the work done; without a handler, as at top level,
  \code{\link{plexor_last_error}()$result} does, as the message says. Where a model cannot be run at all, returning a large
  finite penalty lets the search go on.

  \emph{Conditions beyond \code{plexor()}.} Handlers and restarts that the
  caller establishes around \code{plexor()} work as around any R function:
  when \code{fn} signals a warning or a condition of its own that a
  \code{tryCatch()} around \code{plexor()} handles, or invokes a restart
  established around it, the search ends at that evaluation, \code{plexor()}
  cleans up (the log is complete and closed, the progress bar and the
  workers are done), keeps the work done for
  \code{\link{plexor_last_error}()}, and then the handler or restart runs.
  Warnings and messages that nothing outside handles do not stop the search:
  they are shown as usual.

  \emph{Interrupts.} Pressing Ctrl-C (or sending SIGINT to \code{Rscript})
  while \code{fn} runs ends the search at that evaluation: \code{plexor()}
  returns a \code{"plexor"} result with the best point of the evaluations
  made, \code{termination = "interrupted"} and \code{convergence = 2},
  with a warning that says at which evaluation it stopped. This holds
  during the initial population too, and the R session goes on.
}
\section{Parameters}{
  The search moves the free parameters, each on its own scale, and
  \code{fn} always receives the whole named vector on the model's scale:
  fixed parameters at their values, log- and logit-scale parameters mapped
  back, integers rounded. Results, the history, the kept evaluations, the
  log and the plots are all on the model's scale.

  \itemize{
    \item \code{"log"} samples a parameter log-uniformly between its bounds:
      for a rate constant bounded by 1e-3 and 1e3, half the initial points
      lie below 1 instead of 0.1\%. Any base gives the same search, so there
      is no \code{"log10"}. The plots draw such a parameter on a log axis.
    \item \code{"logit"} does the same for a fraction near 0 or 1, densest
      near both ends.
    \item An integer parameter is searched on a continuous range half a step
      beyond its outermost whole numbers, so that each whole number is as
      likely as the next, and rounded for \code{fn}. Many search points then
      give \code{fn} the same model; the population still contracts, but the
      parameter-convergence test can only hold once the integer parameters
      agree, so such searches spend more of their budget.
  }
  A parameter table is a data frame with one row per parameter and the
  columns \code{name}, \code{lower}, \code{upper} and, optionally,
  \code{transform}, \code{integer}, \code{fixed} (a value, or \code{NA} for
  a free parameter) and \code{start} (into \code{x0}; free parameters with
  \code{NA} start at the middle of their range), as PEST's or airGR's
  parameter files hold them. \code{summary()} prints it back. A log's header
  records the table, and its fingerprint includes it: a resume with a
  changed table is refused and names the parameter that changed.

  Without fixed, transformed or integer parameters the search is exactly
  that of the plain bounds, evaluation for evaluation.
}
\value{
  A list of class \code{"plexor"} with the components
  \item{par}{the best point found, named like the bounds.}
  \item{value}{\code{fn} at \code{par}.}
  \item{counts}{the number of evaluations of \code{fn}.}
  \item{iterations}{the number of completed loops of evolution and
    shuffling.}
  \item{termination}{why the search stopped: \code{"max_evaluations"},
    \code{"objective_convergence"} or \code{"parameter_convergence"} (with
    \code{restarts}, that of the last search, and \code{"stagnation"} for
    one that the stagnation rule ended); in the result of an interrupted
    search \code{"interrupted"}, and in that
    carried by a \code{plexor_error} \code{"failed"}.}
  \item{convergence}{\code{0} when the search converged, \code{1} when it
    spent its budget first (as in \code{\link{optim}}), \code{2} when it was
    interrupted and \code{3} when \code{fn} failed.}
  \item{message}{the reason for stopping in words.}
  \item{seed}{the seed of the search's random generator.}
  \item{history}{a data frame with one row per loop, the initial population
    being loop 0: \code{loop_index}, the \code{evaluations} made so far, the
    number of \code{complexes} used, the best and worst values of the
    population (\code{best_f}, \code{worst_f}, in the sign of \code{fn}), its
    \code{geometric_range}, and the best point, one column per parameter.}
  \item{lower, upper}{the bounds used, recycled and named.}
  \item{control}{the \code{\link{plexor_control}} options used.}
  \item{call}{the matched call.}
  \item{polish}{with \code{plexor_control(polish = ...)}, a list:
    \code{polishes} made, their \code{evaluations} (part of \code{counts}),
    \code{value_before}, the best value the searches found, and
    \code{value_after}, the run's best value, and \code{ends}, a data frame
    of one row per polish in the run's order: the run's \code{evaluations}
    when it ended and the best \code{value} of the point it polished (absent
    when the run stopped inside a polish). \code{plot()} marks each.}
  \item{searches, best_search}{with \code{plexor_control(searches = k)},
    \eqn{k > 1}: a data frame with one row per search (\code{search},
    \code{seed}, its \code{share} of the budget, its best \code{value}, its \code{evaluations}, its
    \code{termination} and its best point, one column per parameter), and
    the number of the search whose result this is. Every other field is
    that search's; \code{seed} is the calibration's. With a \code{log},
    \code{searches_log} is its path.}
  \item{parameters}{with fixed, transformed or integer parameters, the
    parameter table (name, lower, upper, transform, integer, fixed, start).}
  \item{hessian, hessian_counts}{with \code{hessian}, the Hessian of
    \code{fn} (not divided by \code{fnscale}) at \code{par} over the free
    parameters, integers left out, on the model's scale, by central
    differences with steps of 1e-4 of each parameter's magnitude, and
    one-sided ones (towards the inside) at a bound; and the evaluations it
    took, which are neither logged nor part of \code{counts}. A Hessian that
    \code{fn} fails to give is all \code{NA}, with a warning.}
  The result has \code{print}, \code{\link[=summary.plexor]{summary}},
  \code{\link[=as.data.frame.plexor]{as.data.frame}} and
  \code{\link[=plot.plexor]{plot}} methods.
}
\references{
  Duan, Q., Sorooshian, S. and Gupta, V. (1992). Effective and efficient
  global optimization for conceptual rainfall-runoff models. \emph{Water
  Resources Research}, 28(4), 1015--1031. \doi{10.1029/91WR02985}

  Duan, Q. Y., Gupta, V. K. and Sorooshian, S. (1993). Shuffled complex
  evolution approach for effective and efficient global minimization.
  \emph{Journal of Optimization Theory and Applications}, 76(3), 501--521.
  \doi{10.1007/BF00939380}

  Duan, Q., Sorooshian, S. and Gupta, V. K. (1994). Optimal use of the SCE-UA
  global optimization method for calibrating watershed models. \emph{Journal
  of Hydrology}, 158, 265--284. \doi{10.1016/0022-1694(94)90057-4}
}
\seealso{
  \code{\link{plexor_control}} for the search options,
  \code{\link{summary.plexor}} and \code{\link{plot.plexor}} for the results,
  \code{\link{optim}} and \code{\link{nlminb}} for local minimisers.
}
\examples{
## Rosenbrock's banana valley: minimum 0 at (1, 1)
rosenbrock <- function(x) 100 * (x[2] - x[1]^2)^2 + (1 - x[1])^2
set.seed(1)
fit <- plexor(rosenbrock, lower = c(a = -2, b = -2), upper = c(2, 2))
fit
head(as.data.frame(fit))

## The same search again, from the seed it reports
again <- plexor(rosenbrock, lower = c(a = -2, b = -2), upper = c(2, 2),
                control = plexor_control(seed = fit$seed))
identical(again$par, fit$par)

## Rastrigin's function: a local minimum at every integer point, the global
## minimum 0 at the origin
rastrigin <- function(x) 10 * length(x) + sum(x^2 - 10 * cos(2 * pi * x))
fit <- plexor(rastrigin, lower = rep(-5.12, 3), upper = rep(5.12, 3),
              control = plexor_control(seed = 3))
fit$par
plot(fit)

## Extra arguments reach fn; maximise a log-likelihood with fnscale = -1
set.seed(2)
y <- rgamma(200, shape = 3, rate = 2)
loglik <- function(p, data) {
    sum(dgamma(data, shape = p[["shape"]], rate = p[["rate"]], log = TRUE))
}
mle <- plexor(loglik, lower = c(shape = 0.1, rate = 0.1), upper = c(20, 20),
              data = y, control = plexor_control(fnscale = -1, seed = 1))
summary(mle)

## A decay rate near 1e-2 in bounds of 1e-3 to 1e3: searched on the log
## scale, with the amplitude fixed and the standard errors of the fit
time <- seq(0, 300, by = 5)
level <- 5 * exp(-0.012 * time) + rnorm(length(time), sd = 0.05)
nll <- function(p) {
    -sum(dnorm(level, p[["a"]] * exp(-p[["k"]] * time), p[["sd"]], log = TRUE))
}
decay <- plexor(nll, lower = c(a = 0, k = 1e-3, sd = 1e-3),
                upper = c(a = 10, k = 1e3, sd = 1), fixed = c(a = 5),
                transform = c(k = "log", sd = "log"), hessian = "likelihood",
                control = plexor_control(seed = 1))
summary(decay)

## The same problem as a parameter table
table <- data.frame(name = c("a", "k", "sd"), lower = c(0, 1e-3, 1e-3),
                    upper = c(10, 1e3, 1), transform = c("none", "log", "log"),
                    fixed = c(5, NA, NA))
identical(plexor(nll, table, control = plexor_control(seed = 1))$par, decay$par)

## A known good point enters the initial population
plexor(rosenbrock, lower = -2, upper = 2, x0 = c(0.9, 0.8),
       control = plexor_control(max_evaluations = 200, seed = 1))$value

## A model that fails: the error carries the work done
fragile <- function(x) {
    if (x[[1]] > 1.5) stop("the model cannot run there")
    rosenbrock(x)
}
work <- tryCatch(plexor(fragile, lower = -2, upper = 2,
                        control = plexor_control(seed = 1)),
                 plexor_error = function(e) {
                     message(conditionMessage(e))
                     e$result
                 })
work$value
}
\keyword{optimize}
