// The record sinks: the in-memory one keeps a record's fields as the
// fixed-column one writes them; the fixed-column one counts, hashes and,
// in a resumed run, meets against the file exactly the lines it commits
// (its header lines as its records) and no line written past it; and
// --resume into a sink that cannot be continued (arrays in memory, an
// output file that is a named pipe) is refused with a message instead of
// losing records.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include "child.h"
#include "textio/freeform.h"
#include "textio/process.h"
#include "textio/record_sink.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

TEST(RecordSink, ArraysKeepRealsAndIntegersInOrderAndDropPastTheirRows)
{
    static const textio::Layout layout = textio::parseLayout("(E15.6,I3,F8.3)");
    double reals[4] = {};
    std::int32_t ints[2] = {};
    textio::ArraySink sink(reals, 2, ints, 1, 2);
    sink.commit(layout, 1.5, std::int32_t{7}, -2.25);
    sink.commit(layout, 3.0, std::int32_t{-1}, 0.125);
    sink.commit(layout, 9.0, std::int32_t{9}, 9.0);  // a third row: there is none
    EXPECT_EQ(sink.rows(), 2);
    EXPECT_EQ(sink.committed(), 2u);
    const double wantReals[4] = {1.5, -2.25, 3.0, 0.125};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(reals[k], wantReals[k]) << k;
    EXPECT_EQ(ints[0], 7);
    EXPECT_EQ(ints[1], -1);
    EXPECT_FALSE(sink.resumable());
    EXPECT_EQ(sink.ledger(), nullptr);
}

TEST(RecordSink, ArraysWithoutIntegersKeepTheRealsOnly)
{
    static const textio::Layout layout = textio::parseLayout("(E15.6,I3,F8.3)");
    double reals[4] = {};
    textio::ArraySink sink(reals, 2, nullptr, 0, 2);
    sink.commit(layout, 1.5, std::int32_t{7}, -2.25);
    sink.commit(layout, 3.0, std::int32_t{-1}, 0.125);
    const double wantReals[4] = {1.5, -2.25, 3.0, 0.125};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(reals[k], wantReals[k]) << k;
}

TEST(RecordSink, ResumeIntoASinkThatCannotBeContinuedIsRefused)
{
    double reals[1] = {};
    std::int32_t ints[1] = {};
    const textio::ArraySink arrays(reals, 1, ints, 1, 1);
    EXPECT_EXIT(textio::requireResumable("driftbody", arrays),
                ::testing::ExitedWithCode(textio::EXIT_REFUSED),
                "^driftbody: cannot resume: the records go to arrays in memory, which cannot be "
                "continued from a checkpoint; nothing was written\r\n$");
    // The output file can be continued: no refusal.
    const textio::FixedColumnSink file("driftbody.sal");
    EXPECT_TRUE(file.resumable());
    textio::requireResumable("driftbody", file);
}

// An output file that is a named pipe: what went out cannot be read back.
TEST(RecordSink, ResumeIntoANamedPipeIsRefused)
{
    const std::string dir = testsupport::makeTempDir("sink-pipe");
    const std::string pipe = dir + "/driftbody.sal";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const textio::FixedColumnSink file(pipe.c_str());
    EXPECT_FALSE(file.resumable());
    EXPECT_EXIT(textio::requireResumable("driftbody", file),
                ::testing::ExitedWithCode(textio::EXIT_REFUSED),
                "^driftbody: cannot resume: the records go to the output file \"" + pipe +
                    "\", a named pipe, which cannot be continued from a checkpoint; nothing was "
                    "written\r\n$");
    // A missing output file is left to the checkpoint's checks, which name it.
    const std::string missing = dir + "/none.sal";
    EXPECT_TRUE(textio::FixedColumnSink(missing.c_str()).resumable());
    testsupport::removeTree(dir);
}

std::string sha256Hex(const sha256_ctx* running)
{
    sha256_ctx copy = *running;
    unsigned char digest[SHA256_DIGEST_SIZE];
    sha256_digest(&copy, sizeof digest, digest);
    std::string hex;
    static const char HEX[] = "0123456789abcdef";
    for (const unsigned char b : digest) {
        hex += HEX[b >> 4];
        hex += HEX[b & 0xF];
    }
    return hex;
}

std::string sha256Hex(const std::string& bytes)
{
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    return sha256Hex(&ctx);
}

const textio::Layout& layout()
{
    static const textio::Layout l = textio::parseLayout("(F8.3,I3)");
    return l;
}

// A header and two records through the sink, then one line past it.
void writeRun(textio::FixedColumnSink& sink, const std::string& name)
{
    textio::openAppend(name.c_str());
    sink.commitFreeLine("head", 1.5);
    sink.commit(layout(), 1.25, std::int32_t{1});
    sink.commit(layout(), -2.5, std::int32_t{2});
    textio::closeOutput();
}

TEST(RecordSink, TheLedgerCountsWhatTheSinkCommitsAndNothingElse)
{
    const std::string dir = testsupport::makeTempDir("sink-ledger");
    const std::string name = dir + "/run.sal";
    textio::FixedColumnSink sink(name.c_str());
    writeRun(sink, name);
    const std::string run = readFile(name);
    EXPECT_EQ(run, " head  1.5\r\n   1.250  1\r\n  -2.500  2\r\n");
    EXPECT_EQ(sink.committed(), 2u);  // the records, not the header
    EXPECT_EQ(sink.onFile().lines(), 3u);
    EXPECT_EQ(sink.onFile().bytes(), run.size());
    EXPECT_EQ(sha256Hex(sink.onFile().hash()), sha256Hex(run));
    // A line written to the unit past the sink is not the sink's.
    textio::openAppend(name.c_str());
    textio::writeFreeLine(textio::FILE_UNIT, "other");
    textio::closeOutput();
    EXPECT_EQ(sink.onFile().lines(), 3u);
    EXPECT_EQ(sink.onFile().bytes(), run.size());
    testsupport::removeTree(dir);
}

// A resumed run's sink takes up the file after its first line (the
// checkpoint's), meets the lines on file, completes a torn one and only then
// appends; its counts and hash end as those of the whole run.
TEST(RecordSink, AResumedSinkMeetsTheLinesOnFileAndCompletesATornOne)
{
    const std::string dir = testsupport::makeTempDir("sink-resume");
    const std::string name = dir + "/run.sal";
    std::string whole;
    {
        textio::FixedColumnSink first((dir + "/first.sal").c_str());
        writeRun(first, dir + "/first.sal");
        whole = readFile(dir + "/first.sal");
    }
    const std::size_t header = whole.find('\n') + 1;
    // The kill tore the last record after 4 of its bytes.
    const std::size_t second = whole.find('\n', header) + 1;
    writeFile(name, whole.substr(0, second + 4));
    textio::FixedColumnSink sink(name.c_str());
    std::string why;
    const std::string headerLine = whole.substr(0, header);
    ASSERT_TRUE(sink.ledger()->continueFrom(name.c_str(), 0, header, 1, nullptr, why)) << why;
    EXPECT_EQ(sink.onFile().expectedLinesLeft(), 1u);
    EXPECT_TRUE(sink.onFile().continuing());
    textio::openAppend(name.c_str());
    sink.commit(layout(), 1.25, std::int32_t{1});
    EXPECT_EQ(sink.onFile().expectedLinesLeft(), 0u);
    EXPECT_TRUE(sink.onFile().continuing());  // the torn line
    sink.commit(layout(), -2.5, std::int32_t{2});
    EXPECT_FALSE(sink.onFile().continuing());
    textio::closeOutput();
    EXPECT_EQ(readFile(name), whole);
    EXPECT_EQ(sink.onFile().lines(), 3u);
    EXPECT_EQ(sink.onFile().bytes(), whole.size());
    EXPECT_EQ(sha256Hex(sink.onFile().hash()), sha256Hex(whole));
    testsupport::removeTree(dir);
}

TEST(RecordSink, AResumedSinkRefusesARecordThatDiffersFromTheFile)
{
    const std::string dir = testsupport::makeTempDir("sink-differs");
    const std::string name = dir + "/run.sal";
    writeFile(name, " head  1.5\r\n   1.250  1\r\n");
    EXPECT_EXIT(
        {
            textio::FixedColumnSink sink(name.c_str());
            std::string why;
            if (!sink.ledger()->continueFrom(name.c_str(), 0, 12, 1, nullptr, why)) std::abort();
            sink.ledger()->setProgram("driftbody");
            textio::openAppend(name.c_str());
            sink.commit(layout(), 1.5, std::int32_t{1});
        },
        ::testing::ExitedWithCode(textio::EXIT_REFUSED),
        "^driftbody: cannot resume: the records after the checkpoint in the output file are not "
        "the ones this run computes");
    EXPECT_EQ(readFile(name), " head  1.5\r\n   1.250  1\r\n");
    testsupport::removeTree(dir);
}

}  // namespace
