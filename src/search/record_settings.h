// Where a search's evaluations go besides the search: an evaluation log to
// create or to go on with, logged values to replay, and the evaluations to
// keep in memory. Both searches of plexor() read them alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <Rinternals.h>

#include "core/record/evaluation_log.h"
#include "core/algorithm/result.h"
#include "plumbing/call_gate.h"

namespace plexor {

struct RecordSettings {
    std::optional<std::string> log_path;
    std::vector<std::string> log_header;  // a new log: its header lines
    bool log_resume = false;              // an existing log: the fields below
    std::uint64_t log_keep_bytes = 0;
    std::uint64_t log_check = 0;
    std::size_t log_next = 1;
    std::size_t log_trailing_notes = 0;  // notes after the log's last row
    std::string log_resume_note;         // written before the first appended row
    std::vector<double> replay;  // rows of the n coordinates and the value
    bool keep_evaluations = false;
};

// NULL (no log, nothing kept) or list(path, header, keep_bytes, check,
// next_row, replay, keep_evaluations, trailing_notes, note), made by
// plexor()'s own R code (R/log.R); n is the number of parameters.
Result<RecordSettings, Failure> decode_record(SEXP record, std::size_t n);

// The log the settings ask for: a new one, or an existing one to go on with;
// none when they name no log.
std::optional<EvaluationLogWriter> open_log(const RecordSettings& settings);

}  // namespace plexor
