// The `.Call` entry points of plexor_session() and its ask and tell: a session
// lives in an external pointer, and its search on a thread of its own
// (ask_tell_session.h). Every refusal of a caller's values (unknown points,
// twice told, the wrong length) is made in R before the values come here;
// these routines check only what keeps the session sound.
#include <memory>
#include <utility>

#include "plumbing/call_gate.h"
#include "plumbing/r_api_lock.h"
#include "plumbing/r_values.h"
#include "search/ask_tell_pointer.h"
#include "search/ask_tell_session.h"
#include "search/search_arguments.h"
#include "search/search_service_routines.h"

namespace plexor {

namespace {

// In a forked process the session's memory is a copy without its search
// thread: it is left alone there, since ending it would wait on that thread.
void end_session(SEXP pointer) {
    auto* session = static_cast<AskTellSession*>(R_ExternalPtrAddr(pointer));
    if (!session) return;
    R_ClearExternalPtr(pointer);
    if (session->owned_here()) delete session;
}

WorkOutcome open_work(SEXP arguments) {
    Held hold(arguments);
    auto decoded = decode_search_arguments(arguments);
    if (!decoded) return std::move(decoded).error();
    auto session = std::make_unique<AskTellSession>(decoded.value());
    Held pointer(with_r_api_lock(
        [&] { return R_MakeExternalPtr(session.get(), R_NilValue, R_NilValue); }));
    session.release();
    with_r_api_lock([&] { R_RegisterCFinalizerEx(pointer.get(), &end_session, TRUE); });
    return pointer;
}

// The points asked for (one row each), or NULL once the search has ended.
WorkOutcome ask_work(SEXP pointer) {
    auto found = session_of(pointer);
    if (!found) return std::move(found).error();
    AskTellSession& session = *found.value();
    AskTellChannel& channel = session.channel();
    if (channel.finished()) {
        if (!channel.fault().empty()) return Failure{"the session's search failed: " + channel.fault()};
        return Held(R_NilValue);
    }
    const std::size_t rows = channel.asked();
    const std::size_t n = session.n();
    Held points = new_matrix(rows, n);
    double* out = REAL(points.get());
    const std::vector<double>& asked = channel.points();
    for (std::size_t row = 0; row < rows; ++row)
        for (std::size_t column = 0; column < n; ++column)
            out[column * rows + row] = asked[row * n + column];
    return points;
}

WorkOutcome tell_work(SEXP pointer, SEXP values) {
    auto found = session_of(pointer);
    if (!found) return std::move(found).error();
    AskTellChannel& channel = found.value()->channel();
    if (TYPEOF(values) != REALSXP) return Failure{"`values` must be a double vector"};
    const auto count = static_cast<std::size_t>(Rf_xlength(values));
    if (channel.finished() || count != channel.asked())
        return Failure{"the values must answer every point asked for"};
    channel.answer(REAL(values), count);
    return Held(R_NilValue);
}

// Answers the search's asks from logged rows (`points`, a rows x n matrix,
// and their `values`) in order, as long as whole asks are logged, with no
// round trip to this thread per ask: list(rows used, the first row whose
// point is not the one asked for, or 0).
WorkOutcome replay_work(SEXP pointer, SEXP points, SEXP values) {
    auto found = session_of(pointer);
    if (!found) return std::move(found).error();
    AskTellSession& session = *found.value();
    AskTellChannel& channel = session.channel();
    const std::size_t n = session.n();
    if (TYPEOF(points) != REALSXP || TYPEOF(values) != REALSXP || !Rf_isMatrix(points) ||
        static_cast<std::size_t>(Rf_ncols(points)) != n ||
        Rf_nrows(points) != Rf_xlength(values))
        return Failure{"the logged rows must be a matrix of points and their values"};
    const auto rows = static_cast<std::size_t>(Rf_xlength(values));
    std::size_t used = 0;
    std::size_t mismatch = 0;
    if (!channel.finished() && rows > 0) {
        const AskTellChannel::Replayed replayed = channel.replay(REAL(points), rows, n, REAL(values));
        used = replayed.used;
        mismatch = replayed.mismatch;
    }
    Held result = new_vector(VECSXP, 2);
    set_list_element(result.get(), 0, new_double(static_cast<double>(used)).get());
    set_list_element(result.get(), 1, new_double(static_cast<double>(mismatch)).get());
    set_names(result.get(), {"used", "mismatch"});
    return result;
}

// The ids of the points asked (from 1, in the order asked) in the order the
// search took them: all once it has ended, the ones so far while it waits for
// values (a search cut short is replayed that far).
WorkOutcome order_work(SEXP pointer) {
    auto found = session_of(pointer);
    if (!found) return std::move(found).error();
    AskTellSession& session = *found.value();
    // Waiting for values (or for its tasks), the search thread leaves its
    // order alone.
    std::size_t first_task = 0;
    if (!session.channel().finished() && session.channel().asked() == 0 &&
        session.channel().asked_tasks(first_task) == nullptr)
        return Failure{"the session's search is running"};
    const std::vector<std::size_t>& order = session.search_order();
    Held ids = new_vector(INTSXP, order.size());
    int* out = INTEGER(ids.get());
    for (std::size_t i = 0; i < order.size(); ++i) out[i] = static_cast<int>(order[i] + 1);
    return ids;
}

WorkOutcome close_work(SEXP pointer) {
    if (TYPEOF(pointer) != EXTPTRSXP) return Failure{"`session` must be a plexor session"};
    end_session(pointer);
    return Held(R_NilValue);
}

}  // namespace

}  // namespace plexor

extern "C" {

SEXP wrap__ask_tell_open(SEXP arguments) {
    return plexor::call_gate([&] { return plexor::open_work(arguments); },
                             "User function panicked: ask_tell_open");
}

SEXP wrap__ask_tell_ask(SEXP session) {
    return plexor::call_gate([&] { return plexor::ask_work(session); },
                             "User function panicked: ask_tell_ask");
}

SEXP wrap__ask_tell_tell(SEXP session, SEXP values) {
    return plexor::call_gate([&] { return plexor::tell_work(session, values); },
                             "User function panicked: ask_tell_tell");
}

SEXP wrap__ask_tell_replay(SEXP session, SEXP points, SEXP values) {
    return plexor::call_gate([&] { return plexor::replay_work(session, points, values); },
                             "User function panicked: ask_tell_replay");
}

SEXP wrap__ask_tell_order(SEXP session) {
    return plexor::call_gate([&] { return plexor::order_work(session); },
                             "User function panicked: ask_tell_order");
}

SEXP wrap__ask_tell_close(SEXP session) {
    return plexor::call_gate([&] { return plexor::close_work(session); },
                             "User function panicked: ask_tell_close");
}
}
