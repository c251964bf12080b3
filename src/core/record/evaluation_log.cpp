/*
 * Appends numbered rows and notes to a log through one file descriptor, carrying a running check
 * from each line to the next. A writer comes from create(), which writes the header at once, or
 * from resume(), which leaves the file as it is until the first append calls prepare_append().
 * append() and append_note() move check_ on only after write_all() succeeds, so it matches the
 * text on disk. The first failure stays in error_, and from then on both refuse to write.
 */
#include "core/record/evaluation_log.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "core/record/file_lock.h"
#include "core/record/log_format.h"

namespace plexor {

namespace {

#ifndef O_NOFOLLOW
constexpr int no_follow = 0;
#else
constexpr int no_follow = O_NOFOLLOW;
#endif
#ifdef O_BINARY
// Without binary mode Windows would write "\r\n" for "\n", and the bytes on disk would differ from
// those the checks of the header and notes were computed over.
constexpr int binary = O_BINARY;
#else
constexpr int binary = 0;
#endif
#ifdef O_CLOEXEC
// A child program that inherited the descriptor would share its flock() lock and could keep the
// log taken after this writer has closed it.
constexpr int close_on_exec = O_CLOEXEC;
#else
constexpr int close_on_exec = 0;
#endif

// The rights R gives the files it creates: read and write for all, less the
// process's umask.
constexpr int file_rights = 0666;

std::string system_error_text() { return std::strerror(errno); }

}  // namespace

EvaluationLogWriter::EvaluationLogWriter(std::string path, std::uint64_t check,
                                         std::size_t next_evaluation)
    : path_(std::move(path)), check_(check), next_evaluation_(next_evaluation) {}

// The source gives up its descriptor (-1), so its destructor does not close the file, and with it
// release the lock, under the new owner.
EvaluationLogWriter::EvaluationLogWriter(EvaluationLogWriter&& other) noexcept
    : path_(std::move(other.path_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      pending_prepare_(other.pending_prepare_),
      keep_bytes_(other.keep_bytes_),
      resume_note_(std::move(other.resume_note_)),
      check_(other.check_),
      next_evaluation_(other.next_evaluation_),
      row_(std::move(other.row_)),
      error_(std::move(other.error_)) {}

EvaluationLogWriter::~EvaluationLogWriter() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void EvaluationLogWriter::fail(const std::string& what) {
    // Only the first reason is kept. Setting error_ is also what makes failed() true.
    if (error_.empty()) error_ = what + " the evaluation log " + path_ + ": " + system_error_text();
}

EvaluationLogWriter EvaluationLogWriter::create(const std::string& path,
                                                const std::vector<std::string>& header_lines) {
    std::string header;
    for (const std::string& line : header_lines) header += line + "\n";
    EvaluationLogWriter writer(path, continue_log_check(log_check_start, header), 1);
    // O_EXCL: an existing file, or a link in the path's last place, is
    // refused rather than overwritten or followed.
    writer.descriptor_ = ::open(path.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | no_follow | binary | close_on_exec,
                                file_rights);
    if (writer.descriptor_ < 0) {
        writer.fail("could not create");
        return writer;
    }
    // The lock comes before the header, so nothing is written to a log that another writer holds.
    // Where locks are unsupported, lock() returns true and writing goes on unlocked.
    if (!writer.lock()) return writer;
    writer.write_all(header);
    return writer;
}

bool EvaluationLogWriter::lock() {
    switch (lock_for_writing(descriptor_)) {
        case FileLockResult::locked:
        case FileLockResult::unsupported:
            return true;
        case FileLockResult::held:
            break;
    }
    error_ = "the evaluation log " + path_ +
             " is being written by another process (another search has it open); wait "
             "until that search ends, or give this search another log";
    ::close(descriptor_);
    // Marks the descriptor as closed: the destructor would otherwise close the same number again,
    // which may by then belong to another file.
    descriptor_ = -1;
    return false;
}

EvaluationLogWriter EvaluationLogWriter::resume(const std::string& path, std::uint64_t keep_bytes,
                                                std::uint64_t last_check,
                                                std::size_t next_evaluation,
                                                const std::string& resume_note) {
    EvaluationLogWriter writer(path, last_check, next_evaluation);
    writer.keep_bytes_ = keep_bytes;
    writer.resume_note_ = resume_note;
    // There is no O_CREAT, so a missing log is an error, and no O_APPEND, so the write position is
    // the one prepare_append() sets.
    writer.descriptor_ = ::open(path.c_str(), O_WRONLY | no_follow | binary | close_on_exec);
    if (writer.descriptor_ < 0) {
        writer.fail("could not open (to append to it)");
        return writer;
    }
    if (writer.lock()) writer.pending_prepare_ = true;
    return writer;
}

bool EvaluationLogWriter::prepare_append() {
    // Cleared so that the cut happens once: keep_bytes_ does not grow with the appended rows, and
    // a second truncation would remove them.
    pending_prepare_ = false;
    // A torn last row, left by a process killed while writing it, goes.
    if (::ftruncate(descriptor_, static_cast<off_t>(keep_bytes_)) != 0 ||
        ::lseek(descriptor_, static_cast<off_t>(keep_bytes_), SEEK_SET) < 0) {
        fail("could not prepare");
        return false;
    }
    if (resume_note_.empty()) return true;
    const std::string line = "# " + resume_note_ + "\n";
    if (!write_all(line)) return false;
    // The note's text, newline included, enters the check just as the reader hashes it; otherwise
    // the next row would not match.
    check_ = continue_log_check(check_, line);
    return true;
}

bool EvaluationLogWriter::write_all(const std::string& text) {
    const char* next = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const auto written = ::write(descriptor_, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("could not write to");
            return false;
        }
        // A write may take only part of the text: if 40 of 60 bytes were accepted, the next call
        // starts at byte 40 with 20 left.
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// `text` must not contain a newline: what follows it would be read back as a row.
bool EvaluationLogWriter::append_note(const std::string& text) {
    if (failed()) return false;
    if (pending_prepare_ && !prepare_append()) return false;
    const std::string line = "# " + text + "\n";
    if (!write_all(line)) return false;
    check_ = continue_log_check(check_, line);
    return true;
}

bool EvaluationLogWriter::append(const double* x, std::size_t n, double value) {
    if (failed()) return false;
    if (pending_prepare_ && !prepare_append()) return false;
    row_.clear();
    row_ += std::to_string(next_evaluation_);
    for (std::size_t i = 0; i < n; ++i) {
        row_ += ',';
        append_log_number(row_, x[i]);
    }
    row_ += ',';
    append_log_number(row_, value);
    // The check covers the row up to, but without, the comma before the check. For evaluation 1 at
    // the point (0.5, 2) with value 3, that is "1,0.5,2,3" where the shortest digits are written.
    const std::uint64_t check = continue_log_check(check_, row_);
    row_ += ',';
    row_ += format_log_check(check);
    row_ += '\n';
    if (!write_all(row_)) return false;
    // Check and number advance together, after the write.
    check_ = check;
    ++next_evaluation_;
    return true;
}

}  // namespace plexor
