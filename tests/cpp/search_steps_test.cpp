// The search as steps that its caller drives: what it asks for, and a stop
// that ends it as an outcome of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/drivers/independent_evolution.h"
#include "core/drivers/minimize.h"
#include "core/drivers/search_steps.h"
#include "core/drivers/serial_evolution.h"

namespace {

using plexor::SearchRequest;
using plexor::SearchSteps;

// Plays the caller's side of SearchSteps: next says what to evaluate, the matching tell call hands
// the values back, and take_outcome is read once the search has finished or been stopped. The
// drive_serial loop does this for the serial evolution and keeps its own record of the answers,
// against which evaluation counts and best values are checked. The remaining tests cover answers
// that do not fit the pending request and options that are rejected at construction.
plexor::SearchOptions options() {
    plexor::SearchOptions options;
    options.max_evaluations = 2000;
    options.kstop = 3;
    options.pcento = 0.0;
    options.seed = 5;
    options.complexes = 3;
    options.parameter_epsilon = 1e-12;
    return options;
}

struct Sphere {
    double operator()(const double* x, std::size_t n) const {
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += (x[i] - 0.3) * (x[i] - 0.3);
        return sum;
    }
} sphere;

// Drives the serial search by hand and stops it after `stop_after` answered
// calls; returns every value answered.
std::vector<double> drive_serial(SearchSteps& search, std::size_t stop_after) {
    // Must equal the length of the bounds the search was built with, as the objective reads this
    // many coordinates from each point.
    const std::size_t n = 3;
    std::vector<double> answered;
    while (!search.finished()) {
        // Checked only between requests, so a batch is always answered whole: with 3 complexes of
        // 7 points, a limit of 1 would still give 21 answers. A limit of 0 stops before the first
        // request.
        if (answered.size() >= stop_after) {
            search.stop();
            break;
        }
        const SearchRequest& request = search.next();
        if (request.kind == SearchRequest::Kind::evaluate_points) {
            std::vector<double> values;
            for (const std::vector<double>& x : *request.points) values.push_back(sphere(x.data(), n));
            answered.insert(answered.end(), values.begin(), values.end());
            search.tell_values(values);
        } else {
            // The serial evolution is expected to ask only for points, never for a whole complex
            // to be evolved.
            EXPECT_EQ(request.kind, SearchRequest::Kind::evaluate_point);
            answered.push_back(sphere(request.point, n));
            search.tell_value(answered.back());
        }
    }
    return answered;
}

TEST(SearchSteps, DrivenByHandGivesTheClosedLoopsOutcome) {
    const std::vector<double> lower(3, -1.0), upper(3, 1.0);
    auto closed = plexor::minimize(plexor::ObjectiveFn(sphere), lower, upper, options());
    ASSERT_TRUE(closed.ok());
    SearchSteps search(lower, upper, options(), &plexor::SerialEvolution::make);
    // A limit that is never reached, so the search ends by its own rules and can report completed.
    drive_serial(search, std::numeric_limits<std::size_t>::max());
    auto stepped = search.take_outcome();
    ASSERT_TRUE(stepped.ok());
    ASSERT_TRUE(stepped.value().completed());
    const plexor::MinimizeOutcome& outcome = stepped.value().outcome;
    // Exact equality holds because both runs use the same seed and evaluate the same objective in
    // the same order.
    EXPECT_EQ(outcome.best_x, closed.value().best_x);
    EXPECT_EQ(outcome.best_f, closed.value().best_f);
    EXPECT_EQ(outcome.evaluations, closed.value().evaluations);
    EXPECT_EQ(outcome.history.size(), closed.value().history.size());
}

// A stop is an outcome: the calls answered before it are kept (the best
// value among them, their count, the loops completed), in every phase.
TEST(SearchSteps, AStopKeepsTheWorkAnsweredBeforeIt) {
    const std::vector<double> lower(3, -1.0), upper(3, 1.0);
    // The stops fall before any call, right after the initial population (3 complexes of 2 * 3 + 1
    // = 21 points), one call into the evolution, and well into it. The last one needs a search
    // still running after 1001 calls, which the zero pcento, tiny parameter_epsilon and budget of
    // 2000 in options allow.
    for (std::size_t stop_after : {std::size_t{0}, std::size_t{21}, std::size_t{22},
                                   std::size_t{150}, std::size_t{1001}}) {
        SearchSteps search(lower, upper, options(), &plexor::SerialEvolution::make);
        const std::vector<double> answered = drive_serial(search, stop_after);
        auto ended = search.take_outcome();
        ASSERT_TRUE(ended.ok());
        const plexor::SteppedOutcome& outcome = ended.value();
        EXPECT_TRUE(outcome.stop_requested) << stop_after;
        EXPECT_FALSE(outcome.failure) << stop_after;
        EXPECT_EQ(outcome.outcome.evaluations, answered.size()) << stop_after;
        // With nothing answered there is no best value, so NaN is reported and the history is
        // empty. The continue also keeps min_element below from being dereferenced on an empty
        // range.
        if (answered.empty()) {
            EXPECT_TRUE(std::isnan(outcome.outcome.best_f));
            EXPECT_TRUE(outcome.outcome.history.empty());
            continue;
        }
        EXPECT_EQ(outcome.outcome.best_f, *std::min_element(answered.begin(), answered.end()))
            << stop_after;
        // The initial population has a record of its own and each completed loop adds one, so a
        // stop before the first loop completes leaves one record and zero loops.
        EXPECT_EQ(outcome.outcome.history.size(), outcome.outcome.loops + 1) << stop_after;
    }
}

TEST(SearchSteps, RefusesAnAnswerOfAnotherKind) {
    const std::vector<double> lower(2, -1.0), upper(2, 1.0);
    SearchSteps serial(lower, upper, options(), &plexor::SerialEvolution::make);
    std::vector<plexor::ComplexTaskResult> none;
    // The search is waiting for the values of its initial population, so a single value and
    // complex results are both the wrong kind of answer.
    EXPECT_THROW(serial.tell_value(1.0), std::logic_error);
    EXPECT_THROW(serial.tell_results(none), std::logic_error);
    // The right kind of answer but the wrong count: two parameters give 2 * 2 + 1 = 5 points for
    // each of the 3 complexes.
    EXPECT_THROW(serial.tell_values({1.0}), std::logic_error);  // one value for 15 points
}

TEST(SearchSteps, OptionsThatDoNotResolveFinishAtOnceWithTheError) {
    plexor::SearchOptions bad = options();
    bad.complexes = 0;
    const std::vector<double> lower(2, -1.0), upper(2, 1.0);
    // Construction does not throw on bad options. The search starts out finished, and the error is
    // handed over by take_outcome.
    SearchSteps search(lower, upper, bad, &plexor::IndependentEvolution::make);
    EXPECT_TRUE(search.finished());
    auto ended = search.take_outcome();
    ASSERT_FALSE(ended.ok());
    // The message must name the option at fault.
    EXPECT_NE(ended.error().message().find("complexes"), std::string::npos);
}

}  // namespace
