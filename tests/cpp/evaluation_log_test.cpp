// The evaluation log: numbers read back bit for bit, rows chained by their
// checks, a torn last row left out, and a changed row recognised.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/record/evaluation_log.h"
#include "core/record/evaluation_log_reader.h"
#include "core/record/log_format.h"

namespace plexor {
namespace {

// Compares representations, because == takes 0.0 and -0.0 for equal and a NaN for unequal to
// itself.
std::uint64_t bits_of(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The text starts empty, so it holds this one number and nothing else. A failed parse is recorded
// with EXPECT because ASSERT cannot be used in a function that returns a value.
double read_back(double value) {
    std::string text;
    append_log_number(text, value);
    double parsed = 0.0;
    EXPECT_TRUE(parse_log_number(text, parsed)) << text;
    return parsed;
}

TEST(LogNumbers, EveryKindOfDoubleReadsBackBitForBit) {
    // The edges of the format: both zeros, the smallest normal and subnormal numbers, the largest
    // subnormal (min minus denorm_min), the largest finite values and the infinities.
    const double specials[] = {0.0,
                               -0.0,
                               1.0,
                               0.1,
                               -2.5e-300,
                               std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::min() - std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
    for (double value : specials) EXPECT_EQ(bits_of(read_back(value)), bits_of(value)) << value;

    // Random bit patterns cover every exponent, subnormals included.
    std::mt19937_64 bits(20261216);
    // The fixed seed gives the same million patterns on every run, since the standard specifies
    // this generator's output.
    for (int i = 0; i < 1000000; ++i) {
        std::uint64_t pattern = bits();
        double value = 0.0;
        std::memcpy(&value, &pattern, sizeof value);
        if (value != value) continue;  // NaN is written as NaN, without its payload
        // ASSERT ends the test at the first mismatch instead of printing up to a million of them.
        ASSERT_EQ(bits_of(read_back(value)), pattern) << value;
    }
    std::string text;
    append_log_number(text, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(text, "NaN");
}

TEST(LogNumbers, RsMissingValueStaysApartFromOtherNaNs) {
    std::string text;
    append_log_number(text, missing_value());
    EXPECT_EQ(text, "NA");
    double value = 0.0;
    ASSERT_TRUE(parse_log_number("NA", value));
    EXPECT_EQ(bits_of(value), 0x7ff00000000007a2ull);  // R's NA_real_, bit for bit
    ASSERT_TRUE(parse_log_number("NaN", value));
    EXPECT_TRUE(std::isnan(value));
    // Both values are NaN, so isnan cannot tell them apart; the distinction has to come from the
    // bits.
    EXPECT_FALSE(is_missing_value(value));
    // Arithmetic quiets R's NA; R still takes it for NA, and so does the log.
    const double quieted = missing_value() + 1.0;
    // Quieting typically sets the top fraction bit, turning 0x7ff00000000007a2 into
    // 0x7ff80000000007a2. The low bits survive, so a test for equality with the whole original
    // pattern would miss this value.
    EXPECT_TRUE(is_missing_value(quieted));
    text.clear();
    append_log_number(text, quieted);
    EXPECT_EQ(text, "NA");
}

// Several of these texts, such as 0x10, inf and a leading blank, are ones strtod would take. The
// log's grammar is narrower: the whole field must be the number, an overflowing one is refused,
// and infinity is spelled with a capital as in -Inf.
TEST(LogNumbers, OnlyWholeDecimalFieldsAreNumbers) {
    double value = 0.0;
    for (const char* bad : {"", "1x", "0x10", "inf", "nan", " 1", "1 ", "1e999"})
        EXPECT_FALSE(parse_log_number(bad, value)) << bad;
    EXPECT_TRUE(parse_log_number("-Inf", value));
    EXPECT_EQ(value, -std::numeric_limits<double>::infinity());
}

// Gives each test its own file, named after the test, so that tests of this fixture do not meet in
// one log.
class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "plexor-log-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv";
        // A file left by an interrupted run would make create fail, since it refuses a path that
        // exists.
        std::remove(path_.c_str());
    }
    void TearDown() override { std::remove(path_.c_str()); }

    // Binary mode keeps line ends as they are, so the size of this string can be compared with
    // complete_bytes.
    std::string contents() const {
        std::ifstream file(path_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    // Goes past the writer to plant damaged bytes. The stream closes on return, so the bytes are
    // in the file before the next read.
    void overwrite(const std::string& text) const {
        std::ofstream file(path_, std::ios::binary | std::ios::trunc);
        file << text;
    }
    // Row i holds a = 0.1 * i, b = -1 / (i + 3) and their product, while the writer supplies the
    // evaluation number i + 1 and the check. For i = 2 the row begins 3,0.2, which later tests
    // search for. The writer is gone on return, so the log is free to be read or resumed.
    void write_rows(int count) {
        EvaluationLogWriter log = EvaluationLogWriter::create(path_, {"# a test log", "evaluation,a,b,value,check"});
        ASSERT_FALSE(log.failed()) << log.error();
        for (int i = 0; i < count; ++i) {
            const double x[2] = {0.1 * i, -1.0 / (i + 3)};
            ASSERT_TRUE(log.append(x, 2, x[0] * x[1]));
        }
    }

    std::string path_;
};

TEST_F(LogFile, RowsReadBackExactlyAndAnExistingLogIsNeverOverwritten) {
    write_rows(5);
    auto read = read_evaluation_log(path_);
    ASSERT_TRUE(read.ok()) << read.error();
    const EvaluationLogContents& log = read.value();
    EXPECT_EQ(log.comment_lines, std::vector<std::string>{"# a test log"});
    // Evaluation, a, b and value; the check is verified on reading but not counted as a column.
    EXPECT_EQ(log.columns, 4u);
    ASSERT_EQ(log.rows, 5u);
    for (int i = 0; i < 5; ++i) {
        // The values lie flat, row after row, four to a row, so row i starts at i * 4.
        const double* row = &log.values[static_cast<std::size_t>(i) * 4];
        EXPECT_EQ(row[0], i + 1);
        // Exact equality is right here: the expression is the one write_rows used, and numbers
        // must survive the log bit for bit.
        EXPECT_EQ(row[1], 0.1 * i);
        EXPECT_EQ(row[2], -1.0 / (i + 3));
        EXPECT_EQ(row[3], row[1] * row[2]);
    }
    EXPECT_FALSE(log.torn_tail);
    // With no torn row, the complete part is the whole file.
    EXPECT_EQ(log.complete_bytes, contents().size());

    EvaluationLogWriter again = EvaluationLogWriter::create(path_, {"evaluation,a,b,value,check"});
    // Failure to create is reported by the writer's state, not by an exception, and the read below
    // shows the five rows still there.
    EXPECT_TRUE(again.failed());
    EXPECT_NE(again.error().find("could not create"), std::string::npos);
    EXPECT_EQ(read_evaluation_log(path_).value().rows, 5u);
}

TEST_F(LogFile, AResumedLogDropsATornRowAndContinuesTheChain) {
    write_rows(3);
    const std::string whole = contents();
    // The added text has neither a check nor a line end, as when a process dies in the middle of a
    // write.
    overwrite(whole + "4,0.3,-0.1");  // killed while writing row 4
    auto torn = read_evaluation_log(path_);
    ASSERT_TRUE(torn.ok()) << torn.error();
    EXPECT_TRUE(torn.value().torn_tail);
    EXPECT_EQ(torn.value().rows, 3u);
    // The complete part ends where the third row ends, which is the place a resumed writer has to
    // continue from.
    EXPECT_EQ(torn.value().complete_bytes, whole.size());

    {
        // Resuming takes what the reader found: where the whole rows end, the check to chain from,
        // and the number of the next evaluation. The inner scope ends the writer before the file
        // is read again.
        EvaluationLogWriter resumed = EvaluationLogWriter::resume(
            path_, torn.value().complete_bytes, torn.value().last_check, 4);
        const double x[2] = {0.5, 0.25};
        ASSERT_TRUE(resumed.append(x, 2, 0.125)) << resumed.error();
    }
    auto read = read_evaluation_log(path_);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value().rows, 4u);
    EXPECT_FALSE(read.value().torn_tail);
    // Row index 3 and column index 3, the value of the appended row. That the read succeeds shows
    // the new row's check follows from the third row's.
    EXPECT_EQ(read.value().values[3 * 4 + 3], 0.125);
}

// Opening for resumption must not cut the torn row at once. The partial text 3,0.2 is still there
// after a writer that appended nothing, so the cut belongs to the first append.
TEST_F(LogFile, AResumedLogThatWritesNothingIsLeftUntouched) {
    write_rows(2);
    const std::string before = contents() + "3,0.2";
    overwrite(before);
    auto read = read_evaluation_log(path_);
    { EvaluationLogWriter unused = EvaluationLogWriter::resume(path_, read.value().complete_bytes, read.value().last_check, 3); }
    EXPECT_EQ(contents(), before);
}

TEST_F(LogFile, ARowOrHeaderChangedByHandIsRecognised) {
    write_rows(4);
    const std::string original = contents();
    struct Edit {
        std::string from, to;
    };
    // The leading line end ties a pattern to the start of a row, so that 3, or 2, inside a number
    // is not matched instead.
    const Edit edits[] = {{"# a test log", "# a test lag"},      // header
                          {"\n3,0.2", "\n3,0.25"},               // a coordinate
                          {"\n2,", "\n7,"}};                     // an evaluation number
    for (const Edit& edit : edits) {
        std::string changed = original;
        // Each edit starts from the original, so one change is tested at a time. The pattern must
        // occur in the text: otherwise find gives npos and replace throws.
        changed.replace(changed.find(edit.from), edit.from.size(), edit.to);
        overwrite(changed);
        auto read = read_evaluation_log(path_);
        ASSERT_FALSE(read.ok()) << edit.to;
        EXPECT_NE(read.error().find("does not match its check"), std::string::npos) << read.error();
    }
}

TEST_F(LogFile, ASecondWriterIsRefusedWhileTheFirstHoldsTheLog) {
    EvaluationLogWriter first = EvaluationLogWriter::create(path_, {"evaluation,a,b,value,check"});
    ASSERT_FALSE(first.failed()) << first.error();
    const double x[2] = {0.5, 0.25};
    ASSERT_TRUE(first.append(x, 2, 1.0));
    // Reading is possible while the first writer still holds the log; only a second writer is
    // refused.
    auto read = read_evaluation_log(path_);
    ASSERT_TRUE(read.ok()) << read.error();
    const std::string before = contents();
    {
        EvaluationLogWriter second = EvaluationLogWriter::resume(
            path_, read.value().complete_bytes, read.value().last_check, 2);
        ASSERT_TRUE(second.failed());
        EXPECT_NE(second.error().find("is being written by another process"), std::string::npos)
            << second.error();
        // A writer that failed to open answers false to append, and the comparison below shows
        // that it left the file as it was.
        EXPECT_FALSE(second.append(x, 2, 2.0));
    }
    EXPECT_EQ(contents(), before);
    // The first writer goes on, and once it is gone the log can be resumed.
    ASSERT_TRUE(first.append(x, 2, 3.0));
    { EvaluationLogWriter done = std::move(first); }
    // The first writer has added a row since the last read, so the end and the check found then
    // are out of date. Resuming needs the new ones, with 3 as the next evaluation.
    read = read_evaluation_log(path_);
    EvaluationLogWriter third = EvaluationLogWriter::resume(
        path_, read.value().complete_bytes, read.value().last_check, 3, "resumed: a note");
    ASSERT_FALSE(third.failed()) << third.error();
    ASSERT_TRUE(third.append(x, 2, 4.0));
    read = read_evaluation_log(path_);
    ASSERT_TRUE(read.ok()) << read.error();
    // Two rows from the first writer and one from the third. The note is returned apart from the
    // rows and with the comment mark in front.
    EXPECT_EQ(read.value().rows, 3u);
    EXPECT_EQ(read.value().notes, std::vector<std::string>{"# resumed: a note"});
}

TEST_F(LogFile, SalvagingKeepsTheRowsBeforeTheFirstBadLine) {
    write_rows(6);
    const std::string original = contents();
    // A second writer's bytes over rows 3 and 4: NULs where text was.
    std::string damaged = original;
    // Adding 1 steps over the line end, so from is the first byte of row 3 and to the first byte
    // of row 5.
    const std::size_t from = damaged.find("\n3,") + 1;
    const std::size_t to = damaged.find("\n5,") + 1;
    // The replacement has the same length, so rows 5 and 6 keep their places. They are intact
    // text, yet must not be salvaged, because the chain is broken before them.
    damaged.replace(from, to - from, std::string(to - from - 1, '\0') + "\n");
    overwrite(damaged);
    auto strict = read_evaluation_log(path_);
    ASSERT_FALSE(strict.ok());
    // The second argument asks for salvage: the bad line is then described in fault, and the read
    // itself succeeds.
    auto salvaged = read_evaluation_log(path_, true);
    ASSERT_TRUE(salvaged.ok()) << salvaged.error();
    const EvaluationLogContents& log = salvaged.value();
    EXPECT_EQ(log.rows, 2u);
    EXPECT_EQ(log.values.size(), 2u * 4u);
    EXPECT_EQ(log.complete_bytes, from);
    EXPECT_NE(log.fault.find("line 5 of the evaluation log"), std::string::npos) << log.fault;

    // The salvaged bytes are a log that reads and resumes as it is.
    overwrite(original.substr(0, from));
    auto prefix = read_evaluation_log(path_);
    ASSERT_TRUE(prefix.ok()) << prefix.error();
    // The check reported by the salvage is that of row 2, the same one a plain read of the
    // shortened log ends on.
    EXPECT_EQ(prefix.value().last_check, log.last_check);
    EXPECT_TRUE(prefix.value().fault.empty());
}

TEST_F(LogFile, ADirectoryIsNamedAsSuch) {
    auto read = read_evaluation_log(::testing::TempDir());
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().find("is a directory"), std::string::npos) << read.error();
}

}  // namespace
}  // namespace plexor
