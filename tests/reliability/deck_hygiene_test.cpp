// Hostile decks, whole program: NUL bytes, a 10 MB line, 10,000 label
// lines, numbers of 1,000 digits, exponents of 99999999 either way, and
// integers beyond 32 bits. Each run ends in bounded time (a deadline kills
// a hang and fails the case) and bounded memory (the reader keeps a fixed
// buffer, so a 10 MB line costs no more memory than a short deck), with
// either the very output of an equivalent plain deck or its report.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "decks.h"
#include "spawn.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;
using testsupport::readFile;

constexpr std::size_t TEN_MB = 10 * 1024 * 1024;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DECK_HYGIENE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DECK_HYGIENE_SANITIZED 1
#endif
#endif

// Slack over the plain deck's peak memory: room for noise, below the 10 MB
// that holding a long line would cost. Under a sanitizer the allocator's
// own maps move the peak by more (4.1 MB was seen on a loaded machine).
#ifdef DECK_HYGIENE_SANITIZED
constexpr long MEMORY_SLACK_KB = 6144;
#else
constexpr long MEMORY_SLACK_KB = 4096;
#endif

const std::string PLAIN = driftsysDeck("1000.0 3");
const std::string NUL(1, '\0');

std::string withLine(const std::string& deck, const std::string& line, std::size_t index)
{
    std::size_t at = 0;
    for (std::size_t k = 0; k < index; ++k)
        at = deck.find('\n', at) + 1;
    const std::size_t end = deck.find('\n', at);
    return deck.substr(0, at) + line + deck.substr(end);
}

// Line numbers (from 0) of the plain driftsys deck.
constexpr std::size_t FIRST_LABEL = 0, NP = 1, FIRST_PLANET = 3, STEPS = 6, MASS = 8;

std::string manyLabels()
{
    std::string s;
    for (int k = 1; k <= 10000; ++k)
        s += "label line " + std::to_string(k) + "\n";
    return s;
}

struct HygieneCase {
    const char* name;
    std::function<std::string()> deck;
    std::string sameAs;    // a plain deck whose run must give the same bytes, or ""
    std::string err = "";  // otherwise: the whole of standard error
    int exitStatus = -1;   // and how the run ends
    int signal = SIGABRT;
};

void PrintTo(const HygieneCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string valueReport(const std::string& first)
{
    return first +
           "\r\napparent state: unit 1 named driftsys.ent\r\nlast format: list io\r\n"
           "lately reading sequential formatted external IO\r\n";
}
const std::string INVALID_NUMBER = valueReport("invalid number: incomprehensible list input");
const std::string INVALID_INTEGER = valueReport("invalid integer: read unexpected character");
const std::string EXPONENT_FIELD = valueReport("exponent field: incomprehensible list input");

struct DeckRun {
    Ended ended;
    std::string output;
    bool outputExists;
};

// The program runs under peak_memory, which measures its peak resident
// memory apart from this test process's own.
DeckRun runDeck(const std::function<std::string()>& makeDeck)
{
    const std::string dir = testsupport::makeTempDir("hygiene");
    testsupport::writeFile(dir + "/driftsys.ent", makeDeck());
    const std::string peak = dir + "/peak-memory";
    DeckRun r{runToEnd(PEAK_MEMORY_BIN, dir, 60s, {}, {peak, DRIFTSYS}), "", false};
    if (!r.ended.hung) {
        const std::string report = readFile(peak);
        EXPECT_EQ(std::sscanf(report.c_str(), "%d %d %ld", &r.ended.exitStatus, &r.ended.signal,
                              &r.ended.maxRssKb),
                  3)
            << "no report from peak_memory: " << report;
    }
    r.outputExists = testsupport::fileExists(dir + "/evolucion.sal");
    r.output = readFile(dir + "/evolucion.sal");
    testsupport::removeTree(dir);
    return r;
}

class DeckHygiene : public ::testing::TestWithParam<HygieneCase> {};

TEST_P(DeckHygiene, EndsBoundedWithAPlainResult)
{
    const HygieneCase& c = GetParam();
    const DeckRun r = runDeck(c.deck);
    ASSERT_FALSE(r.ended.hung) << "the run did not end";
    if (!c.sameAs.empty()) {
        const DeckRun plain = runDeck([&] { return c.sameAs; });
        ASSERT_EQ(plain.ended.exitStatus, 0) << plain.ended.err;
        EXPECT_EQ(r.ended.err, "");
        EXPECT_EQ(r.ended.exitStatus, 0);
        EXPECT_EQ(r.ended.out, plain.ended.out);
        EXPECT_EQ(r.output, plain.output);
        EXPECT_LE(r.ended.maxRssKb, plain.ended.maxRssKb + MEMORY_SLACK_KB)
            << "the hostile deck cost more memory than the plain one";
        return;
    }
    EXPECT_EQ(r.ended.err, c.err);
    EXPECT_EQ(r.ended.exitStatus, c.exitStatus);
    EXPECT_EQ(r.ended.signal, c.signal);
    EXPECT_EQ(r.ended.out, "");
    EXPECT_FALSE(r.outputExists) << "a run that writes no record must leave no output file";
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, DeckHygiene,
    ::testing::Values(
        // A label line is never looked at: NUL bytes in it change nothing.
        HygieneCase{"NulInLabel",
                    [] {
                        return withLine(PLAIN, "Number" + NUL + "of" + NUL + NUL + "planets",
                                        FIRST_LABEL);
                    },
                    PLAIN},
        // In a value read a NUL is no separator: the next item starts with it.
        HygieneCase{"NulAfterValue",
                    [] {
                        return withLine(PLAIN,
                                        "5.2026" + NUL + " 0.0485 1.303 100.46 14.75 9.5479e-04",
                                        FIRST_PLANET);
                    },
                    "", INVALID_NUMBER},
        HygieneCase{"TenMegabyteLabel",
                    [] { return withLine(PLAIN, std::string(TEN_MB, 'x'), FIRST_LABEL); }, PLAIN},
        // One value of ten million digits: 1 and a point, then zeros.
        HygieneCase{"TenMegabyteNumber",
                    [] { return withLine(PLAIN, "1." + std::string(TEN_MB, '0'), MASS); }, PLAIN},
        HygieneCase{"TenMegabyteComment",
                    [] { return withLine(PLAIN, "1.0 " + std::string(TEN_MB, '#'), MASS); }, PLAIN},
        // Lines after the last read are never read.
        HygieneCase{"TenThousandTrailingLabels", [] { return PLAIN + manyLabels(); }, PLAIN},
        // The second of 10,000 label lines is read as the planet count.
        HygieneCase{"TenThousandLabelsOnly", [] { return manyLabels(); }, "", INVALID_NUMBER}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Numbers, DeckHygiene,
    ::testing::Values(
        // 1,000 nines after the point: 40 digits are kept, and they round to 1.
        HygieneCase{"ThousandDigitMass",
                    [] { return withLine(PLAIN, "0." + std::string(1000, '9'), MASS); }, PLAIN},
        HygieneCase{"ThousandDigitStepCount",
                    [] { return withLine(PLAIN, "1000.0 " + std::string(999, '0') + "3", STEPS); },
                    PLAIN},
        HygieneCase{"ThousandDigitIntegerTooLarge",
                    [] { return withLine(PLAIN, "1000.0 1" + std::string(999, '0'), STEPS); }, "",
                    INVALID_INTEGER},
        // Exponents at the limit: a planet mass of zero, the same double as
        // the plain text 0.0.
        HygieneCase{"SmallestExponent",
                    [] {
                        return withLine(PLAIN, "9.5549 0.0555 2.489 113.67 92.43 2.8589d-99999999",
                                        FIRST_PLANET + 1);
                    },
                    withLine(PLAIN, "9.5549 0.0555 2.489 113.67 92.43 0.0", FIRST_PLANET + 1)},
        // An infinite central mass is refused: no rate could be finite.
        HygieneCase{"LargestExponent", [] { return withLine(PLAIN, "1e+99999999", MASS); }, "",
                    "driftsys: deck refused: central mass (solar masses) is inf; the rates need a "
                    "positive, finite mass\r\n",
                    3, 0},
        HygieneCase{"ExponentPastTheLimit", [] { return withLine(PLAIN, "1e100000000", MASS); }, "",
                    EXPONENT_FIELD},
        // 32-bit integers: one past either end fails, and so does a count
        // that would wrap to a small one.
        HygieneCase{"StepCountPastInt32Max",
                    [] { return withLine(PLAIN, "1000.0 2147483648", STEPS); }, "",
                    INVALID_INTEGER},
        HygieneCase{"StepCountPastInt32Min",
                    [] { return withLine(PLAIN, "1000.0 -2147483649", STEPS); }, "",
                    INVALID_INTEGER},
        HygieneCase{"PlanetCountThatWouldWrap", [] { return withLine(PLAIN, "4294967298", NP); },
                    "", INVALID_INTEGER},
        // The largest count is read, then refused as too many planets.
        HygieneCase{"PlanetCountInt32Max", [] { return withLine(PLAIN, "2147483647", NP); }, "",
                    "driftsys: deck refused: number of planets is 2147483647; at most 16 planets "
                    "fit the body table\r\n",
                    3, 0},
        // The smallest step count means no step: no time line, no file.
        HygieneCase{"StepCountInt32Min",
                    [] { return withLine(PLAIN, "1000.0 -2147483648", STEPS); }, "", "", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Exponents at the limit in the elements that reach Kepler's equation or
// the sampling: an orbit that Kepler's equation cannot be solved for is
// refused before any work (one line on standard error, exit status 3);
// any other value runs its steps, and its records show the infinities and
// not-a-numbers it leads to. The refusal's wording belongs to each
// program; checked here are its frame and what it names.
struct ElementCase {
    const char* name;
    const ProgramFiles* program;
    std::string deck;
    std::vector<std::string> refusal;  // what the refusal line names, or none for a run to its end
    std::size_t lines;                 // lines in the output file afterwards
};

void PrintTo(const ElementCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileElements : public ::testing::TestWithParam<ElementCase> {};

TEST_P(HostileElements, AreRefusedOrRunToTheirEnd)
{
    const ElementCase& c = GetParam();
    const std::string dir = testsupport::makeTempDir("elements");
    testsupport::writeFile(dir + "/" + c.program->deck, c.deck);
    const Ended r = runToEnd(c.program->binary, dir, 60s);
    ASSERT_FALSE(r.hung) << "the run did not end";
    if (c.refusal.empty()) {
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exitStatus, 0);
    } else {
        EXPECT_EQ(r.exitStatus, 3);
        EXPECT_TRUE(startsWith(r.err, std::string(c.program->name) + ": deck refused: ")) << r.err;
        EXPECT_EQ(countLines(r.err), 1U) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - 2), "\r\n");
        for (const std::string& part : c.refusal)
            EXPECT_NE(r.err.find(part), std::string::npos) << part;
    }
    const std::string output = readFile(dir + "/" + c.program->output);
    EXPECT_EQ(countLines(output), c.lines);
    EXPECT_TRUE(output.empty() || output.compare(output.size() - 2, 2, "\r\n") == 0);
    testsupport::removeTree(dir);
}

const std::string BIG = "1e99999999";
const std::string FAR_PLANET = "5.2026 0.0485 1.303 100.46 " + BIG + " 9.5479e-04";
const std::string OPEN_PLANET = "5.2026 " + BIG + " 1.303 100.46 14.75 9.5479e-04";

INSTANTIATE_TEST_SUITE_P(
    Exponents, HostileElements,
    ::testing::Values(
        ElementCase{"DriftbodyPlanetPerihelion",
                    &DRIFTBODY_FILES,
                    driftbodyDeck("100.0 3", "1.0", {FAR_PLANET, GIANTS[1]}),
                    {"longitude of perihelion", "planet 1", " inf"},
                    0},
        ElementCase{"DriftbodyPlanetEccentricity",
                    &DRIFTBODY_FILES,
                    driftbodyDeck("100.0 3", "1.0", {GIANTS[0], OPEN_PLANET}),
                    {"eccentricity", "planet 2", " inf"},
                    0},
        // The test body is sampled in true anomaly: nothing to refuse.
        ElementCase{
            "DriftbodyTestBodyAngles",
            &DRIFTBODY_FILES,
            driftbodyDeck("100.0 3", "1.0", GIANTS, "2.7 0.1 " + BIG + " -" + BIG + " " + BIG),
            {},
            4},
        // An infinite axis leaves no finite rate: refused before the header.
        ElementCase{"DriftbodyTestBodyAxis",
                    &DRIFTBODY_FILES,
                    driftbodyDeck("100.0 3", "1.0", GIANTS, BIG + " 0.1 5 5 5"),
                    {"semi-major axis", "test body", " inf"},
                    0},
        // pointgrad has appended its header before it reads the deck.
        ElementCase{"PointgradSmallBodyEccentricity",
                    &POINTGRAD_FILES,
                    withLine(pointgradDeck(), "2.7 " + BIG + " 5 5 5", 3),
                    {"eccentricity", "small body", " inf"},
                    1},
        ElementCase{"PointgradSmallBodyPerihelion",
                    &POINTGRAD_FILES,
                    withLine(pointgradDeck(), "2.7 0.1 5 5 -" + BIG, 3),
                    {"longitude of perihelion", "small body", " -inf"},
                    1},
        // Beyond the range of a 64-bit integer: refused, the value printed
        // in full.
        ElementCase{"DriftbodyPlanetEccentricityHuge",
                    &DRIFTBODY_FILES,
                    driftbodyDeck("100.0 3", "1.0", {"5.2 1e300 1.3 100.0 14.0 9.5e-4"}),
                    {"eccentricity of planet 1 is 1.0000000000000001e+300;"},
                    0},
        ElementCase{"DriftbodyPlanetPerihelionHuge",
                    &DRIFTBODY_FILES,
                    driftbodyDeck("100.0 3", "1.0", {"5.2 0.05 1.3 100.0 1e19 9.5e-4"}),
                    {"longitude of perihelion of planet 1", " is 1e+19;"},
                    0},
        ElementCase{"PointgradSmallBodyPerihelionHuge",
                    &POINTGRAD_FILES,
                    withLine(pointgradDeck(), "2.7 0.1 5 5 -9.3e18", 3),
                    {"longitude of perihelion", "small body", " is -9.3e+18;"},
                    1},
        ElementCase{"DriftsysEveryAngle",
                    &DRIFTSYS_FILES,
                    driftsysDeck("1000.0 3", "1.0",
                                 {"5.2026 0.0485 " + BIG + " -" + BIG + " " + BIG + " 9.5479e-04",
                                  GIANTS[1]}),
                    {},
                    6}),
    [](const auto& info) { return std::string(info.param.name); });

// Orbits close to parabolic, whose Kepler iteration in doubles used to go
// round a cycle for ever at some mean anomaly: each run ends promptly.
INSTANTIATE_TEST_SUITE_P(
    NearParabolic, HostileElements,
    ::testing::Values(
        ElementCase{"PointgradSmallBody",
                    &POINTGRAD_FILES,
                    withLine(pointgradDeck("1.0", {}), "2.36 0.9999 7.14 103.85 255.07", 3),
                    {},
                    2},
        ElementCase{"DriftbodyPlanet",
                    &DRIFTBODY_FILES,
                    driftbodyDeck("100.0 3", "1.0", {"5.2 0.9999 1.3 100.0 14.0 9.5e-4"}),
                    {},
                    4},
        ElementCase{"DriftbodyPlanetNegative",
                    &DRIFTBODY_FILES,
                    driftbodyDeck("100.0 3", "1.0", {"5.2 -0.9999 1.3 100.0 14.0 9.5e-4"}),
                    {},
                    4},
        ElementCase{
            "DriftbodyPlanets",
            &DRIFTBODY_FILES,
            driftbodyDeck("100.0 3", "1.0",
                          {"5.2 0.9998 1.3 100.0 14.0 9.5e-4", "9.5 0.99995 2.5 100.0 14.0 2.9e-4",
                           "19.2 0.99999 0.8 100.0 14.0 4.4e-5"}),
            {},
            4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reliability
