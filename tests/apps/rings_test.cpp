// The programs under --averaging rings: whole runs against committed files,
// the same bytes on every thread setting, orbits that meet refused, and the
// total angular momentum of a system kept along an evolution.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "child.h"
#include "planets.h"
#include "programs.h"
#include "integrate.h"

namespace {

using RunResult = testsupport::ProgramRun;
using testsupport::runNamed;

const char* const THREADS[] = {"SECDRIFT_THREADS=1", "SECDRIFT_THREADS=2", "SECDRIFT_THREADS=0"};

// The four giants over 60,000 years in 30 steps of 2000 years (the deck
// committed beside the records) under each method:
// the records are those committed, byte for byte, on every thread setting.
TEST(RingsRun, DriftsysRecordsMatchTheCommittedFiles)
{
    const std::string deck =
        testsupport::readFile(std::string(RINGS_EXPECTED_DIR) + "/driftsys.ent");
    for (const char* method : {"euler", "rk4", "adaptive"}) {
        SCOPED_TRACE(method);
        const std::string want =
            testsupport::readFile(std::string(RINGS_EXPECTED_DIR) + "/driftsys-" + method + ".sal");
        for (const char* threads : THREADS) {
            SCOPED_TRACE(threads);
            const RunResult out =
                runNamed("driftsys", {"--method", method, "--averaging", "rings"}, deck, {threads});
            EXPECT_EQ(out.r.exitStatus, 0);
            EXPECT_EQ(out.r.err, "");
            EXPECT_EQ(out.sal, want);
        }
    }
}

// Vesta among Jupiter and Saturn over 20,000 years in 40 steps of 500 years
// (the deck committed beside the records) under
// each method: the committed records on every thread setting. With the
// planets fixed, the averaged disturbing function is the body's secular
// Hamiltonian: under rk4 and adaptive (at a goal of 1e-9, its records
// interpolated) its Rsec field stays the same to the nine digits printed,
// where Euler's first-order steps let it wander.
TEST(RingsRun, DriftbodyRecordsMatchTheCommittedFilesAndKeepRsec)
{
    const std::string deck =
        testsupport::readFile(std::string(RINGS_EXPECTED_DIR) + "/driftbody.ent");
    for (const char* method : {"euler", "rk4", "adaptive"}) {
        SCOPED_TRACE(method);
        const std::string want = testsupport::readFile(std::string(RINGS_EXPECTED_DIR) +
                                                       "/driftbody-" + method + ".sal");
        for (const char* threads : THREADS) {
            SCOPED_TRACE(threads);
            std::vector<std::string> args{"--method", method, "--averaging", "rings"};
            if (std::string(method) == "adaptive") {
                // The goal that keeps Rsec to nine digits (the default,
                // 2e-6 for a run this short, keeps it to eight).
                args.insert(args.end(), {"--tolerance", "1e-9"});
            }
            const RunResult out = runNamed("driftbody", args, deck, {threads});
            EXPECT_EQ(out.r.exitStatus, 0);
            EXPECT_EQ(out.r.err, "");
            EXPECT_EQ(out.sal, want);
        }
        if (std::string(method) != "euler") {
            // Field 11 of each record: E18.9 after E15.6, 5F9.4 and 4E15.6.
            std::set<std::string> rsec;
            std::size_t at = want.find('\n') + 1;  // past the header
            while (at < want.size()) {
                const std::size_t end = want.find('\n', at);
                rsec.insert(want.substr(at + 120, 18));
                at = end + 1;
            }
            EXPECT_EQ(rsec.size(), 1u);
        }
    }
}

// Vesta at the committed deck's elements: the committed record on every
// thread setting; and a Mars-crossing orbit, coplanar with Mars, refused.
TEST(RingsRun, PointgradRecordMatchesTheCommittedFileAndRefusesOrbitsThatMeet)
{
    const std::string deck =
        testsupport::readFile(std::string(RINGS_EXPECTED_DIR) + "/pointgrad.ent");
    const std::string want =
        testsupport::readFile(std::string(RINGS_EXPECTED_DIR) + "/pointgrad.sal");
    for (const char* threads : THREADS) {
        SCOPED_TRACE(threads);
        const RunResult out = runNamed("pointgrad", {"--averaging", "rings"}, deck, {threads});
        EXPECT_EQ(out.r.exitStatus, 0);
        EXPECT_EQ(out.r.err, "");
        EXPECT_EQ(out.sal, want);
    }
    const std::string crossing =
        "Central mass\n1.0\nSmall body: a e i lnod lper\n"
        "1.9 0.35 0.0 0.0 300.0\nNumber of planets\n2\n"
        "Planets: a e i lnod lper m\n" +
        testsupport::JUPITER_ROUNDED_E4 +
        "\n"
        "1.5237 0.0 0.0 0.0 0.0 3.227e-7\n";
    const RunResult out = runNamed("pointgrad", {"--averaging", "rings"}, crossing);
    EXPECT_EQ(out.r.exitStatus, 3);
    EXPECT_NE(out.r.err.find("pointgrad: deck refused: the planet whose orbit the small body's "
                             "meets is 2;"),
              std::string::npos)
        << out.r.err;
}

// Eight planets, where the planets' averages are shared among the workers:
// the committed records, byte for byte, on every thread setting.
TEST(RingsRun, DriftsysSharesPlanetsAmongThreadsWithTheSameBytes)
{
    const std::string deck =
        testsupport::readFile(std::string(RINGS_EXPECTED_DIR) + "/driftsys-eight.ent");
    const std::string want =
        testsupport::readFile(std::string(RINGS_EXPECTED_DIR) + "/driftsys-eight-rk4.sal");
    for (const char* threads : THREADS) {
        SCOPED_TRACE(threads);
        const RunResult out =
            runNamed("driftsys", {"--method", "rk4", "--averaging", "rings"}, deck, {threads});
        EXPECT_EQ(out.r.exitStatus, 0);
        EXPECT_EQ(out.r.err, "");
        EXPECT_EQ(out.sal, want);
    }
}

// A planet on a circular orbit in the reference plane: finite records under
// every method (rk4 and adaptive in the non-singular elements, Euler with
// the rates' limits at e = 0 and i = 0), its e and i growing from zero.
TEST(RingsRun, DriftsysCircularPlanarPlanetGivesFiniteRecords)
{
    const std::string deck =
        "Number of planets\n2\nPlanets: a e i lnod lper m\n"
        "5.2 0.0 0.0 0.0 0.0 1e-3\n9.5 0.05 2.0 100.0 30.0 3e-4\n"
        "dt (years)  nsteps\n1000.0 3\nCentral mass\n1.0\n";
    for (const char* method : {"euler", "rk4", "adaptive"}) {
        SCOPED_TRACE(method);
        const RunResult out =
            runNamed("driftsys", {"--method", method, "--averaging", "rings"}, deck);
        EXPECT_EQ(out.r.exitStatus, 0);
        EXPECT_EQ(out.sal.find("nan"), std::string::npos) << out.sal;
        EXPECT_EQ(out.sal.find("*"), std::string::npos) << out.sal;
        // The last record of planet 1: e > 0 and i > 0.
        const std::size_t last = out.sal.rfind(" 0.30000E+04  1 ");
        ASSERT_NE(last, std::string::npos);
        EXPECT_GT(std::stod(out.sal.substr(last + 16, 8)), 0.0);
        EXPECT_GT(std::stod(out.sal.substr(last + 24, 9)), 0.0);
    }
}

// Two coplanar planets whose orbits cross: the run is refused, naming the
// first planet whose average does not converge, under every method.
TEST(RingsRun, DriftsysRefusesOrbitsThatMeet)
{
    const std::string deck =
        "Number of planets\n2\nPlanets: a e i lnod lper m\n"
        "1.0 0.5 0.0 0.0 0.0 1e-3\n1.2 0.0 0.0 0.0 0.0 1e-3\n"
        "dt (years)  nsteps\n100.0 3\nCentral mass\n1.0\n";
    for (const char* method : {"euler", "rk4", "adaptive"}) {
        SCOPED_TRACE(method);
        const RunResult out =
            runNamed("driftsys", {"--method", method, "--averaging", "rings"}, deck);
        EXPECT_EQ(out.r.exitStatus, 3);
        EXPECT_NE(out.r.err.find("driftsys: deck refused: the planet whose ring average does not "
                                 "converge is 1;"),
                  std::string::npos)
            << out.r.err;
    }
}

// A record's Rsec formed alone (recordAt, the ring potentials of the last
// planet's pairs) against the Rsec of the whole evaluation at the same
// state: the same average by two roads, within the quadrature's 1e-12.
TEST(RingsEvolution, DriftsysRecordRsecAloneMatchesTheWholeEvaluation)
{
    secular::initConstants();
    driftsys::PlanetTable planets;
    planets.np = 3;
    for (int p = 1; p <= 3; ++p)
        planets.planet(p) =
            testsupport::as<secular::DegreeElements>(testsupport::GIANTS_J2000[p - 1]);
    const secular::State start = driftsys::systemState(planets);
    secular::State dxdt(start.size());
    secular::State other = start;
    other[4] = other[4] + 0.01;  // Saturn's k moved: a state rates() has not seen
    driftsys::RingSystemRates alone(planets, 1.0);
    alone.rates(start, dxdt);
    alone.recordAt(other);
    driftsys::RingSystemRates whole(planets, 1.0);
    whole.rates(other, dxdt);
    EXPECT_NEAR(alone.Rsec(3), whole.Rsec(3), 1e-12 * std::fabs(whole.Rsec(3)));
    EXPECT_NE(alone.Rsec(3), 0.0);
    // and at the state of its last rates() call it is that call's own
    alone.rates(other, dxdt);
    alone.recordAt(other);
    EXPECT_EQ(alone.Rsec(3), whole.Rsec(3));
}

// Total angular momentum sum m sqrt(mu a (1 - e^2)) n of the four giants
// along 400 rk4 steps of 500 years under rings. The torques cancel to the
// quadrature's 1e-12; what remains is rk4's own error, of fifth order in
// the step: measured 7e-11 of the total here (2.3e-9 at 1000-year steps,
// the factor 32 of a fifth-order error). Broken torques would show at once.
TEST(RingsEvolution, DriftsysKeepsTheTotalAngularMomentum)
{
    secular::initConstants();
    driftsys::PlanetTable planets;
    planets.np = 4;
    for (int p = 1; p <= 4; ++p)
        planets.planet(p) =
            testsupport::as<secular::DegreeElements>(testsupport::GIANTS_J2000[p - 1]);
    const double Mcentral = 1.0;
    auto total = [&](const secular::State& x) {
        double L[3] = {0.0, 0.0, 0.0};
        for (int p = 1; p <= 4; ++p) {
            const secular::DegreeElements& pl = planets.planet(p);
            const int o = 4 * (p - 1);
            const secular::ElementSet el = secular::toClassical(
                secular::Equinoctial{pl.a, x[o], x[o + 1], x[o + 2], x[o + 3]}, pl.m);
            const double size = pl.m * std::sqrt(secular::GAUSS_K2 * (Mcentral + pl.m) * pl.a *
                                                 (1.0 - el.e * el.e));
            L[0] += size * std::sin(el.i) * std::sin(el.lnod);
            L[1] -= size * std::sin(el.i) * std::cos(el.lnod);
            L[2] += size * std::cos(el.i);
        }
        return std::vector<double>{L[0], L[1], L[2]};
    };
    driftsys::RingSystemRates model(planets, Mcentral);
    secular::Integrator integrator(secular::IntegrationMethod::RK4, 0.0);
    secular::State x = driftsys::systemState(planets);
    secular::State dxdt(x.size());
    model.rates(x, dxdt);
    const std::vector<double> L0 = total(x);
    const double size0 = std::sqrt(L0[0] * L0[0] + L0[1] * L0[1] + L0[2] * L0[2]);
    double worst = 0.0;
    const double h = 500.0;
    for (int step = 0; step < 400; ++step) {
        integrator.advance(model, x, dxdt, h * step, h * (step + 1));
        const std::vector<double> L = total(x);
        for (int c = 0; c < 3; ++c) {
            worst = std::fmax(worst, std::fabs(L[c] - L0[c]) / size0);
        }
    }
    EXPECT_LT(worst, 3e-10);
    // Not trivially: the planets' own angular momenta change by far more.
    EXPECT_GT(std::fabs(x[0] - driftsys::systemState(planets)[0]), 1e-3);
}

}  // namespace
