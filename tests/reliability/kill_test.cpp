// Runs ended at random moments. driftsys and driftbody run a deck of many
// steps and are stopped by SIGKILL, SIGINT or SIGTERM at a random moment
// of their run, twenty times for each signal. Whatever the moment, the
// output file holds a byte-exact prefix of the uninterrupted run's output
// made of whole records, and the console a prefix of whole lines. SIGINT
// and SIGTERM also give their message and exit status 1, and the console
// then shows every step whose records reached the file (close-all flushed
// it): records and time lines agree to within the one step in progress.
//
// The moments come from a seeded generator; the seed is printed, and
// SECDRIFT_KILL_SEED=<seed> replays the same moments.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include <unistd.h>

#include "child.h"
#include "decks.h"
#include "sample_share.h"
#include "spawn.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int KILLS = 20;           // per program and signal (sample_share.h may run fewer)
constexpr auto TARGET_RUN = 250ms;  // how long the uninterrupted run is made to last
constexpr int CALIBRATION_STEPS = 40;

std::uint64_t baseSeed()
{
    static const std::uint64_t seed = seedFromEnvironment("SECDRIFT_KILL_SEED");
    return seed;
}

struct KillCase {
    const char* name;
    const ProgramFiles* program;
    int sig;
    const char* message;  // on standard error, for SIGINT and SIGTERM
};

void PrintTo(const KillCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string deckWithSteps(const ProgramFiles& p, int steps)
{
    if (p.name == std::string("driftsys")) return driftsysDeck("10.0 " + std::to_string(steps));
    return driftbodyDeck("1.0 " + std::to_string(steps));
}

struct Reference {
    std::string output;
    std::string console;
    Clock::duration runTime;
};

Reference runReference(const ProgramFiles& p, const std::string& dir, int steps)
{
    testsupport::writeFile(dir + "/" + p.deck, deckWithSteps(p, steps));
    ::unlink((dir + "/" + p.output).c_str());
    const auto start = Clock::now();
    const Ended e = runToEnd(p.binary, dir, 60s);
    const auto runTime = Clock::now() - start;
    EXPECT_FALSE(e.hung);
    EXPECT_EQ(e.exitStatus, 0) << e.err;
    EXPECT_EQ(e.err, "");
    return {testsupport::readFile(dir + "/" + p.output), e.out, runTime};
}

class Kills : public ::testing::TestWithParam<KillCase> {};

TEST_P(Kills, LeaveWholeRecordsOfTheUninterruptedRun)
{
    const KillCase& c = GetParam();
    const ProgramFiles& p = *c.program;
    const std::uint64_t seed = baseSeed() + static_cast<std::uint64_t>(c.sig) * 1000 +
                               (p.name == std::string("driftsys") ? 1 : 2);
    std::cout << "kill moments: SECDRIFT_KILL_SEED=" << baseSeed() << " (this case draws from "
              << seed << ")\n";
    RecordProperty("kill_seed", std::to_string(baseSeed()));
    std::mt19937_64 random(seed);

    // A deck long enough for TARGET_RUN in this build (optimised or under
    // sanitizers): the step count scales with a short calibration run.
    const std::string dir = testsupport::makeTempDir("kill");
    const Reference calibration = runReference(p, dir, CALIBRATION_STEPS);
    const int steps = stepsLasting(TARGET_RUN, calibration.runTime, CALIBRATION_STEPS, 100000);
    const Reference ref = runReference(p, dir, steps);
    ASSERT_FALSE(HasFailure());
    const std::size_t planets = GIANTS.size();
    const bool header = p.name == std::string("driftbody");
    const std::size_t totalRecords = countLines(ref.output) - (header ? 1 : 0);

    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(ref.runTime).count());
    int midRun = 0;
    const int kills = testsupport::sampleCount(KILLS);
    for (int k = 0; k < kills; ++k) {
        ::unlink((dir + "/" + p.output).c_str());
        const auto delay = std::chrono::microseconds(moment(random));
        // A build under AddressSanitizer scans for leaks as the process exits,
        // with a helper task of its own: a signal in that scan makes the helper
        // complain on standard error. The leak check belongs to other tests.
        SpawnOptions options;
        options.noLeakCheck = true;
        Spawned child(p.binary, dir, options);
        // The moment counts from the end of start-up, once the handlers are
        // in place; before that a signal would meet no program yet.
        ASSERT_TRUE(child.waitForHandlers(10s)) << "start-up did not install the signal handlers";
        std::this_thread::sleep_for(delay);
        child.signal(c.sig);
        const Ended e = child.finish(20s);
        ASSERT_FALSE(e.hung) << "still running 20 s after the signal (kill " << k << ")";
        const std::string output = testsupport::readFile(dir + "/" + p.output);
        SCOPED_TRACE("kill " + std::to_string(k) + " after " + std::to_string(delay.count()) +
                     " us");

        // Each record goes out in one write, and an ending signal is taken only
        // between writes. SIGKILL is not taken by the program at all: the kernel
        // stops a write that is under way when the signal comes, between two
        // pages of the file. So a SIGKILL can cut the one record that crosses a
        // 4096-byte page boundary, exactly there, and nowhere else; any other
        // cut, or any other signal cutting a record, is a fault.
        const bool cutAtPage =
            c.sig == SIGKILL && startsWith(ref.output, output) && output.size() % 4096 == 0;
        ASSERT_TRUE(wholeLinePrefix(output, ref.output) || cutAtPage)
            << "the output file is not a prefix of whole records of the uninterrupted run ("
            << output.size() << " bytes, " << output.size() % 4096
            << " past a page; a prefix: " << startsWith(ref.output, output) << ")";
        ASSERT_TRUE(wholeLinePrefix(e.out, ref.console))
            << "the console is not a prefix of whole lines";
        if (e.exitStatus == 0) {
            // The run had ended before the signal came.
            EXPECT_EQ(output, ref.output);
            EXPECT_EQ(e.out, ref.console);
            EXPECT_EQ(e.err, "");
            continue;
        }
        if (output != ref.output) ++midRun;
        if (c.sig == SIGKILL) {
            EXPECT_EQ(e.signal, SIGKILL);
            EXPECT_EQ(e.err, "");
            continue;
        }
        EXPECT_EQ(e.signal, 0);
        EXPECT_EQ(e.exitStatus, 1);
        EXPECT_EQ(e.err, std::string(c.message) + "\r\n");
        // Each step prints its time line before its records go out.
        const std::size_t lines = countLines(output);
        const std::size_t records = lines - (header && lines > 0 ? 1 : 0);
        const std::size_t times = countLines(e.out);
        if (header) {
            EXPECT_LE(records, times);
            EXPECT_LE(times, records + 1);
        } else {
            EXPECT_LE((records + planets - 1) / planets, times);
            EXPECT_LE(times, records / planets + 1);
        }
    }
    std::cout << p.name << ", signal " << c.sig << ": " << kills << " kills, " << midRun
              << " before the last record (" << totalRecords << " records, " << steps
              << " steps)\n";
    testsupport::removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(
    RandomMoments, Kills,
    ::testing::Values(KillCase{"DriftsysSigkill", &DRIFTSYS_FILES, SIGKILL, nullptr},
                      KillCase{"DriftsysSigint", &DRIFTSYS_FILES, SIGINT, "Interrupt"},
                      KillCase{"DriftsysSigterm", &DRIFTSYS_FILES, SIGTERM, "Killed"},
                      KillCase{"DriftbodySigkill", &DRIFTBODY_FILES, SIGKILL, nullptr},
                      KillCase{"DriftbodySigint", &DRIFTBODY_FILES, SIGINT, "Interrupt"},
                      KillCase{"DriftbodySigterm", &DRIFTBODY_FILES, SIGTERM, "Killed"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reliability
