// The point library against whole pointgrad runs: the record it computes on
// the calling thread, formatted, is pointgrad's record byte for byte, the
// same bits as the shared pool's, on any number of threads at once; its
// refusal is pointgrad's refusal line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "child.h"
#include "point_text.h"

namespace {

struct Case {
    const char* name;
    double a, e, i, lnod, lper;
    int planets;  // the first this many of the eight
};

const Case CASES[] = {
    {"Vesta", 2.3615, 0.0887, 7.1406, 103.851, 255.07, 8},
    {"EccentricInclinedJupiterOnly", 3.1, 0.45, 38.5, -20.0, 400.0, 5},
    {"NearCircularFlat", 1.9, 1e-4, 0.0, 0.0, 0.0, 8},
    {"NoPlanet", 2.5, 0.1, 10.0, 20.0, 30.0, 0},
};

pointgrad::PointInput input(const Case& c)
{
    pointgrad::PointInput in;
    pointtext::eightPlanets(in);
    in.Mcentral = 1.0;
    in.a = c.a;
    in.e = c.e;
    in.i = c.i;
    in.lnod = c.lnod;
    in.lper = c.lper;
    in.planetCount = c.planets;
    return in;
}

bool sameBits(const pointgrad::PointRecord& x, const pointgrad::PointRecord& y)
{
    return std::memcmp(&x, &y, sizeof x) == 0;
}

std::string pointgradRecord(const pointgrad::PointInput& in, testsupport::ChildResult* r)
{
    const testsupport::ProgramRun run = testsupport::runProgram(
        POINTGRAD_BIN, "pointgrad.ent", pointtext::deck(in), "pointgrad.sal");
    *r = run.r;
    const std::size_t eol = run.sal.find("\r\n");
    return eol == std::string::npos ? std::string() : run.sal.substr(eol + 2);
}

TEST(PointLibrary, EveryCaseIsPointgradsRecordOnAnyNumberOfThreads)
{
    secular::initConstants();
    secular::startWorkers(4);  // the shared pool, working while the other threads evaluate
    const int n = static_cast<int>(std::size(CASES));
    // Every case on its own thread, twice over, all at once: once on the
    // calling thread, once through the shared pool.
    std::vector<pointgrad::PointRecord> concurrent(2 * n);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2 * n; ++t) {
        threads.emplace_back([&, t] {
            auto work = pointgrad::makeWorkspace();
            concurrent[t] = pointgrad::evaluatePoint(
                input(CASES[t % n]), *work,
                t < n ? pointgrad::onCallingThread() : secular::Execution{});
        });
    }
    for (std::thread& t : threads)
        t.join();

    auto work = pointgrad::makeWorkspace();
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(CASES[k].name);
        const pointgrad::PointInput in = input(CASES[k]);
        ASSERT_FALSE(pointgrad::refusalOf(in).refused());
        const pointgrad::PointRecord alone = pointgrad::evaluatePoint(in, *work);
        EXPECT_TRUE(sameBits(alone, concurrent[k]));
        EXPECT_TRUE(sameBits(alone, concurrent[k + n]));
        EXPECT_TRUE(sameBits(alone, pointgrad::evaluatePoint(in, *work, secular::Execution{})));
        secular::Execution reference;
        reference.reference = true;
        EXPECT_TRUE(sameBits(alone, pointgrad::evaluatePoint(in, *work, reference)));
        testsupport::ChildResult r;
        EXPECT_EQ(pointtext::record(alone), pointgradRecord(in, &r));
        EXPECT_EQ(r.exitStatus, 0);
    }
}

TEST(PointLibrary, RefusalTextIsPointgradsRefusal)
{
    secular::initConstants();
    struct Refused {
        double e, lper;
        bool fifteenPlanets;
    } cases[] = {{0.9999995, 30.0, false}, {0.2, 2e7, false}, {0.2, 30.0, true}};
    for (const Refused& c : cases) {
        pointgrad::PointInput in = input({"", 2.5, c.e, 10.0, 20.0, c.lper, 8});
        std::string deckText = pointtext::deck(in);
        if (c.fifteenPlanets) {
            // One more than the input holds: the count alone is refused.
            in.planetCount = 15;
            deckText.replace(deckText.find("\n8\n"), 3, "\n15\n");
            for (int k = 8; k < 15; ++k)
                deckText += "5.2 0.05 1.3 100.5 14.7 9.5e-4\n";
        }
        const pointgrad::Refusal refusal = pointgrad::refusalOf(in);
        ASSERT_TRUE(refusal.refused());
        const testsupport::ProgramRun run =
            testsupport::runProgram(POINTGRAD_BIN, "pointgrad.ent", deckText, "pointgrad.sal");
        EXPECT_EQ(run.r.exitStatus, 3);
        EXPECT_EQ(run.r.err, "pointgrad: deck refused: " + refusal.text() + "\r\n");
    }
}

}  // namespace

// One workspace kept over points, as a map keeps it: the planets' samples
// of the previous point serve the next only when every planet is the same
// bits. Each record equals one from a fresh workspace, when the planets
// stay, when a single planet moves by one unit in the last place, and when
// the count changes.
TEST(PointLibrary, KeptWorkspaceGivesAFreshWorkspacesRecord)
{
    secular::initConstants();
    pointgrad::PointInput base = input(CASES[0]);
    pointgrad::PointInput nudged = base;
    nudged.planets[4].a = std::nextafter(nudged.planets[4].a, 1e9);
    pointgrad::PointInput fewer = base;
    fewer.planetCount = 7;
    pointgrad::PointInput otherBody = base;
    otherBody.a = 2.9;
    const pointgrad::PointInput sequence[] = {base, base, nudged, otherBody, base, fewer, base};
    auto kept = pointgrad::makeWorkspace();
    for (const pointgrad::PointInput& in : sequence) {
        auto fresh = pointgrad::makeWorkspace();
        const pointgrad::PointRecord expected = pointgrad::evaluatePoint(in, *fresh);
        EXPECT_TRUE(sameBits(expected, pointgrad::evaluatePoint(in, *kept)));
    }
    EXPECT_FALSE(
        sameBits(pointgrad::evaluatePoint(base, *kept), pointgrad::evaluatePoint(nudged, *kept)));
}
