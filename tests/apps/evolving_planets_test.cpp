// driftbody --planets evolving: a body under the four giants evolving as
// driftsys evolves them, its proper elements against the N-body reference
// (tests/fixtures/nbody, tools/nbody), its forced terms at the modes the
// planets' own run shows; the options' refusals; the body and the planets
// on one clock from the deck on; and the planets' track read between its
// knots against integrations that stop there.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "deck_builders.h"
#include "expect.h"
#include "planets.h"
#include "secular/evolving.h"

namespace {

const std::string GIANTS = testsupport::planetLines(
    {testsupport::JUPITER, testsupport::SATURN, testsupport::URANUS, testsupport::NEPTUNE});

using testsupport::valueOf;

// The third word (a frequency) of the first row starting "a b".
double frequencyOf(const std::string& out, const std::string& a, const std::string& b)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string x, y;
        double f = NAN;
        if (words >> x >> y && x == a && y == b && words >> f) return f;
    }
    ADD_FAILURE() << "no row " << a << " " << b << " in:\n" << out;
    return NAN;
}

struct Reference {
    double e = NAN, sini = NAN;
};

// The N-body particle's proper e and sin i (tests/fixtures/nbody/asteroids.txt).
Reference nbodyParticle(const std::string& name)
{
    std::ifstream in(std::string(NBODY_FIXTURES) + "/asteroids.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::string id;
        double a, g, dg, e, s, ds, sini;
        if (w >> id && id == name && w >> a >> g >> dg >> e >> s >> ds >> sini) return {e, sini};
    }
    ADD_FAILURE() << "no particle " << name << " in the fixture";
    return {};
}

// The giants of GIANTS as the decks give them, angles in radians.
std::vector<secular::ElementSet> giantsInRadians()
{
    std::vector<secular::ElementSet> planets;
    std::istringstream rows(GIANTS);
    for (secular::ElementSet p; rows >> p.a >> p.e >> p.i >> p.lnod >> p.lper >> p.m;) {
        p.i *= secular::DEG;
        p.lnod *= secular::DEG;
        p.lper *= secular::DEG;
        planets.push_back(p);
    }
    return planets;
}

// The n-th line of a text (0: the first).
std::string lineOf(const std::string& text, int n)
{
    std::istringstream lines(text);
    std::string line;
    for (int k = 0; k <= n && std::getline(lines, line); ++k) {
    }
    return line;
}

std::string bodyDeck(const std::string& body, const std::string& steps)
{
    return "Test body\n" + body + "\nNumber of planets\n4\nPlanets\n" + GIANTS + "dt nsteps\n" +
           steps + "\nCentral mass\n1.0\n";
}

// T4 of the fixture: a = 2.6 AU, e = 0.1, i = 2 deg, lnod 60, lper 120, under
// the giants over 10 Myr, records every 1000 yr (the fixture's spacing).
// The secular model is first order in the masses; N-body holds every order,
// so the goal is the 5 % the model's own accuracy allows. Measured: e_p
// 0.11839 against 0.12198 (2.9 %), sin i_p 0.022417 against 0.022353
// (0.3 %); under fixed planets e_p is 0.11057 (9.4 % off).
TEST(EvolvingPlanets, ProperElementsAt2p6MatchTheNBodyReference)
{
    const std::string dir = testsupport::makeTempDir("evolving_proper");
    testsupport::writeFile(dir + "/driftbody.ent",
                           bodyDeck("2.6 0.1 2.0 60.0 120.0", "1000.0 10001"));
    testsupport::writeFile(dir + "/driftsys.ent",
                           "Number of planets\n4\nPlanets\n" + GIANTS +
                               "dt nsteps\n1000.0 10001\nCentral mass\n1.0\n");
    const std::vector<std::string> how{"--method", "adaptive", "--averaging", "rings"};
    std::vector<std::string> evolving = how;
    evolving.insert(evolving.end(), {"--planets", "evolving"});
    const auto body = testsupport::runChild(DRIFTBODY_BIN, evolving, dir);
    ASSERT_EQ(body.exitStatus, 0) << body.err;
    EXPECT_FALSE(testsupport::fileExists(dir + "/driftbody.ckp"));
    ASSERT_EQ(testsupport::runChild(DRIFTSYS_BIN, how, dir).exitStatus, 0);
    const auto modes = testsupport::runChild(SECFREQ_BIN, {"--modes", "evolucion.sal"}, dir);
    ASSERT_EQ(modes.exitStatus, 0) << modes.err;
    testsupport::writeFile(dir + "/modes.txt", modes.out);
    const auto proper = testsupport::runChild(
        SECFREQ_BIN, {"--proper", "--modes-from", "modes.txt", "driftbody.sal"}, dir);
    ASSERT_EQ(proper.exitStatus, 0) << proper.err;

    const Reference ref = nbodyParticle("T4");
    EXPECT_NEAR(valueOf(proper.out, "e_proper"), ref.e, 0.05 * ref.e) << proper.out;
    EXPECT_NEAR(valueOf(proper.out, "sini_proper"), ref.sini, 0.05 * ref.sini) << proper.out;

    // The planets' modes in the body's own signals: under fixed planets
    // there is one forced term, at 0; here the body's z and zeta carry the
    // planets' g5, g6, g7 and s6, s7, at the frequencies the planets' own
    // run shows to within the two halves' agreement (dfreq 1e-4 to 1e-3).
    for (const char* g : {"g1", "g2", "g3"}) {
        const double mode = frequencyOf(modes.out, g, std::string(1, g[1]));
        EXPECT_NEAR(frequencyOf(proper.out, "z", g), mode, 2e-3) << g;
    }
    for (const char* s : {"s2", "s3"}) {
        const double mode = frequencyOf(modes.out, s, std::string(1, s[1]));
        EXPECT_NEAR(frequencyOf(proper.out, "zeta", s), mode, 2e-3) << s;
    }
    testsupport::removeTree(dir);
}

// --planets fixed is the default run to the byte; evolving needs a method
// that steps a state, and is not resumed; other values are usage errors.
TEST(EvolvingPlanets, OptionsAndTheirRefusals)
{
    const std::string deck = bodyDeck("2.6 0.1 5.0 60.0 120.0", "1000.0 50");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;  // part of standard error
    };
    const std::vector<Case> cases{
        {{"--planets", "evolving"}, 2, "--planets evolving goes with --method rk4 or adaptive"},
        {{"--planets", "evolving", "--method", "rk4", "--resume"},
         2,
         "--planets evolving runs are not resumed"},
        {{"--planets", "moving", "--method", "rk4"}, 2, "--planets takes fixed or evolving"},
        {{"--planets"}, 2, "--planets needs a value"},
        {{"--planets=evolving", "--method", "rk4"}, 0, ""},
    };
    for (const Case& c : cases) {
        const std::string dir = testsupport::makeTempDir("evolving_options");
        testsupport::writeFile(dir + "/driftbody.ent", deck);
        const auto r = testsupport::runChild(DRIFTBODY_BIN, c.args, dir);
        EXPECT_EQ(r.exitStatus, c.status) << c.args[0] << " " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        testsupport::removeTree(dir);
    }
    for (const std::vector<std::string>& method :
         {std::vector<std::string>{}, std::vector<std::string>{"--method", "adaptive"}}) {
        std::vector<std::string> fixed = method;
        fixed.insert(fixed.end(), {"--planets", "fixed"});
        std::string sal[2], out[2];
        for (int k = 0; k < 2; ++k) {
            const std::string dir = testsupport::makeTempDir("evolving_fixed");
            testsupport::writeFile(dir + "/driftbody.ent", deck);
            const auto r = testsupport::runChild(DRIFTBODY_BIN, k == 0 ? method : fixed, dir);
            EXPECT_EQ(r.exitStatus, 0) << r.err;
            sal[k] = testsupport::readFile(dir + "/driftbody.sal");
            out[k] = r.out;
            testsupport::removeTree(dir);
        }
        EXPECT_EQ(sal[0], sal[1]);
        EXPECT_EQ(out[0], out[1]);
    }
}

// The body and the planets start together: a run's first record (T = 0)
// is the deck's body under the deck's planets, so its line is the fixed
// planets' first line to the byte, for either method and averaging, and
// the next record is not (the planets have moved by then). And the track
// at T is driftsys's record at T (the deck evolved T years): under rk4 at
// dt = 250 yr, the knots' spacing, the track's knots are driftsys's steps,
// and agree with its records to their printed digits; the track read one
// step off does not (Jupiter's node moves about 0.5 deg in 250 yr).
TEST(EvolvingPlanets, TheBodyAndThePlanetsStartTogether)
{
    const std::string deck = bodyDeck("2.6 0.1 2.0 60.0 120.0", "1000.0 3");
    for (const char* method : {"rk4", "adaptive"}) {
        for (const char* averaging : {"sampled", "rings"}) {
            std::string sal[2];
            for (int k = 0; k < 2; ++k) {
                const std::string dir = testsupport::makeTempDir("evolving_start");
                testsupport::writeFile(dir + "/driftbody.ent", deck);
                const auto r = testsupport::runChild(DRIFTBODY_BIN,
                                                     {"--method", method, "--averaging", averaging,
                                                      "--planets", k == 0 ? "fixed" : "evolving"},
                                                     dir);
                EXPECT_EQ(r.exitStatus, 0) << r.err;
                sal[k] = testsupport::readFile(dir + "/driftbody.sal");
                testsupport::removeTree(dir);
            }
            const std::string first = lineOf(sal[0], 1);
            ASSERT_NE(first.find("0.000000E+00"), std::string::npos) << sal[0];
            EXPECT_EQ(lineOf(sal[1], 1), first) << method << " " << averaging;
            EXPECT_NE(lineOf(sal[1], 2), lineOf(sal[0], 2)) << method << " " << averaging;
        }
    }

    const std::string dir = testsupport::makeTempDir("evolving_track_time");
    const int steps = 4;
    const double dt = 250.0;
    testsupport::writeFile(dir + "/driftsys.ent", "Number of planets\n4\nPlanets\n" + GIANTS +
                                                      "dt nsteps\n250.0 4\nCentral mass\n1.0\n");
    const auto sys =
        testsupport::runChild(DRIFTSYS_BIN, {"--method", "rk4", "--averaging", "rings"}, dir);
    ASSERT_EQ(sys.exitStatus, 0) << sys.err;
    secular::initConstants();
    const std::vector<secular::ElementSet> planets = giantsInRadians();
    const secular::TrackChoice choice{
        secular::averagingNamed("rings"), secular::IntegrationMethod::RK4, 1e-9, {}};
    const secular::PlanetTrack track(planets, 1.0, choice, steps * dt,
                                     secular::trackKnotSpacing(dt));
    ASSERT_TRUE(track.converged());
    // The printed digits: e to 1e-5, angles to 1e-4 degrees.
    const auto worstOff = [&](double T, const double row[5]) {
        secular::ElementSet at[4];
        track.at(T, at);
        const secular::ElementSet& p = at[static_cast<int>(row[0]) - 1];
        const auto angle = [](double deg, double rad) {
            return std::fabs(std::remainder(deg - rad / secular::DEG, 360.0));
        };
        return std::fmax(std::fmax(std::fabs(row[1] - p.e) / 5.1e-6,
                                   std::fabs(row[2] - p.i / secular::DEG) / 5.1e-5),
                         std::fmax(angle(row[3], p.lnod), angle(row[4], p.lper)) / 5.1e-5);
    };
    std::istringstream records(testsupport::readFile(dir + "/evolucion.sal"));
    int rows = 0;
    double sameTime = 0.0, stepOff = 0.0;
    for (double T = NAN, row[5], Rsec = NAN;
         records >> T >> row[0] >> row[1] >> row[2] >> row[3] >> row[4] >> Rsec; ++rows) {
        sameTime = std::fmax(sameTime, worstOff(T, row));
        stepOff = std::fmax(stepOff, worstOff(T - dt, row));
    }
    EXPECT_EQ(rows, 4 * steps);
    EXPECT_LE(sameTime, 1.0);
    EXPECT_GT(stepOff, 100.0);
    std::ostringstream text;
    text << sameTime << " " << stepOff;
    RecordProperty("worst_in_printed_units_at_T_and_T_minus_dt", text.str());
    testsupport::removeTree(dir);
}

// The track between its knots (cubic Hermite) against the knots of a track
// twice as dense, which the integrator reached by stepping there: over
// 200 kyr of the giants the two differ by less than 1e-10 in any k, h, p, q
// (the default error goal is 1e-9; measured 7.3e-11 at 250-yr knots, mostly
// the two integrations' own difference).
TEST(EvolvingPlanets, TrackBetweenItsKnotsIsTheIntegration)
{
    secular::initConstants();
    std::vector<secular::ElementSet> planets;
    for (const testsupport::PlanetRow& row : testsupport::GIANTS_J2000)
        planets.push_back(testsupport::as<secular::ElementSet>(row));
    for (secular::ElementSet& p : planets) {
        p.i *= secular::DEG;
        p.lnod *= secular::DEG;
        p.lper *= secular::DEG;
    }
    const secular::TrackChoice choice{
        secular::averagingNamed("rings"), secular::IntegrationMethod::ADAPTIVE, 1e-12, {}};
    const double span = 2e5, knot = 250.0;
    const secular::PlanetTrack coarse(planets, 1.0, choice, span, knot);
    const secular::PlanetTrack fine(planets, 1.0, choice, span, knot / 2.0);
    ASSERT_TRUE(coarse.converged());
    double worst = 0.0;
    std::vector<double> a(16), b(16);
    for (int j = 0; j < 800; ++j) {
        const double t = (j + 0.5) * knot;
        coarse.stateAt(t, a.data());
        fine.stateAt(t, b.data());
        for (int k = 0; k < 16; ++k)
            worst = std::fmax(worst, std::fabs(a[k] - b[k]));
    }
    EXPECT_LT(worst, 1e-10);
    std::ostringstream text;
    text << worst;
    RecordProperty("worst_interpolation_error", text.str());
}

// Elements-only records (secdrift.evolve_bodies's), whose stages form the
// rates alone without Rsec, carry the very bits of the full records'
// elements (driftbody --planets evolving's), under the rings with adaptive
// (interpolated records: the rates-only stages) and rk4 (stepped records),
// for bodies at i = 5 and 150 degrees (the retrograde form).
TEST(EvolvingPlanets, ElementsOnlyRecordsAreTheFullRecordsBits)
{
    secular::initConstants();
    const std::vector<secular::ElementSet> planets = giantsInRadians();
    for (const secular::IntegrationMethod method :
         {secular::IntegrationMethod::ADAPTIVE, secular::IntegrationMethod::RK4}) {
        const secular::TrackChoice choice{
            secular::averagingNamed("rings"), method, secular::defaultRingTolerance(1e5), {}};
        const secular::PlanetTrack track(planets, 1.0, choice, 1e5, 250.0);
        for (const double i : {5.0, 150.0}) {
            const secular::ElementSet body{2.6, 0.12, i * secular::DEG, 1.0, 2.0, 0.0};
            std::vector<secular::ElementSet> full, bare;
            for (const bool elementsOnly : {false, true}) {
                std::vector<secular::ElementSet>& out = elementsOnly ? bare : full;
                secular::evolveUnderTrack(
                    track, choice, body, 1000.0, 101,
                    [&](const secular::TrackedRecord& r) {
                        EXPECT_TRUE(r.t > 0.0 || r.evaluation.converged);
                        out.push_back(r.orbit);
                    },
                    {}, elementsOnly);
            }
            ASSERT_EQ(full.size(), bare.size());
            for (std::size_t k = 0; k < full.size(); ++k) {
                EXPECT_EQ(full[k].e, bare[k].e) << k;
                EXPECT_EQ(full[k].i, bare[k].i) << k;
                EXPECT_EQ(full[k].lnod, bare[k].lnod) << k;
                EXPECT_EQ(full[k].lper, bare[k].lper) << k;
            }
        }
    }
}

}  // namespace
