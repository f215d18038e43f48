// Whole pointgrad runs in a fresh folder, compared byte for byte.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "child.h"
#include "planets.h"
#include "programs.h"

namespace {

const std::string HEADER =
    " a,e,i,lnod,lperi,de/dt,di/dt,dln/dt,dlp/dt(gr/yr),dMr/dt(rad/dia),Rsec,R/Rmax\r\n";

std::string deck(const std::string& body, const std::string& planets, int np)
{
    return "Central mass (solar masses)\n1.0\nSmall body: a  e  i  lnod  lper\n" + body +
           "\nNumber of planets\n" + std::to_string(np) + "\nPlanets: a  e  i  lnod  lper  m\n" +
           planets;
}

using PointRun = testsupport::ProgramRun;
using testsupport::POINTGRAD_FILES;
using testsupport::runDeck;

// With no planet every partial is zero: the rates are zeros (three of them
// negative zeros, which print as zeros), Rsec is 0 and R/Rmax is 0 divided
// by the negative start value of Rmax, a negative zero printed as 0.000.
const std::string ZERO_PLANET_RECORD =
    "   2.500   0.100  10.000  20.000  30.000"
    "   0.000000E+00   0.000000E+00   0.000000E+00   0.000000E+00   0.000000E+00"
    "   0.000000000E+00     0.000\r\n";

TEST(Pointgrad, NoPlanetRecordFollowsFromTheRules)
{
    const PointRun out = runDeck(POINTGRAD_FILES, deck("2.5 0.1 10.0 20.0 30.0", "", 0));
    EXPECT_EQ(out.r.err, "");
    EXPECT_EQ(out.r.out, "");
    EXPECT_EQ(out.r.exitStatus, 0);
    EXPECT_EQ(out.sal, HEADER + ZERO_PLANET_RECORD);
    EXPECT_EQ(ZERO_PLANET_RECORD.size(), 143u + 2u);
}

TEST(Pointgrad, TwoRunsAppendHeaderRecordHeaderRecord)
{
    const PointRun out =
        runDeck(POINTGRAD_FILES, deck("2.5 0.1 10.0 20.0 30.0", "", 0), 2, "earlier\r\n");
    EXPECT_EQ(out.sal, "earlier\r\n" + HEADER + ZERO_PLANET_RECORD + HEADER + ZERO_PLANET_RECORD);
}

// Angles print as read, converted there and back and not normalised; the
// five values may spread over lines and a sixth on their line is ignored.
TEST(Pointgrad, AnglesAsReadAndValuesAcrossLines)
{
    const PointRun out = runDeck(POINTGRAD_FILES, deck("2.5 0.1\n10.0 400.0 -30.0 99.0", "", 0));
    EXPECT_EQ(out.sal.substr(HEADER.size(), 40), "   2.500   0.100  10.000 400.000 -30.000");
}

TEST(Pointgrad, MissingDeckLeavesTheHeaderAndTheReport)
{
    const PointRun out = runDeck(POINTGRAD_FILES, "");
    EXPECT_EQ(out.r.signal, SIGABRT);
    EXPECT_EQ(out.r.out, "");
    EXPECT_EQ(out.r.err,
              "open: No such file or directory\r\n"
              "apparent state: unit 1 named pointgrad.ent\r\n"
              "last format: list io\r\n"
              "lately writing direct formatted external IO\r\n");
    EXPECT_EQ(out.sal, HEADER);
}

TEST(Pointgrad, DeckEndingEarlyFailsAfterTheHeader)
{
    const PointRun out = runDeck(
        POINTGRAD_FILES, deck("2.5 0.1 10.0 20.0 30.0", "5.2 0.05 1.3 100.5 14.8 9.5e-4\n", 2));
    EXPECT_EQ(out.r.signal, SIGABRT);
    EXPECT_EQ(out.r.err,
              "list in: end of file\r\n"
              "apparent state: unit 1 named pointgrad.ent\r\n"
              "last format: list io\r\n"
              "lately reading sequential formatted external IO\r\n");
    EXPECT_EQ(out.sal, HEADER);
}

// Decks the program will not compute: refused with one line and status 3,
// after the header (which goes out before the deck is read) and nothing more.
struct Refusal {
    const char* name;
    std::string deck;
    std::string message;
};

class PointgradRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(PointgradRefusal, RefusesWithOneLine)
{
    const PointRun out = runDeck(POINTGRAD_FILES, GetParam().deck);
    EXPECT_EQ(out.r.exitStatus, 3);
    EXPECT_EQ(out.r.err, "pointgrad: deck refused: " + GetParam().message + "\r\n");
    EXPECT_EQ(out.sal, HEADER);
}

std::string planets(int n, const std::string& line)
{
    std::string s;
    for (int k = 0; k < n; ++k)
        s += line + "\n";
    return s;
}

using testsupport::JUPITER_ROUNDED;

INSTANTIATE_TEST_SUITE_P(
    Decks, PointgradRefusal,
    ::testing::Values(
        Refusal{"TooManyPlanets", deck("2.5 0.1 10 20 30", planets(15, JUPITER_ROUNDED), 15),
                "number of planets is 15; at most 14 planets fit the body table"},
        Refusal{"PlanetEccentricityOne", deck("2.5 0.1 10 20 30", "5.2 1.0 1 2 3 1e-3\n", 1),
                "eccentricity of planet 1 is 1; Kepler's equation needs |e| < 1"},
        Refusal{"BodyEccentricityNaN", deck("2.5 1e400 10 20 30", "", 0),
                "eccentricity of the small body is inf; Kepler's equation needs |e| < 1"},
        // 0.9999995 converges, but its copy stepped by 1e-6 does not.
        Refusal{"CopyReachesOne", deck("2.5 0.9999995 10 20 30", "", 0),
                "eccentricity of the small body's copy stepped in e is 1.0000005000000001; "
                "Kepler's equation needs |e| < 1"},
        Refusal{"InfiniteAngle", deck("2.5 0.1 10 20 30", "5.2 0.05 1 2 1e999 1e-3\n", 1),
                "longitude of perihelion of planet 1 (degrees) is inf; at most 1e7 degrees in "
                "magnitude"},
        // Rates that could only be non-finite.
        Refusal{"CentralMassZero",
                "Central mass\n0\nSmall body\n2.5 0.1 10 20 30\nNumber of planets\n0\nPlanets\n",
                "central mass (solar masses) is 0; the rates need a positive, finite mass"},
        Refusal{"CentralMassNegative",
                "Central mass\n-1\nSmall body\n2.5 0.1 10 20 30\nNumber of planets\n1\nPlanets\n" +
                    JUPITER_ROUNDED + "\n",
                "central mass (solar masses) is -1; the rates need a positive, finite mass"},
        Refusal{"BodyAxisZero", deck("0 0.1 10 20 30", JUPITER_ROUNDED + "\n", 1),
                "semi-major axis of the small body (AU) is 0; the rates need a positive, finite a"},
        Refusal{
            "BodyAxisNegative", deck("-2.5 0.1 10 20 30", "", 0),
            "semi-major axis of the small body (AU) is -2.5; the rates need a positive, finite a"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
