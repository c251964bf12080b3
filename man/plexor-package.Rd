\name{plexor-package}
\alias{plexor-package}
\docType{package}
\title{plexor: Shuffled Complex Evolution for Bounded Global Minimisation}
\description{
  A bounded, derivative-free global minimiser for R functions: the shuffled
  complex evolution method (SCE-UA) with competitive complex evolution
  steps. It is made for calibrating hydrological and environmental models
  and for fitting bounded statistical models. The search runs in a small
  compiled library, is exactly reproducible for a seed on every platform
  (the library has its own portable random generator and fixed
  floating-point forms), and reports the history of every loop.
}
\details{
  Start with \code{\link{plexor}}, whose options are set by
  \code{\link{plexor_control}}; results have \code{print},
  \code{\link[=summary.plexor]{summary}},
  \code{\link[=as.data.frame.plexor]{as.data.frame}} and
  \code{\link[=plot.plexor]{plot}} methods. \code{\link{plexor_minimize}} is
  the compiled routine itself, with every option as an argument.
}
\references{
  Duan, Q., Sorooshian, S. and Gupta, V. (1992). Effective and efficient
  global optimization for conceptual rainfall-runoff models. \emph{Water
  Resources Research}, 28(4), 1015--1031. \doi{10.1029/91WR02985}
}
\seealso{\code{\link{plexor}}}
\keyword{package}
