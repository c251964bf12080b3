// The `.Call` entry points of a session whose loops' tasks run in task order,
// whole on the workers of a cluster (several searches as one calibration):
// the switch, the tasks asked for as the jobs a worker runs, and their
// answers told back.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "plumbing/call_gate.h"
#include "plumbing/r_values.h"
#include "search/ask_tell_pointer.h"
#include "search/search_service_routines.h"
#include "search/task_wire.h"

namespace plexor {

namespace {

WorkOutcome task_order_work(SEXP pointer, SEXP whole) {
    auto found = session_of(pointer);
    if (!found) return std::move(found).error();
    if (TYPEOF(whole) != LGLSXP || Rf_xlength(whole) != 1 || LOGICAL(whole)[0] == NA_LOGICAL)
        return Failure{"`whole` must be TRUE or FALSE"};
    found.value()->ask_in_task_order(LOGICAL(whole)[0] != 0);
    return Held(R_NilValue);
}

// The jobs of the tasks asked for, in task order, or NULL when the search
// asks for points or has ended.
WorkOutcome tasks_work(SEXP pointer) {
    auto found = session_of(pointer);
    if (!found) return std::move(found).error();
    std::size_t first = 0;
    const std::vector<ComplexTask>* tasks = found.value()->channel().asked_tasks(first);
    if (!tasks) return Held(R_NilValue);
    Held jobs = new_vector(VECSXP, tasks->size() - first);
    for (std::size_t k = first; k < tasks->size(); ++k)
        set_list_element(jobs.get(), k - first, encode_task_job((*tasks)[k]).get());
    return jobs;
}

bool doubles_list(SEXP list, std::size_t length) {
    if (TYPEOF(list) != VECSXP || static_cast<std::size_t>(Rf_xlength(list)) != length)
        return false;
    for (std::size_t k = 0; k < length; ++k)
        if (TYPEOF(VECTOR_ELT(list, static_cast<R_xlen_t>(k))) != REALSXP) return false;
    return true;
}

std::vector<double> doubles_of(SEXP x) {
    return std::vector<double>(REAL(x), REAL(x) + Rf_xlength(x));
}

// Each task's evaluated points (n per evaluation) and fn's values, as its
// worker answered; the number of tasks the search took.
WorkOutcome tell_tasks_work(SEXP pointer, SEXP points, SEXP values) {
    auto found = session_of(pointer);
    if (!found) return std::move(found).error();
    AskTellSession& session = *found.value();
    std::size_t first = 0;
    const std::vector<ComplexTask>* tasks = session.channel().asked_tasks(first);
    if (!tasks) return Failure{"the search asks for no tasks"};
    const std::size_t count = tasks->size() - first;
    if (!doubles_list(points, count) || !doubles_list(values, count))
        return Failure{"the answers must be a list of points and one of values, one of each per task"};
    AskTellChannel::TaskAnswers answers;
    for (std::size_t k = 0; k < count; ++k) {
        const auto at = static_cast<R_xlen_t>(k);
        answers.points.push_back(doubles_of(VECTOR_ELT(points, at)));
        answers.values.push_back(doubles_of(VECTOR_ELT(values, at)));
    }
    session.channel().answer_tasks(std::move(answers));
    return new_integer(static_cast<int>(session.tasks_taken()));
}

// A task's evaluated points (n of the search's values each) on the model's
// scale, as the log holds them.
WorkOutcome model_points_work(SEXP pointer, SEXP points) {
    auto found = session_of(pointer);
    if (!found) return std::move(found).error();
    if (TYPEOF(points) != REALSXP) return Failure{"the points must be a double vector"};
    const std::vector<double> model = found.value()->points_on_model_scale(doubles_of(points));
    Held out = new_vector(REALSXP, model.size());
    std::copy(model.begin(), model.end(), REAL(out.get()));
    return out;
}

}  // namespace

}  // namespace plexor

extern "C" {

SEXP wrap__ask_tell_task_order(SEXP session, SEXP whole) {
    return plexor::call_gate([&] { return plexor::task_order_work(session, whole); },
                             "User function panicked: ask_tell_task_order");
}

SEXP wrap__ask_tell_tasks(SEXP session) {
    return plexor::call_gate([&] { return plexor::tasks_work(session); },
                             "User function panicked: ask_tell_tasks");
}

SEXP wrap__ask_tell_tell_tasks(SEXP session, SEXP points, SEXP values) {
    return plexor::call_gate([&] { return plexor::tell_tasks_work(session, points, values); },
                             "User function panicked: ask_tell_tell_tasks");
}

SEXP wrap__ask_tell_model_points(SEXP session, SEXP points) {
    return plexor::call_gate([&] { return plexor::model_points_work(session, points); },
                             "User function panicked: ask_tell_model_points");
}
}
