// An evaluation log on disk: a header block, then one CSV row per evaluation,
// each row written whole, by one system call, before the next evaluation
// starts, so that a process killed at any moment loses at most the
// evaluation in progress. A log is only ever appended to, and by one writer
// at a time: the writer holds an advisory lock on it (file_lock.h), and a
// second writer fails at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plexor {

class EvaluationLogWriter {
public:
    // A new log at `path`, which must not exist (not even as a link): the
    // header lines are written at once. `error()` says why when it fails.
    static EvaluationLogWriter create(const std::string& path,
                                      const std::vector<std::string>& header_lines);

    // An existing log whose first `keep_bytes` bytes hold its header and
    // its complete rows; a torn row after them is cut off. The file is
    // opened and locked at once, but changed only at the first append, so a
    // search that appends nothing leaves it untouched. `last_check` is the
    // check of its last row (or of its header), `next_evaluation` the number
    // of the next row. A non-empty `resume_note` is written as a note before
    // the first row that this writer appends: how this search differs from
    // the one that wrote the rows before it.
    static EvaluationLogWriter resume(const std::string& path, std::uint64_t keep_bytes,
                                      std::uint64_t last_check, std::size_t next_evaluation,
                                      const std::string& resume_note = std::string());

    EvaluationLogWriter(EvaluationLogWriter&& other) noexcept;
    EvaluationLogWriter& operator=(EvaluationLogWriter&& other) = delete;
    EvaluationLogWriter(const EvaluationLogWriter&) = delete;
    EvaluationLogWriter& operator=(const EvaluationLogWriter&) = delete;
    ~EvaluationLogWriter();

    // Writes the row of the next evaluation; false when it could not (a row
    // not written whole is a torn row, dropped on resume).
    bool append(const double* x, std::size_t n, double value);

    // Writes a line of comment between rows ("# " is put in front), chained
    // into the checks like a row: the boundaries of a run's restarts.
    bool append_note(const std::string& text);

    bool failed() const noexcept { return !error_.empty(); }
    const std::string& error() const noexcept { return error_; }

private:
    EvaluationLogWriter(std::string path, std::uint64_t check, std::size_t next_evaluation);
    bool lock();
    bool prepare_append();
    bool write_all(const std::string& text);
    void fail(const std::string& what);

    std::string path_;
    int descriptor_ = -1;
    bool pending_prepare_ = false;
    std::uint64_t keep_bytes_ = 0;
    std::string resume_note_;
    std::uint64_t check_;
    std::size_t next_evaluation_;
    std::string row_;  // reused: appending allocates nothing once it has grown
    std::string error_;
};

}  // namespace plexor
