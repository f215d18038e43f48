// Whole runs of driftbody and driftsys under --method rk4 and adaptive:
// - each case in tests/apps/methods (its arguments, deck, console and output
//   file) reproduced byte for byte, on one thread, on several, on every core
//   and on the reference pair sums, so the records do not depend on the
//   thread count or the vector unit;
// - circular and planar orbits give finite records that join on smoothly
//   to those of nearly circular, nearly planar ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "deck_builders.h"
#include "planets.h"
#include "programs.h"

namespace {

using testsupport::readFile;

using testsupport::trimmed;

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

using testsupport::ProgramRun;
using testsupport::runNamed;

class MethodCase : public ::testing::TestWithParam<std::string> {};

TEST_P(MethodCase, MatchesByteForByteOnAnyThreadCount)
{
    const std::string dir = std::string(METHODS_DIR) + "/" + GetParam();
    const std::string program = trimmed(readFile(dir + "/program"));
    const std::vector<std::string> args = words(readFile(dir + "/args"));
    const bool body = program == "driftbody";
    const std::string deck = readFile(dir + (body ? "/driftbody.ent" : "/driftsys.ent"));
    const std::string expected = readFile(dir + (body ? "/driftbody.sal" : "/evolucion.sal"));
    const std::string console = readFile(dir + "/stdout");
    for (const std::vector<std::string>& env : std::vector<std::vector<std::string>>{
             {}, {"SECDRIFT_THREADS=1"}, {"SECDRIFT_THREADS=3"}, {"SECDRIFT_REFERENCE=1"}}) {
        SCOPED_TRACE(env.empty() ? "every core" : env[0]);
        const ProgramRun run = runNamed(program, args, deck, env);
        EXPECT_EQ(run.r.exitStatus, 0);
        EXPECT_EQ(run.r.err, "");
        EXPECT_EQ(run.r.out, console);
        EXPECT_EQ(run.sal, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Committed, MethodCase,
                         ::testing::ValuesIn(testsupport::listDir(METHODS_DIR)),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string n = info.param;
                             for (char& ch : n) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return n;
                         });

// The numbers of every record line, which must all be finite (no field of
// asterisks, no NaN), but for the fields `undefined` names: those of the
// first record must be not-a-numbers (the rates of angles without meaning
// at e = 0 and i = 0), those of later ones finite. The R/Rmax of the rings
// (the last field of a driftbody record) is never computed: not-a-number.
std::vector<std::vector<double>> numbers(const std::string& output, bool skipHeader,
                                         const std::vector<std::size_t>& undefined = {},
                                         bool rings = false)
{
    std::vector<std::vector<double>> rows;
    std::istringstream in(output);
    std::string line;
    if (skipHeader) std::getline(in, line);
    while (std::getline(in, line)) {
        EXPECT_EQ(line.find('*'), std::string::npos) << line;
        std::vector<double> row;
        const std::vector<std::string> fields = words(line);
        for (std::size_t c = 0; c < fields.size(); ++c) {
            char* end = nullptr;
            const double v = std::strtod(fields[c].c_str(), &end);
            bool nan = false;
            for (const std::size_t u : undefined) {
                nan = nan || (rows.empty() && u == c);
            }
            nan = nan || (rings && c + 1 == fields.size());
            if (nan) {
                EXPECT_TRUE(std::isnan(v)) << "field " << c << ": " << line;
            } else {
                EXPECT_TRUE(std::isfinite(v)) << line;
            }
            row.push_back(v);
        }
        rows.push_back(row);
    }
    return rows;
}

const std::string SYSTEM_DECK =
    "Number of planets\n2\nPlanets: a e i lnod lper m\n"
    "5.20288700 %E %I 100.47390909 14.72847983 9.54792e-04\n" +
    testsupport::SATURN + "\ndt nsteps\n1000.0 12\nCentral mass\n1.0\n";
const std::string BODY_DECK =
    "Test body\n2.3615 %E %I 103.851 255.07\nNumber of planets\n2\nPlanets\n"
    "5.20288700 0.0 0.0 100.47390909 14.72847983 9.54792e-04\n" +
    testsupport::SATURN + "\ndt nsteps\n1000.0 12\nCentral mass\n1.0\n";

std::string withOrbit(const std::string& deck, const std::string& e, const std::string& i)
{
    std::string d = deck;
    d.replace(d.find("%E"), 2, e);
    d.replace(d.find("%I"), 2, i);
    return d;
}

// Jupiter on a circular, planar orbit in driftsys, and the test body on one
// in driftbody (with Jupiter circular and planar as a perturber): every
// record is finite, and from the third record on each element agrees with
// the run from e = 1e-9, i = 1e-9 degrees to within a few units of its last
// printed digit (angles: 0.01 degrees, the direction of a just-forced
// eccentricity vector being set by the forcing, not by the start).
TEST(MethodsRun, CircularAndPlanarOrbitsGiveFiniteSmoothRecords)
{
    for (const char* method : {"rk4", "adaptive"}) {
        SCOPED_TRACE(method);
        for (const char* program : {"driftsys", "driftbody"}) {
            SCOPED_TRACE(program);
            const bool body = std::string(program) == "driftbody";
            const std::string& deck = body ? BODY_DECK : SYSTEM_DECK;
            const ProgramRun exact =
                runNamed(program, {"--method", method}, withOrbit(deck, "0.0", "0.0"));
            const ProgramRun near =
                runNamed(program, {"--method", method}, withOrbit(deck, "1e-9", "1e-9"));
            ASSERT_EQ(exact.r.exitStatus, 0);
            ASSERT_EQ(near.r.exitStatus, 0);
            // driftbody's first record, at e = 0 and i = 0, has no dlnod/dt
            // (field 8) and no dlper/dt (field 9).
            const auto a =
                numbers(exact.sal, body,
                        body ? std::vector<std::size_t>{8, 9} : std::vector<std::size_t>{});
            const auto b = numbers(near.sal, body);
            ASSERT_EQ(a.size(), body ? 12u : 24u);
            ASSERT_EQ(a.size(), b.size());
            // driftbody: T a e i lnod lper ...; driftsys: t p e i lnod lper Rsec.
            const std::vector<double> tol{0.0, 0.0, 2e-5, 2e-4, 0.01, 0.01};
            for (std::size_t r = body ? 2 : 4; r < a.size(); ++r) {
                for (std::size_t c = 2; c < 6; ++c) {
                    EXPECT_NEAR(a[r][c], b[r][c], tol[c]) << "record " << r << " field " << c;
                }
            }
            // The orbit does leave the circle and the plane.
            const std::vector<double>& last = body ? a.back() : a[a.size() - 2];
            EXPECT_GT(last[2], 5e-4);
            EXPECT_GT(last[3], 1e-2);
        }
    }
}

}  // namespace

namespace {

// A massless body under planets that never move has an autonomous secular
// Hamiltonian, its averaged disturbing function: Rsec is an integral of
// the motion (Murray & Dermott ch. 7). Vesta under Jupiter and Saturn over
// 20 kyr keeps it to 1e-8 of itself in every record under both methods
// (the field prints nine digits; the classic Euler run drifts by 4e-7 at
// dt = 5 yr), while its elements do change.
TEST(MethodsRun, DriftbodyKeepsItsAveragedDisturbingFunction)
{
    const std::string deck = readFile(std::string(DRIFTBODY_EXAMPLE_DIR) + "/driftbody.ent");
    for (const char* method : {"rk4", "adaptive"}) {
        SCOPED_TRACE(method);
        const ProgramRun run = runNamed("driftbody", {"--method", method}, deck);
        ASSERT_EQ(run.r.exitStatus, 0);
        const auto rows = numbers(run.sal, true);
        ASSERT_EQ(rows.size(), 80u);  // the example: 80 steps of 250 yr
        const double R0 = rows.front()[10];
        for (const std::vector<double>& row : rows) {
            EXPECT_NEAR(row[10], R0, 1e-8 * R0) << "T = " << row[0];
        }
        EXPECT_GT(std::fabs(rows.back()[2] - rows.front()[2]), 0.01);
    }
}

}  // namespace

namespace {

// A body at 90 degrees to a planet just outside it (the Kozai-Lidov cycle:
// Murray & Dermott ch. 7 leaves it out; Kozai 1962, AJ 67, 591) has its
// eccentricity driven up until its orbit would meet the planet's, a little
// after 4000 years. The adaptive steps shrink towards that moment, where no
// step can keep the goal: the run fails there, with status 3, the records
// before it kept, and not one not-a-number written.
TEST(MethodsRun, AdaptiveStepsThatCollapseEndTheRunWithAReason)
{
    const ProgramRun run = runNamed("driftbody", {"--method", "adaptive", "--averaging", "rings"},
                                    "Test body\n1.0 0.01 90.0 0.0 0.0\nNumber of planets\n1\n"
                                    "Planets\n2.2 0.0 0.0 0.0 0.0 1e-3\n"
                                    "dt nsteps\n2000.0 30\nCentral mass\n1.0\n");
    EXPECT_EQ(run.r.exitStatus, 3);
    EXPECT_EQ(run.r.err,
              "driftbody: deck refused: the time (years) at which the adaptive step collapsed is "
              "5850.0852483965891; no step size meets the error goal from there on (orbits that "
              "come to meet, an orbit no longer bound, or a goal finer than the rates' rounding "
              "noise)\r\n");
    const auto rows = numbers(run.sal, true, {}, true);
    ASSERT_EQ(rows.size(), 3u);  // T = 0, 2000, 4000
    EXPECT_EQ(rows.back()[0], 4000.0);
}

// The same body under rk4's fixed steps: a stage of the step after 4000
// years drives e past 1, where the rates have no value. The run stops with
// status 3 naming the time, the records before it kept and none a
// not-a-number, rather than write not-a-numbers and exit 0. driftsys's
// giants at a step of a Myr (beyond rk4's stability, h g ~ 10) stop at
// once, with no record.
TEST(MethodsRun, Rk4StepsThatLeaveTheOrbitsEndTheRunWithAReason)
{
    const ProgramRun body = runNamed("driftbody", {"--method", "rk4"},
                                     "Test body\n1.0 0.01 90.0 0.0 0.0\nNumber of planets\n1\n"
                                     "Planets\n2.2 0.0 0.0 0.0 0.0 1e-3\n"
                                     "dt nsteps\n2000.0 30\nCentral mass\n1.0\n");
    EXPECT_EQ(body.r.exitStatus, 3);
    EXPECT_EQ(body.r.err,
              "driftbody: deck refused: the time (years) after which the rk4 step left the orbits "
              "is 4000; its step drives an orbit past e = 1 or to rates without a value (a step "
              "too long for the method: a shorter dt, or --method adaptive, which controls its "
              "step)\r\n");
    const auto rows = numbers(body.sal, true);  // every field finite
    ASSERT_EQ(rows.size(), 3u);                 // T = 0, 2000, 4000
    EXPECT_EQ(rows.back()[0], 4000.0);

    const ProgramRun system =
        runNamed("driftsys", {"--method", "rk4"},
                 "Number of planets\n2\nPlanets: a e i lnod lper m\n" +
                     testsupport::planetLines({testsupport::JUPITER, testsupport::SATURN}) +
                     "dt nsteps\n1e6 5\nCentral mass\n1.0\n");
    EXPECT_EQ(system.r.exitStatus, 3);
    EXPECT_NE(system.r.err.find("the time (years) after which the rk4 step left the orbits is 0;"),
              std::string::npos)
        << system.r.err;
    EXPECT_EQ(system.sal.find("nan"), std::string::npos);
}

// Below the floor of what doubles can meet the goal is refused before the
// deck is read, in both programs.
TEST(MethodsRun, ToleranceBelowTheFloorIsAUsageError)
{
    for (const char* program : {"driftbody", "driftsys"}) {
        for (const char* tolerance : {"1e-30", "1e-300", "4.9e-324"}) {
            const ProgramRun run =
                runNamed(program, {"--method", "adaptive", "--tolerance", tolerance},
                         withOrbit(std::string(program) == "driftbody" ? BODY_DECK : SYSTEM_DECK,
                                   "0.05", "1.0"));
            EXPECT_EQ(run.r.exitStatus, 2);
            EXPECT_EQ(run.r.err, std::string(program) + ": --tolerance " + tolerance +
                                     " is below 1e-15, the smallest error goal doubles can meet; "
                                     "try '" +
                                     program + " --help'\r\n");
            EXPECT_EQ(run.sal, "");
        }
    }
}

}  // namespace

namespace {

// At e = 0 and i = 0 the perihelion's and the node's rates have no meaning:
// every method under the rings writes them as not-a-numbers in the first
// record, and every later record is finite. Under Euler the step leaves
// the two angles where the deck put them, as the rates' speed moves e and i
// off zero; the others move them by their rates, as the sampled average
// does under rk4 and adaptive.
TEST(MethodsRun, RatesWithoutMeaningAreNotANumbers)
{
    for (const char* method : {"euler", "rk4", "adaptive"}) {
        for (const char* averaging : {"rings", "sampled"}) {
            if (std::string(method) == "euler" && std::string(averaging) == "sampled") {
                continue;  // the classic run: infinities from step 2 on, as specified
            }
            SCOPED_TRACE(std::string(method) + " " + averaging);
            const ProgramRun run =
                runNamed("driftbody", {"--method", method, "--averaging", averaging},
                         withOrbit(BODY_DECK, "0.0", "0.0"));
            ASSERT_EQ(run.r.exitStatus, 0) << run.r.err;
            const auto rows = numbers(run.sal, true, {8, 9}, std::string(averaging) == "rings");
            ASSERT_EQ(rows.size(), 12u);
            const bool euler = std::string(method) == "euler";
            EXPECT_EQ(rows[1][4] == 103.851, euler) << rows[1][4];
            EXPECT_EQ(rows[1][5] == 255.07, euler) << rows[1][5];
            EXPECT_GT(rows[1][2], 0.0);
            EXPECT_GT(rows[1][3], 0.0);
        }
    }
}

}  // namespace

namespace {

std::string bodyDeck(const std::string& body, const std::string& planets, int np,
                     const std::string& steps)
{
    return "Test body\n" + body + "\nNumber of planets\n" + std::to_string(np) + "\nPlanets\n" +
           planets + "dt nsteps\n" + steps + "\nCentral mass\n1.0\n";
}

// A body at 80 degrees under one circular planet at 100 degrees, the same
// node: 20 degrees apart, below the Kozai-Lidov limit, its orbit normal
// precesses about the planet's, and its inclination to the reference plane
// runs between 80 and 120 degrees, across 90 degrees again and again (the
// elements change form there). Checked against the classic Euler loop in
// the classical elements, regular all the way, at dt = 1 yr (first order:
// errors of 0.01 degrees in the node at 30 kyr), and against the integral
// of the motion that the average over a circular ring has: the body's
// angular momentum along the ring's normal, sqrt(1 - e^2) cos(i to the
// ring) (Kozai 1962), kept to the printed digits.
TEST(MethodsRun, RetrogradeFormCarriesOrbitsAcrossNinetyDegrees)
{
    const std::string planet = "5.2 0.0 100.0 0.0 0.0 1e-3\n";
    const std::string body = "2.36 0.05 80.0 0.0 30.0";
    const ProgramRun euler = runNamed("driftbody", {}, bodyDeck(body, planet, 1, "1.0 30001"));
    ASSERT_EQ(euler.r.exitStatus, 0);
    const auto reference = numbers(euler.sal, true);
    const double d = std::acos(-1.0) / 180;
    for (const char* method : {"rk4", "adaptive"}) {
        SCOPED_TRACE(method);
        const ProgramRun run =
            runNamed("driftbody", {"--method", method}, bodyDeck(body, planet, 1, "1000.0 40"));
        ASSERT_EQ(run.r.exitStatus, 0) << run.r.err;
        const auto rows = numbers(run.sal, true);
        ASSERT_EQ(rows.size(), 40u);
        double lowest = 180.0, highest = 0.0;
        const double Wp[3] = {0.0, -std::sin(100 * d), std::cos(100 * d)};
        const auto along = [&](const std::vector<double>& r) {
            const double i = r[3] * d, node = r[4] * d;
            const double W[3] = {std::sin(i) * std::sin(node), -std::sin(i) * std::cos(node),
                                 std::cos(i)};
            return std::sqrt(1 - r[2] * r[2]) * (W[0] * Wp[0] + W[1] * Wp[1] + W[2] * Wp[2]);
        };
        for (const std::vector<double>& r : rows) {
            lowest = std::min(lowest, r[3]);
            highest = std::max(highest, r[3]);
            EXPECT_NEAR(along(r), along(rows.front()), 2e-5) << "T = " << r[0];
        }
        EXPECT_LT(lowest, 80.5);
        EXPECT_GT(highest, 119.5);
        for (const std::size_t k : {10u, 20u, 30u}) {
            SCOPED_TRACE(k);
            const std::vector<double>& mine = rows[k];
            const std::vector<double>& ref = reference[k * 1000];
            ASSERT_EQ(mine[0], ref[0]);
            EXPECT_NEAR(mine[2], ref[2], 2e-4);
            EXPECT_NEAR(mine[3], ref[3], 0.005);
            EXPECT_NEAR(std::remainder(mine[4] - ref[4], 360.0), 0.0, 0.02);
            EXPECT_NEAR(std::remainder(mine[5] - ref[5], 360.0), 0.0, 0.1);
        }
    }
}

// Up to 180 degrees: Vesta's a and e under Jupiter and Saturn at 178, 179,
// 179.5 and 180 degrees, where tan(i/2) has no bound. Both methods give 20
// finite records in a fraction of a second (the direct form took a minute
// for five at 178 degrees), agree with each other to 0.01 degrees, and the
// body keeps its averaged disturbing function, an integral of the motion
// under planets that never move, to 1e-8 of itself.
TEST(MethodsRun, RetrogradeFormReachesOneHundredEightyDegrees)
{
    const std::string planets =
        testsupport::planetLines({testsupport::JUPITER, testsupport::SATURN});
    for (const char* inclination : {"178", "179", "179.5", "180"}) {
        SCOPED_TRACE(inclination);
        const std::string deck = bodyDeck(
            std::string("2.36 0.09 ") + inclination + " 103.851 255.07", planets, 2, "1000.0 20");
        const ProgramRun rk4 = runNamed("driftbody", {"--method", "rk4"}, deck);
        const ProgramRun adaptive = runNamed("driftbody", {"--method", "adaptive"}, deck);
        ASSERT_EQ(rk4.r.exitStatus, 0) << rk4.r.err;
        ASSERT_EQ(adaptive.r.exitStatus, 0) << adaptive.r.err;
        // At exactly 180 degrees the deck's record has no node rate.
        const std::vector<std::size_t> undefined = std::string(inclination) == "180"
                                                       ? std::vector<std::size_t>{8, 9}
                                                       : std::vector<std::size_t>{};
        const auto a = numbers(rk4.sal, true, undefined);
        const auto b = numbers(adaptive.sal, true, undefined);
        ASSERT_EQ(a.size(), 20u);
        ASSERT_EQ(b.size(), 20u);
        for (std::size_t r = 0; r < a.size(); ++r) {
            EXPECT_NEAR(a[r][2], b[r][2], 1.5e-4);  // a unit of the printed digit
            EXPECT_NEAR(a[r][3], b[r][3], 0.01);
            EXPECT_GT(b[r][3], 170.0);
            EXPECT_NEAR(b[r][10], b[0][10], 1e-8 * b[0][10]);
        }
    }
}

}  // namespace

namespace {

// driftsys takes the same forms per planet: a planet of 1e-9 solar masses
// at 80 degrees beside one of 1e-3 at 100 degrees (the body of
// RetrogradeFormCarriesOrbitsAcrossNinetyDegrees, made a planet) crosses
// 90 degrees again and again and keeps sqrt(1 - e^2) cos(i to the big
// planet's plane) to the printed digits; and the same small planet at
// 179.5 degrees beside Jupiter runs its 20 records, rk4 and adaptive within
// 0.01 degrees of each other.
TEST(MethodsRun, DriftsysPlanetsTakeTheRetrogradeFormToo)
{
    const double d = std::acos(-1.0) / 180;
    const std::string crossing =
        "Number of planets\n2\nPlanets\n"
        "2.36 0.05 80.0 0.0 30.0 1e-9\n5.2 0.0 100.0 0.0 0.0 1e-3\n"
        "dt nsteps\n1000.0 40\nCentral mass\n1.0\n";
    for (const char* method : {"rk4", "adaptive"}) {
        SCOPED_TRACE(method);
        const ProgramRun run = runNamed("driftsys", {"--method", method}, crossing);
        ASSERT_EQ(run.r.exitStatus, 0) << run.r.err;
        const auto rows = numbers(run.sal, false);
        ASSERT_EQ(rows.size(), 80u);
        double lowest = 180.0, highest = 0.0, first = 0.0;
        for (std::size_t r = 0; r < rows.size(); r += 2) {
            const std::vector<double>& small = rows[r];  // t p e i lnod lper Rsec
            const std::vector<double>& big = rows[r + 1];
            ASSERT_EQ(small[1], 1.0);
            const double i = small[3] * d, node = small[4] * d;
            const double I = big[3] * d, N = big[4] * d;
            const double cosine = std::sin(i) * std::sin(node) * std::sin(I) * std::sin(N) +
                                  std::sin(i) * std::cos(node) * std::sin(I) * std::cos(N) +
                                  std::cos(i) * std::cos(I);
            const double along = std::sqrt(1 - small[2] * small[2]) * cosine;
            if (r == 0) first = along;
            EXPECT_NEAR(along, first, 3e-5) << "t = " << small[0];
            lowest = std::min(lowest, small[3]);
            highest = std::max(highest, small[3]);
        }
        EXPECT_LT(lowest, 81.0);
        EXPECT_GT(highest, 119.0);
    }
    const std::string near180 =
        "Number of planets\n2\nPlanets\n2.36 0.09 179.5 103.851 255.07 1e-9\n" +
        testsupport::JUPITER + "\ndt nsteps\n1000.0 20\nCentral mass\n1.0\n";
    const ProgramRun rk4 = runNamed("driftsys", {"--method", "rk4"}, near180);
    const ProgramRun adaptive = runNamed("driftsys", {"--method", "adaptive"}, near180);
    ASSERT_EQ(rk4.r.exitStatus, 0) << rk4.r.err;
    ASSERT_EQ(adaptive.r.exitStatus, 0) << adaptive.r.err;
    const auto a = numbers(rk4.sal, false);
    const auto b = numbers(adaptive.sal, false);
    ASSERT_EQ(a.size(), 40u);
    ASSERT_EQ(b.size(), 40u);
    for (std::size_t r = 0; r < a.size(); r += 2) {
        EXPECT_NEAR(a[r][3], b[r][3], 0.01);
        EXPECT_GT(b[r][3], 170.0);
    }
}

}  // namespace

namespace {

// --check under rk4 or adaptive says nothing of a body or a planet within a
// degree of 180: the retrograde form is regular there (the default method's
// warning, with its advice to use them, is in tests/checks).
TEST(MethodsRun, CheckKnowsTheRetrogradeFormIsRegular)
{
    const std::string planets = testsupport::JUPITER + "\n";
    const std::string body = bodyDeck("2.36 0.09 179.5 103.851 255.07", planets, 1, "300.0 20");
    const std::string system =
        "Number of planets\n2\nPlanets\n2.36 0.09 179.5 103.851 255.07 "
        "1e-9\n" +
        planets + "dt nsteps\n300.0 20\nCentral mass\n1.0\n";
    for (const char* method : {"rk4", "adaptive"}) {
        SCOPED_TRACE(method);
        for (const ProgramRun& run :
             {runNamed("driftbody", {"--check", "--method", method}, body),
              runNamed("driftsys", {"--check", "--method", method}, system)}) {
            EXPECT_EQ(run.r.exitStatus, 0) << run.r.out;
            EXPECT_EQ(run.r.out.find("within 1 deg of 180"), std::string::npos) << run.r.out;
        }
        const ProgramRun euler = runNamed("driftsys", {"--check"}, system);
        EXPECT_NE(euler.r.out.find("run driftsys --method rk4 or --method adaptive, which step "
                                   "the retrograde form"),
                  std::string::npos)
            << euler.r.out;
    }
}

}  // namespace
