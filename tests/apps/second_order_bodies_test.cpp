// The second order in the masses on a massless body riding the evolving
// giants (driftbody --planets evolving --second-order), against the proper
// frequencies of the same body in the project's N-body reference
// (tests/fixtures/nbody/asteroids.txt, tools/nbody/make-fixtures).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child.h"
#include "planets.h"

namespace {

using testsupport::runChild;

// g and s ("/yr) of secfreq --proper on the folder's driftbody.sal.
std::pair<double, double> properOf(const std::string& dir)
{
    const auto r = runChild(SECFREQ_BIN, {"--proper", "driftbody.sal"}, dir);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    double g = 0.0, s = 0.0;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::string name;
        double v = 0.0;
        if (!(w >> name >> v)) continue;
        if (name == "g_arcsec_per_yr") g = v;
        if (name == "s_arcsec_per_yr") s = v;
    }
    return {g, s};
}

// The N-body particle's g and s at a (AU, to 0.01).
std::pair<double, double> nbodyProper(double a)
{
    std::ifstream in(NBODY_ASTEROIDS);
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::string name;
        double pa = 0.0, g = 0.0, dg = 0.0, e = 0.0, s = 0.0;
        if (line.empty() || line[0] != 'T' || !(w >> name >> pa >> g >> dg >> e >> s)) continue;
        if (std::fabs(pa - a) < 0.005) return {g, s};
    }
    ADD_FAILURE() << "no particle at " << a << " AU in " << NBODY_ASTEROIDS;
    return {0.0, 0.0};
}

TEST(SecondOrderBodies, ProperFrequenciesAt3AuMeetTheNBodyReference)
{
    // The body at 3.0 AU (e = 0.1, i = 5 deg, lnod 60, lper 120 deg as
    // mean elements, as the N-body run started it), the first order 13 %
    // low in g there. 300 records of 500 years: 150 kyr, ten turns of the
    // proper perihelion (85"/yr) and node; the proper terms stand 60"/yr
    // from the planets' fastest modes (g6, s6 near 26"/yr), so the
    // analysis sets them apart without the planets' modes. Measured with
    // the second order: g 85.735, s -80.523"/yr (+0.30 %, +0.05 % of
    // N-body); over 5 Myr (tools/second-order-asteroids) 85.720 and
    // -80.486 (+0.28 %, +0.00 %).
    // First order: g 74.00 (-13.4 %). The tolerance is the goal, 1 %.
    const std::string deck =
        "Test body\r\n3.0 0.1 5.0 60.0 120.0\r\nNumber of planets\r\n4\r\nPlanets\r\n" +
        testsupport::JUPITER + "\r\n" + testsupport::SATURN + "\r\n" + testsupport::URANUS +
        "\r\n" + testsupport::NEPTUNE + "\r\n" +
        "dt (years)  nsteps\r\n500.0 300\r\nCentral mass (solar masses)\r\n1.0\r\n";
    const auto [gN, sN] = nbodyProper(3.0);
    std::pair<double, double> nu[2];
    for (int second = 0; second < 2; ++second) {
        testsupport::TempFolder f("second-bodies");
        testsupport::writeFile(f.dir + "/driftbody.ent", deck);
        std::vector<std::string> args{"--planets", "evolving",    "--method",
                                      "adaptive",  "--averaging", "rings"};
        if (second) args.push_back("--second-order");
        const auto r = runChild(DRIFTBODY_BIN, args, f.dir);
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        nu[second] = properOf(f.dir);
    }
    EXPECT_LT(nu[0].first, 0.9 * gN);
    EXPECT_NEAR(nu[1].first / gN, 1.0, 0.01);
    EXPECT_NEAR(nu[1].second / sN, 1.0, 0.01);
}

}  // namespace
