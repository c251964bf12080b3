/*
 * Lets a search on one thread ask for values that another thread supplies, handing control back
 * and forth through one mutex, one condition variable and one state. The search calls fetch or
 * fetch_tasks and sleeps until it is answered. The other side waits for a question, reads it, and
 * calls answer or answer_tasks, which return at the next question or at the finish. During a
 * replay, logged rows answer the search without waking the other side. Closing wakes a sleeping
 * search, whose fetches then yield NaN or false.
 */
#include "search/ask_tell_channel.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace plexor {

void AskTellChannel::fetch(const double* const* points, std::size_t count, std::size_t n,
                           double* values) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A replayed answer returns with the state untouched, so the thread waiting in replay sleeps
    // on.
    if (replay_.active && !closing_ && take_replayed(points, count, n, values)) return;
    if (!closing_) {
        points_.resize(count * n);
        // Points are packed one after another: with n = 3, point 2 starts at index 6.
        for (std::size_t i = 0; i < count; ++i) std::copy(points[i], points[i] + n, &points_[i * n]);
        count_ = count;
        state_ = State::asking;
        changed_.notify_all();
        // Waiting gives up the mutex, which lets answer store the values. The condition is tested
        // after each wake because both sides share one condition variable.
        changed_.wait(lock, [&] { return state_ == State::answered || closing_; });
    }
    // Closing wins even over an answer that has already arrived.
    if (closing_) {
        std::fill(values, values + count, std::numeric_limits<double>::quiet_NaN());
    } else {
        std::copy(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(count), values);
    }
    state_ = State::running;
}

bool AskTellChannel::fetch_tasks(const std::vector<ComplexTask>& tasks, std::size_t first,
                                 TaskAnswers& answers) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (closing_) return false;
    // Only the address is lent. It stays valid because the caller sleeps here, and it is dropped
    // on waking, before either return.
    tasks_ = &tasks;
    first_task_ = first;
    state_ = State::asking_tasks;
    changed_.notify_all();
    changed_.wait(lock, [&] { return state_ == State::answered || closing_; });
    tasks_ = nullptr;
    state_ = State::running;
    if (closing_) return false;
    answers = std::move(task_answers_);
    task_answers_ = TaskAnswers{};
    return true;
}

bool AskTellChannel::replaying() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return replay_.active && !closing_ && replay_.used < replay_.rows;
}

const std::vector<ComplexTask>* AskTellChannel::asked_tasks(std::size_t& first) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != State::asking_tasks) return nullptr;
    first = first_task_;
    return tasks_;
}

void AskTellChannel::answer_tasks(TaskAnswers answers) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // One value and one point set are due per task from first_task_ on: 10 tasks with the
        // first at 4 need 6 of each.
        if (state_ != State::asking_tasks || !tasks_ ||
            answers.values.size() != tasks_->size() - first_task_ ||
            answers.points.size() != answers.values.size())
            throw std::logic_error("the answers answer the tasks asked for");
        task_answers_ = std::move(answers);
        state_ = State::answered;
        changed_.notify_all();
    }
    // Called after the lock is given up, since wait_for_search takes the same mutex. The state is
    // no longer an asking one, so the question just answered cannot end the wait.
    wait_for_search();
}

void AskTellChannel::finish(std::string fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored under the same lock as the state, so a thread that sees the search finished also
    // finds its fault.
    fault_ = std::move(fault);
    count_ = 0;
    state_ = State::finished;
    changed_.notify_all();
}

void AskTellChannel::wait_for_search() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
        return state_ == State::asking || state_ == State::asking_tasks ||
               state_ == State::finished;
    });
}

bool AskTellChannel::finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == State::finished;
}

std::string AskTellChannel::fault() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fault_;
}

std::size_t AskTellChannel::asked() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // count_ keeps its number after an answer, so the state decides whether it still counts.
    return state_ == State::asking ? count_ : 0;
}

void AskTellChannel::answer(const double* values, std::size_t count) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A refused answer changes nothing: the question stays open and can be answered again.
        if (state_ != State::asking || count != count_)
            throw std::logic_error("the values answer the points asked for");
        values_.assign(values, values + count);
        state_ = State::answered;
        changed_.notify_all();
    }
    wait_for_search();
}

// Expects the mutex to be held. On false the replay is switched off and `values` is untouched, so
// fetch goes on to ask the other side.
bool AskTellChannel::take_replayed(const double* const* points, std::size_t count,
                                   std::size_t n, double* values) {
    Replay& replay = replay_;
    // A batch is replayed whole or not at all: with 8 of 10 rows used, a batch of 3 ends the
    // replay.
    if (replay.used + count > replay.rows) {
        replay.active = false;
        return false;
    }
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t column = 0; column < n; ++column) {
            // The log is laid out column by column: with 5 rows, 2 of them used, i = 1 and column
            // 1, the index is 5 + 2 + 1 = 8.
            const double logged = replay.points[column * replay.rows + replay.used + i];
            // Compares bits, not numbers: 0.0 and -0.0 differ, while a NaN matches one with the
            // same bits.
            if (std::memcmp(&logged, &points[i][column], sizeof logged) != 0) {
                // Rows are counted from one here, which leaves 0 to mean no mismatch.
                replay.mismatch = replay.used + i + 1;
                replay.active = false;
                return false;
            }
        }
    std::copy(replay.values + replay.used, replay.values + replay.used + count, values);
    replay.used += count;
    return true;
}

AskTellChannel::Replayed AskTellChannel::replay(const double* points, std::size_t rows,
                                                std::size_t n, const double* values) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (state_ != State::asking) return Replayed{};
    // Only pointers are kept, so the log must stay in place during this call; both returns below
    // empty replay_ first.
    replay_ = Replay{points, values, rows, 0, 0, true};
    // The ask the search waits on now, then every later one, on its thread.
    std::vector<const double*> asked(count_);
    for (std::size_t i = 0; i < count_; ++i) asked[i] = &points_[i * n];
    values_.resize(count_);
    if (!take_replayed(asked.data(), count_, n, values_.data())) {
        const Replayed none{0, replay_.mismatch};
        replay_ = Replay{};
        return none;
    }
    state_ = State::answered;
    changed_.notify_all();
    // Meanwhile the search takes further rows on its own thread. This wakes at the first question
    // the log cannot answer, at a request for tasks, or at the finish.
    changed_.wait(lock, [&] {
        return state_ == State::asking || state_ == State::asking_tasks ||
               state_ == State::finished;
    });
    const Replayed done{replay_.used, replay_.mismatch};
    replay_ = Replay{};
    return done;
}

void AskTellChannel::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The state stays as it is, since the search's waits test this flag too. Nothing here waits
    // for the search to end.
    closing_ = true;
    changed_.notify_all();
}

bool AskTellChannel::closing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closing_;
}

}  // namespace plexor
