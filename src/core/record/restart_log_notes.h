// Writes the boundaries of a run's restarts into its evaluation log, as
// notes between the rows: "# restart r: seed s, complexes c, after
// evaluation e". A resumed run replays its earlier restarts too; a boundary
// that the log holds already is not written again.
#pragma once

#include <cstddef>
#include <string>

#include "core/record/evaluation_log.h"
#include "core/drivers/restart_search.h"

namespace plexor {

class RestartLogNotes {
public:
    // `logged_rows` and `trailing_notes`: the rows the log held when the run
    // started, and the notes after the last of them.
    RestartLogNotes(EvaluationLogWriter& log, std::size_t logged_rows,
                    std::size_t trailing_notes) noexcept
        : log_(log), logged_rows_(logged_rows), trailing_notes_(trailing_notes) {}

    void operator()(const RestartStart& start) {
        // Each search makes at least one evaluation, so one boundary at most
        // follows the last logged row.
        const bool logged = start.evaluations < logged_rows_ ||
                            (start.evaluations == logged_rows_ && trailing_notes_ > 0);
        if (logged) return;
        log_.append_note("restart " + std::to_string(start.restart) + ": seed " +
                         std::to_string(start.seed) + ", complexes " +
                         std::to_string(start.complexes) + ", after evaluation " +
                         std::to_string(start.evaluations));
    }

private:
    EvaluationLogWriter& log_;
    std::size_t logged_rows_;
    std::size_t trailing_notes_;
};

}  // namespace plexor
