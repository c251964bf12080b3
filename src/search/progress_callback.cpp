#include "search/progress_callback.h"

#include "plumbing/r_values.h"

namespace plexor {

void ProgressCallback::operator()(std::size_t evaluations, double best) noexcept {
    try {
        const Held progress = new_doubles({static_cast<double>(evaluations), best});
        call_(progress.get());
    } catch (...) {
        // A report that cannot be made leaves the search as it is.
    }
}

}  // namespace plexor
