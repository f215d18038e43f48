// secmap killed at random moments and started again with the same command:
// the finished file is byte for byte the uninterrupted run's. The seed of
// the moments is printed; SECDRIFT_KILL_SEED=N repeats a sequence.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "secmap_support.h"

namespace {

using namespace secmaptest;

const std::string MAP = gridMap(
    "a = { from = 2.0, to = 3.2, steps = 13 }\ne = 0.1\ni = { from = 2, to = 12, steps = 3 }\n"
    "lnod = 10\nlper = 20\n");

// Starts secmap in `dir`, kills it after `delayUs` unless it ended first;
// returns its exit status, or -1 when it was killed.
int runAndKill(const std::string& dir, int delayUs)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        std::freopen("/dev/null", "w", stderr);
        ::execl(SECMAP_BIN, SECMAP_BIN, "--threads", "2", "m.toml", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::usleep(static_cast<useconds_t>(delayUs));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SecmapRestart : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::makeTempDir("secmap-restart");
        testsupport::writeFile(dir + "/m.toml", MAP);
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(runSecmap(dir, {"--threads", "2", "--output", "whole.csv", "m.toml"}).exitStatus,
                  0);
        wholeUs = static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(
                                       std::chrono::steady_clock::now() - t0)
                                       .count());
        whole = testsupport::readFile(dir + "/whole.csv");
    }
    void TearDown() override { testsupport::removeTree(dir); }
    std::string dir, whole;
    int wholeUs = 0;  // an uninterrupted run's wall time, microseconds
};

TEST_F(SecmapRestart, KilledAtRandomMomentsFinishesWithTheSameBytes)
{
    const char* given = std::getenv("SECDRIFT_KILL_SEED");
    const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                           : std::random_device{}();
    std::cout << "SECDRIFT_KILL_SEED=" << seed << std::endl;
    RecordProperty("kill_seed", std::to_string(seed));
    std::mt19937 rng(seed);
    // Moments from the start to the length of a whole run: early kills too,
    // before the part file exists or while it has only its first lines. After
    // 100 kills the last run goes on to the end.
    std::uniform_int_distribution<int> delay(0, wholeUs);
    int kills = 0, status = -1;
    while (status != 0 && kills < 100) {
        status = runAndKill(dir, delay(rng));
        kills += status != 0;
    }
    if (status != 0) status = runSecmap(dir, {"--threads", "2", "m.toml"}).exitStatus;
    std::cout << kills << " kills before the run that finished" << std::endl;
    ASSERT_EQ(status, 0) << "seed " << seed;
    EXPECT_EQ(testsupport::readFile(dir + "/m.csv"), whole)
        << "seed " << seed << ", " << kills << " kills";
    EXPECT_FALSE(testsupport::fileExists(dir + "/m.csv.part"));
}

// A row cut short (a kill in the middle of a write) is dropped and computed
// again; the rows before it are kept, not recomputed.
TEST_F(SecmapRestart, TornLastLineIsCutAndTheRestKept)
{
    const std::vector<std::string> rows = lines(whole);
    // A real run's part file gives the first line (the map's fingerprint).
    // The kill must fall inside the run, which on a fast or a loaded machine
    // can take a few tries: too early, no part file yet, or one whose first
    // line is not yet written; too late, finished.
    const auto fingerprinted = [&] {
        return testsupport::fileExists(dir + "/m.csv.part") &&
               testsupport::readFile(dir + "/m.csv.part").find('\n') != std::string::npos;
    };
    for (int attempt = 0; attempt < 60 && !fingerprinted(); ++attempt) {
        ::unlink((dir + "/m.csv").c_str());
        ::unlink((dir + "/m.csv.part").c_str());
        runAndKill(dir, wholeUs * (1 + attempt % 9) / 10);
    }
    ASSERT_TRUE(fingerprinted());
    const std::string first = lines(testsupport::readFile(dir + "/m.csv.part"))[0];
    // Rows 1..3 kept, with a marker in a value that a recomputation would undo.
    std::string kept = rows[1];
    kept.replace(kept.rfind(',') + 1, std::string::npos, "7");
    const std::string part = first + "\n" + rows[0] + "\n" + kept + "\n" + rows[2] + "\n" +
                             rows[3] + "\n" + rows[4].substr(0, 25);
    testsupport::writeFile(dir + "/m.csv.part", part);
    ASSERT_EQ(runSecmap(dir, {"--threads", "2", "m.toml"}).exitStatus, 0);
    std::string expected = whole;
    expected.replace(expected.find(rows[1]), rows[1].size(), kept);
    EXPECT_EQ(testsupport::readFile(dir + "/m.csv"), expected);
}

// A write that fails mid-row (a file-size limit of 2 KB) ends the run with
// status 1 and a torn row; the same command then finishes the map.
TEST_F(SecmapRestart, FailedWriteEndsTheRunAndTheNextFinishesIt)
{
    const testsupport::ChildResult r =
        testsupport::runChild("/bin/bash",
                              {"-c", std::string("trap '' XFSZ; ulimit -f 2; exec ") + SECMAP_BIN +
                                         " --threads 2 m.toml"},
                              dir);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "secmap: m.csv.part: cannot write: File too large\n");
    ASSERT_EQ(testsupport::readFile(dir + "/m.csv.part").size(), 2048u);
    ASSERT_EQ(runSecmap(dir, {"--threads", "2", "m.toml"}).exitStatus, 0);
    EXPECT_EQ(testsupport::readFile(dir + "/m.csv"), whole);
}

// A run killed once its part file holds its head and `rows` rows (the
// kill lands in that state whatever the machine's load).
void killWithRowsIn(const std::string& dir, std::size_t rows)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        ::unlink((dir + "/m.csv").c_str());
        ::unlink((dir + "/m.csv.part").c_str());
        if (signalOnceLinesAreIn(dir, {"--threads", "2", "m.toml"}, "m.csv.part", 2 + rows)) return;
    }
    FAIL() << "no run was still going once " << rows << " rows were in";
}

#ifdef MPIRUN_BIN
// One process killed, three ranks to finish: rank 0 reads the part file and
// the ranks share only what is left.
TEST_F(SecmapRestart, RanksContinueAKilledRun)
{
    killWithRowsIn(dir, 16);
    const testsupport::ChildResult r = runSecmapRanks(dir, "3", {"--threads", "2", "m.toml"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(testsupport::readFile(dir + "/m.csv"), whole);
}
#endif

// A part file of another map is left alone: nothing is computed or written.
TEST_F(SecmapRestart, PartFileOfAnotherMapIsRefusedAndKept)
{
    killWithRowsIn(dir, 1);
    ASSERT_TRUE(testsupport::fileExists(dir + "/m.csv.part"));
    const std::string before = testsupport::readFile(dir + "/m.csv.part");
    std::string other = MAP;
    other.replace(other.find("1.0"), 3, "1.5");
    testsupport::writeFile(dir + "/m.toml", other);
    const testsupport::ChildResult r = runSecmap(dir, {"m.toml"});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.err,
              "secmap: m.csv.part:1: the part file was begun for another map (or planets, "
              "or averaging); remove it to start again\n");
    EXPECT_EQ(testsupport::readFile(dir + "/m.csv.part"), before);
    EXPECT_FALSE(testsupport::fileExists(dir + "/m.csv"));
}

}  // namespace
