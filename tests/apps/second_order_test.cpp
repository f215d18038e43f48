// The second order in the masses through the programs: the four giants'
// eccentricity and inclination modes of a driftsys run against the
// project's N-body reference (tests/fixtures/nbody), where the first order
// is 14 % low in g6; and the refusal of pairs at a commensurability, by
// driftsys for two planets and by driftbody and pointgrad for a test body.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "expect.h"
#include "planets.h"

namespace {

using testsupport::runChild;

// The giants' deck with 100 rk4 steps of 2000 years (200,000 years: four
// periods of g6), and Saturn's a as given.
std::string giantsDeck(const std::string& saturnA)
{
    using testsupport::JUPITER, testsupport::SATURN, testsupport::URANUS, testsupport::NEPTUNE;
    return "Number of planets\r\n4\r\nPlanets\r\n" + JUPITER + "\r\n" + saturnA +
           SATURN.substr(SATURN.find(' ')) + "\r\n" + URANUS + "\r\n" + NEPTUNE + "\r\n" +
           "dt (years)  nsteps\r\n2000.0 100\r\nCentral mass (solar masses)\r\n1.0\r\n";
}

// The N-body run of the deck read as mean elements (dt = 0.25 yr), in the
// fixture of modes.
const char* const NBODY_MEAN_RUN = "giants-mean-0.25";

TEST(SecondOrderPrograms, GiantsModesMeetTheNBodyReference)
{
    // Over 200,000 years g6 (Saturn's mode) and s6 are measured to a few
    // 0.1 %; the first order leaves g6 14 % below the N-body value.
    std::map<std::string, double> nu[2];
    for (int second = 0; second < 2; ++second) {
        testsupport::TempFolder f("second");
        testsupport::writeFile(f.dir + "/driftsys.ent", giantsDeck("9.53667594"));
        std::vector<std::string> args{"--method", "rk4", "--averaging", "rings"};
        if (second) args.push_back("--second-order");
        const auto r = runChild(DRIFTSYS_BIN, args, f.dir);
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        nu[second] = testsupport::secfreqModes(SECFREQ_BIN, f.dir);
    }
    const double g6 = testsupport::fixtureMode(NBODY_MODES, NBODY_MEAN_RUN, "g6"),
                 s6 = testsupport::fixtureMode(NBODY_MODES, NBODY_MEAN_RUN, "s6");
    EXPECT_LT(nu[0]["g2"], 0.9 * g6);
    EXPECT_NEAR(nu[1]["g2"] / g6, 1.0, 0.01);
    EXPECT_NEAR(nu[1]["s2"] / s6, 1.0, 0.005);
}

TEST(SecondOrderPrograms, PairsAtACommensurabilityAreRefused)
{
    // Saturn moved onto the 5:2 with Jupiter (of the mean motions the
    // divisors use), and a test body onto the 3:1: refused with the
    // harmonic named, by a run and by --check; without the term both run.
    const std::string body =
        "Asteroid\r\n2.500 0.1 5.0 60.0 120.0\r\nNumber of planets\r\n1\r\nPlanets\r\n" +
        testsupport::JUPITER + "\r\n";
    struct Case {
        const char* program;
        const char* deckName;
        std::string deck;
        const char* harmonic;
    };
    const Case cases[] = {
        {DRIFTSYS_BIN, "driftsys.ent", giantsDeck("9.60"), "k = (2, -5)"},
        {DRIFTBODY_BIN, "driftbody.ent", body + "dt nsteps\r\n1000.0 3\r\nCentral mass\r\n1.0\r\n",
         "k = (1, -3)"},
        {POINTGRAD_BIN, "pointgrad.ent",
         "Central mass\r\n1.0\r\nAsteroid\r\n2.500 0.1 5.0 60.0 120.0\r\nNumber of planets\r\n1\r\n"
         "Planets\r\n" +
             testsupport::JUPITER + "\r\n",
         "k = (1, -3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        testsupport::TempFolder f("second");
        testsupport::writeFile(f.dir + "/" + c.deckName, c.deck);
        const auto refused = runChild(c.program, {"--second-order"}, f.dir);
        EXPECT_EQ(refused.exitStatus, 3);
        EXPECT_NE(refused.err.find(c.harmonic), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("second order in the masses"), std::string::npos);
        // --check refuses what a run refuses.
        const auto check = runChild(c.program, {"--check", "--second-order"}, f.dir);
        EXPECT_EQ(check.exitStatus, 3);
        EXPECT_NE((check.out + check.err).find(c.harmonic), std::string::npos);
        const auto plain = runChild(c.program, {}, f.dir);
        EXPECT_EQ(plain.exitStatus, 0) << plain.err;
    }
}

}  // namespace
