// driftsys --osculating: the deck read as heliocentric osculating elements
// at the mean longitudes given, turned into mean elements before the run.
// The run equals, to the bit, a plain run of the deck of those mean
// elements; on the four giants with the second order its g6 and s6 meet the
// N-body run started from the same osculating elements (the fixture's
// osculating start); the option's misuse is refused before any file is
// written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "expect.h"
#include "planets.h"
#include "secular/constants.h"
#include "secular/second_order.h"

namespace {

using testsupport::runChild;

struct Planet {
    double a, e, i, lnod, lper, m;
};
// examples/driftsys-giants, Jupiter to Neptune.
const Planet GIANTS[4] = {testsupport::as<Planet>(testsupport::JUPITER_J2000),
                          testsupport::as<Planet>(testsupport::SATURN_J2000),
                          testsupport::as<Planet>(testsupport::URANUS_J2000),
                          testsupport::as<Planet>(testsupport::NEPTUNE_J2000)};
// The N-body fixtures' mean longitudes at the deck's epoch (J2000, from
// the table the deck's elements come from).
const char* LONGITUDES = "34.39644051,49.95424423,313.23810451,-55.12002969";
const double* const LAMBDA = testsupport::GIANTS_J2000_MEAN_LONGITUDE;

std::string deckOf(const std::vector<Planet>& planets, const char* format, const char* steps)
{
    std::string deck = "Number of planets\r\n" + std::to_string(planets.size()) + "\r\nPlanets\r\n";
    for (const Planet& p : planets) {
        char line[256];
        std::snprintf(line, sizeof line, format, p.a, p.e, p.i, p.lnod, p.lper, p.m);
        deck += line;
        deck += "\r\n";
    }
    return deck + "dt (years)  nsteps\r\n" + steps + "\r\nCentral mass (solar masses)\r\n1.0\r\n";
}

std::vector<Planet> giants()
{
    return {GIANTS, GIANTS + 4};
}
const char* AS_GIVEN = "%.8f %.8f %.8f %.8f %.8f %.6e";

// The N-body run started from the deck read as osculating heliocentric
// elements (dt = 0.25 yr, 50 Myr), in the fixture of modes.
const char* const NBODY_OSCULATING_RUN = "giants-osc-0.25";

TEST(Osculating, RunEqualsThePlainRunOfTheMeanElements)
{
    // The core's conversion (the one secdrift.mean_elements calls), written
    // out to the last bit; both runs with the first order alone and with
    // the second order give the same bytes.
    std::vector<secular::OrbitAtEpoch> given;
    for (int p = 0; p < 4; ++p) {
        const Planet& g = GIANTS[p];
        given.push_back(
            {{g.a, g.e, secular::DEG * g.i, secular::DEG * g.lnod, secular::DEG * g.lper, g.m},
             secular::DEG * LAMBDA[p]});
    }
    const std::vector<secular::OrbitAtEpoch> mean = secular::meanFromHeliocentric(given, 1.0);
    std::vector<Planet> converted;
    for (const secular::OrbitAtEpoch& o : mean) {
        converted.push_back({o.orbit.a, o.orbit.e, o.orbit.i / secular::DEG,
                             std::fmod(o.orbit.lnod / secular::DEG + 360.0, 360.0),
                             std::fmod(o.orbit.lper / secular::DEG + 360.0, 360.0), o.orbit.m});
    }
    // The conversion moves Saturn's a by 3e-3 of itself: the test sees it.
    EXPECT_GT(std::fabs(converted[1].a / GIANTS[1].a - 1.0), 1e-3);
    const std::vector<std::vector<std::string>> optionSets{
        {"--method", "rk4"}, {"--method", "adaptive", "--averaging", "rings", "--second-order"}};
    for (const auto& options : optionSets) {
        testsupport::TempFolder osc("osculating"), plain("osculating");
        testsupport::writeFile(osc.dir + "/driftsys.ent", deckOf(giants(), AS_GIVEN, "1000.0 5"));
        testsupport::writeFile(
            plain.dir + "/driftsys.ent",
            deckOf(converted, "%.17g %.17g %.17g %.17g %.17g %.17g", "1000.0 5"));
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--osculating", "--longitudes", LONGITUDES});
        const auto a = runChild(DRIFTSYS_BIN, args, osc.dir);
        const auto b = runChild(DRIFTSYS_BIN, options, plain.dir);
        ASSERT_EQ(a.exitStatus, 0) << a.err;
        ASSERT_EQ(b.exitStatus, 0) << b.err;
        EXPECT_EQ(a.out, b.out);
        EXPECT_EQ(testsupport::readFile(osc.dir + "/evolucion.sal"),
                  testsupport::readFile(plain.dir + "/evolucion.sal"));
    }
}

TEST(Osculating, GiantsModesMeetTheNBodyRunFromTheSameOsculatingElements)
{
    // 100 rk4 steps of 2000 years with the second order: over 200,000
    // years (four periods of g6) g6 and s6 are measured to a few 0.1 %, as
    // in the mean convention (second_order_test.cpp). Measured: g6 26.002,
    // s6 -26.925"/yr (-0.20 %, -0.04 %). The same run reading the deck as
    // mean elements gives 26.389 and -26.533 (+1.3 %, -1.5 %): outside
    // both tolerances, so the test sees whether the conversion is made.
    testsupport::TempFolder f("osculating");
    testsupport::writeFile(f.dir + "/driftsys.ent", deckOf(giants(), AS_GIVEN, "2000.0 100"));
    const auto r = runChild(DRIFTSYS_BIN,
                            {"--method", "rk4", "--averaging", "rings", "--second-order",
                             "--osculating", "--longitudes", LONGITUDES},
                            f.dir);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::map<std::string, double> nu = testsupport::secfreqModes(SECFREQ_BIN, f.dir);
    EXPECT_NEAR(nu["g2"] / testsupport::fixtureMode(NBODY_MODES, NBODY_OSCULATING_RUN, "g6"), 1.0,
                0.01);
    EXPECT_NEAR(nu["s2"] / testsupport::fixtureMode(NBODY_MODES, NBODY_OSCULATING_RUN, "s6"), 1.0,
                0.005);
}

TEST(Osculating, MisuseIsRefusedBeforeAnyFileIsWritten)
{
    std::vector<Planet> resonant = giants();
    resonant[1].a = 9.60;  // Saturn onto the 5:2 with Jupiter
    struct Case {
        std::vector<Planet> planets;
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {giants(), {"--osculating"}, 2, "--osculating needs --longitudes"},
        {giants(), {"--longitudes", LONGITUDES}, 2, "--longitudes goes with --osculating"},
        {giants(), {"--osculating", "--longitudes", "1,2,x,4"}, 2, "not '1,2,x,4'"},
        {giants(), {"--osculating", "--longitudes", "1,2,,4"}, 2, "not '1,2,,4'"},
        {giants(), {"--osculating", "--longitudes", "1,2,3"}, 3, "is 3; --osculating needs one"},
        {resonant, {"--osculating", "--longitudes", LONGITUDES}, 3, "k = (2, -5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        testsupport::TempFolder f("osculating");
        testsupport::writeFile(f.dir + "/driftsys.ent", deckOf(c.planets, AS_GIVEN, "1000.0 3"));
        const auto run = runChild(DRIFTSYS_BIN, c.args, f.dir);
        EXPECT_EQ(run.exitStatus, c.status);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(std::ifstream(f.dir + "/evolucion.sal").good());
        if (c.status == 3) {
            // --check refuses what a run refuses.
            std::vector<std::string> args{"--check"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const auto check = runChild(DRIFTSYS_BIN, args, f.dir);
            EXPECT_EQ(check.exitStatus, 3);
            EXPECT_NE((check.out + check.err).find(c.says), std::string::npos);
        }
    }
}

}  // namespace
