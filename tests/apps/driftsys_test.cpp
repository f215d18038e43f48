// Whole driftsys runs in a fresh folder: console, "evolucion.sal", standard
// error and the way the process ended, compared byte for byte.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "child.h"
#include "deck_builders.h"
#include "expect.h"
#include "programs.h"
#include "driftsys.h"
#include "mutual_rates.h"
#include "textio/record.h"

namespace {

const std::string ZERO = "  0.0000000000E+00";  // the last field of every step-1 record

using testsupport::DRIFTSYS_FILES;
using testsupport::driftsysDeck;
using testsupport::expectCleanEnd;
using testsupport::runDeck;
using Outcome = testsupport::ProgramRun;

// Step 1 writes the deck's elements after the six normalisation tests, at
// t = dt, with 0.0 in the last field; its rates are computed but with
// nsteps = 1 never applied. One planet per case, all in one system.
struct StepOneCase {
    const char* planet;  // a e i lnod lper m, as in the deck
    const char* record;  // fields 2..6 of its record
};

TEST(DriftsysRun, SingleStepWritesTheNormalisedDeckElements)
{
    const std::vector<StepOneCase> cases{
        // i < 0 flips it and adds 180 to lnod (430), which test 5 brings to 70.
        {"5.2 0.05 -10 250 30 1e-3", "  1 0.05000  10.0000  70.0000  30.0000"},
        // Exactly 360 is left as it is; a negative zero prints as zero.
        {"9.5 0.05 2.5 113.6 360 3e-4", "  2 0.05000   2.5000 113.6000 360.0000"},
        {"19.2 0.04 0.77 -0.0 -0.0 4e-5", "  3 0.04000   0.7700   0.0000   0.0000"},
        // e < 0 flips it and adds 180 to lper; negative lnod gains one turn.
        {"30.1 -0.01 1.77 -30 200 5e-5", "  4 0.01000   1.7700 330.0000  20.0000"},
        // Only one turn per step, and an inclination above 180 stays.
        {"40.0 0.2 200 725 -400 1e-6", "  5 0.20000 200.0000 365.0000 -40.0000"},
    };
    std::vector<std::string> planets;
    std::string want;
    for (const StepOneCase& c : cases) {
        planets.push_back(c.planet);
        want += std::string(" 0.10000E+04") + c.record + ZERO + "\r\n";
    }
    const Outcome out = runDeck(DRIFTSYS_FILES, driftsysDeck(planets, "1000.0 1"));
    expectCleanEnd(out);
    EXPECT_EQ(out.r.out, "  1000.\r\n");
    EXPECT_EQ(out.sal, want);
    EXPECT_EQ(std::string(" 0.10000E+04") + cases[0].record + ZERO, want.substr(0, 68));
}

// A lone planet has zero rates (some negative zeros): lper of exactly 360
// stays 360.0000 step after step, and the clock adds dt each step.
TEST(DriftsysRun, LonePlanetStandsStillAtExactly360)
{
    const Outcome out = runDeck(
        DRIFTSYS_FILES, driftsysDeck({"5.2026 0.0485 1.303 100.46 360 9.5479e-04"}, "2500.0 3"));
    expectCleanEnd(out);
    EXPECT_EQ(out.r.out, "  2500.\r\n  5000.\r\n  7500.\r\n");
    const std::string fields = "  1 0.04850   1.3030 100.4600 360.0000" + ZERO + "\r\n";
    EXPECT_EQ(out.sal, " 0.25000E+04" + fields + " 0.50000E+04" + fields + " 0.75000E+04" + fields);
}

// With no planet (np = 0 or negative: no planet line is read) each step
// still prints its time and opens and closes the file, which stays empty.
TEST(DriftsysRun, NoPlanetPrintsTimesAndLeavesAnEmptyFile)
{
    for (const std::string np : {"0", "-2"}) {
        const Outcome out = runDeck(DRIFTSYS_FILES, driftsysDeck({}, "0.5 3", np));
        expectCleanEnd(out);
        EXPECT_EQ(out.r.out, "  0.5\r\n  1.\r\n  1.5\r\n") << "np " << np;
        EXPECT_TRUE(out.salExists) << "np " << np;
        EXPECT_EQ(out.sal, "") << "np " << np;
    }
    // No rate is computed, so a central mass of zero is not refused.
    std::string massless = driftsysDeck({}, "0.5 3", "0");
    massless.replace(massless.rfind("1.0"), 3, "0");
    const Outcome out = runDeck(DRIFTSYS_FILES, massless);
    expectCleanEnd(out);
    EXPECT_EQ(out.r.out, "  0.5\r\n  1.\r\n  1.5\r\n");
}

// No step: nothing printed, and the output file neither created nor touched.
TEST(DriftsysRun, NoStepTouchesNothing)
{
    for (const std::string steps : {"0", "-3"}) {
        const Outcome out =
            runDeck(DRIFTSYS_FILES, driftsysDeck({"5.2 0.05 1.3 100 15 1e-3"}, "1000.0 " + steps));
        expectCleanEnd(out);
        EXPECT_EQ(out.r.out, "") << "nsteps " << steps;
        EXPECT_EQ(out.files, std::vector<std::string>{"driftsys.ent"}) << "nsteps " << steps;
    }
}

// A second run appends after the first (and after anything already there),
// with no separator.
TEST(DriftsysRun, SecondRunAppends)
{
    const Outcome out = runDeck(
        DRIFTSYS_FILES, driftsysDeck({"5.2 0.05 1.3 100 15 1e-3"}, "1000.0 1"), 2, "earlier\r\n");
    expectCleanEnd(out);
    const std::string rec = " 0.10000E+04  1 0.05000   1.3000 100.0000  15.0000" + ZERO + "\r\n";
    EXPECT_EQ(out.sal, "earlier\r\n" + rec + rec);
}

// Three planets, two steps: step 1 carries 0.0 in every last field, step 2
// in every record planet 3's Rsec of step 1 (computed here from the same
// elements), and the elements of step 2 have moved by one Euler step.
TEST(DriftsysRun, EveryRecordOfAStepCarriesTheLastPlanetsRsec)
{
    const std::vector<secular::DegreeElements> sys{
        {5.2029, 0.0484, 1.3044, 100.4739, 14.7285, 9.54792e-04},
        {9.5367, 0.0539, 2.4860, 113.6624, 92.5989, 2.85886e-04},
        {19.1892, 0.0473, 0.7726, 74.0169, 170.9543, 4.36624e-05}};
    std::vector<std::string> lines;
    driftsys::PlanetTable table;
    table.np = 3;
    for (int p = 1; p <= 3; ++p) {
        const secular::DegreeElements& pl = sys[static_cast<std::size_t>(p - 1)];
        table.planet(p) = pl;
        char line[160];  // six %.17g fields of at most 24 characters each
        std::snprintf(line, sizeof line, "%.17g %.17g %.17g %.17g %.17g %.17g", pl.a, pl.e, pl.i,
                      pl.lnod, pl.lper, pl.m);
        lines.push_back(line);
    }
    const Outcome out = runDeck(DRIFTSYS_FILES, driftsysDeck(lines, "1000.0 2"));
    expectCleanEnd(out);

    secular::initConstants();
    static driftsys::CoreTables core;  // 320 KB of samples: static storage
    double Rsec[4] = {};
    for (int p = 1; p <= 3; ++p)
        Rsec[p] = driftsys::mutualRates(p, table, 1.0, core).Rsec;
    char last[18], first[18];
    textio::formatEField(18, 10, Rsec[3], last);
    textio::formatEField(18, 10, Rsec[1], first);
    const std::string want(last, 18);
    ASSERT_NE(want, std::string(first, 18));  // the planets' Rsec tell apart

    ASSERT_EQ(out.sal.size(), 6u * 70u);
    std::vector<std::string> rec;
    for (std::size_t k = 0; k < 6; ++k)
        rec.push_back(out.sal.substr(70 * k, 70));
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(rec[k].substr(50, 20), ZERO + "\r\n");
        EXPECT_EQ(rec[k + 3].substr(0, 15), " 0.20000E+04  " + std::to_string(k + 1));
        EXPECT_EQ(rec[k + 3].substr(50, 18), want);
        EXPECT_NE(rec[k + 3].substr(15, 35), rec[k].substr(15, 35));
    }
}

// The largest system the body table holds runs; one more is refused right
// after np is read, before anything else is read or written — even when
// the deck ends there.
TEST(DriftsysRun, SixteenPlanetsRun)
{
    std::vector<std::string> planets;
    for (int k = 1; k <= 16; ++k) {
        planets.push_back(std::to_string(1.0 + 1.5 * k) + " 0.03 1.5 " + std::to_string(20 * k) +
                          " " + std::to_string(35 * k) + " 1e-5");
    }
    const Outcome out = runDeck(DRIFTSYS_FILES, driftsysDeck(planets, "100.0 1"));
    expectCleanEnd(out);
    EXPECT_EQ(out.sal.size(), 16u * 70u);
    EXPECT_EQ(out.sal.substr(15 * 70, 15), " 0.10000E+03 16");
}

struct Refusal {
    const char* name;
    std::string deck;
};

// Shown in the test's name instead of the case's bytes.
void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.name;
}

class DriftsysRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(DriftsysRefusal, SeventeenPlanetsRefusedAtOnce)
{
    const Outcome out = runDeck(DRIFTSYS_FILES, GetParam().deck);
    EXPECT_EQ(out.r.exitStatus, 3);
    EXPECT_EQ(out.r.err,
              "driftsys: deck refused: number of planets is 17; at most 16 planets fit the body "
              "table\r\n");
    EXPECT_EQ(out.r.out, "");
    EXPECT_EQ(out.files, std::vector<std::string>{"driftsys.ent"});
}

INSTANTIATE_TEST_SUITE_P(
    Decks, DriftsysRefusal,
    ::testing::Values(
        Refusal{"FullDeck",
                driftsysDeck(std::vector<std::string>(17, "5.2 0.05 1.3 100 15 1e-3"), "1000.0 2")},
        Refusal{"DeckEndsAfterNp", "Number of planets\n17\n"},
        Refusal{"NothingElseIsRead", "Number of planets\n17\nnot a label\nnot numbers\n"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A system whose rates could only be non-finite is refused once the deck is
// read, before the first step writes anything; without a step (or a planet)
// no rate is computed and nothing is refused.
struct RatelessCase {
    const char* name;
    std::string deck;
    std::string message;  // "" for a run without a step
};

void PrintTo(const RatelessCase& c, std::ostream* os)
{
    *os << c.name;
}

class DriftsysRateless : public ::testing::TestWithParam<RatelessCase> {};

TEST_P(DriftsysRateless, RefusedBeforeTheFirstStep)
{
    const RatelessCase& c = GetParam();
    const Outcome out = runDeck(DRIFTSYS_FILES, c.deck);
    EXPECT_EQ(out.r.out, "");
    EXPECT_EQ(out.files, std::vector<std::string>{"driftsys.ent"});
    if (c.message.empty()) {
        expectCleanEnd(out);
    } else {
        EXPECT_EQ(out.r.exitStatus, 3);
        EXPECT_EQ(out.r.err, "driftsys: deck refused: " + c.message + "\r\n");
    }
}

const std::string GIANT = "5.2 0.05 1.3 100 15 1e-3";

std::string withMass(const std::string& deckText, const std::string& mass)
{
    return deckText.substr(0, deckText.rfind("1.0\n")) + mass + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Decks, DriftsysRateless,
    ::testing::Values(
        RatelessCase{"PlanetAxisZero", driftsysDeck({GIANT, "0 0.05 2.5 113 92 3e-4"}, "1000.0 2"),
                     "semi-major axis of planet 2 (AU) is 0; the rates need a positive, finite a"},
        RatelessCase{"PlanetAxisNegative", driftsysDeck({"-5.5 0.05 1.3 100 15 1e-3"}, "1000.0 1"),
                     "semi-major axis of planet 1 (AU) is -5.5; the rates need a positive, "
                     "finite a"},
        RatelessCase{
            "PlanetAxisNotANumber", driftsysDeck({GIANT, "1e400 0.05 2.5 113 92 3e-4"}, "1000.0 1"),
            "semi-major axis of planet 2 (AU) is inf; the rates need a positive, finite a"},
        RatelessCase{"CentralMassZero", withMass(driftsysDeck({GIANT}, "1000.0 2"), "0.0"),
                     "central mass (solar masses) is 0; the rates need a positive, finite mass"},
        RatelessCase{"CentralMassNegative", withMass(driftsysDeck({GIANT}, "1000.0 2"), "-1"),
                     "central mass (solar masses) is -1; the rates need a positive, finite mass"},
        RatelessCase{"NoStep",
                     withMass(driftsysDeck({"-5.2 0.05 1.3 100 15 1e-3"}, "1000.0 0"), "0"), ""}),
    [](const ::testing::TestParamInfo<RatelessCase>& info) {
        return std::string(info.param.name);
    });

// The missing deck is the first I/O operation: the report shows no layout,
// the console stays empty and no output file appears.
TEST(DriftsysRun, MissingDeckAbortsWithTheReport)
{
    const Outcome out = runDeck(DRIFTSYS_FILES, "");
    EXPECT_EQ(out.r.signal, SIGABRT);
    EXPECT_EQ(out.r.out, "");
    EXPECT_EQ(out.r.err,
              "open: No such file or directory\r\n"
              "apparent state: unit 1 named driftsys.ent\r\n"
              "lately writing direct unformatted external IO\r\n");
    EXPECT_TRUE(out.files.empty());
}

// A deck that ends before Mcentral fails before any step: nothing printed
// or written.
TEST(DriftsysRun, DeckEndingEarlyFailsBeforeAnyStep)
{
    const Outcome out =
        runDeck(DRIFTSYS_FILES,
                "Number of planets\n1\nPlanets\n5.2 0.05 1.3 100 15 1e-3\ndt nsteps\n"
                "1000.0 2\nCentral mass\n");
    EXPECT_EQ(out.r.signal, SIGABRT);
    EXPECT_EQ(out.r.out, "");
    EXPECT_EQ(out.r.err,
              "list in: end of file\r\n"
              "apparent state: unit 1 named driftsys.ent\r\n"
              "last format: list io\r\n"
              "lately reading sequential formatted external IO\r\n");
    EXPECT_EQ(out.files, std::vector<std::string>{"driftsys.ent"});
}

// The bundled example (the four giant planets) reproduces its committed
// records and console byte for byte, so its README cannot drift from the code.
TEST(DriftsysRun, BundledExampleMatchesItsExpectedOutput)
{
    const std::string ex = DRIFTSYS_EXAMPLE_DIR;
    const Outcome out = runDeck(DRIFTSYS_FILES, testsupport::readFile(ex + "/driftsys.ent"));
    expectCleanEnd(out);
    EXPECT_EQ(out.r.out, testsupport::readFile(ex + "/expected/stdout"));
    EXPECT_EQ(out.sal, testsupport::readFile(ex + "/expected/evolucion.sal"));
}

}  // namespace
