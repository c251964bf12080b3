// The meeting point of an ask-and-tell session's two threads. The search runs
// on a thread of its own, core code only, and whenever it needs values it
// leaves the points here and waits; R's thread reads them (the ask), and
// hands the values back (the tell), and the search goes on. Nothing of R is
// touched off R's thread, and the search sees exactly the values told, in its
// own order, so its outcome is the one of a search that called fn.
#pragma once

#include <condition_variable>
#include <cstring>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "core/drivers/complex_task.h"
#include "core/objective/batched_source.h"

namespace plexor {

class AskTellChannel final : public BatchFetcher {
public:
    // The search's side: waits for the values of the points, or gets NaN
    // once the session is closed.
    void fetch(const double* const* points, std::size_t count, std::size_t n,
               double* values) override;
    // The search's side, for a session whose tasks run elsewhere: waits for
    // the answers of tasks [first, end) of `tasks` (each task's evaluated
    // points, n per evaluation, and fn's values, in the order made); false
    // once the session is closed.
    struct TaskAnswers {
        std::vector<std::vector<double>> points;
        std::vector<std::vector<double>> values;
    };
    bool fetch_tasks(const std::vector<ComplexTask>& tasks, std::size_t first,
                     TaskAnswers& answers);
    // The search's side: logged rows are being replayed and some are left.
    bool replaying() const;
    // The search's side: it has ended (with `fault` when it could not run).
    void finish(std::string fault = std::string());

    // R's side: waits until the search asks for values or has ended.
    void wait_for_search();
    bool finished() const;
    std::string fault() const;
    // The points asked for, row after row (n values each), while not finished.
    std::size_t asked() const;
    const std::vector<double>& points() const { return points_; }
    // Answers the points asked for, one value each, in their order.
    void answer(const double* values, std::size_t count);
    // The tasks asked for, while the search waits for tasks: the first and
    // the end of the loop's tasks that it asks; none otherwise.
    const std::vector<ComplexTask>* asked_tasks(std::size_t& first) const;
    // Answers the tasks asked for, one answer each, in their order.
    void answer_tasks(TaskAnswers answers);
    // Answers the search's asks from logged rows, in order, while whole
    // asks are logged, on the search's own thread: `points` is a rows x n
    // matrix (column after column), `values` its rows' values. Waits until
    // the search asks beyond them, asks for a point that differs from its
    // row, or ends. The rows used, and the row (from 1) that differs, or 0.
    struct Replayed {
        std::size_t used = 0;
        std::size_t mismatch = 0;
    };
    Replayed replay(const double* points, std::size_t rows, std::size_t n, const double* values);
    // Makes every later fetch give NaN at once, so the search ends.
    void close();
    bool closing() const;

private:
    // Takes the values of the points asked from the replayed rows when they
    // hold the whole ask; otherwise ends the replay.
    bool take_replayed(const double* const* points, std::size_t count, std::size_t n,
                       double* values);

    enum class State { running, asking, asking_tasks, answered, finished };
    struct Replay {
        const double* points = nullptr;
        const double* values = nullptr;
        std::size_t rows = 0;
        std::size_t used = 0;
        std::size_t mismatch = 0;
        bool active = false;
    };
    Replay replay_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::running;
    bool closing_ = false;
    std::vector<double> points_;
    std::size_t count_ = 0;
    std::vector<double> values_;
    const std::vector<ComplexTask>* tasks_ = nullptr;
    std::size_t first_task_ = 0;
    TaskAnswers task_answers_;
    std::string fault_;
};

}  // namespace plexor
