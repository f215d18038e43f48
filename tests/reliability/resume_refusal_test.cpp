// What --resume refuses, and a torn last line it mends. Each case starts
// from one interrupted run: its first checkpoint (the interval is made long,
// so it stays the only one) and a few dozen records written after it, the
// run then killed by SIGKILL; or, for what lies before a checkpoint, a run
// that writes its checkpoint at every step. A changed deck, a damaged or
// missing checkpoint, a missing output file, a record changed after the
// checkpoint or before it, two lines swapped before it, a step that does
// not fit the deck or the records (with the checkpoint's checksum made
// anew), and another method, averaging or tolerance than the run's, are
// each refused with one line on standard error and exit status 3, and the
// output file and the checkpoint are left exactly as they were; so is an
// output file that became a named pipe, which cannot be read back. So is a
// second --resume while a run goes on from the checkpoint, a resumed run or
// a fresh one: it names the other run's process, and that run finishes with
// the uninterrupted run's bytes. A last record torn in the middle is
// completed, and the run finishes with the uninterrupted run's bytes; so
// does a run resumed from a checkpoint of the earlier format, which keeps
// no digest of the output, after a note saying so.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include "child.h"
#include "decks.h"
#include "resume_support.h"
#include "spawn.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;
using testsupport::readFile;
using testsupport::writeFile;

constexpr int STEPS = 3000;
constexpr std::size_t LINES_BEFORE_KILL = 40;

// Starts the run and kills it once LINES_BEFORE_KILL lines of its own are
// on file; false when it ended first. The run writes its checkpoint once at
// its start, or with `everyStep` after every step.
bool interruptedRun(const RunFiles& f, bool everyStep = false, int steps = STEPS)
{
    writeFile(f.dir + "/" + f.program.deck, f.deck(steps));
    f.startOutput();
    ::setenv("SECDRIFT_CHECKPOINT_SECONDS", everyStep ? "0" : "1000", 1);
    SpawnOptions options;
    options.noLeakCheck = true;
    Spawned child(f.program.binary, f.dir, options, f.args);
    ::unsetenv("SECDRIFT_CHECKPOINT_SECONDS");
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (countLines(f.output()) < LINES_BEFORE_KILL + 1 && child.running() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200us);
    }
    child.signal(SIGKILL);
    const Ended e = child.finish(10s);
    return e.signal == SIGKILL && testsupport::fileExists(f.dir + "/" + f.checkpoint());
}

struct RefusalCase {
    const char* name;
    std::function<void(const RunFiles&)> spoil;  // what happens to the folder after the kill
    std::function<std::string(const RunFiles&)> reason;  // after "<program>: cannot resume: "
    std::vector<std::string> runArgs = {};               // the interrupted run's options
    std::vector<std::string> resumeArgs = {};            // the resumed run's, besides --resume
    bool lateCheckpoint = false;  // the run checkpoints every step: its records lie before it
    std::vector<std::string> planets = GIANTS;  // the deck's planets
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

// Flips one hexadecimal digit of the checkpoint's first word.
void flipWord(const RunFiles& f)
{
    const std::string path = f.dir + "/" + f.checkpoint();
    std::string text = readFile(path);
    const std::size_t at = text.find("words ");
    const std::size_t digit = text.find('\n', at) + 3;
    text[digit] = text[digit] == '0' ? '1' : '0';
    writeFile(path, text);
}

std::string quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

// The checkpoint's last line made anew for what is above it, as someone
// who edits the file and knows its format would.
std::string resealed(std::string text)
{
    const std::size_t sum = text.rfind("sha256 ");
    unsigned char digest[SHA256_DIGEST_SIZE];
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, sum, reinterpret_cast<const std::uint8_t*>(text.data()));
    sha256_digest(&ctx, sizeof digest, digest);
    static const char HEX[] = "0123456789abcdef";
    std::string line = "sha256 ";
    for (const unsigned char b : digest) {
        line += HEX[b >> 4];
        line += HEX[b & 0xF];
    }
    return text.substr(0, sum) + line + "\r\n";
}

// The checkpoint's line `key ...`, without its key and line end.
std::string checkpointField(const RunFiles& f, const std::string& key)
{
    const std::string text = readFile(f.dir + "/" + f.checkpoint());
    const std::size_t at = text.find("\n" + key + " ") + key.size() + 2;
    return text.substr(at, text.find('\r', at) - at);
}

// The lines the checkpoint counts before it (the last of its output line).
std::string checkpointLines(const RunFiles& f)
{
    const std::string output = checkpointField(f, "output");
    return output.substr(output.rfind(' ') + 1);
}

// The checkpoint with another step, resealed.
std::function<void(const RunFiles&)> stepSetTo(const std::string& step)
{
    return [step](const RunFiles& f) {
        const std::string path = f.dir + "/" + f.checkpoint();
        std::string text = readFile(path);
        const std::size_t at = text.find("\nstep ") + 6;
        text.replace(at, text.find('\r', at) - at, step);
        writeFile(path, resealed(text));
    };
}

// The run's first line of records (past the earlier run's line and the header).
std::size_t firstRecord(const RunFiles& f, const std::string& text)
{
    std::size_t at = f.earlier().size();
    if (f.body()) at = text.find('\n', at) + 1;
    return at;
}

std::string damagedStep(const RunFiles& f, const std::string& why)
{
    return "the checkpoint " + quoted(f.checkpoint()) + " is damaged: its step " + why;
}

std::string changedBefore(const RunFiles& f)
{
    return "the output file " + quoted(f.program.output) +
           " does not hold the run's records as the checkpoint left them: they were changed "
           "before the checkpoint (their digest differs)";
}

const RefusalCase REFUSALS[] = {
    {"ChangedDeck",
     [](const RunFiles& f) { writeFile(f.dir + "/" + f.program.deck, f.deck(STEPS) + "\n"); },
     [](const RunFiles& f) {
         return "the deck " + quoted(f.program.deck) + " is not the one the checkpoint's run read";
     }},
    {"DamagedWord", flipWord,
     [](const RunFiles& f) {
         return "the checkpoint " + quoted(f.checkpoint()) +
                " is damaged: its checksum does not match its contents";
     }},
    {"CheckpointCutShort",
     [](const RunFiles& f) {
         const std::string path = f.dir + "/" + f.checkpoint();
         const std::string text = readFile(path);
         writeFile(path, text.substr(0, text.size() / 2));
     },
     [](const RunFiles& f) {
         return "the checkpoint " + quoted(f.checkpoint()) + " is damaged: it ends inside a line";
     }},
    {"NoCheckpoint", [](const RunFiles& f) { ::unlink((f.dir + "/" + f.checkpoint()).c_str()); },
     [](const RunFiles& f) {
         return "there is no checkpoint " + quoted(f.checkpoint()) +
                " in this folder (a run that finished removes it)";
     }},
    {"NoOutputFile", [](const RunFiles& f) { ::unlink(f.outputPath().c_str()); },
     [](const RunFiles& f) {
         return "the output file " + quoted(f.program.output) +
                " cannot be read: No such file or directory";
     }},
    {"OtherMethod",
     [](const RunFiles&) {},
     [](const RunFiles&) {
         return std::string(
             "the checkpoint's run used --method euler --averaging sampled; resume it with the "
             "same");
     },
     {},
     {"--method", "rk4"}},
    {"TermsDropped",
     [](const RunFiles&) {},
     [](const RunFiles&) {
         return std::string(
             "the checkpoint's run used --method rk4 --averaging sampled and other extra rate "
             "terms (--gr, --j2, ...) than these; resume it with the same");
     },
     {"--gr", "--method", "rk4"},
     {"--method", "rk4"}},
    {"OtherTermParameter",
     [](const RunFiles&) {},
     [](const RunFiles&) {
         return std::string(
             "the checkpoint's run used --method euler --averaging sampled and other extra rate "
             "terms (--gr, --j2, ...) than these; resume it with the same");
     },
     {"--j2", "1e-9", "--radius", "1e-3"},
     {"--j2", "2e-9", "--radius", "1e-3"}},
    {"TermsAdded",
     [](const RunFiles&) {},
     [](const RunFiles&) {
         return std::string(
             "the checkpoint's run used --method euler --averaging sampled and no extra rate "
             "term (--gr, --j2, ...); resume it with the same");
     },
     {},
     {"--gr"}},
    {"OtherAveraging",
     [](const RunFiles&) {},
     [](const RunFiles&) {
         return std::string(
             "the checkpoint's run used --method rk4 --averaging rings; resume it with the same");
     },
     {"--averaging", "rings", "--method", "rk4"},
     {"--method", "rk4"}},
    {"OtherTolerance",
     [](const RunFiles&) {},
     [](const RunFiles&) {
         return std::string(
             "the checkpoint's run used --method adaptive --averaging sampled --tolerance 1e-08; "
             "resume it with the same");
     },
     {"--method", "adaptive", "--tolerance", "1e-8"},
     {"--method", "adaptive"}},
    // The first record after the checkpoint (the run's first): it is met
    // before any step is shown, so the console stays empty too. (A record
    // changed further on is refused as well, once the resumed run reaches
    // it, the time lines of the steps it computed before then shown.)
    {"RecordChangedAfterTheCheckpoint",
     [](const RunFiles& f) {
         std::string text = f.output();
         std::size_t at = f.earlier().size();
         if (f.body()) at = text.find('\n', at) + 1;  // past the header
         text[at + 5] = text[at + 5] == '1' ? '2' : '1';
         writeFile(f.outputPath(), text);
     },
     [](const RunFiles&) {
         return std::string(
             "the records after the checkpoint in the output file are not the ones this run "
             "computes (was the file changed, or written by another run?); nothing was written");
     }},
    // What lies before a checkpoint: its records and its step.
    {"RecordChangedBeforeTheCheckpoint",
     [](const RunFiles& f) {
         std::string text = f.output();
         const std::size_t at = firstRecord(f, text) + 5;
         text[at] = text[at] == '1' ? '2' : '1';
         writeFile(f.outputPath(), text);
     },
     changedBefore,
     {},
     {},
     true},
    {"LinesSwappedBeforeTheCheckpoint",
     [](const RunFiles& f) {
         const std::string text = f.output();
         const std::size_t first = firstRecord(f, text);
         const std::size_t second = text.find('\n', first) + 1;
         const std::size_t third = text.find('\n', second) + 1;
         writeFile(f.outputPath(), text.substr(0, first) + text.substr(second, third - second) +
                                       text.substr(first, second - first) + text.substr(third));
     },
     changedBefore,
     {},
     {},
     true},
    {"StepPastTheDeck",
     stepSetTo("5000"),
     [](const RunFiles& f) { return damagedStep(f, "5000 is past the deck's last, 3000"); },
     {},
     {},
     true},
    {"LargestStep",
     stepSetTo("9223372036854775807"),
     [](const RunFiles& f) {
         return damagedStep(f, "9223372036854775807 is past the deck's last, 3000");
     },
     {},
     {},
     true},
    {"StepZero",
     stepSetTo("0"),
     [](const RunFiles& f) {
         return damagedStep(f, "0 does not fit the " + checkpointLines(f) +
                                   " lines of output it counts before it");
     },
     {},
     {},
     true},
    {"Step599",
     stepSetTo("599"),
     [](const RunFiles& f) {
         return damagedStep(f, "599 does not fit the " + checkpointLines(f) +
                                   " lines of output it counts before it");
     },
     {},
     {},
     true},
};

struct ProgramCase {
    const char* name;
    const ProgramFiles* program;
};

class ResumeRefusal : public ::testing::TestWithParam<std::tuple<ProgramCase, RefusalCase>> {};

TEST_P(ResumeRefusal, ChangesNothing)
{
    const ProgramFiles& p = *std::get<0>(GetParam()).program;
    const RefusalCase& c = std::get<1>(GetParam());
    const std::string dir = testsupport::makeTempDir("resume-refusal");
    const RunFiles f{p, dir, c.runArgs, c.planets};
    ASSERT_TRUE(interruptedRun(f, c.lateCheckpoint)) << "the run ended before it could be killed";
    if (c.lateCheckpoint) {
        // Its first two records, which the case changes, lie before the checkpoint.
        ASSERT_GE(std::stoul(checkpointLines(f)), f.body() ? 3U : 2U);
        ASSERT_LT(std::stoul(checkpointField(f, "step")), 599U);
    }
    c.spoil(f);
    const std::vector<std::string> names = testsupport::listDir(dir);
    const std::string output = testsupport::fileExists(f.outputPath()) ? f.output() : "";
    const std::string ckpPath = dir + "/" + f.checkpoint();
    const std::string checkpoint = testsupport::fileExists(ckpPath) ? readFile(ckpPath) : "";

    std::vector<std::string> args = c.resumeArgs;
    args.push_back("--resume");
    const Ended e = runToEnd(p.binary, dir, 30s, {}, args);
    ASSERT_FALSE(e.hung);
    EXPECT_EQ(e.exitStatus, 3);
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(e.err, std::string(p.name) + ": cannot resume: " + c.reason(f) + "\r\n");
    EXPECT_EQ(testsupport::listDir(dir), names);
    if (testsupport::fileExists(f.outputPath())) {
        EXPECT_EQ(f.output(), output);
    }
    if (testsupport::fileExists(ckpPath)) {
        EXPECT_EQ(readFile(ckpPath), checkpoint);
    }
    testsupport::removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResumeRefusal,
    ::testing::Combine(::testing::Values(ProgramCase{"Driftsys", &DRIFTSYS_FILES},
                                         ProgramCase{"Driftbody", &DRIFTBODY_FILES}),
                       ::testing::ValuesIn(REFUSALS)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// driftsys --osculating converts the deck at every start: a resume must be
// given it with the same longitudes, or refuse. Saturn at the deck's a of
// the J2000 table: at GIANTS' 9.5549 AU the two planets alone lie within
// twice the 5:2's half-width, which --osculating refuses.
const std::vector<std::string> OSCULATING_GIANTS = {
    GIANTS[0],
    "9.5367 0.0539 2.486 113.66 92.60 2.8589e-04",
};
const std::vector<std::string> OSCULATING{"--osculating", "--longitudes",
                                          "34.39644051,49.95424423"};
const RefusalCase OSCULATING_REFUSALS[] = {
    {"OsculatingDropped",
     [](const RunFiles&) {},
     [](const RunFiles&) {
         return std::string(
             "the checkpoint's run used --method euler --averaging sampled with --osculating, "
             "and other --longitudes or extra rate terms (--gr, --j2, ...) than these; resume it "
             "with the same");
     },
     OSCULATING,
     {},
     false,
     OSCULATING_GIANTS},
    {"OtherLongitudes",
     [](const RunFiles&) {},
     [](const RunFiles&) {
         return std::string(
             "the checkpoint's run used --method euler --averaging sampled with --osculating, "
             "and other --longitudes or extra rate terms (--gr, --j2, ...) than these; resume it "
             "with the same");
     },
     OSCULATING,
     {"--osculating", "--longitudes", "34.39644051,49.9542442"},
     false,
     OSCULATING_GIANTS},
    {"OsculatingAdded",
     [](const RunFiles&) {},
     [](const RunFiles&) {
         return std::string(
             "the checkpoint's run used --method euler --averaging sampled without "
             "--osculating; resume it with the same");
     },
     {},
     OSCULATING,
     false,
     OSCULATING_GIANTS},
};

INSTANTIATE_TEST_SUITE_P(
    Osculating, ResumeRefusal,
    ::testing::Combine(::testing::Values(ProgramCase{"Driftsys", &DRIFTSYS_FILES}),
                       ::testing::ValuesIn(OSCULATING_REFUSALS)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

class TornLine : public ::testing::TestWithParam<ProgramCase> {};

// The kill tore the last record: the resumed run completes it in place.
TEST_P(TornLine, IsCompleted)
{
    const ProgramFiles& p = *GetParam().program;
    const std::string dir = testsupport::makeTempDir("resume-torn");
    const RunFiles f{p, dir, {}};
    const Reference ref = f.reference(STEPS);
    ASSERT_TRUE(interruptedRun(f)) << "the run ended before it could be killed";
    std::string text = f.output();
    text.resize(text.size() - 20);  // inside the last record
    writeFile(f.outputPath(), text);
    const Ended e = runToEnd(p.binary, dir, 60s, {}, {"--resume"});
    ASSERT_FALSE(e.hung);
    EXPECT_EQ(e.exitStatus, 0) << e.err;
    EXPECT_EQ(e.err, "");
    EXPECT_EQ(f.output(), ref.output);
    // The torn record's step is not all on file: its time line comes again.
    EXPECT_EQ(e.out, dropLines(ref.console, f.stepsOnFile(text)));
    testsupport::removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Programs, TornLine,
                         ::testing::Values(ProgramCase{"Driftsys", &DRIFTSYS_FILES},
                                           ProgramCase{"Driftbody", &DRIFTBODY_FILES}),
                         [](const auto& info) { return std::string(info.param.name); });

// A checkpoint as the earlier format wrote it (no digest of the output, so
// version 1) still resumes, after a note, to the uninterrupted run's bytes.
TEST_P(TornLine, VersionOneCheckpointStillResumes)
{
    const ProgramFiles& p = *GetParam().program;
    const std::string dir = testsupport::makeTempDir("resume-v1");
    const RunFiles f{p, dir, {}};
    const Reference ref = f.reference(STEPS);
    ASSERT_TRUE(interruptedRun(f, true)) << "the run ended before it could be killed";
    const std::string path = dir + "/" + f.checkpoint();
    std::string text = readFile(path);
    ASSERT_EQ(text.rfind("secdrift checkpoint 2\r\n", 0), 0U);
    text[std::string("secdrift checkpoint ").size()] = '1';
    const std::size_t digest = text.find("output-sha256 ");
    text.erase(digest, text.find('\n', digest) + 1 - digest);
    writeFile(path, resealed(text));
    const Ended e = runToEnd(p.binary, dir, 60s, {}, {"--resume"});
    ASSERT_FALSE(e.hung);
    EXPECT_EQ(e.exitStatus, 0) << e.err;
    EXPECT_EQ(e.err, std::string(p.name) + ": note: the checkpoint " + quoted(f.checkpoint()) +
                         " is of version 1, which keeps no digest of the output file: the "
                         "records before it were not checked\r\n");
    EXPECT_EQ(f.output(), ref.output);
    testsupport::removeTree(dir);
}

// An output file replaced by a named pipe after the kill cannot be read
// back: the resume is refused before the checkpoint is taken, naming the
// pipe, and neither the checkpoint nor the pipe is touched.
class PipeOutput : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(PipeOutput, IsRefusedNamingThePipe)
{
    const ProgramFiles& p = *GetParam().program;
    const std::string dir = testsupport::makeTempDir("resume-pipe");
    const RunFiles f{p, dir, {}};
    ASSERT_TRUE(interruptedRun(f)) << "the run ended before it could be killed";
    ASSERT_EQ(::unlink(f.outputPath().c_str()), 0);
    ASSERT_EQ(::mkfifo(f.outputPath().c_str(), 0644), 0);
    const std::string ckpPath = dir + "/" + f.checkpoint();
    const std::string checkpoint = readFile(ckpPath);
    const Ended e = runToEnd(p.binary, dir, 30s, {}, {"--resume"});
    ASSERT_FALSE(e.hung);
    EXPECT_EQ(e.exitStatus, 3);
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(e.err, std::string(p.name) + ": cannot resume: the records go to the output file " +
                         quoted(p.output) +
                         ", a named pipe, which cannot be continued from a checkpoint; nothing "
                         "was written\r\n");
    EXPECT_EQ(readFile(ckpPath), checkpoint);
    struct stat st {};
    ASSERT_EQ(::lstat(f.outputPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    testsupport::removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Programs, PipeOutput,
                         ::testing::Values(ProgramCase{"Driftsys", &DRIFTSYS_FILES},
                                           ProgramCase{"Driftbody", &DRIFTBODY_FILES}),
                         [](const auto& info) { return std::string(info.param.name); });

// The process that holds a lock on the file, 0 when none does (or there
// is no file).
pid_t lockHolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    const bool asked = ::fcntl(fd, F_GETLK, &l) == 0;
    ::close(fd);
    return asked && l.l_type != F_UNLCK ? l.l_pid : 0;
}

// A run this long shows more time lines than the console buffer and a
// pipe hold together, so with a console nobody reads it is held up before
// its end.
constexpr int HELD_UP_STEPS = 20000;

struct FirstRun {
    const char* name;
    bool resumed;  // the run going on was itself resumed, else started afresh
};

void PrintTo(const FirstRun& r, std::ostream* os)
{
    *os << r.name;
}

void PrintTo(const ProgramCase& p, std::ostream* os)
{
    *os << p.name;
}

class SecondResume : public ::testing::TestWithParam<std::tuple<ProgramCase, FirstRun>> {};

// While one run goes on from the checkpoint (held up by a console nobody
// reads, so that it cannot end meanwhile), a --resume in the same folder is
// refused, naming it; the first then finishes with the uninterrupted run's
// bytes, no record twice.
TEST_P(SecondResume, IsRefusedWhileTheFirstGoesOn)
{
    const ProgramFiles& p = *std::get<0>(GetParam()).program;
    const FirstRun& first = std::get<1>(GetParam());
    const std::string dir = testsupport::makeTempDir("resume-twice");
    const RunFiles f{p, dir, {}};
    const Reference ref = f.reference(HELD_UP_STEPS);
    if (first.resumed) {
        ASSERT_TRUE(interruptedRun(f, false, HELD_UP_STEPS))
            << "the run ended before it could be killed";
    } else {
        f.startOutput();
    }
    SpawnOptions stalled;
    stalled.stallStdout = true;
    Spawned going(
        p.binary, dir, stalled,
        first.resumed ? std::vector<std::string>{"--resume"} : std::vector<std::string>{});
    const std::string ckpPath = dir + "/" + f.checkpoint();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (lockHolder(ckpPath) != going.pid() && going.running() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200us);
    }
    ASSERT_EQ(lockHolder(ckpPath), going.pid()) << "the first run holds no lock";

    const Ended second = runToEnd(p.binary, dir, 30s, {}, {"--resume"});
    ASSERT_FALSE(second.hung);
    EXPECT_EQ(second.exitStatus, 3);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, std::string(p.name) + ": cannot resume: another run (process " +
                              std::to_string(going.pid()) + ") is going on from the checkpoint " +
                              quoted(f.checkpoint()) + "; resume only once it has ended\r\n");

    // Let the first run go on: read its console to the end.
    char buf[4096];
    while (::read(going.stalledPipe(), buf, sizeof buf) > 0) {
    }
    const Ended e = going.finish(60s);
    EXPECT_EQ(e.exitStatus, 0) << e.err;
    EXPECT_EQ(f.output(), ref.output);
    testsupport::removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondResume,
    ::testing::Combine(::testing::Values(ProgramCase{"Driftsys", &DRIFTSYS_FILES},
                                         ProgramCase{"Driftbody", &DRIFTBODY_FILES}),
                       ::testing::Values(FirstRun{"Resumed", true}, FirstRun{"Fresh", false})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// A deck refused in the middle of a run (orbits that come to meet under
// the rings, here at the first step) is refused for good: no checkpoint is
// left to resume.
TEST(ResumeAfterRefusal, NoCheckpointIsLeft)
{
    const std::string dir = testsupport::makeTempDir("resume-refused");
    writeFile(dir + "/driftbody.ent",
              driftbodyDeck("100.0 5", "1.0",
                            {testsupport::JUPITER_ROUNDED_E4, "1.5237 0.0 0.0 0.0 0.0 3.227e-7"},
                            "1.9 0.35 0.0 0.0 300.0"));
    const Ended e = runToEnd(DRIFTBODY, dir, 30s, {}, {"--averaging", "rings"});
    ASSERT_FALSE(e.hung);
    EXPECT_EQ(e.exitStatus, 3) << e.err;
    EXPECT_EQ(testsupport::listDir(dir),
              (std::vector<std::string>{"driftbody.ent", "driftbody.sal"}));
    testsupport::removeTree(dir);
}

}  // namespace
}  // namespace reliability
