\name{plexor_session}
\alias{plexor_session}
\alias{plexor_ask}
\alias{plexor_tell}
\alias{plexor_session_finished}
\alias{plexor_session_result}
\alias{print.plexor_session}
\alias{print.plexor_searches_session}
\title{Ask and Tell: a Search Whose Points the Caller Evaluates}
\description{
  \code{plexor_session()} starts the search of \code{\link{plexor}()}
  without an \code{fn}: \code{plexor_ask()} gives the points the search needs
  now, the caller evaluates them wherever it likes (a job array, a pipeline,
  a model outside R), and \code{plexor_tell()} hands their values back.
  Told the values that \code{fn} would return, the search reaches
  \code{plexor()}'s result for the same settings, bit for bit.
}
\usage{
plexor_session(lower, upper, x0 = NULL, control = plexor_control(),
               log = NULL)
plexor_ask(session)
plexor_tell(session, values, id = NULL)
plexor_session_finished(session)
plexor_session_result(session)

\method{print}{plexor_session}(x, ...)
\method{print}{plexor_searches_session}(x, ...)
}
\arguments{
  \item{lower, upper, x0}{the bounds and the optional initial point, as for
    \code{\link{plexor}}.}
  \item{control}{the search's settings, from \code{\link{plexor_control}}:
    every setting of the search itself, restarts, stagnation, polish and
    \code{searches} included. \code{log}, \code{cluster} and \code{batch} are for
    \code{plexor()} only: a session has its own \code{log}, and its caller
    evaluates the points where it likes. Progress reports are not shown.}
  \item{log}{\code{NULL}, or the path of the session's log: a CSV file to
    which every tell appends its values at once. When the file exists, the
    session is re-opened from it (in this or any other R process): the
    same settings must be given (the seed may be left out; the log's is
    taken), and the session goes on exactly where the log ends.}
  \item{session}{a session from \code{plexor_session()}.}
  \item{values}{the values of asked points: a numeric vector (named by the
    ids, as \code{apply(points, 1, f)} names them, or in the order that
    \code{plexor_ask()} gave), or a data frame with columns \code{id} and
    \code{value}. \code{NA}, \code{NaN} and infinite values are taken as
    \code{fn}'s would be, following \code{plexor_control(nonfinite)}.}
  \item{id}{the ids of the values, when \code{values} does not carry them.}
  \item{x}{a session.}
  \item{...}{ignored.}
}
\details{
  An ask holds every point the search can take at that step: the whole
  initial population first (and again at each restart); then, in the serial
  search, one point at a time, since each evolution step needs the value of
  the one before; and in the independent-complex search
  (\code{parallel = TRUE}) one point of each complex, since the complexes
  evolve independently, so that \code{complexes} jobs run at once. Its result
  is then the one \code{plexor()} gives with \code{parallel = TRUE}, with or
  without a cluster. Each point has an id, its place in the order asked,
  from 1. The
  values of an ask may be told in any number of tells and in any order; the
  search goes on once all of them are in. \code{plexor_ask()} gives the
  points still waiting, so asking again is harmless.

  A tell is taken whole or not at all: an id that was not asked, one told
  before or twice in the tell, a value without an id, or a value that is
  not numeric refuses the whole tell, and nothing of it is written.

  The session's whole state is its seed, its settings and its log. The log
  starts with the settings (the lines of an evaluation log's header) and
  holds one row per value told, \code{id}, the point and \code{value}, with
  17 significant digits, written and flushed at every tell. A process
  killed at any time loses at most the tell it was writing (a torn last
  line is left out when the log is read); re-open the session with the same
  call and tell again what is missing. A log written with other settings,
  or rows for points that the search does not ask for, are refused.

  The search runs on a thread of the R process that opened the session.
  A session saved with \code{saveRDS()} and read back, in this process or
  another, is re-opened from its log at its first use; one without a log
  cannot be, and says so. A forked process (\code{parallel::mcparallel()},
  a FORK cluster) cannot drive its parent's session: it is refused, and
  should re-open the session from its log. A session that is no longer
  referenced ends its thread when it is garbage collected.

  \subsection{Several searches}{
    With \code{plexor_control(searches = k)}, the session runs the k
    searches of \code{plexor()} (each with its seed and its share of
    \code{max_evaluations}), and an ask holds the points that every search
    needs now, search after search. Ids are unique across the session:
    point i of search s (i its place in that search's order) has the id
    \code{(i - 1) * k + s}, so an id names its search whatever the order in
    which the searches go on. The attribute \code{"search"} of
    \code{plexor_ask()}'s matrix gives each row's search. A tell may hold
    values of any of the searches; it is checked whole before anything is
    written, and each search goes on as soon as its own ask is answered.
    The log is the one that \code{plexor()} writes with
    \code{plexor_control(searches = k, log = path)} (rows
    \code{search,id,...}, the id the search's own): a session re-opens it,
    and \code{plexor()} with \code{resume = TRUE} goes on from it, whichever
    of the two wrote it. The result is the one of \code{plexor()} with the
    same settings, its \code{searches} table included.
  }

  \code{plexor_session_result()} gives the result once the search has ended
  (\code{plexor_session_finished()}): \code{plexor()}'s own, made by
  \code{plexor()} run over the values told (its \code{call} is the
  session's), so that \code{print}, \code{summary}, \code{plot} and
  \code{as.data.frame} work as for any search. A search that a non-finite
  value ended (with \code{nonfinite = "stop"}) raises \code{plexor()}'s
  error, with the work done in its \code{result}.

  The README shows a calibration driven through files: the ask written as
  a CSV, a job array that evaluates the points and writes their values,
  and the values told back; the script is
  \code{system.file("examples", "file-calibration.R", package = "plexor")}.
}
\value{
  \code{plexor_session()}: a \code{"plexor_session"} (an environment, so
  that asks and tells change it in place; with several searches also a
  \code{"plexor_searches_session"}). \code{plexor_ask()}: a matrix of
  the points waiting, one row each, the parameters' names on its columns,
  the ids as its row names and in its attribute \code{"id"} (with several
  searches, each row's search in the attribute \code{"search"}); no rows
  once the search has ended. \code{plexor_tell()}: the session, invisibly.
  \code{plexor_session_finished()}: \code{TRUE} once the search has ended.
  \code{plexor_session_result()}: a \code{"plexor"} result.
}
\seealso{\code{\link{plexor}}, \code{\link{plexor_control}} (\code{batch}
  for an \code{fn} that evaluates a matrix of points in one call).}
\examples{
f <- function(x) (x[1] - 1)^2 + (x[2] + 0.5)^2
session <- plexor_session(lower = c(a = -2, b = -2), upper = c(2, 2),
                          control = plexor_control(seed = 1,
                                                   max_evaluations = 500))
while (!plexor_session_finished(session)) {
    points <- plexor_ask(session)
    plexor_tell(session, apply(points, 1, f))
}
fit <- plexor_session_result(session)
fit
# The same as plexor(f, c(a = -2, b = -2), c(2, 2), control = ...), but for
# the call.
}
