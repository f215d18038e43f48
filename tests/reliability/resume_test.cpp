// Runs killed and resumed. driftsys and driftbody run a deck of many steps
// into an output file that already holds an earlier run's line; each run
// is ended by SIGKILL, SIGINT or SIGTERM at a random moment, then resumed
// with --resume and killed again, several times, and finally resumed to its
// end, under each integration method and averaging. However many kills and wherever they
// fall, the finished output file
// is byte for byte the uninterrupted run's, and each resumed run's console
// continues the uninterrupted console from the first step whose records
// were not yet on file. The checkpoint interval is drawn per run too
// (every step, a few milliseconds, the default), so the resumes start from
// the first checkpoint, a periodic one, or one written by the handler.
//
// The moments come from a seeded generator; the seed is printed, and
// SECDRIFT_RESUME_SEED=<seed> replays the same moments.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "child.h"
#include "decks.h"
#include "resume_support.h"
#include "sample_share.h"
#include "spawn.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int KILLS = 4;            // kills within one run, each followed by a resume
constexpr int CHAINS = 3;           // runs per case (sample_share.h may run fewer)
constexpr auto TARGET_RUN = 300ms;  // how long the uninterrupted run is made to last
constexpr int CALIBRATION_STEPS = 40;

std::uint64_t baseSeed()
{
    static const std::uint64_t seed = seedFromEnvironment("SECDRIFT_RESUME_SEED");
    return seed;
}

struct ResumeCase {
    const char* name;
    const ProgramFiles* program;
    int sig;
    std::vector<std::string> args;              // the run's options, repeated with --resume
    std::vector<std::string> planets = GIANTS;  // the deck's planets
};

void PrintTo(const ResumeCase& c, std::ostream* os)
{
    *os << c.name;
}

class KillAndResume : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(KillAndResume, FinishesWithTheUninterruptedBytes)
{
    const ResumeCase& c = GetParam();
    const ProgramFiles& p = *c.program;
    const std::uint64_t seed = baseSeed() + static_cast<std::uint64_t>(c.sig) * 1000 +
                               std::hash<std::string>{}(c.name) % 1000;
    std::cout << "kill moments: SECDRIFT_RESUME_SEED=" << baseSeed() << " (this case draws from "
              << seed << ")\n";
    RecordProperty("resume_seed", std::to_string(baseSeed()));
    std::mt19937_64 random(seed);

    const std::string dir = testsupport::makeTempDir("resume");
    const RunFiles files{p, dir, c.args, c.planets};
    const Reference calibration = files.reference(CALIBRATION_STEPS);
    const int steps = stepsLasting(TARGET_RUN, calibration.runTime, CALIBRATION_STEPS, 50000);
    const Reference ref = files.reference(steps);
    ASSERT_FALSE(HasFailure());
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(ref.runTime).count();
    // Within the first 60 % of a whole run's time, so that most runs,
    // resumed ones too, are still going when their signal comes.
    std::uniform_int_distribution<long long> moment(0, span * 6 / 10);
    const char* const intervals[] = {"0", "0.003", "10"};
    std::uniform_int_distribution<int> interval(0, 2);

    int resumedMidRun = 0;
    int killsLanded = 0;
    const int chains = testsupport::sampleCount(CHAINS);
    for (int chain = 0; chain < chains; ++chain) {
        files.startOutput();
        bool fresh = true;  // no checkpoint yet: the next run starts afresh
        for (int k = 0; k <= KILLS; ++k) {
            const bool last = k == KILLS;  // the last run goes to its end
            const std::string before = files.output();
            const std::size_t skippedSteps = fresh ? 0 : files.stepsOnFile(before);
            ::setenv("SECDRIFT_CHECKPOINT_SECONDS", intervals[interval(random)], 1);
            std::vector<std::string> args = c.args;
            if (!fresh) args.push_back("--resume");
            SpawnOptions options;
            options.noLeakCheck = true;  // see kill_test.cpp: a signal in the leak scan is not ours
            Spawned child(p.binary, dir, options, args);
            ASSERT_TRUE(child.waitForHandlers(10s));
            const auto delay = std::chrono::microseconds(moment(random));
            SCOPED_TRACE("chain " + std::to_string(chain) + ", run " + std::to_string(k) +
                         (fresh ? " (fresh)" : " (resumed)") + ", signal after " +
                         std::to_string(delay.count()) + " us");
            if (!last) {
                std::this_thread::sleep_for(delay);
                child.signal(c.sig);
            }
            const Ended e = child.finish(60s);
            ::unsetenv("SECDRIFT_CHECKPOINT_SECONDS");
            ASSERT_FALSE(e.hung);
            const std::string output = files.output();
            ASSERT_TRUE(startsWith(ref.output, output))
                << "the output file departs from the uninterrupted run's";
            // The console continues the uninterrupted one from the first step
            // not yet on file: all of the rest at a normal end, a prefix of whole
            // lines when a signal ended it.
            const std::string rest = dropLines(ref.console, skippedSteps);
            if (e.exitStatus == 0) {
                EXPECT_EQ(e.err, "");
                EXPECT_EQ(e.out, rest);
                EXPECT_EQ(output, ref.output);
                EXPECT_FALSE(testsupport::fileExists(dir + "/" + files.checkpoint()))
                    << "a finished run leaves its checkpoint";
                if (!fresh) ++resumedMidRun;
                break;
            }
            ASSERT_FALSE(last) << "the last run did not finish: " << e.err;
            ASSERT_TRUE(wholeLinePrefix(e.out, rest)) << "the console does not continue the run's";
            if (c.sig == SIGKILL) {
                EXPECT_EQ(e.signal, SIGKILL);
            } else {
                EXPECT_EQ(e.exitStatus, 1) << e.err;
            }
            const bool checkpointed = testsupport::fileExists(dir + "/" + files.checkpoint());
            if (!checkpointed && output == ref.output) {
                // Ended on its way out, after its last record: nothing to resume.
                break;
            }
            ASSERT_TRUE(checkpointed || fresh) << "a resumed run lost its checkpoint";
            fresh = !checkpointed;
            ++killsLanded;
            if (!checkpointed) {
                // Ended before its first checkpoint (still reading its deck): at
                // most a header is out, and the user starts again.
                ASSERT_LE(countLines(output) - countLines(files.earlier()), 1u);
                files.startOutput();
            }
        }
        EXPECT_EQ(files.output(), ref.output) << "chain " << chain;
    }
    std::cout << c.name << ": " << chains << " runs of " << KILLS << " kills at most, "
              << killsLanded << " kills mid-run, " << resumedMidRun
              << " runs finished by a resume (" << steps << " steps)\n";
    testsupport::removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(
    RandomMoments, KillAndResume,
    ::testing::Values(
        ResumeCase{"DriftsysSigkill", &DRIFTSYS_FILES, SIGKILL, {}},
        ResumeCase{"DriftsysSigint", &DRIFTSYS_FILES, SIGINT, {}},
        ResumeCase{"DriftsysSigterm", &DRIFTSYS_FILES, SIGTERM, {}},
        ResumeCase{"DriftbodySigkill", &DRIFTBODY_FILES, SIGKILL, {}},
        ResumeCase{"DriftbodySigint", &DRIFTBODY_FILES, SIGINT, {}},
        ResumeCase{"DriftbodySigterm", &DRIFTBODY_FILES, SIGTERM, {}},
        // The higher-order methods: the adaptive controller's
        // step carries over a resume, so the steps taken are
        // those of the uninterrupted run.
        ResumeCase{"DriftsysRk4Sigkill", &DRIFTSYS_FILES, SIGKILL, {"--method", "rk4"}},
        ResumeCase{"DriftsysAdaptiveSigint",
                   &DRIFTSYS_FILES,
                   SIGINT,
                   {"--method", "adaptive", "--tolerance", "1e-11"}},
        ResumeCase{"DriftbodyRk4Sigterm", &DRIFTBODY_FILES, SIGTERM, {"--method=rk4"}},
        ResumeCase{"DriftbodyAdaptiveSigkill",
                   &DRIFTBODY_FILES,
                   SIGKILL,
                   {"--method", "adaptive", "--tolerance", "1e-11"}},
        // Gauss's rings: under adaptive the records are taken
        // from the continuous extension of a step that spans
        // many of them, which a resume must take up again.
        ResumeCase{"DriftsysRingsSigterm", &DRIFTSYS_FILES, SIGTERM, {"--averaging", "rings"}},
        ResumeCase{"DriftsysRingsAdaptiveSigkill",
                   &DRIFTSYS_FILES,
                   SIGKILL,
                   {"--averaging", "rings", "--method", "adaptive"}},
        ResumeCase{"DriftbodyRingsSigint", &DRIFTBODY_FILES, SIGINT, {"--averaging", "rings"}},
        ResumeCase{"DriftbodyRingsAdaptiveSigterm",
                   &DRIFTBODY_FILES,
                   SIGTERM,
                   {"--averaging", "rings", "--method", "adaptive"}},
        ResumeCase{"DriftsysRingsRk4Sigint",
                   &DRIFTSYS_FILES,
                   SIGINT,
                   {"--averaging", "rings", "--method", "rk4"}},
        // The symplectic method forms its linear part again, the same
        // bits, and carries nothing else across a step.
        ResumeCase{"DriftsysSymplecticRingsSigkill",
                   &DRIFTSYS_FILES,
                   SIGKILL,
                   {"--averaging", "rings", "--method", "symplectic"}},
        ResumeCase{"DriftbodySymplecticSigint",
                   &DRIFTBODY_FILES,
                   SIGINT,
                   {"--method", "symplectic", "--tolerance", "1e-13"}},
        // The extra rate terms go on in the resumed run as in the first.
        ResumeCase{"DriftsysTermsRk4Sigkill",
                   &DRIFTSYS_FILES,
                   SIGKILL,
                   {"--method", "rk4", "--gr", "--j2", "1e-7", "--radius", "0.00465"}},
        ResumeCase{"DriftbodyTermsEulerSigterm", &DRIFTBODY_FILES, SIGTERM, {"--gr"}},
        // --osculating converts the deck again, to the same bits.
        ResumeCase{"DriftsysOsculatingRk4Sigterm",
                   &DRIFTSYS_FILES,
                   SIGTERM,
                   {"--method", "rk4", "--osculating", "--longitudes", "34.39644051,49.95424423"},
                   // Saturn at the J2000 table's a: GIANTS' 9.5549 AU lies too
                   // near the 5:2 for the conversion.
                   {GIANTS[0], "9.5367 0.0539 2.486 113.66 92.60 2.8589e-04"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reliability
