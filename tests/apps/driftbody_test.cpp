// Whole driftbody runs in a fresh folder: console, "driftbody.sal",
// standard error and the way the process ended, compared byte for byte.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "child.h"
#include "deck_builders.h"
#include "expect.h"
#include "planets.h"
#include "programs.h"

namespace {

const std::string HEADER = " T,a,e,i,lnod,lper,de/dt,di/dt,dln/dt,dlp/dt,Rsec,enc,R/Rmax\r\n";

// With no planet every partial is zero, so the four rates are zeros (some
// negative, printed unsigned), Rsec is 0, enc 0, and R/Rmax is 0 over the
// negative start value of Rmax, a negative zero printed as 0.000.
const std::string NO_PLANET_TAIL =
    "   0.000000E+00   0.000000E+00   0.000000E+00   0.000000E+00   0.000000000E+00  0   0.000\r\n";

using testsupport::DRIFTBODY_FILES;
using testsupport::driftbodyDeck;
using testsupport::expectCleanEnd;
using testsupport::JUPITER;  // J2000, a e i lnod lper m
using testsupport::runDeck;
using testsupport::SATURN;
using Outcome = testsupport::ProgramRun;

// Record k (0-based) of a file that starts with one header line.
std::string record(const std::string& sal, std::size_t k)
{
    const std::size_t width = 149 + 2;
    return sal.substr(HEADER.size() + k * width, width);
}

std::size_t recordCount(const std::string& sal)
{
    return sal.size() < HEADER.size() ? 0 : (sal.size() - HEADER.size()) / (149 + 2);
}

// ------------------------------------------------------------ steps and clock

TEST(DriftbodyRun, NoStepWritesTheHeaderAlone)
{
    for (const std::string steps : {"0", "-3"}) {
        const Outcome out = runDeck(DRIFTBODY_FILES,
                                    driftbodyDeck("2.5 0.1 10 20 30", {JUPITER}, "100.0 " + steps));
        expectCleanEnd(out);
        EXPECT_EQ(out.r.out, "") << "nsteps " << steps;
        EXPECT_EQ(out.sal, HEADER) << "nsteps " << steps;
    }
    // Without a step no rate is computed, so nothing is refused either.
    for (const std::string body : {"2.5 1.5 10 20 30", "-1 0.1 10 20 30"}) {
        const Outcome out = runDeck(DRIFTBODY_FILES, driftbodyDeck(body, {JUPITER}, "100.0 0"));
        expectCleanEnd(out);
        EXPECT_EQ(out.sal, HEADER) << body;
    }
}

TEST(DriftbodyRun, OneStepIsOneTimeLineAndOneRecordAtZero)
{
    const Outcome out = runDeck(DRIFTBODY_FILES, driftbodyDeck("2.5 0.1 10 20 30", {}, "100.0 1"));
    expectCleanEnd(out);
    EXPECT_EQ(out.r.out, "  0.\r\n");
    const std::string rec =
        "   0.000000E+00   2.5000   0.1000  10.0000  20.0000  30.0000" + NO_PLANET_TAIL;
    EXPECT_EQ(out.sal, HEADER + rec);
    EXPECT_EQ(rec.size(), 149u + 2u);
}

// The clock starts at -dt and adds dt before each step: 0 first, then
// backwards for a negative dt; each time line comes before its record.
TEST(DriftbodyRun, TimeRunsFromZeroByRepeatedSteps)
{
    const Outcome out =
        runDeck(DRIFTBODY_FILES, driftbodyDeck("2.5 0.1 10 20 30", {}, "-37.5 3", "-2"));
    expectCleanEnd(out);
    EXPECT_EQ(out.r.out, "  0.\r\n -37.5\r\n -75.\r\n");
    const std::string fields = "   2.5000   0.1000  10.0000  20.0000  30.0000" + NO_PLANET_TAIL;
    EXPECT_EQ(out.sal, HEADER + "   0.000000E+00" + fields + "  -0.375000E+02" + fields +
                           "  -0.750000E+02" + fields);
}

// A second run appends its own header and records after everything there.
TEST(DriftbodyRun, TwoRunsAppendTwoBlocks)
{
    const Outcome out = runDeck(DRIFTBODY_FILES, driftbodyDeck("2.5 0.1 10 20 30", {}, "100.0 1"),
                                2, "earlier\r\n");
    expectCleanEnd(out);
    EXPECT_EQ(out.r.out, "  0.\r\n");  // the second run's console
    const std::string block =
        HEADER + "   0.000000E+00   2.5000   0.1000  10.0000  20.0000  30.0000" + NO_PLANET_TAIL;
    EXPECT_EQ(out.sal, "earlier\r\n" + block + block);
}

// ------------------------------------------------------------ normalisation

// Without planets the rates are zeros and the elements never move, so two
// records show what the one-shot tests make of the deck's values in the
// first step and again in the second.
struct NormCase {
    const char* name;
    const char* body;    // a e i lnod lper, as in the deck
    const char* first;   // e, i, lnod, lper fields of record 1
    const char* second;  // the same of record 2
};

void PrintTo(const NormCase& c, std::ostream* os)
{
    *os << c.name;
}

class DriftbodyNormalise : public ::testing::TestWithParam<NormCase> {};

TEST_P(DriftbodyNormalise, FirstRecordsShowTheNormalisedDeck)
{
    const NormCase& c = GetParam();
    const Outcome out = runDeck(DRIFTBODY_FILES, driftbodyDeck(c.body, {}, "10.0 2"));
    expectCleanEnd(out);
    EXPECT_EQ(out.sal, HEADER + "   0.000000E+00   2.5000" + c.first + NO_PLANET_TAIL +
                           "   0.100000E+02   2.5000" + c.second + NO_PLANET_TAIL);
}

INSTANTIATE_TEST_SUITE_P(
    Decks, DriftbodyNormalise,
    ::testing::Values(
        NormCase{"NegativeInclination", "2.5 0.1 -5 30 40", "   0.1000   5.0000 210.0000  40.0000",
                 "   0.1000   5.0000 210.0000  40.0000"},
        NormCase{"NodeOf400", "2.5 0.1 10 400 40", "   0.1000  10.0000  40.0000  40.0000",
                 "   0.1000  10.0000  40.0000  40.0000"},
        NormCase{"NegativeEccentricity", "2.5 -0.1 10 30 40",
                 "   0.1000  10.0000  30.0000 220.0000", "   0.1000  10.0000  30.0000 220.0000"},
        // One turn per test and step: 725 reaches 5 only in the second step.
        NormCase{"OneTurnPerStep", "2.5 0.1 10 725 -400", "   0.1000  10.0000 365.0000 -40.0000",
                 "   0.1000  10.0000   5.0000 320.0000"},
        // Both flips; a node of exactly 360 after its flip is a turn, and a
        // perihelion of 540 + 180 loses one turn per step.
        NormCase{"BothFlipsAndExactTurns", "2.5 -0.1 -5 180 540",
                 "   0.1000   5.0000   0.0000 360.0000", "   0.1000   5.0000   0.0000   0.0000"},
        // An inclination above 180 is not folded.
        NormCase{"InclinationAbove180", "2.5 0.1 200 30 40", "   0.1000 200.0000  30.0000  40.0000",
                 "   0.1000 200.0000  30.0000  40.0000"}),
    [](const ::testing::TestParamInfo<NormCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ close approach

struct EncCase {
    const char* name;
    const char* body;
    const char* enc;  // the I3 field of every record
};

void PrintTo(const EncCase& c, std::ostream* os)
{
    *os << c.name;
}

class DriftbodyEnc : public ::testing::TestWithParam<EncCase> {};

TEST_P(DriftbodyEnc, FlagNamesThePlanetWhoseOrbitIsCrossed)
{
    const EncCase& c = GetParam();
    const Outcome out =
        runDeck(DRIFTBODY_FILES, driftbodyDeck(c.body, {JUPITER, SATURN}, "10.0 2"));
    expectCleanEnd(out);
    ASSERT_EQ(recordCount(out.sal), 2u);
    for (std::size_t k = 0; k < 2; ++k)
        EXPECT_EQ(record(out.sal, k).substr(138, 3), c.enc);
}

INSTANTIATE_TEST_SUITE_P(
    Orbits, DriftbodyEnc,
    ::testing::Values(EncCase{"CrossesJupiter", "5.0 0.15 1.5 100.0 14.0", "  1"},
                      EncCase{"CrossesSaturn", "9.0 0.15 2.0 110.0 60.0", "  2"},
                      EncCase{"MainBelt", "2.3615 0.0887 7.142 103.85 255.05", "  0"},
                      EncCase{"BeyondSaturn", "19.2 0.05 0.8 74.0 171.0", "  0"}),
    [](const ::testing::TestParamInfo<EncCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ never refused

// The test body's elements are not tested: e = 0, e >= 1 and i = 0 give
// non-finite rates (and for e >= 1 a non-finite Rsec), which flow through
// the Euler update into the next record, and the run still ends normally.
struct WildCase {
    const char* name;
    const char* body;
    std::vector<int> nonFinite1;  // record 1: fields (1-based) that print INF/NAN
    std::vector<int> finite1;     // record 1: fields that must stay finite
    std::vector<int> nonFinite2;  // record 2
};

void PrintTo(const WildCase& c, std::ostream* os)
{
    *os << c.name;
}

// Start column and width of each of the thirteen fields.
const int START[14] = {0, 0, 15, 24, 33, 42, 51, 60, 75, 90, 105, 120, 138, 141};
const int WIDTH[14] = {0, 15, 9, 9, 9, 9, 9, 15, 15, 15, 15, 18, 3, 8};

bool finiteText(const std::string& f)
{
    return f.find("INF") == std::string::npos && f.find("NAN") == std::string::npos &&
           f.find("inf") == std::string::npos && f.find("nan") == std::string::npos;
}

class DriftbodyWildBody : public ::testing::TestWithParam<WildCase> {};

TEST_P(DriftbodyWildBody, RunsOnWithNonFiniteValues)
{
    const WildCase& c = GetParam();
    const Outcome out = runDeck(DRIFTBODY_FILES, driftbodyDeck(c.body, {JUPITER}, "10.0 2"));
    expectCleanEnd(out);
    EXPECT_EQ(out.r.out, "  0.\r\n  10.\r\n");
    ASSERT_EQ(out.sal.size(), HEADER.size() + 2 * (149u + 2u));
    const std::string r1 = record(out.sal, 0), r2 = record(out.sal, 1);
    for (int f : c.nonFinite1)
        EXPECT_FALSE(finiteText(r1.substr(START[f], WIDTH[f]))) << f;
    for (int f : c.finite1)
        EXPECT_TRUE(finiteText(r1.substr(START[f], WIDTH[f]))) << f;
    for (int f : c.nonFinite2)
        EXPECT_FALSE(finiteText(r2.substr(START[f], WIDTH[f]))) << f;
}

INSTANTIATE_TEST_SUITE_P(
    Decks, DriftbodyWildBody,
    ::testing::Values(WildCase{"ZeroEccentricity", "2.5 0 10 30 40", {7, 10}, {8, 9, 11}, {3, 6}},
                      WildCase{"ZeroInclination", "2.5 0.1 0 30 40", {8, 9}, {7, 10, 11}, {4, 5}}),
    [](const ::testing::TestParamInfo<WildCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ failures and refusals

// The deck is opened before any other I/O: nothing on the console, no output file.
TEST(DriftbodyRun, MissingDeckAbortsWithTheReport)
{
    const Outcome out = runDeck(DRIFTBODY_FILES, "");
    EXPECT_EQ(out.r.signal, SIGABRT);
    EXPECT_EQ(out.r.out, "");
    EXPECT_EQ(out.r.err,
              "open: No such file or directory\r\n"
              "apparent state: unit 1 named driftbody.ent\r\n"
              "lately writing direct unformatted external IO\r\n");
    EXPECT_TRUE(out.files.empty());
}

// A deck error ends the run before the output file is opened: an existing
// file stays byte for byte as it was, and none is created.
struct BadDeck {
    const char* name;
    std::string deck;
};

void PrintTo(const BadDeck& c, std::ostream* os)
{
    *os << c.name;
}

class DriftbodyBadDeck : public ::testing::TestWithParam<BadDeck> {};

TEST_P(DriftbodyBadDeck, LeavesTheOutputUntouched)
{
    const std::string before = HEADER + "an earlier run's line, no line end";
    for (const std::string& existing : {before, std::string()}) {
        const Outcome out = runDeck(DRIFTBODY_FILES, GetParam().deck, 1, existing);
        EXPECT_EQ(out.r.signal, SIGABRT);
        EXPECT_EQ(out.r.out, "");
        EXPECT_NE(out.r.err.find("\r\napparent state: unit 1 named driftbody.ent\r\n"),
                  std::string::npos);
        EXPECT_EQ(out.salExists, !existing.empty());
        EXPECT_EQ(out.sal, existing);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Decks, DriftbodyBadDeck,
    ::testing::Values(
        BadDeck{"LetterInDt", driftbodyDeck("2.5 0.1 10 20 30", {JUPITER}, "1O0.0 5")},
        BadDeck{"RealForNsteps", driftbodyDeck("2.5 0.1 10 20 30", {JUPITER}, "100.0 5.5")},
        BadDeck{"LetterInPlanet",
                driftbodyDeck("2.5 0.1 10 20 30", {"5.2 0.05 x 100 15 1e-3"}, "100.0 5")},
        BadDeck{"EndsBeforeMcentral",
                "Test body\n2.5 0.1 10 20 30\nNumber of planets\n0\nPlanets\ndt nsteps\n"
                "100.0 5\nCentral mass\n"},
        // The planet check waits for the whole deck: the read failure comes first.
        BadDeck{"UnsolvablePlanetInABrokenDeck",
                "Test body\n2.5 0.1 10 20 30\nNumber of planets\n1\nPlanets\n"
                "5.2 1.5 1.3 100 15 1e-3\ndt nsteps\n100.0 5\n"}),
    [](const ::testing::TestParamInfo<BadDeck>& info) { return std::string(info.param.name); });

// Decks the program will not compute: refused on standard error with
// status 3 before anything is written, an existing output left alone.
struct Refusal {
    const char* name;
    std::string deck;
    std::string message;
};

void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.name;
}

class DriftbodyRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(DriftbodyRefusal, RefusedBeforeAnythingIsWritten)
{
    const Outcome fresh = runDeck(DRIFTBODY_FILES, GetParam().deck);
    EXPECT_EQ(fresh.r.exitStatus, 3);
    EXPECT_EQ(fresh.r.signal, 0);
    EXPECT_EQ(fresh.r.err, "driftbody: deck refused: " + GetParam().message + "\r\n");
    EXPECT_EQ(fresh.r.out, "");
    EXPECT_EQ(fresh.files, std::vector<std::string>{"driftbody.ent"});
    const Outcome again = runDeck(DRIFTBODY_FILES, GetParam().deck, 1, HEADER);
    EXPECT_EQ(again.sal, HEADER);
}

const std::string TOO_MANY = "number of planets is 16; at most 15 planets fit the body table";

std::vector<std::string> planets(int n)
{
    std::vector<std::string> list;
    for (int k = 1; k <= n; ++k) {
        list.push_back(std::to_string(3.0 + 2.0 * k) + " 0.03 1.5 " + std::to_string(20 * k) + " " +
                       std::to_string(35 * k) + " 1e-5");
    }
    return list;
}

INSTANTIATE_TEST_SUITE_P(
    Decks, DriftbodyRefusal,
    ::testing::Values(
        Refusal{"SixteenPlanets", driftbodyDeck("2.5 0.1 10 20 30", planets(16), "100.0 1"),
                TOO_MANY},
        // Refused right after np: nothing after it is read.
        Refusal{"DeckEndsAfterNp", "Test body\n2.5 0.1 10 20 30\nNumber of planets\n16\n",
                TOO_MANY},
        Refusal{"NothingAfterNpIsRead",
                "Test body\n2.5 0.1 10 20 30\nNumber of planets\n16\nPlanets\nnot numbers\n",
                TOO_MANY},
        Refusal{"PlanetEccentricityOne",
                driftbodyDeck("2.5 0.1 10 20 30", {JUPITER, "9.5 1 2.5 113 92 3e-4"}, "100.0 1"),
                "eccentricity of planet 2 is 1; Kepler's equation needs |e| < 1"},
        Refusal{"PlanetEccentricityBelowMinusOne",
                driftbodyDeck("2.5 0.1 10 20 30", {"5.2 -1.5 1.3 100 15 1e-3", SATURN}, "100.0 1"),
                "eccentricity of planet 1 is -1.5; Kepler's equation needs |e| < 1"},
        Refusal{
            "PlanetPerihelionTooFar",
            driftbodyDeck("2.5 0.1 10 20 30", {JUPITER, "9.5 0.05 2.5 113 -1.5e7 3e-4"}, "100.0 1"),
            "longitude of perihelion of planet 2 (degrees) is -15000000; at most 1e7 degrees "
            "in magnitude"},
        // A test body whose rates could only be non-finite, once a step is
        // to be computed (with no step the header alone is written, below).
        Refusal{"TestBodyEccentricityOne", driftbodyDeck("2.5 1 10 30 40", {JUPITER}, "10.0 2"),
                "eccentricity of the test body is 1; Kepler's equation needs |e| < 1"},
        Refusal{"TestBodyHyperbolic", driftbodyDeck("2.5 -1.5 10 30 40", {JUPITER}, "10.0 1"),
                "eccentricity of the test body is -1.5; Kepler's equation needs |e| < 1"},
        Refusal{"TestBodyAxisZero", driftbodyDeck("0 0.1 10 30 40", {JUPITER}, "10.0 2"),
                "semi-major axis of the test body (AU) is 0; the rates need a positive, finite a"},
        Refusal{"TestBodyAxisNegative", driftbodyDeck("-2.5 0.1 10 30 40", {JUPITER}, "10.0 2"),
                "semi-major axis of the test body (AU) is -2.5; the rates need a positive, finite "
                "a"},
        Refusal{"CentralMassZero",
                "Test body\n2.5 0.1 10 20 30\nNumber of planets\n1\nPlanets\n" + JUPITER +
                    "\ndt nsteps\n10.0 2\nCentral mass\n0\n",
                "central mass (solar masses) is 0; the rates need a positive, finite mass"},
        Refusal{"CentralMassMissing",
                "Test body\n2.5 0.1 10 20 30\nNumber of planets\n0\nPlanets\n"
                "dt nsteps\n10.0 2\nCentral mass\n/\n",
                "central mass (solar masses) is 0; the rates need a positive, finite mass"},
        Refusal{"CentralMassInfinite",
                "Test body\n2.5 0.1 10 20 30\nNumber of planets\n0\nPlanets\n"
                "dt nsteps\n10.0 2\nCentral mass\n1e400\n",
                "central mass (solar masses) is inf; the rates need a positive, finite mass"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The largest deck the body table holds runs, with one record per step.
TEST(DriftbodyRun, FifteenPlanetsRun)
{
    const Outcome out =
        runDeck(DRIFTBODY_FILES, driftbodyDeck("2.5 0.1 10 20 30", planets(15), "100.0 2"));
    expectCleanEnd(out);
    EXPECT_EQ(out.sal.size(), HEADER.size() + 2 * (149u + 2u));
}

// The deck is the whole input: an argument never starts a run, so even
// with a deck present nothing is read or written.
TEST(DriftbodyRun, ArgumentsAnswerOrRefuseWithoutARun)
{
    const std::string dir = testsupport::makeTempDir("driftbody-args");
    testsupport::writeFile(dir + "/driftbody.ent",
                           driftbodyDeck("2.5 0.1 10 20 30", {}, "100.0 1"));
    const testsupport::ChildResult version =
        testsupport::runChild(DRIFTBODY_BIN, {"--version"}, dir);
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.rfind("driftbody (secdrift) ", 0), 0u) << version.out;
    const testsupport::ChildResult wrong =
        testsupport::runChild(DRIFTBODY_BIN, {"mydeck.ent"}, dir);
    EXPECT_EQ(wrong.exitStatus, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, "driftbody: unknown argument 'mydeck.ent'; try 'driftbody --help'\r\n");
    EXPECT_EQ(testsupport::listDir(dir), std::vector<std::string>{"driftbody.ent"});
    testsupport::removeTree(dir);
}

// ------------------------------------------------------------ bundled example

TEST(DriftbodyRun, BundledExampleReproducesItsExpectedOutput)
{
    const std::string ex = DRIFTBODY_EXAMPLE_DIR;
    const Outcome out = runDeck(DRIFTBODY_FILES, testsupport::readFile(ex + "/driftbody.ent"));
    expectCleanEnd(out);
    EXPECT_EQ(out.r.out, testsupport::readFile(ex + "/expected/stdout"));
    EXPECT_EQ(out.sal, testsupport::readFile(ex + "/expected/driftbody.sal"));
}

}  // namespace
