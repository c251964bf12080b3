// Reading an evaluation log back: its header block, and its rows as the
// exact doubles that were written. A torn last row (the process died while
// writing it) is recognised and left out; anything else out of place, or a
// row that does not match its check, makes the log unreadable, unless the
// reader is asked to salvage it: it then stops at the first bad line and
// keeps what came before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/algorithm/result.h"

namespace plexor {

struct EvaluationLogContents {
    std::vector<std::string> comment_lines;  // the "#" lines of the header, without their newline
    std::vector<std::string> notes;          // "#" lines between rows (restart boundaries)
    std::size_t trailing_notes = 0;          // restart notes after the last row
    std::string column_line;                 // the CSV line of column names
    std::size_t columns = 0;                 // evaluation number, the parameters, the value
    std::size_t rows = 0;
    std::vector<double> values;              // rows x columns, row by row
    std::uint64_t complete_bytes = 0;        // the header and the complete rows
    std::uint64_t last_check = 0;            // of the last complete row, or of the header
    bool torn_tail = false;
    // Salvaging: why reading stopped before the end ("line 12 of ..."); the
    // fields above then describe the lines before that one, which form a
    // log of their own, complete_bytes long.
    std::string fault;
};

Result<EvaluationLogContents, std::string> read_evaluation_log(const std::string& path,
                                                               bool salvage = false);

}  // namespace plexor
