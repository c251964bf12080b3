/*
 * Translates the recorded end of a search into the text that R reads, either in full detail or,
 * for the result's `termination`, with the failures of log and cluster merged into "failed".
 */
#include "search/search_end.h"

namespace plexor {

const char* search_end_name(SearchEnd end) noexcept {
    switch (end) {
        case SearchEnd::completed: return "completed";
        case SearchEnd::interrupted: return "interrupted";
        case SearchEnd::failed: return "failed";
        case SearchEnd::cluster_failed: return "cluster_failed";
        case SearchEnd::log_refused: return "log_refused";
        case SearchEnd::mismatch: return "mismatch";
        case SearchEnd::all_nonfinite: return "all_nonfinite";
        // There is no default label, so a value without its own case also reads as "running".
        case SearchEnd::running: break;
    }
    return "running";
}

const char* early_termination(SearchEnd end) noexcept {
    switch (end) {
        case SearchEnd::cluster_failed:
        case SearchEnd::log_refused: return "failed";
        default: return search_end_name(end);
    }
}

}  // namespace plexor
