\name{plexor_control}
\alias{plexor_control}
\alias{print.plexor_control}
\title{Search Options for plexor}
\description{
  Collects and checks the options of a \code{\link{plexor}} search. Every
  option has a default; an unknown, misspelt or ill-typed option is refused
  with an error that names it.
}
\usage{
plexor_control(..., max_evaluations = 10000, kstop = 5, pcento = 0,
               parameter_epsilon = 1e-4, complexes = 5,
               points_per_complex = NULL, simplex_size = NULL,
               evolution_steps = NULL, min_complexes = NULL, seed = NULL,
               fnscale = 1, trace = NULL, report_every = NULL, log = NULL,
               resume = FALSE, keep_evaluations = FALSE,
               nonfinite = c("stop", "worst"), restarts = 0,
               restart_schedule = c("doubling", "alternating"),
               stagnation = NULL, stagnation_scale = c("value", "spread"),
               polish = FALSE, polish_evaluations = NULL,
               polish_method = c("compass", "cmaes", "cmaes+compass"),
               parallel = FALSE, cluster = NULL, globals = NULL,
               packages = NULL, batch = FALSE, searches = 1,
               share = c("equal", "halving"),
               preset = c("none", "thorough", "frugal"))

\method{print}{plexor_control}(x, ...)
}
\arguments{
  \item{\dots}{for \code{plexor_control}, nothing: options must be given by
    their full names, and anything else is an error (with a suggestion when
    the name resembles an option, or is the name of the same setting in
    other SCE-UA codes, such as \code{ngs} or \code{maxn}). For
    \code{print}, passed on to \code{\link{print}}.}
  \item{max_evaluations}{the budget: the largest number of evaluations of
    \code{fn}, a whole number of at least 1.}
  \item{kstop}{the number of loops, from 1 to 9, over which the objective
    convergence test compares the best value.}
  \item{pcento}{the objective convergence test: the search stops when the
    best value has changed by less than this fraction (0.001 is 0.1\%) over
    the last \code{kstop} loops, the change being measured relative to the
    mean of the two values compared. \code{0}, the default, turns the test
    off.}
  \item{parameter_epsilon}{the parameter convergence test: the search stops
    when the geometric mean, over the parameters, of the population's range
    divided by the width of the bounds is at most this positive number.}
  \item{complexes}{the number of complexes, at least 1 (2 or more for the
    complexes to share information).}
  \item{points_per_complex}{the number of points in each complex, at least 2.
    \code{NULL}: \eqn{2n + 1} for \eqn{n} parameters.}
  \item{simplex_size}{the number of points of a complex that one evolution
    step works on, from 2 to \code{points_per_complex}. \code{NULL}:
    \eqn{n + 1}. Its points are drawn one at a time, and above 10032 points
    per complex single-precision draws miss more than the last position of a
    complex: a \code{simplex_size} short of the whole complex must then not
    exceed the positions that the draws reach, a number the error gives.}
  \item{evolution_steps}{the number of evolution steps per complex in each
    loop, at least 1. \code{NULL}: \code{points_per_complex}.}
  \item{min_complexes}{the search drops one complex per loop until this many
    remain, from 1 to \code{complexes}. \code{NULL}: \code{complexes}, so no
    complex is dropped.}
  \item{seed}{the seed of the search's own random generator, a whole number.
    \code{NULL}: drawn from R's generator (see \code{\link{set.seed}}).}
  \item{fnscale}{a non-zero number by which the value of \code{fn} is
    divided during the search, as in \code{\link{optim}}; a negative value
    makes the search maximise \code{fn}. Results are reported in the scale
    and sign of \code{fn}.}
  \item{trace}{how the search shows its progress. \code{NULL}, the
    default: a progress bar (from the \pkg{cli} package) in interactive
    sessions, with the evaluations made against the budget, the best value so
    far, the time taken and an estimate of the time left; it appears once a
    search has run for about 2 seconds (\pkg{cli}'s option
    \code{cli.progress_show_after}) and is updated at most twice a
    second. Non-interactive sessions show no bar (unless the option
    \code{plexor.progress_bar} is \code{TRUE}). \code{TRUE}: print a line
    every \code{report_every} evaluations and a last line when the search
    stops. \code{FALSE}: show nothing. Progress never changes the search.
    While the bar shows, \code{fn}'s \code{message()}s are written above
    it by \pkg{cli} (handlers around \code{plexor()}, such as
    \code{suppressMessages()}, see them first, as usual). What \code{fn}
    writes with \code{cat()} or \code{print()} cannot be told apart from
    the bar's own output: it is written over the start of the bar's line,
    and the rest of the bar stays visible after it on that line. Use
    \code{message()} in \code{fn}, or \code{trace = TRUE}, whose lines mix
    cleanly with such output, or \code{trace = FALSE}.}
  \item{report_every}{the number of evaluations between progress reports.
    \code{NULL}: a twentieth of \code{max_evaluations}.}
  \item{log}{the path of an evaluation log: a CSV file with one row per
    evaluation, written as it is made (see Evaluation logs below).
    \code{NULL}: no log. An existing file is never overwritten.}
  \item{resume}{\code{TRUE} to go on with the search whose \code{log} exists:
    the logged evaluations are replayed instead of calling \code{fn}, and
    the search then goes on, appending to the same log. Without a log file
    yet, the search starts, with a message that names the path it looked
    for. \code{"force"}: resume although the problem's fingerprint differs
    from the log's (see Resuming below); the log records it.}
  \item{keep_evaluations}{\code{TRUE} to keep every evaluation in the
    result, for \code{as.data.frame(fit, what = "evaluations")} and
    \code{plot(fit, what = "dotty")}. This takes \eqn{n + 1} doubles, that
    is \eqn{8(n + 1)} bytes, per evaluation: 8 MB for 100 000 evaluations of
    9 parameters. A search with a \code{log} can read them from the log
    instead.}
  \item{nonfinite}{what a value of \code{fn} that is not a finite number
    (\code{NA}, \code{NaN}, an infinity, or anything but one number) does.
    \code{"stop"}, the default: it ends the search with an error, as a
    failing \code{fn} does. \code{"worst"}: it counts as worse than every
    finite value, and the search goes on; for models that cannot be run in
    some corners of the parameter space (an unstable solver, an empty
    store). An error raised by \code{fn} still ends the search. The same
    holds in a \code{polish}: under \code{"stop"} such a value ends the
    run there, with an error that says it came in the polish and carries the
    best point found so far; under \code{"worst"} the polish only rejects
    that step. See Details.}
  \item{restarts}{how many times a search that stopped by convergence with
    budget left is followed by a new one: a whole number, or \code{Inf} to
    restart until \code{max_evaluations} is spent. \code{0}, the default:
    one search. See Restarts below.}
  \item{stagnation}{with \code{restarts}, a search whose best value has
    changed by less than this fraction over the last 9 loops ends as
    stagnant (\code{termination} \code{"stagnation"}) and is restarted like
    a converged one; a finite number of at least 0, \code{0} turning the
    rule off. \code{NULL}, the default: \code{1e-4} with a \code{polish},
    \code{0} without one. It applies only while the objective test is off
    (\code{pcento = 0}) and a restart may follow; without restarts it does
    nothing. See Stagnation and polish below.}
  \item{stagnation_scale}{what the stagnation rule measures the change of
    the best value against. \code{"value"}, the default: the best value
    itself, as \code{pcento} does, so the rule depends on where zero is (a
    best value of 76.27 that still falls by \eqn{10^{-5}}{1e-5} per loop is
    declared stagnant). \code{"spread"}: the spread of the population's
    values (its median value less its best), the same for \code{fn} and
    \code{fn} plus a constant; a search stagnates when its best value moved
    by at most \code{stagnation} times that spread over the last 9 loops.
    See Stagnation and polish below.}
  \item{polish}{a local refinement of the best point, on part of the budget:
    \code{FALSE} (the default) or \code{"none"}, none; \code{"end"}, the
    run's best point once, at the end; \code{"each"}, the best point of each
    search that leaves budget; \code{"both"}, each and the end.
    \code{TRUE}: the recommended \code{"both"}. See Stagnation and polish
    below.}
  \item{restart_schedule}{which search each restart runs.
    \code{"doubling"}, the default: each restart doubles the complexes
    (see Restarts below). \code{"alternating"}: large searches, whose
    complexes double as in \code{"doubling"}, and small ones in turn, as
    in the BIPOP restarts of CMA-ES; a small search has between the first
    search's complexes and half the largest search's so far (drawn from its
    own seed), on at most half the evaluations of the last large search,
    and runs whenever the small searches have spent fewer evaluations than
    the large ones. The large searches find the global structure of a
    landscape (Rastrigin's lattice); the many small ones sample many basins
    of a landscape of unrelated peaks (Gallagher's functions).}
  \item{polish_evaluations}{the evaluations that a polish keeps back or may
    spend, a whole number of at least 1. \code{NULL}: \eqn{100 (n + 1)} for
    \eqn{n} parameters with the compass polish, \eqn{2000 (n + 1)} with
    the local CMA-ES (which stops sooner when its steps have converged; a
    final polish after searches that it polished keeps back only
    \eqn{100 (n + 1)}).}
  \item{polish_method}{how a polish moves. \code{"compass"}, the default:
    steps along one coordinate at a time (see Stagnation and polish below).
    \code{"cmaes"}: a small local CMA-ES (covariance matrix adaptation)
    from the best point, with steps of 2\% of each bound width at first,
    which learns the directions and length scales of a narrow valley
    across the coordinates and reaches its bottom to \eqn{10^{-8}}{1e-8}
    where the compass steps shrink before they get there (BBOB's rotated
    ellipsoid, bent cigar, sharp ridge). It stops when its steps have
    shrunk to \eqn{10^{-12}}{1e-12} of the widths, after
    \eqn{10 + 30 n / \lambda}{10 + 30 n / lambda} generations without a
    new best once a generation's values spread over at most
    \eqn{10^{-9}}{1e-9} of the first generation's (a minimum found), and
    otherwise after \eqn{100 + 100 n^{1.5} / \lambda}{100 + 100 n^1.5 /
    lambda} (Hansen's stagnation window, \eqn{\lambda}{lambda} its
    population), so that it goes on while it learns an ill-conditioned
    basin (BBOB's discus). \code{"cmaes+compass"}: the
    CMA-ES, then the compass steps on what is left of the polish's budget,
    which still leave a cell of a lattice of minima. The CMA-ES draws from a
    random stream of its own derived from \code{seed}, evaluates points
    strictly inside the bounds only, and is logged and resumed like the
    rest of the run.}
  \item{parallel}{\code{TRUE} for the independent-complex search, whose
    complexes evolve as separate jobs within each loop, each with a random
    stream of its own (see Parallel search below). \code{FALSE}, the
    default: the serial search, where all complexes draw from one stream.}
  \item{cluster}{where the jobs of the parallel search run: \code{NULL}, the
    default, runs them in this process; a cluster from
    \code{\link[parallel]{makeCluster}} (PSOCK or FORK) or
    \code{parallelly::makeClusterPSOCK()} runs them on its workers. A
    cluster needs \code{parallel = TRUE}: giving one without it is an error,
    since the parallel search gives another result for the same seed. Any
    cluster that the \pkg{parallel} package serves is accepted, one made by
    \code{mirai::make_cluster()} included; \code{"mirai"} runs the jobs on
    the daemons set up by \code{mirai::daemons()}.}
  \item{globals}{objects that \code{fn} uses on the workers and that they
    do not have: \code{NULL} (none), their names (looked up from \code{fn}'s
    environment) or a named list of them. They are assigned in each worker's
    global environment for the search, and removed after it.}
  \item{packages}{names of packages that \code{fn} uses without \code{::}:
    each worker attaches them, as \code{library()} does, before the search.}
  \item{batch}{\code{TRUE} when \code{fn} evaluates many points in one call:
    \code{fn(x, ...)} then gets a matrix \code{x} with one row per point and
    the parameters' names on its columns, and returns one value per row. The
    search's outcome is the one it has with the equivalent one-point
    \code{fn}, bit for bit. A batch holds only the points that the search
    takes at once: the whole initial population (of each search, with
    restarts); then, in the serial search, one point, since each evolution
    step needs the value of the one before, and with \code{parallel = TRUE}
    one point of each complex, since the complexes evolve independently;
    with a \code{cluster}, each worker gets its chunk of the initial
    population in one call, and a loop's complexes are shared out among
    the workers, each of which evolves its share side by side, one point of
    each complex per call. So a
    batch objective pays most with \code{parallel = TRUE} and many
    complexes, where the initial population is large (restarts), or where
    fn's fixed cost per call dominates. A resumed search calls
    \code{fn} only for the points its log does not hold.}
  \item{searches}{the number of independent searches run as one
    calibration, a whole number of at least 1. \code{1}, the default, is
    the one search described here. With \eqn{k > 1}, each search has a seed
    of its own and \eqn{1/k} of \code{max_evaluations}, restarts and
    polishes on its own, and the result is the best search's, with every
    search's best value and point in \code{result$searches} (see Several
    searches below).}
  \item{share}{how several searches share \code{max_evaluations}:
    \code{"equal"}, the default, a fixed share each; \code{"halving"}, a
    race by successive halving, in which the better half of the searches go
    on at the end of each round and the others stop, leaving the budget to
    the better ones (see Several searches that race below). Has no effect
    with one search.}
  \item{preset}{a named set of settings, which stand in for the options
    not given: \code{"none"}, the default, none; \code{"thorough"}, for
    budgets from about \eqn{10^3 n}{1000 n} evaluations:
    \code{complexes = 3, parameter_epsilon = 1e-2, restarts = Inf,
    restart_schedule = "alternating", stagnation_scale = "spread",
    polish = "both", polish_method = "cmaes+compass"}; \code{"frugal"},
    for a few hundred evaluations: \code{complexes = 2} with the same
    restarts, stagnation rule and polish, the doubling schedule and the
    default parameter test. See "Which settings for which budget" below.}
  \item{x}{a \code{"plexor_control"} object.}
}
\details{
  \emph{Several searches.} With \code{searches = k}, \eqn{k > 1}, plexor
  runs k independent searches as one calibration. Search 1 has the seed
  and \code{x0}; search \eqn{s > 1} has the \eqn{(s-1)}-th number drawn by
  R's Mersenne-Twister generator seeded with the seed (R's own generator is
  left as it was). Each has \code{max_evaluations \%/\% k} evaluations, one
  more for the first \code{max_evaluations \%\% k}, and its own restarts
  and polish when they are on; every other option is the same. Each search
  says what it needs next and takes the answers once all of them are in.
  With a \code{cluster}, the jobs of all searches go to one queue that
  keeps every worker busy: batches of a search's initial points and, in the
  parallel search, each loop's complexes as whole tasks (the jobs that one
  parallel search sends); in the serial search (\code{parallel = FALSE}) a
  job is one point. While one search waits for the slowest job of its loop
  the workers run the others'.
  Each search takes its values in its own order whatever the order in
  which the jobs finish, so the result is \code{identical()} with no
  cluster, on any cluster of any size and on mirai daemons; each search's
  best value and point are those of \code{plexor()} run alone with its seed
  and share. The result is the best search's (the first of equal ones)
  with \code{result$searches}, a data frame of every search's seed, best
  value, evaluations, termination and best point, and
  \code{result$best_search}; \code{print()} and \code{summary()} show it.
  With a \code{log}, every value is written as it arrives with its search
  and its place in that search's order (a whole task's values once the
  tasks before it in its loop are in), so a resume (\code{resume = TRUE}),
  on any engine or none, gives each search its own values and goes on to
  the same result. Fixed,
  transformed and integer parameters work as for one search: each search
  moves on its own scale, \code{fn} gets the model's, and
  \code{result$searches} and the log hold the model's values. A batch
  \code{fn} (\code{batch = TRUE}) gets in one call the points that every
  search waits for (in this process), or a job's points (on a cluster);
  the result is the one-point \code{fn}'s. \code{hessian = TRUE} gives
  the Hessian at the best search's point. \code{trace = TRUE} prints the
  calibration's progress every \code{report_every} evaluations and a line
  per search as it ends. An interrupt (Ctrl-C) returns the best search so
  far, with termination \code{"interrupted"} and every search's best so far
  in \code{result$searches}, and a warning; with a \code{log}, a resume
  goes on from where the searches were. When \code{fn} fails in one
  search, the error names that search, and its \code{result} (also
  \code{plexor_last_error()$result}) is the calibration's so far, with
  termination \code{"failed"}: every search's best so far in
  \code{result$searches}, the failing one's up to its failure.

  \emph{Choosing searches and complexes for W workers.} One parallel
  search sends each loop's complexes as jobs, so it keeps at most
  \code{complexes} workers busy, and each loop waits for its slowest job;
  more complexes on a fixed budget leave fewer loops to converge. Several
  parallel searches send the same jobs, whole complexes, from every search
  into one queue, and fill W workers when \code{searches * complexes} is
  about three times W: while some searches wait for the last task of their
  loop, the others' tasks keep the workers busy (32 mirai daemons, a model
  of 50 ms, 6 parameters, a budget of 20 000: efficiency 0.94 with 20
  searches of 5 complexes, 0.86 with 13). Each search must keep a share it
  can converge on, some thousands of evaluations for a few parameters: with
  too little budget, fewer searches converge better and leave workers idle.
  A job of a whole complex costs this process about 0.2 ms of CPU per
  evaluation. Several serial searches (\code{parallel = FALSE}) send one
  point per job, about 1 ms of CPU each, and keep at most \code{searches}
  workers busy. A cluster with more workers than \code{searches * complexes}
  (in the serial search, \code{searches}) is told so once, with the
  setting to change.

  The default is one search: it keeps \code{plexor()}'s search as it always
  was. On the same budget with restarts and the polish, one search and two
  searches each solved all of \code{bench/quality.R}'s 14 problems in every
  run (20 seeds), while four searches with their quarter shares missed
  Rosenbrock's function in 10 dimensions in 5 of 20 runs: a fixed share is
  too small where one search needs most of the budget. Racing searches
  (\code{share = "halving"}) with restarts and the polish solved all 14 in
  every run with 2, 4 and 8 searches. Several searches show at once
  whether a calibration is robust to its seed.

  \emph{Several searches that race.} With \code{share = "halving"} the k
  searches race for the budget B by successive halving. The race has R
  rounds: k searches in the first, and in each next one the better half
  (rounded up) of the previous one's, down to one. Each round spends
  \eqn{B/R} evaluations (the first \code{B \%\% R} rounds one more), in
  equal parts among its searches, so a search still racing in round j may
  take \eqn{c_j} evaluations, the sum of its parts up to round j (4
  searches and \code{max_evaluations = 2400}: 200, 600 and 1 400). Every
  search is \code{plexor()} run alone with its seed and the budget of the
  last round, \eqn{c_R}, stopped where the race stops it. A round ends once
  each of its searches has taken its first \eqn{c_j} values or ended by
  itself; those that ended leave the race, and of the others the ones with
  the best value among their first \eqn{c_j} go on (the lower search of
  equal ones), the rest stop there with termination \code{"dropped"}.
  The decisions read only the values, so the result is as reproducible as
  with equal shares: the same in this process, with a batch \code{fn}, on
  any cluster, through \code{plexor_session()} and after a resume from any
  point of the log. \code{result$searches$share} holds what each search
  could take; the total is at most \code{max_evaluations}. The searches of
  a round that have taken their part wait for the others of the round, so
  the workers idle at the end of each round, and fewer searches are left to
  fill them in the later rounds: a race is for a budget that one search
  could use whole, on a few workers; equal shares fill many (a model of 50
  ms, 6 parameters, a budget of 20 000: on 8 mirai daemons 4 searches of 5
  complexes kept them 0.93 busy with equal shares and 0.85 racing; on 32,
  20 searches 0.97 with equal shares and 0.56 racing, whose winner reached
  2.6e-12 against 1.0e-4). On a cluster
  a racing parallel search sends each point as a job rather than whole
  complexes (a task would run past a search's part), to the same result.

  \emph{Non-finite values.} With \code{nonfinite = "worst"}, the search
  gives such a value the largest finite double (about \eqn{1.8 \times
  10^{308}}) in place of \code{fn}'s value divided by \code{fnscale}. So it
  ranks after every finite value, ties between such values keep their
  order, and the statistics and stopping tests work on finite numbers as
  always; a search is as reproducible as any other. The result's
  \code{nonfinite} counts these evaluations, \code{print} and
  \code{summary} report it, the history shows the worst value of a
  population that holds one as \code{Inf}, and the log and the kept
  evaluations hold the values \code{fn} returned. An initial population
  without a single finite value is an error: there is nothing to search
  from. The parallel search treats such values alike on the workers, with
  the same outcome for any cluster.

  \emph{Parallel search.} With \code{parallel = TRUE} the initial population
  is drawn as in the serial search and evaluated as one batch. In each loop,
  every complex then evolves alone, as one job, with a random stream whose
  seed is derived from the search's seed, the loop and the complex, and with
  a share of the remaining budget fixed by the complex's index (the shares
  differ by at most one evaluation); the evolved complexes are merged back in
  complex order and the loop ends as in the serial search. So the result for
  a seed is the same, \code{identical()}, with no cluster and with any
  cluster of any number of workers, \code{max_evaluations} is never
  exceeded, and a search stopped by its budget has made exactly
  \code{max_evaluations} evaluations. It differs from the serial search's
  result for the same seed.

  With a cluster, \code{fn} and the \code{...} arguments of
  \code{\link{plexor}} are sent to each worker once per search, the workers
  load plexor from the library this session loaded it from, and each job,
  one complex's evolution for one loop, goes to the first free worker, where
  the library calls \code{fn}. \code{fn} runs in the worker's R process, so
  it must carry what it needs, or be given it by \code{globals} and
  \code{packages}; its warnings are raised again here, in the search's
  order. A failing \code{fn} on a worker ends the search with the same
  \code{plexor_error} as in this process; a worker that dies ends it with a
  \code{plexor_worker_died} error that carries the work done. A first
  interrupt says that it waits for the jobs that are running, waits for them
  and returns the best point so far; a second one ends the wait: mirai's
  running jobs are cancelled, and a \pkg{parallel} cluster's workers are
  stopped, with a message, since their answers could no longer be read in
  step. Evaluations are logged in the search's order
  (the initial population, then each loop's complexes in turn); a log
  records whether it was written by the parallel search, and is resumed
  only by the same kind of search.

  \emph{Restarts.} A search often stops by contracting after 5 to 20\% of
  its budget; on a multimodal problem it may have contracted around a local
  minimum. With \code{restarts}, a new search then starts on the budget
  left, with \code{x0} left out, a seed derived from the first seed and the
  restart's number (\eqn{r}), and twice the complexes of the search before
  it, as in the IPOP restarts of CMA-ES: \code{complexes} \eqn{\times 2^r},
  capped so that the population takes at most a tenth of the remaining
  budget (and at least one complex); \code{min_complexes} keeps its ratio to
  \code{complexes}. Restarts go on until the budget is spent or
  \code{restarts} restarts are made. The result reports the best point of
  all the searches and their total counts; its \code{history} has a column
  \code{restart} (0 for the first search), its \code{restarts} field the
  number made, and \code{termination} says why the last search stopped.
  Everything is as reproducible as a single search, in both searches, with
  logs (which note each restart) and resume, and a failure or an interrupt
  in a later search keeps the best point of all.

  On 14 classic bounded test problems (\code{bench/quality.R}), 30 runs
  each, plexor at its defaults solves 7 in every run; with
  \code{restarts = Inf} it solves 10, and 11 with
  \code{parameter_epsilon = 1e-5} (see the table below). The defaults are kept for the modeller
  who wants one search that converges in few evaluations: 10 complexes
  would cost about twice the evaluations per search, and a smaller
  \code{parameter_epsilon} 5 to 22\% more, while a non-zero \code{pcento}
  stopped the searches early on Rastrigin's functions even with restarts.
  With \code{restarts = Inf}, a smaller \code{parameter_epsilon}
  (\code{1e-5}) helps on functions whose minimum is narrow (Ackley).

  \emph{Stagnation and polish.} Two ways in which a search with restarts
  falls short: a population that straddles several equal minima, or spreads
  along a ring of equal values, never contracts, so the first search spends
  the whole budget; and a search that found the right basin ends a little
  above its bottom, or in a neighbouring cell of a lattice of local minima
  (Rastrigin's, Ackley's).

  With \code{restarts}, the \emph{stagnation} rule ends a search whose best
  value has changed by less than \code{stagnation} (relative, as for
  \code{pcento}) over the last 9 loops: the objective test itself, with
  \code{kstop = 9}, run for the searches that a restart may follow while the
  objective test is off. The window is the longest the test allows: shorter
  ones (5 loops) ended the early searches of the 10-dimensional Rastrigin
  function while their populations were still contracting (its best value
  often stands for several loops). Over 9 loops the rule still costs there
  (the median evaluations to solve rise), and it lets the 2-dimensional
  Shubert function (18 equal global minima) restart instead of spending the
  budget (see the measurements below); the tolerance matters little, since
  a stalled best value does not change at all.

  Measured against the best value (\code{stagnation_scale = "value"}, the
  default) the rule depends on where zero is: on a function whose minimum
  is 76.27 (BBOB's discus, instance 1), a change of \eqn{10^{-4}}{1e-4} of
  the value is 7.6e-3, and searches whose \eqn{f - f^*}{f - f*} still falls
  fast are ended at 1e-7 to 1e-5. A sum of squared residuals or a negative
  log-likelihood rarely has its minimum at 0 either. With
  \code{stagnation_scale = "spread"} the change is measured against the
  spread of the population's values, its median value less its best: a
  search is stagnant when its best value moved by at most
  \code{stagnation} times that spread over the last 9 loops, the same for
  \code{fn} and \code{fn} plus any constant. A contracting population's
  best value moves by a good share of its spread, however small both are;
  a stalled one does not move at all, and is restarted as before. Measured
  with \code{restarts = Inf, polish = TRUE} (\code{bench/bbob.R}, see
  \code{bench/README.md}): on BBOB's Rosenbrock, rotated ellipsoid, discus
  and sum of different powers functions (f8, f10, f11, f14) at
  \eqn{n = 5}, instances 1-3, budget 50 000, the runs ended at
  \eqn{f - f^*}{f - f*} between 2e-13 and 2e-10 with the spread, against
  2e-8 to 1e-5 with the value; the 14 problems of \code{bench/quality.R}
  were solved in all of 10 runs either way, with the same evaluations
  (their searches end by contracting, not by the rule).

  \emph{Which settings for which budget.} Measured on BBOB (24 functions,
  instances 1-5, bounds \eqn{[-5, 5]^n}{[-5, 5]^n}, a budget of
  \eqn{10^3 n}{1000 n}; the share of the (function, instance, target)
  triples reached, 10 targets from \eqn{10}{10} down to
  \eqn{10^{-8}}{1e-8}, within \eqn{10^2 n}{100 n}, \eqn{10^{2.5} n}{316 n}
  and \eqn{10^3 n}{1000 n} evaluations; "restarts + polish" is
  \code{restarts = Inf, polish = TRUE, stagnation_scale = "spread"}):
  \tabular{lll}{
    setting \tab \eqn{n = 5} \tab \eqn{n = 10} \cr
    defaults \tab 0.09, 0.28, 0.53 \tab 0.05, 0.15, 0.33 \cr
    \code{complexes = 3} \tab 0.12, 0.39, 0.50 \tab - \cr
    \code{complexes = 2} \tab 0.18, 0.44, 0.48 \tab 0.11, 0.18, 0.19 \cr
    \code{complexes = 1} \tab 0.21, 0.25, 0.25 \tab - \cr
    \code{complexes = 2}, restarts + polish \tab 0.18, 0.50, 0.62 \tab 0.11, 0.23, 0.31 \cr
    restarts + polish \tab 0.09, 0.28, 0.62 \tab 0.05, 0.16, 0.41 \cr
  }
  With the default 5 complexes the initial population is
  \eqn{5 (2n + 1)}{5 (2n + 1)} points and a loop costs at least as many
  evaluations, so a budget of \eqn{10^2 n}{100 n} buys fewer than 10
  loops; with 2 complexes it buys more than twice as many. So: for
  a budget of about \eqn{10^2 n}{100 n} evaluations (an expensive model run
  a few hundred times), \code{complexes = 2} with \code{restarts = Inf,
  polish = TRUE, stagnation_scale = "spread"}, which reaches twice the
  targets of the defaults there; from about \eqn{10^3 n}{1000 n} on, the
  default 5 complexes with the same three settings, where 2 complexes
  contract too soon (at \eqn{n = 10} they reach 0.31 against 0.41). With
  a single complex the search has nothing to shuffle and stalls.

  The presets put these choices in one word. Measured the same way at
  \eqn{n = 5} (instances 1-3; budgets of \eqn{10^2 n}{100 n} and
  \eqn{10^3 n}{1000 n}, each run on that budget): defaults 0.08 and 0.51,
  \code{complexes = 2} 0.18 and 0.50, \code{preset = "frugal"} 0.16 and
  0.62. With a budget of \eqn{10^4 n}{10 000 n} (instances 1-5; within
  \eqn{10^2 n}{100 n}, \eqn{10^3 n}{1000 n} and
  \eqn{10^4 n}{10 000 n}), \code{preset = "thorough"} reaches:
  \tabular{llll}{
    \eqn{n} \tab triples reached \tab functions solved to
    \eqn{10^{-8}}{1e-8} in every instance \tab best of CMA-ES IPOP,
    DEoptim, BOBYQA starts within \eqn{10^4 n}{10 000 n} \cr
    5 \tab 0.12, 0.66, 0.78 \tab 14 \tab 0.70 \cr
    10 \tab 0.08, 0.52, 0.63 \tab 11 \tab 0.43 \cr
    20 \tab 0.06, 0.30, 0.54 \tab 10 \tab 0.38 \cr
  }
  Its first search is small (3 complexes, the parameter test at
  \eqn{10^{-2}}{1e-2}), so it hands over to the local CMA-ES after a few
  thousand evaluations instead of most of \eqn{10^3 n}{1000 n}; its large
  restarts still double their population. From the default 5 complexes
  and parameter test the same settings reach 0.19 instead of 0.30 within
  \eqn{10^3 n}{1000 n} at \eqn{n = 20}, and 0.39 instead of 0.52 at
  \eqn{n = 10}. With 2 complexes they reach a little more on BBOB but
  miss the global minimum of Shekel's and Griewank's functions in 1 of 30
  runs of \code{bench/quality.R}, where 3 complexes find it in every run
  (\code{bench/README.md} has the tables). So: \code{preset = "frugal"}
  for budgets up to a few hundred times \eqn{n}, or \code{complexes = 2}
  alone for the very smallest (about \eqn{10^2 n}{100 n});
  \code{preset = "thorough"} from about \eqn{10^3 n}{1000 n} on.

  The \emph{polish} is a bounded compass search from the best point: each
  coordinate in turn is tried a step up and a step down, the first better
  point is taken, and the steps, starting at a
  tenth of each bound width, halve after a sweep without a move, down to
  \eqn{10^{-10}}{1e-10} of the width. The search's own points land on a bound
  only by the chance of a draw; the polish stays strictly inside them: a step that would reach a bound or pass it
  goes halfway to the bound instead, so \code{fn} is never called on a
  bound (where, say, \code{log(upper - x)} is not finite), and a minimum
  on a bound is still approached, the distance halving per sweep. It draws
  nothing at random, so it is
  as reproducible as the search, in both searches (the parallel search
  polishes in this process), with logs and resume. A final polish keeps
  back \code{polish_evaluations} (at most half the budget) from the
  searches, then polishes the run's best point with all that is left;
  \code{"each"} polishes a search's best point with up to
  \code{polish_evaluations} of what remains before the next search. The
  result's \code{polish} reports the polishes made, their evaluations, the
  best value the searches found (\code{value_before}) and the run's best
  value (\code{value_after}), and where each polish ended with its value
  (\code{ends}), which \code{plot()} marks; \code{counts} include the
  polishes, the history holds the searches' loops only. The polish is off by default,
  though it solves more (see the table below): a converged polish stops, so
  a run with \code{restarts = Inf} would no longer spend its budget
  exactly, and every run with restarts, and the resumption of its log,
  would change. A bounded Nelder-Mead simplex (edges of
  \eqn{10^{-3}}{1e-3} of the width) finished Ackley's and Shubert's basins
  as well, but left Rastrigin's local minima where they were: steps of a
  tenth of the width move a coordinate into the next cell of the lattice.

  Measured while developing with \code{bench/quality.R} (budgets and
  tolerances as there; runs solved, and the median evaluations to the
  tolerance over those), all with \code{restarts = Inf} and the stagnation
  rule; Shubert 2 and Salomon 5 are extra problems of 2 and 5 parameters.
  The polish's place, 6 seeds (and no polish, 5 seeds):
  \tabular{lllll}{
    problem \tab no polish \tab \code{"end"} \tab \code{"each"} \tab \code{"both"} \cr
    Ackley 10 \tab 2/5, 22519 \tab 6/6, 40342 \tab 6/6, 4618 \tab 6/6, 4618 \cr
    Rastrigin 10 \tab 1/5, 20512 \tab 3/6, 49186 \tab 2/6, 15638 \tab 6/6, 49186 \cr
    Shekel 5 \tab 4/5, 1242 \tab 6/6, 1256 \tab 6/6, 1256 \tab 6/6, 1256 \cr
    Griewank 10 \tab - \tab 6/6, 4064 \tab 6/6, 4064 \tab 6/6, 4064 \cr
    Shubert 2 \tab - \tab 6/6, 9766 \tab 6/6, 948 \tab 6/6, 948 \cr
    Salomon 5 \tab - \tab 0/6 \tab 0/6 \tab 0/6 \cr
  }
  \code{"each"} alone leaves the last search, which ends on the budget,
  unpolished; \code{"end"} alone starts from a best point that may be
  several cells away and its share runs out. The Nelder-Mead simplex in
  place of the compass steps gave the same counts but for Rastrigin 10:
  3/6 (\code{"end"}), 2/6 (\code{"each"}), 2/6 (\code{"both"}).
  \code{"both"} on all 14 problems, 5 seeds, with the stagnation rule and
  without it (\code{stagnation = 0}): every problem solved in every run
  either way; the rule makes Rastrigin 10 slower (median 49188 against
  11139 evaluations, the final polish finishing it) and Rastrigin 5 (9162
  against 6133), and Shubert 2 faster (932 against 9766). It is on with a
  polish, for the populations that never contract, which only it can
  restart. Without a polish it is off by default: on 30 seeds,
  \code{restarts = Inf} with the rule solved 9 of the 14 problems in every
  run (Rastrigin 5: 10/30, Rastrigin 10: 5/30, Ackley 10: 14/30, Shekel 5:
  27/30, Shekel 10: 29/30), against 10 without it.

  The whole benchmark, 30 seeds, every row in one run (runs solved, and
  the median evaluations to the tolerance; the last row counts the problems
  solved in all 30 runs; \code{restarts = Inf} but for the defaults; the
  peers as described in \code{bench/quality.R}):
  \tabular{lllllllll}{
    problem \tab defaults \tab \code{restarts = Inf} \tab stagnation, no polish \tab \code{polish = TRUE} \tab polish, \code{stagnation = 0} \tab CMA-ES IPOP \tab BOBYQA starts \tab L-BFGS-B starts \cr
    Shekel 5 \tab 18/30, 1448 \tab 29/30, 2461 \tab 27/30, 2239 \tab 30/30, 2350 \tab 30/30, 2564 \tab 27/30, 1775 \tab 30/30, 140 \tab 30/30, 646 \cr
    Shekel 10 \tab 17/30, 1604 \tab 29/30, 1766 \tab 29/30, 1766 \tab 30/30, 1774 \tab 30/30, 1774 \tab 30/30, 1920 \tab 30/30, 513 \tab 30/30, 820 \cr
    Hartmann 6 \tab 28/30, 1213 \tab 30/30, 1217 \tab 30/30, 1217 \tab 30/30, 1217 \tab 30/30, 1217 \tab 23/30, 616 \tab 30/30, 81 \tab 30/30, 196 \cr
    Griewank 10 \tab 30/30, 4109 \tab 30/30, 4109 \tab 30/30, 4109 \tab 30/30, 4109 \tab 30/30, 4109 \tab 30/30, 6944 \tab 29/30, 10282 \tab 30/30, 5010 \cr
    Rastrigin 5 \tab 18/30, 7152 \tab 30/30, 12150 \tab 10/30, 14454 \tab 30/30, 10204 \tab 30/30, 6254 \tab 24/30, 28756 \tab 8/30, 19344 \tab 0/30 \cr
    Rastrigin 10 \tab 4/30, 10508 \tab 12/30, 30682 \tab 5/30, 22291 \tab 30/30, 38724 \tab 29/30, 11218 \tab 0/30 \tab 0/30 \tab 0/30 \cr
    Ackley 10 \tab 1/30, 4738 \tab 14/30, 30765 \tab 14/30, 30765 \tab 30/30, 4572 \tab 30/30, 4572 \tab 29/30, 2047 \tab 3/30, 14520 \tab 0/30 \cr
    solved in all runs \tab 7 \tab 10 \tab 9 \tab 14 \tab 13 \tab 8 \tab 10 \tab 11 \cr
  }
  Every solver in the table solved the other problems in every run, but for the
  defaults on Rosenbrock 5 (29/30) and CMA-ES on Shekel 7 (28/30). With
  \code{polish = TRUE} their median evaluations to the tolerance were:
  Goldstein-Price 397, Branin 494, Six-hump camel 432, Hartmann 3 464,
  Shekel 7 1231, Rosenbrock 5 3165, Rosenbrock 10 12127. The same run gave,
  as problems solved in all 30 runs: \code{polish = "end"} 12,
  \code{polish = "each"} 11, \code{restarts = Inf} with
  \code{parameter_epsilon = 1e-5} 11, and of the other peers DEoptim 7,
  nloptr's DIRECT_L 9 and CRS2 4 (\code{bench/quality.R} prints them all).
  GenSA, measured before at 10, was not in that run: its current release
  does not build on R 4.2.

  \emph{Restart schedule.} Alternating populations (BIPOP: after each large
  restart, searches of \code{complexes} complexes until they have spent as
  much as the large ones) against doubling alone, 5 seeds, with
  \code{restarts = Inf} (runs solved of 5, on the problems where either
  fell short):
  \tabular{lllll}{
    problem \tab doubling \tab BIPOP \tab doubling, \code{polish = TRUE} \tab BIPOP, \code{polish = TRUE} \cr
    Ackley 10 \tab 2/5 \tab 3/5 \tab 5/5 \tab 5/5 \cr
    Rastrigin 5 \tab 1/5 \tab 3/5 \tab 5/5 \tab 5/5 \cr
    Rastrigin 10 \tab 1/5 \tab 1/5 \tab 5/5 \tab 5/5 \cr
    Shekel 5 \tab 4/5 \tab 5/5 \tab 5/5 \tab 5/5 \cr
  }
  Without the polish BIPOP solved a little more; with it both solved all 14
  problems in every run. Doubling is kept: with the polish the two tie, and
  a change of schedule would change every run with restarts.

  \emph{Evaluation logs.} With \code{log = path}, every evaluation whose
  value the search uses is appended to \code{path} as one CSV row
  (\code{evaluation}, one column per parameter, the \code{value} \code{fn}
  returned before \code{fnscale}, and a \code{check}), written whole before
  the next evaluation starts: a process killed at any moment (Ctrl-C, a
  killed job, a cluster's time limit) loses at most the evaluation in
  progress. Numbers are written with 17 significant digits, which read back
  to the same doubles; \code{NA}, \code{NaN}, \code{Inf} and \code{-Inf}
  as such, so that \code{NA} and \code{NaN} stay apart (an integer
  \code{NA} from \code{fn} is logged as \code{NA}). A header of comment lines records the format, the
  package version, the seed, the bounds and every setting of the search, so
  \code{read.csv(path, comment.char = "#")} reads the rows;
  \code{\link{plexor_read_log}} reads them exactly. The file is created
  with R's usual rights; an existing file, or a link at \code{path}, is an
  error, never overwritten.

  \emph{Resuming.} A search is fully determined by its seed, its settings
  and the values \code{fn} returns. So \code{resume = TRUE} starts again
  from the seed recorded in the log, checks that the bounds and settings
  are those of the log, calls \code{fn} at the log's first, best and last
  points (on a worker of the cluster in a parallel search), which must give
  the logged values bit for bit, and compares the problem's fingerprint
  with the log's. It then takes the logged value for each logged
  evaluation, requiring every point to equal the logged one bit for bit,
  goes on calling \code{fn} and appending to the log, and ends with exactly
  the result of the search that never stopped. Any difference is an error
  that names the first differing setting or evaluation, or what changed in
  the problem, and the log is left as it was. A row cut off by a killed
  process is dropped, and its evaluation made again; a row changed by hand
  is refused through its \code{check}, a checksum chained over the header
  and every row before it.

  \emph{The problem's fingerprint.} The header holds MD5 hashes of
  \code{fn} (its arguments and body, without source references or byte
  code), of each variable that \code{fn} and the functions it calls find in
  their own environments or the global environment (not in packages or base
  R), and of each value given in \code{...} (as \code{serialize()} writes it
  in its version 2, which writes compact vectors in full; functions taken as
  their arguments and body). The same script run again
  gives the same fingerprint. Variables that \code{fn} assigns with
  \code{<<-} (a counter, a cache) are its state and are left out. When a
  change leaves every value of \code{fn} as it was (a faster model, a fixed
  crash), \code{resume = "force"} goes on, and a note in the log (a line
  \code{# resumed after evaluation k with ...}) records what differed. A log
  written by an earlier version of plexor has no fingerprint: it is resumed
  with the checks at its first, best and last points alone, with a message
  that says so.

  What the fingerprint cannot see: what \code{fn} reads from outside R's
  objects, such as files (a model's input or parameter files), R options
  (\code{getOption()}), environment variables, the working directory, or a
  program that \code{fn} runs. The checks at the first, best and last points
  catch a change of these only where it changes those values. Keep them
  fixed for the life of a log: read such data once before the search and
  pass it in \code{...}, whose values are fingerprinted (a path is
  fingerprinted as text, not the file it names), and after a change start a
  new log rather than resuming an old one.

  \emph{A larger budget.} The serial search without restarts only stops
  earlier with a smaller \code{max_evaluations}: its evaluations are the
  first ones of the search with a larger budget. So a finished or stopped
  search of that kind is continued by resuming its log with a larger
  \code{max_evaluations}, which the log notes; so is one with
  \code{polish = "each"}, whose polish the budget only cuts short. With
  restarts, with a final polish (\code{polish = TRUE}, \code{"end"} or
  \code{"both"}) and in the parallel search, the budget shapes the steps
  themselves (a restart's share, the final polish's share set aside before
  the search, a loop's split among its complexes), and another budget is
  refused: start a new log. A smaller budget than the log's is refused.

  \emph{One writer.} A search holds an advisory lock on its log while it
  writes (\code{flock()} on Unix-alikes, \code{LockFileEx()} on Windows), so
  a second search that tries to write the same log fails at once with a
  message that another process writes it. On a file system that keeps no
  locks (some network mounts) the log is written without one. A log damaged
  all the same is read up to its first bad line by
  \code{plexor_read_log(path, salvage = TRUE, to = new_path)}, which writes
  the sound part to a new log that resumes.

  Whole numbers may be given as doubles (\code{5} as well as \code{5L});
  they are stored as integers. The checks that depend on the number of
  parameters (such as \code{simplex_size} against the default
  \code{points_per_complex}) are made by \code{\link{plexor}} before the
  search starts.

  \emph{Where the defaults come from.} Duan, Sorooshian and Gupta (1994)
  studied the method's settings on watershed model calibration and
  recommend \eqn{m = 2n + 1} points per complex, a simplex of \eqn{q = n + 1}
  points and \eqn{\beta = 2n + 1} evolution steps per complex (equal to
  \eqn{m}); these are the defaults of \code{points_per_complex},
  \code{simplex_size} and \code{evolution_steps}. They found the number of
  complexes to be the setting that matters most, to be chosen for the
  problem: at least 2, and more for more parameters and harder, more
  multimodal objectives, at a cost in evaluations that grows in proportion.
  With the default of 5 complexes, 20 searches from different seeds found
  the global minimum of classic test functions in 20 runs out of 20
  (Goldstein-Price, 2-dimensional Rosenbrock and Rastrigin, six-hump camel,
  10-dimensional Griewank), 18 (6-dimensional Hartmann) and 16
  (5-dimensional Rastrigin); use 10 or more complexes for hard problems.
  \code{min_complexes} keeps all complexes, as recommended there.

  The stopping rules need a budget large enough to let the population
  contract: the default of 10000 evaluations suffices for most problems of a
  few parameters (the 10-dimensional Rosenbrock function needs about 13000),
  and a population range of \eqn{10^{-4}}{1e-4} of the bounds gives
  parameters to about four significant digits. The objective convergence test
  is off by default because, on multimodal objectives, the best value
  often stays unchanged for several loops before the search leaves a local
  minimum: on the 2-dimensional Rastrigin function, \code{pcento = 1e-4}
  with \code{kstop = 5} stopped 17 of 20 searches in a local minimum, while
  without the test all 20 found the global one. Turn it on (for example
  \code{pcento = 0.001, kstop = 5}) to end searches sooner on objectives
  that are expensive and flat near their optimum.
}
\value{
  A list of class \code{"plexor_control"} with one element per option.
}
\references{
  Duan, Q., Sorooshian, S. and Gupta, V. K. (1994). Optimal use of the SCE-UA
  global optimization method for calibrating watershed models. \emph{Journal
  of Hydrology}, 158, 265--284. \doi{10.1016/0022-1694(94)90057-4}
}
\seealso{\code{\link{plexor}}}
\examples{
plexor_control()

## A larger search that reports its progress
ctrl <- plexor_control(complexes = 10, max_evaluations = 2000, trace = TRUE,
                       report_every = 500, seed = 1)
sphere <- function(x) sum(x^2)
fit <- plexor(sphere, lower = rep(-1, 4), upper = rep(1, 4), control = ctrl)

## Options are checked as they are given
try(plexor_control(kstop = 12))
try(plexor_control(maxn = 500))
}
\keyword{optimize}
