/*
 * Turns the R list that describes a search's record into C++ settings and opens the log they ask
 * for. Strings and replay rows are copied, so the settings hold no R objects. The malformed fields
 * found here share one refusal text. Whether open_log resumes or creates a log depends on
 * log_resume, which decode_record sets when `keep_bytes` is present.
 */
#include "search/record_settings.h"

#include <cmath>

#include "core/record/log_format.h"
#include "plumbing/named_list.h"

namespace plexor {

namespace {

std::optional<std::string> optional_string(SEXP value) {
    if (TYPEOF(value) != STRSXP || Rf_xlength(value) != 1 || STRING_ELT(value, 0) == NA_STRING)
        return std::nullopt;
    return std::string(Rf_translateCharUTF8(STRING_ELT(value, 0)));
}

}  // namespace

Result<RecordSettings, Failure> decode_record(SEXP record, std::size_t n) {
    RecordSettings settings;
    if (record == R_NilValue) return settings;
    const Failure bad{"the search's record settings are malformed"};
    const NamedList fields(record);
    if (!fields.valid()) return bad;
    const SEXP path = fields.get_or_null("path");
    if (path != R_NilValue) {
        settings.log_path = optional_string(path);
        if (!settings.log_path) return bad;
    }
    const SEXP header = fields.get_or_null("header");
    if (header != R_NilValue) {
        if (TYPEOF(header) != STRSXP) return bad;
        for (R_xlen_t i = 0; i < Rf_xlength(header); ++i)
            settings.log_header.emplace_back(Rf_translateCharUTF8(STRING_ELT(header, i)));
    }
    const SEXP keep_bytes = fields.get_or_null("keep_bytes");
    if (keep_bytes != R_NilValue) {
        // The byte count is a double because an R integer ends at 2147483647. The negated
        // comparison also refuses NA and NaN, for which `>= 0` is false. Once this field is given,
        // `check` and `next_row` are required too.
        if (TYPEOF(keep_bytes) != REALSXP || Rf_xlength(keep_bytes) != 1 || !(REAL(keep_bytes)[0] >= 0))
            return bad;
        settings.log_resume = true;
        settings.log_keep_bytes = static_cast<std::uint64_t>(REAL(keep_bytes)[0]);
        const auto check = optional_string(fields.get_or_null("check"));
        if (!check || !parse_log_check(*check, settings.log_check)) return bad;
        const SEXP next = fields.get_or_null("next_row");
        if (TYPEOF(next) != INTSXP || Rf_xlength(next) != 1 || INTEGER(next)[0] < 1) return bad;
        settings.log_next = static_cast<std::size_t>(INTEGER(next)[0]);
    }
    const SEXP replay = fields.get_or_null("replay");
    if (replay != R_NilValue) {
        // With n = 2 a row is two coordinates and a value, so 6 numbers are two rows and 7 are
        // refused. An empty vector passes as no rows.
        if (TYPEOF(replay) != REALSXP || static_cast<std::size_t>(Rf_xlength(replay)) % (n + 1) != 0)
            return bad;
        settings.replay.assign(REAL(replay), REAL(replay) + Rf_xlength(replay));
    }
    const SEXP keep = fields.get_or_null("keep_evaluations");
    // A record that is not NULL must carry this flag: NULL fails the type test here, whereas the
    // optional fields above accept it.
    if (TYPEOF(keep) != LGLSXP || Rf_xlength(keep) != 1 || LOGICAL(keep)[0] == NA_LOGICAL) return bad;
    settings.keep_evaluations = LOGICAL(keep)[0] != 0;
    const SEXP notes = fields.get_or_null("trailing_notes");
    if (notes != R_NilValue) {
        if (TYPEOF(notes) != INTSXP || Rf_xlength(notes) != 1 || INTEGER(notes)[0] < 0) return bad;
        settings.log_trailing_notes = static_cast<std::size_t>(INTEGER(notes)[0]);
    }
    const SEXP note = fields.get_or_null("note");
    if (note != R_NilValue) {
        const auto text = optional_string(note);
        // The note has to stay a single line of the log, so a line break inside it is refused.
        if (!text || text->find('\n') != std::string::npos) return bad;
        settings.log_resume_note = *text;
    }
    return settings;
}

std::optional<EvaluationLogWriter> open_log(const RecordSettings& settings) {
    if (!settings.log_path) return std::nullopt;
    if (settings.log_resume)
        return EvaluationLogWriter::resume(*settings.log_path, settings.log_keep_bytes,
                                           settings.log_check, settings.log_next,
                                           settings.log_resume_note);
    return EvaluationLogWriter::create(*settings.log_path, settings.log_header);
}

}  // namespace plexor
