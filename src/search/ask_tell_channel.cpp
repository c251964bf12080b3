#include "search/ask_tell_channel.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace plexor {

void AskTellChannel::fetch(const double* const* points, std::size_t count, std::size_t n,
                           double* values) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!closing_) {
        points_.resize(count * n);
        for (std::size_t i = 0; i < count; ++i) std::copy(points[i], points[i] + n, &points_[i * n]);
        count_ = count;
        state_ = State::asking;
        changed_.notify_all();
        changed_.wait(lock, [&] { return state_ == State::answered || closing_; });
    }
    if (closing_) {
        std::fill(values, values + count, std::numeric_limits<double>::quiet_NaN());
    } else {
        std::copy(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(count), values);
    }
    state_ = State::running;
}

void AskTellChannel::finish(std::string fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = std::move(fault);
    count_ = 0;
    state_ = State::finished;
    changed_.notify_all();
}

void AskTellChannel::wait_for_search() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return state_ == State::asking || state_ == State::finished; });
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
    return state_ == State::asking ? count_ : 0;
}

void AskTellChannel::answer(const double* values, std::size_t count) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != State::asking || count != count_)
            throw std::logic_error("the values answer the points asked for");
        values_.assign(values, values + count);
        state_ = State::answered;
        changed_.notify_all();
    }
    wait_for_search();
}

void AskTellChannel::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
}

bool AskTellChannel::closing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closing_;
}

}  // namespace plexor
