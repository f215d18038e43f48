// driftsys and driftbody under --method symplectic, whole program:
// - two planets started on one Laplace-Lagrange eigenmode of the
//   eccentricities and one of the inclinations (the modes computed here
//   from Laplace coefficients, Murray & Dermott eqs. 7.9-7.10) precess at
//   the modes' frequencies, to 1e-6 of each, under either averaging;
// - the records are the same bytes on one thread, on several and on the
//   reference pair sums;
// - an implicit solve that cannot converge is refused as a run's failure.
#include "laplace.h"
#include "modes.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "deck_builders.h"
#include "planets.h"
#include "programs.h"

namespace {

const double PI = std::acos(-1.0);

using Records = testsupport::ProgramRun;
using testsupport::runNamed;

// The unwrapped turn of a record column (degrees) of planet `p` over the
// whole run, from its first record to its last.
double unwrappedTurn(const std::string& output, int p, int column)
{
    std::istringstream in(output);
    std::string line;
    double total = 0.0, last = NAN;
    bool first = true;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        double t, e, i, lnod, lper, rsec;
        int planet;
        if (!(f >> t >> planet >> e >> i >> lnod >> lper >> rsec) || planet != p) continue;
        const double v = column == 4 ? lnod : lper;
        if (!first) {
            double d = v - last;
            d -= 360.0 * std::round(d / 360.0);
            total += d;
        }
        first = false;
        last = v;
    }
    return total;
}

std::string number(double v)
{
    char s[40];
    std::snprintf(s, sizeof s, "%.17g", v);
    return s;
}

struct Mode2 {
    double g[2];
    double v[2][2];  // v[mode][planet], unit length
};

Mode2 modesOf(const double M[2][2])
{
    const double tr = M[0][0] + M[1][1];
    const double det = M[0][0] * M[1][1] - M[0][1] * M[1][0];
    const double root = std::sqrt(tr * tr - 4 * det);
    Mode2 m{};
    m.g[0] = (tr + root) / 2;
    m.g[1] = (tr - root) / 2;
    for (int j = 0; j < 2; ++j) {
        const double x = M[0][1], y = m.g[j] - M[0][0];
        const double n = std::hypot(x, y);
        m.v[j][0] = x / n;
        m.v[j][1] = y / n;
    }
    return m;
}

struct Averaging {
    const char* name;
};

class SymplecticModes : public ::testing::TestWithParam<Averaging> {};

// At e ~ 1e-4 and i ~ 0.01 degrees the exact average departs from the
// linear theory by O(e^2, i^2) ~ 1e-8 of the frequencies; the printed
// angles (1e-4 degrees) over thousands of degrees of turn resolve 1e-7.
// Measured: within 3.8e-7 of g and 1.6e-7 of s under both averagings.
// Both planets of a mode turn at its frequency: g from the perihelia of
// the slower eccentricity mode, s from the nodes of the nodal mode.
TEST_P(SymplecticModes, TwoPlanetsPrecessAtTheLaplaceLagrangeFrequencies)
{
    const double M = 1.0, a1 = 1.0, a2 = 2.0, m1 = 1e-3, m2 = 5e-4;
    const testsupport::TwoPlanetMatrices ll = testsupport::twoPlanetMatrices(M, a1, a2, m1, m2);
    const Mode2 ecc = modesOf(ll.A), inc = modesOf(ll.B);
    const int g = 1;  // the slower eccentricity mode
    const int s = std::fabs(inc.g[0]) > std::fabs(inc.g[1]) ? 0 : 1;

    const double eAmp = 1e-4, tAmp = 1e-4;  // |k + ih| and |tan(i/2)| scale
    std::string deck = "Number of planets\n2\nPlanets: a e i lnod lper m\n";
    const double a[2] = {a1, a2}, m[2] = {m1, m2};
    for (int p = 0; p < 2; ++p) {
        const double ve = ecc.v[g][p], vi = inc.v[s][p];
        const double e = eAmp * std::fabs(ve);
        const double i = 2 * std::atan(tAmp * std::fabs(vi)) * 180 / PI;
        deck += number(a[p]) + " " + number(e) + " " + number(i) + " " + (vi < 0 ? "180" : "0") +
                " " + (ve < 0 ? "180" : "0") + " " + number(m[p]) + "\n";
    }
    const double fast = std::fmax(std::fabs(ecc.g[0]), std::fabs(inc.g[s]));
    const double dt = std::round(2 * PI / fast / 40);
    const int steps = static_cast<int>(6 * 2 * PI / std::fabs(ecc.g[g]) / dt);
    deck += "dt nsteps\n" + number(dt) + " " + std::to_string(steps) + "\nCentral mass\n1.0\n";

    const Records run =
        runNamed("driftsys", {"--method", "symplectic", "--averaging", GetParam().name}, deck);
    ASSERT_EQ(run.r.exitStatus, 0) << run.r.err;
    const double T = steps * dt;
    for (int p = 1; p <= 2; ++p) {
        SCOPED_TRACE(p);
        // The first record is at dt: the turn is over (steps - 1) dt.
        const double gRun = unwrappedTurn(run.sal, p, 5) * PI / 180 / (T - dt);
        const double sRun = unwrappedTurn(run.sal, p, 4) * PI / 180 / (T - dt);
        EXPECT_NEAR(gRun, ecc.g[g], 1e-6 * std::fabs(ecc.g[g]));
        EXPECT_NEAR(sRun, inc.g[s], 1e-6 * std::fabs(inc.g[s]));
    }
}

INSTANTIATE_TEST_SUITE_P(Averagings, SymplecticModes,
                         ::testing::Values(Averaging{"sampled"}, Averaging{"rings"}),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string GIANTS = "Number of planets\n4\nPlanets: a e i lnod lper m\n" +
                           testsupport::planetLines({testsupport::JUPITER, testsupport::SATURN,
                                                     testsupport::URANUS, testsupport::NEPTUNE}) +
                           "dt nsteps\n2000.0 20\nCentral mass\n1.0\n";

// The records do not depend on the thread count or on the vector unit:
// the same bytes on one thread, on four and on the reference pair sums.
TEST(SymplecticRuns, SameBytesOnAnyThreadCount)
{
    for (const char* averaging : {"sampled", "rings"}) {
        SCOPED_TRACE(averaging);
        const std::vector<std::string> args{"--method", "symplectic", "--averaging", averaging};
        const Records one = runNamed("driftsys", args, GIANTS, {"SECDRIFT_THREADS=1"});
        ASSERT_EQ(one.r.exitStatus, 0) << one.r.err;
        ASSERT_FALSE(one.sal.empty());
        for (const char* env : {"SECDRIFT_THREADS=4", "SECDRIFT_REFERENCE=1"}) {
            const Records other = runNamed("driftsys", args, GIANTS, {env});
            ASSERT_EQ(other.r.exitStatus, 0) << other.r.err;
            EXPECT_EQ(other.sal, one.sal) << env;
        }
    }
}

}  // namespace

namespace {

// A record interval far beyond what the method can take (30 Myr for the
// giants: the implicit solve is driven past e = 1) ends the run as a
// refusal naming the time, with no record written, never with not-a-number
// records reported as a success.
TEST(SymplecticRuns, AnUnconvergedSolveIsRefused)
{
    std::string deck = GIANTS;
    deck.replace(deck.find("2000.0 20"), 9, "3e7 5");
    const Records run = runNamed("driftsys", {"--method", "symplectic"}, deck);
    EXPECT_EQ(run.r.exitStatus, 3);
    EXPECT_NE(run.r.err.find("the symplectic step's implicit solve failed is 0;"),
              std::string::npos)
        << run.r.err;
    EXPECT_EQ(run.sal.find("nan"), std::string::npos);
}

}  // namespace

namespace {

// Poincare's pairs are those of prograde orbits: a planet past 90 degrees
// is refused under the symplectic method, naming it, before any record.
TEST(SymplecticRuns, ARetrogradePlanetIsRefused)
{
    std::string deck = GIANTS;
    deck.replace(deck.find("0.00859048 1.77004347"), 21, "0.00859048 120.0");
    const Records run =
        runNamed("driftsys", {"--method", "symplectic", "--averaging", "rings"}, deck);
    EXPECT_EQ(run.r.exitStatus, 3);
    EXPECT_NE(run.r.err.find("the inclination (degrees) of planet 4 is 119.99"), std::string::npos)
        << run.r.err;
    EXPECT_NE(run.r.err.find("--method symplectic carries prograde orbits only"),
              std::string::npos);
    EXPECT_TRUE(run.sal.empty());
}

}  // namespace

namespace {}  // namespace

namespace {

// --report on two nearly circular, coplanar planets (e = 1e-5, i ~ 1e-5
// degrees, so that every method can start) against closed forms to O(e^2):
// the averaged interaction of two circles is k^2 m1 m2 b_{1/2}^(0)(alpha) /
// (2 a2) (Murray & Dermott eq. 6.67 at e = 0), L = sum m sqrt(gm a) along z
// and the AMD is ~0; and the records are those of the run without --report.
struct ReportCase {
    const char* name;
    std::vector<std::string> args;
};

class Report : public ::testing::TestWithParam<ReportCase> {};

std::vector<double> reportNumbers(const std::string& err, const std::string& when)
{
    const std::size_t at = err.find("driftsys: report: " + when + " t = ");
    std::vector<double> v;
    if (at == std::string::npos) return v;
    const std::string line = err.substr(at, err.find('\n', at) - at);
    for (std::size_t k = 0; k < line.size(); ++k) {
        if ((line[k] == '-' || (line[k] >= '0' && line[k] <= '9')) &&
            (k == 0 || line[k - 1] == ' ' || line[k - 1] == '(')) {
            v.push_back(std::strtod(line.c_str() + k, nullptr));
            while (k < line.size() && line[k] != ' ' && line[k] != ',')
                ++k;
        }
    }
    return v;  // t, Lx, Ly, Lz, AMD, H
}

TEST_P(Report, CircularCoplanarPlanetsMatchClosedForms)
{
    const double a1 = 1.0, a2 = 2.0, m1 = 1e-3, m2 = 5e-4;
    const std::string deck =
        "Number of planets\n2\nPlanets: a e i lnod lper m\n"
        "1.0 1e-5 1e-5 0 0 1e-3\n2.0 1e-5 2e-5 90 0 5e-4\n"
        "dt nsteps\n1000 10\nCentral mass\n1.0\n";
    std::vector<std::string> args = GetParam().args;
    const Records plain = runNamed("driftsys", args, deck);
    args.push_back("--report");
    const Records run = runNamed("driftsys", args, deck);
    ASSERT_EQ(run.r.exitStatus, 0) << run.r.err;
    EXPECT_EQ(run.sal, plain.sal);
    EXPECT_EQ(run.r.out, plain.r.out);
    const std::vector<double> start = reportNumbers(run.r.err, "start");
    const std::vector<double> end = reportNumbers(run.r.err, "end");
    ASSERT_EQ(start.size(), 6u) << run.r.err;
    ASSERT_EQ(end.size(), 6u) << run.r.err;
    const double k2 = 0.01720209895 * 0.01720209895;
    const double H = -k2 * m1 * m2 * testsupport::laplaceCoefficient(0.5, 0, a1 / a2) / (2 * a2);
    const double L = m1 * std::sqrt(k2 * (1 + m1) * a1) + m2 * std::sqrt(k2 * (1 + m2) * a2);
    EXPECT_EQ(start[0], 0.0);
    EXPECT_EQ(end[0], 10000.0);
    // The classic Euler run moves orbits this circular by far more than
    // O(e^2) (its steps are singular at e = 0): its end is not checked.
    const bool euler = GetParam().args.empty();
    for (const std::vector<double>* v : {&start, &end}) {
        if (v == &end && euler) continue;
        EXPECT_NEAR((*v)[3], L, 1e-9 * L);
        EXPECT_NEAR((*v)[1], 0.0, 1e-6 * L);
        EXPECT_NEAR((*v)[2], 0.0, 1e-6 * L);
        EXPECT_NEAR((*v)[4], 0.0, 1e-9 * L);
        EXPECT_NEAR((*v)[5], H, 1e-9 * std::fabs(H));
    }
    EXPECT_NE(run.r.err.find("driftsys: report: relative changes: |dL|/|L| = "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Methods, Report,
                         ::testing::Values(ReportCase{"EulerSampled", {}},
                                           ReportCase{
                                               "SymplecticRings",
                                               {"--method", "symplectic", "--averaging", "rings"}},
                                           ReportCase{"AdaptiveSampled", {"--method", "adaptive"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The text after "<program>: report: <who>start t = 0 yr: " on its line.
std::string reportText(const std::string& err, const std::string& prefix)
{
    const std::size_t at = err.find(prefix);
    if (at == std::string::npos) return "";
    const std::size_t from = at + prefix.size();
    return err.substr(from, err.find('\r', from) - from);
}

// The numbers of such a text, in order.
std::vector<double> numbersOf(const std::string& text)
{
    std::vector<double> v;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if ((text[k] == '-' || (text[k] >= '0' && text[k] <= '9')) &&
            (k == 0 || text[k - 1] == ' ' || text[k - 1] == '(')) {
            char* end = nullptr;
            v.push_back(std::strtod(text.c_str() + k, &end));
            k = static_cast<std::size_t>(end - text.c_str());
        }
    }
    return v;
}

// Two such texts agree to 1e-12 of each value: the check forms the start's
// Rsec by the classical evaluation, a method's first record by the
// equinoctial one, which differ in the last digits.
void expectSameValues(const std::string& a, const std::string& b)
{
    const std::vector<double> x = numbersOf(a), y = numbersOf(b);
    ASSERT_EQ(x.size(), y.size()) << a << "\n" << b;
    ASSERT_FALSE(x.empty());
    for (std::size_t k = 0; k < x.size(); ++k) {
        EXPECT_NEAR(x[k], y[k], 1e-12 * std::fabs(y[k])) << a << "\n" << b;
    }
}

double changeAfter(const std::string& err, const std::string& key)
{
    const std::size_t at = err.find(key);
    return at == std::string::npos ? NAN : std::strtod(err.c_str() + at + key.size(), nullptr);
}

// A test body under one circular planet in the reference plane: a field
// symmetric about z, so both its secular energy E and its angular momentum
// along z are conserved (secular/invariants.h). The symplectic method with
// the rings keeps h_axis, a quadratic invariant of its Poincare pairs
// (h_z = Lambda - (xi^2 + eta^2 + X^2 + Y^2)/2), to the solve's tolerance
// (1e-14 a step, 200 steps), and E to its bounded O(h^2) error (measured:
// 2.3e-14 and 3.8e-7 over 200 kyr at dt = 1000 yr); rk4 and adaptive only to their truncation (9.7e-7 and
// 4.6e-6 for h_axis). Whatever the method, the records and the console are
// those of the run without --report.
const char* const AXISYMMETRIC_BODY =
    "Test body\n2.3615 0.0887 7.1406 103.851 255.07\nNumber of planets\n1\nPlanets\n"
    "5.20288700 0.0 0.0 0.0 0.0 9.54792e-04\ndt nsteps\n1000.0 200\nCentral mass\n1.0\n";

struct BodyReportCase {
    const char* name;
    std::vector<std::string> args;
    double energyBound, axisBound;
};

class BodyReport : public ::testing::TestWithParam<BodyReportCase> {};

TEST_P(BodyReport, KeepsTheRecordsAndReportsTheConservedQuantities)
{
    std::vector<std::string> args = GetParam().args;
    const Records plain = runNamed("driftbody", args, AXISYMMETRIC_BODY);
    args.push_back("--report");
    const Records run = runNamed("driftbody", args, AXISYMMETRIC_BODY);
    ASSERT_EQ(run.r.exitStatus, 0) << run.r.err;
    EXPECT_EQ(run.sal, plain.sal);
    EXPECT_EQ(run.r.out, plain.r.out);
    EXPECT_NE(run.r.err.find("driftbody: report: body: end t = 199000 yr: h = ("),
              std::string::npos)
        << run.r.err;
    EXPECT_NE(run.r.err.find("conserved: E and h_axis"), std::string::npos) << run.r.err;
    EXPECT_LT(std::fabs(changeAfter(run.r.err, "dE/|E| = ")), GetParam().energyBound) << run.r.err;
    EXPECT_LT(std::fabs(changeAfter(run.r.err, "dh_axis/|h| = ")), GetParam().axisBound)
        << run.r.err;

    // --check --report: the same start as the run's report, digit for digit.
    args.push_back("--check");
    const Records check = runNamed("driftbody", args, AXISYMMETRIC_BODY);
    // (exit 4: the classic Euler step draws a warning on this deck's dt)
    EXPECT_TRUE(check.r.exitStatus == 0 || check.r.exitStatus == 4) << check.r.out;
    const std::string started = reportText(run.r.err, "driftbody: report: body: start t = 0 yr: ");
    ASSERT_FALSE(started.empty());
    expectSameValues(reportText(check.r.out, "  test body: "), started);
}

INSTANTIATE_TEST_SUITE_P(Methods, BodyReport,
                         ::testing::Values(BodyReportCase{"SymplecticRings",
                                                          {"--method", "symplectic", "--averaging",
                                                           "rings"},
                                                          1e-6,
                                                          2e-12},
                                           BodyReportCase{"Rk4", {"--method", "rk4"}, 1e-6, 1e-5},
                                           BodyReportCase{"Euler", {}, 1e-4, 1e-3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Eccentric, mutually inclined planets torque the body about every axis:
// only E is said to be conserved. Under --planets evolving the body
// conserves neither, and the planets' own L, AMD and H are reported, L
// kept by adaptive's default goal to 1e-9 over 20 kyr (measured 3.6e-12).
TEST(BodyReportOfTheExample, SaysWhatIsConserved)
{
    const std::string deck =
        testsupport::readFile(std::string(DRIFTBODY_EXAMPLE_DIR) + "/driftbody.ent");
    const Records fixed = runNamed("driftbody", {"--method", "adaptive", "--report"}, deck);
    ASSERT_EQ(fixed.r.exitStatus, 0) << fixed.r.err;
    EXPECT_NE(fixed.r.err.find("conserved: E only"), std::string::npos) << fixed.r.err;
    EXPECT_EQ(fixed.r.err.find("report: planets:"), std::string::npos) << fixed.r.err;

    const Records evolving =
        runNamed("driftbody", {"--method", "adaptive", "--planets", "evolving", "--report"}, deck);
    ASSERT_EQ(evolving.r.exitStatus, 0) << evolving.r.err;
    EXPECT_NE(evolving.r.err.find("conserved: neither"), std::string::npos) << evolving.r.err;
    EXPECT_LT(changeAfter(evolving.r.err, "planets: relative changes: |dL|/|L| = "), 1e-9)
        << evolving.r.err;
    // The planets start as the deck has them, as a run of driftsys does.
    const Records check =
        runNamed("driftbody",
                 {"--method", "adaptive", "--planets", "evolving", "--report", "--check"}, deck);
    expectSameValues(reportText(check.r.out, "  planets: "),
                     reportText(evolving.r.err, "driftbody: report: planets: start t = 0 yr: "));
}

// driftsys --check --report: the conserved quantities at the deck's start
// are those a run's report starts from, digit for digit; --check alone
// prints no such section.
TEST(SystemCheckReport, IsTheRunsStart)
{
    for (const char* averaging : {"sampled", "rings"}) {
        SCOPED_TRACE(averaging);
        const std::vector<std::string> args{"--method", "symplectic", "--averaging", averaging};
        std::vector<std::string> reported = args;
        reported.push_back("--report");
        const Records run = runNamed("driftsys", reported, GIANTS);
        ASSERT_EQ(run.r.exitStatus, 0) << run.r.err;
        reported.push_back("--check");
        const Records check = runNamed("driftsys", reported, GIANTS);
        EXPECT_EQ(check.r.exitStatus, 0) << check.r.out;
        EXPECT_NE(
            check.r.out.find(std::string("Conserved quantities at the deck's start (--report; ") +
                             averaging + " average):"),
            std::string::npos)
            << check.r.out;
        const std::string started = reportText(run.r.err, "driftsys: report: start t = 0 yr: ");
        ASSERT_FALSE(started.empty());
        expectSameValues(reportText(check.r.out, "\n  L = "), started.substr(4));
    }
    std::vector<std::string> plain{"--check"};
    const Records check = runNamed("driftsys", plain, GIANTS);
    EXPECT_EQ(check.r.out.find("Conserved quantities"), std::string::npos);
}

}  // namespace

namespace {

// The AMD, a quadratic invariant of the Poincare pairs, is kept by the
// implicit midpoint rule to the solve's tolerance: each step leaves at
// most one tolerance tol in a body's (xi, eta, X, Y)/sqrt(Lambda), which
// moves the AMD by at most 2 tol / e_rms of itself (e_rms =
// sqrt(2 AMD / sum Lambda), the system's mean e and i). Over N steps the
// bound is N of those. Three systems, whole program under the rings:
// two planets and the four giants over 1e5 steps, five super-Earths at
// e ~ 0.1 packed at period ratios of ~2 over 1e4 (their remainder is a
// third of the linear part, nine evaluations a step: 1e5 steps would take
// 38 s). Measured: 9.1e-11, 1.4e-10 and 6.9e-11, against bounds of ~1e-8.
struct AmdCase {
    const char* name;
    std::string deck;
    long steps;
};

class AmdOverManySteps : public ::testing::TestWithParam<AmdCase> {};

TEST_P(AmdOverManySteps, IsKeptToTheSolveTolerance)
{
    const Records run =
        runNamed("driftsys", {"--method", "symplectic", "--averaging", "rings", "--report"},
                 GetParam().deck, {"SECDRIFT_THREADS=2"});
    ASSERT_EQ(run.r.exitStatus, 0) << run.r.err.substr(0, 2000);
    const std::vector<double> start = numbersOf(reportText(run.r.err, "report: start t = 0 yr: "));
    ASSERT_EQ(start.size(), 5u) << run.r.err.substr(0, 2000);  // Lx, Ly, Lz, AMD, H
    const double amd = start[3], sumLambda = start[2] + start[3];
    const double eRms = std::sqrt(2 * amd / sumLambda);
    const double tolerance = 1e-14;  // the method's default
    const double bound = static_cast<double>(GetParam().steps) * 2 * tolerance / eRms;
    const double change = changeAfter(run.r.err, "dAMD/AMD = ");
    EXPECT_LT(std::fabs(change), bound) << run.r.err.substr(run.r.err.size() - 600);
}

std::string systemDeck(const std::vector<std::string>& planets, const std::string& stepLine)
{
    std::string deck =
        "Number of planets\n" + std::to_string(planets.size()) + "\nPlanets: a e i lnod lper m\n";
    for (const std::string& p : planets)
        deck += p + "\n";
    return deck + "dt nsteps\n" + stepLine + "\nCentral mass\n1.0\n";
}

const std::vector<std::string> JUPITER_SATURN{testsupport::JUPITER, testsupport::SATURN};
const std::vector<std::string> FOUR_GIANTS{testsupport::JUPITER, testsupport::SATURN,
                                           testsupport::URANUS, testsupport::NEPTUNE};
const std::vector<std::string> SUPER_EARTHS{
    "0.050 0.10 1.0 10.0 30.0 1.5e-05", "0.085 0.09 2.0 80.0 150.0 1.8e-05",
    "0.140 0.11 1.5 200.0 270.0 1.2e-05", "0.230 0.10 2.5 300.0 60.0 2.0e-05",
    "0.380 0.12 1.2 140.0 200.0 1.5e-05"};

INSTANTIATE_TEST_SUITE_P(
    Systems, AmdOverManySteps,
    ::testing::Values(AmdCase{"TwoPlanets", systemDeck(JUPITER_SATURN, "1000 100000"), 100000},
                      AmdCase{"FourGiants", systemDeck(FOUR_GIANTS, "2000 100000"), 100000},
                      // the shortest period 940 yr: 19 steps to it
                      AmdCase{"FiveSuperEarths", systemDeck(SUPER_EARTHS, "50 10000"), 10000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// driftbody --planets evolving --method symplectic: the planets' track by
// the splitting (their AMD kept, --report: measured 4.7e-13 over 20 kyr,
// against 7.2e-13 for adaptive at 1e-13), the body in the extended phase
// space of its time. Its records are those of adaptive at 1e-13 to the
// printed digits (measured: e equal, i within 2e-4 degrees); a retrograde
// body is refused, naming it, before any record.
TEST(SymplecticRuns, EvolvingPlanetsFollowAdaptive)
{
    const std::string deck =
        testsupport::readFile(std::string(DRIFTBODY_EXAMPLE_DIR) + "/driftbody.ent");
    const Records run = runNamed(
        "driftbody",
        {"--method", "symplectic", "--averaging", "rings", "--planets", "evolving", "--report"},
        deck);
    ASSERT_EQ(run.r.exitStatus, 0) << run.r.err;
    EXPECT_LT(std::fabs(changeAfter(run.r.err, "planets: relative changes: |dL|/|L| = ")), 1e-8)
        << run.r.err;
    EXPECT_LT(std::fabs(changeAfter(run.r.err, "dAMD/AMD = ")), 1e-11) << run.r.err;
    const Records reference = runNamed("driftbody",
                                       {"--method", "adaptive", "--tolerance", "1e-13",
                                        "--averaging", "rings", "--planets", "evolving"},
                                       deck);
    ASSERT_EQ(reference.r.exitStatus, 0) << reference.r.err;
    std::istringstream a(run.sal), b(reference.sal);
    std::string x, y;
    std::getline(a, x);  // the headers
    std::getline(b, y);
    int records = 0;
    while (std::getline(a, x) && std::getline(b, y)) {
        const std::vector<double> u = numbersOf(x), v = numbersOf(y);
        ASSERT_GE(u.size(), 4u);
        ASSERT_EQ(u.size(), v.size());
        EXPECT_EQ(u[0], v[0]);               // T
        EXPECT_NEAR(u[2], v[2], 2e-4) << x;  // e
        EXPECT_NEAR(u[3], v[3], 3e-4) << x;  // i, degrees
        ++records;
    }
    EXPECT_EQ(records, 80);

    std::string retrograde = deck;
    retrograde.replace(retrograde.find("7.1406"), 6, "120.00");
    const Records refused =
        runNamed("driftbody", {"--method", "symplectic", "--planets", "evolving"}, retrograde);
    EXPECT_EQ(refused.r.exitStatus, 3);
    EXPECT_NE(refused.r.err.find("the inclination (degrees) of the test body is 120"),
              std::string::npos)
        << refused.r.err;
}

}  // namespace
