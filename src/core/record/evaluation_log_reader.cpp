/*
 * Loads a whole log into memory and walks it line by line, recomputing the running check that the
 * writer stored in each row. Lines up to and including the column names form the header; after
 * that come notes and rows. Each accepted line moves complete_bytes and last_check forward
 * together, so at any stop they describe the same prefix, which is what a resuming writer needs. A
 * bad row either makes the call fail or, when salvaging, ends the walk with the reason in fault.
 */
#include "core/record/evaluation_log_reader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

#include <sys/stat.h>

#include "core/record/log_format.h"

namespace plexor {

namespace {

// Counts the commas outside quotes, plus one: evaluation,"a,b",value,check has 4 fields. A doubled
// quote inside a name flips the state twice and so changes nothing.
std::size_t count_fields(std::string_view line) {
    // Column names may be quoted; numbers never are.
    std::size_t fields = 1;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) ++fields;
    }
    return fields;
}

std::string line_error(const std::string& path, std::size_t line, const std::string& what) {
    return "line " + std::to_string(line) + " of the evaluation log " + path + " " + what;
}

}  // namespace

Result<EvaluationLogContents, std::string> read_evaluation_log(const std::string& path,
                                                               bool salvage) {
    // A directory opens as a stream on some systems and reads as garbage.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == S_IFDIR)
        return path + " is a directory, not an evaluation log";
    // Opened at its end, so that tellg() gives the size to allocate before the stream goes back to
    // the start.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return std::string("cannot open the evaluation log ") + path + ": " + std::strerror(errno);
    std::string text(static_cast<std::size_t>(file.tellg()), '\0');
    file.seekg(0);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Also reached when fewer bytes arrive than were measured, as when the file shrinks in
    // between.
    if (!file) return std::string("cannot read the evaluation log ") + path;

    EvaluationLogContents contents;
    std::uint64_t check = log_check_start;
    std::size_t line_number = 0;
    std::size_t start = 0;
    std::size_t fields = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        ++line_number;
        if (end == std::string::npos) {
            // No newline: the process died while writing this row.
            contents.torn_tail = true;
            break;
        }
        std::string_view line(text.data() + start, end - start);
        // The '\r' leaves `line` but stays in `whole`, so a header or note whose line ends were
        // converted changes the check and the next row no longer matches.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view whole(text.data() + start, end + 1 - start);
        start = end + 1;

        if (contents.column_line.empty()) {
            check = continue_log_check(check, whole);
            if (!line.empty() && line.front() == '#') {
                contents.comment_lines.emplace_back(line);
                continue;
            }
            contents.column_line = std::string(line);
            fields = count_fields(line);
            // The smallest log has an evaluation number, one parameter, a value and a check. This
            // error is returned even when salvaging, since no row can be read without the columns.
            if (fields < 4) return line_error(path, line_number, "must name its columns");
            contents.columns = fields - 1;  // the check is not a number
            contents.complete_bytes = start;
            contents.last_check = check;
            continue;
        }

        if (!line.empty() && line.front() == '#') {
            // A note between rows, chained into the checks like a row.
            check = continue_log_check(check, whole);
            contents.notes.emplace_back(line);
            // Other notes (how a resumed search differed) mark no boundary.
            if (line.rfind("# restart ", 0) == 0) ++contents.trailing_notes;
            contents.complete_bytes = start;
            contents.last_check = check;
            continue;
        }
        // Past the header, a bad line ends what can be salvaged.
        auto bad_row = [&](const std::string& what) -> bool {
            contents.fault = line_error(path, line_number, what);
            return salvage;
        };
        // evaluation, parameters, value, check
        const std::size_t check_comma = line.rfind(',');
        if (check_comma == std::string_view::npos || count_fields(line) != fields) {
            if (bad_row("does not have " + std::to_string(fields) + " fields")) break;
            return contents.fault;
        }
        // An estimate from the first row's length, which saves regrowing: with 10000 bytes of text
        // and a first row of 49 characters, room is made for 10000 / 50 + 1 = 201 rows.
        if (contents.values.empty())
            contents.values.reserve(contents.columns * (text.size() / (line.size() + 1) + 1));
        std::uint64_t written_check = 0;
        if (!parse_log_check(line.substr(check_comma + 1), written_check)) {
            if (bad_row("has no valid check in its last field")) break;
            return contents.fault;
        }
        const std::string_view row = line.substr(0, check_comma);
        // Hashes the same span as the writer's append(): the row without its last comma, check and
        // line end.
        check = continue_log_check(check, row);
        if (check != written_check) {
            if (bad_row("does not match its check: the log was changed after it was written")) break;
            return contents.fault;
        }
        std::size_t field_start = 0;
        const std::size_t row_start = contents.values.size();
        bool numbers = true;
        for (std::size_t column = 0; column < contents.columns && numbers; ++column) {
            const std::size_t comma = row.find(',', field_start);
            const std::string_view field =
                row.substr(field_start, comma == std::string_view::npos ? row.size() - field_start
                                                                        : comma - field_start);
            double value = 0.0;
            numbers = parse_log_number(field, value);
            contents.values.push_back(value);
            // After the last field `comma` is npos and this wraps to 0, but the loop is then over,
            // because the field count was tested above.
            field_start = comma + 1;
        }
        // Evaluation numbers must run 1, 2, 3 without gaps or repeats: after 3 accepted rows only
        // number 4 passes.
        const bool numbered = numbers && contents.values[row_start] ==
                                             static_cast<double>(contents.rows + 1);
        if (!numbered) {
            // Drops the values already pushed for this row, so that `values` keeps exactly rows x
            // columns entries when salvaging.
            contents.values.resize(row_start);
            if (bad_row(numbers ? "does not hold evaluation " + std::to_string(contents.rows + 1)
                                : std::string("has a field that is not a number")))
                break;
            return contents.fault;
        }
        ++contents.rows;
        // Only restart notes after the last row count, so each accepted row starts the count
        // again.
        contents.trailing_notes = 0;
        contents.complete_bytes = start;
        contents.last_check = check;
    }
    // Covers an empty file, one with only "#" lines, and one torn within its column line;
    // salvaging does not help here.
    if (contents.column_line.empty())
        return std::string("the evaluation log ") + path + " has no line of column names";
    return contents;
}

}  // namespace plexor
