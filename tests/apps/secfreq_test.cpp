// secfreq as a whole program: on the records of driftbody and driftsys
// runs made here, against the Laplace-Lagrange theory (from Laplace
// coefficients by quadrature, tests/support/laplace.h), and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "expect.h"
#include "laplace.h"

namespace {

using testsupport::laplaceCoefficient;
using Complex = std::complex<double>;

constexpr double PI = 3.141592653589793;
constexpr double DEG = PI / 180.0;
constexpr double ARCSEC = 180.0 / PI * 3600.0;  // per radian
constexpr double GAUSS_K = 0.01720209895;       // AU^(3/2) Msun^(-1/2) day^-1

struct Planet {
    double a, e, i, lnod, lper, m;  // AU, degrees, Msun
};

using testsupport::valueOf;

// The words of the first line whose first two words are `a` and `b`.
std::vector<std::string> rowOf(const std::string& out, const std::string& a, const std::string& b)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;)
            w.push_back(x);
        if (w.size() >= 3 && w[0] == a && w[1] == b) return w;
    }
    ADD_FAILURE() << "no row " << a << " " << b << " in:\n" << out;
    return {};
}

std::string planetLines(const std::vector<Planet>& planets)
{
    std::ostringstream s;
    s.precision(12);
    for (const Planet& p : planets)
        s << p.a << " " << p.e << " " << p.i << " " << p.lnod << " " << p.lper << " " << p.m
          << "\n";
    return s.str();
}

// A body under fixed planets in the linear theory (Murray & Dermott sec.
// 7.7): z = e exp(i lper) = e_free exp(i (A t + beta)) + z_forced, with
// A = n/4 sum m_j alpha alpha-bar b1, A_j = -n/4 m_j alpha alpha-bar b2
// (eqs. 7.55, 7.56) and z_forced = -sum A_j z_j / A (eq. 7.61); the
// inclination vector likewise with B = -A, B_j = n/4 m_j alpha alpha-bar b1
// and zeta_forced = -sum B_j zeta_j / B. zeta = sin(i/2) exp(i lnod) is
// I/2 exp(i lnod) to O(I^3).
TEST(Secfreq, ProperElementsOfABodyUnderFixedPlanetsAreTheLinearTheory)
{
    const Planet body{2.5, 0.02, 1.0, 40.0, 120.0, 0.0};
    const std::vector<Planet> planets{{5.2, 0.005, 0.2, 100.0, 15.0, 9.54792e-04},
                                      {9.5, 0.004, 0.3, 250.0, 300.0, 2.85886e-04}};
    std::ostringstream deck;
    deck << "Test body: a e i lnod lper\n"
         << body.a << " " << body.e << " " << body.i << " " << body.lnod << " " << body.lper
         << "\nNumber of planets\n"
         << planets.size() << "\nPlanets\n"
         << planetLines(planets)
         // 5000 steps of 200 yr: 1 Myr, about 34 periods of the free term.
         << "dt nsteps\n200.0 5000\nCentral mass\n1.0\n";
    const std::string dir = testsupport::makeTempDir("secfreq_proper");
    testsupport::writeFile(dir + "/driftbody.ent", deck.str());
    const auto run =
        testsupport::runChild(DRIFTBODY_BIN, {"--method", "rk4", "--averaging", "rings"}, dir);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto r = testsupport::runChild(SECFREQ_BIN, {"--proper", "driftbody.sal"}, dir);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const double n = GAUSS_K / std::pow(body.a, 1.5) * 365.25;  // rad/yr
    double A = 0.0;
    Complex zForced = 0.0, zetaForced = 0.0;
    for (const Planet& p : planets) {
        const double alpha = body.a / p.a;  // outer perturbers: alpha-bar = alpha
        const double c = n / 4.0 * p.m * alpha * alpha;
        A += c * laplaceCoefficient(1.5, 1, alpha);
        zForced += -c * laplaceCoefficient(1.5, 2, alpha) * std::polar(p.e, p.lper * DEG);
        zetaForced += c * laplaceCoefficient(1.5, 1, alpha) *
                      std::polar(std::sin(0.5 * p.i * DEG), p.lnod * DEG);
    }
    zForced = -zForced / A;
    zetaForced = zetaForced / A;  // -sum B_j zeta_j / B with B = -A
    const double eFree = std::abs(std::polar(body.e, body.lper * DEG) - zForced);
    const double halfIFree =
        std::abs(std::polar(std::sin(0.5 * body.i * DEG), body.lnod * DEG) - zetaForced);

    // The exact average departs from the linear theory by O(e^2 + I^2)
    // relative; at e = 0.02 and I = 1 degree that is 1e-3 to 1.5e-3 on the
    // frequencies and a few 1e-4 on the amplitudes (the records' rounding of
    // e to 1e-4 adds 1e-6). The goals: 2.5e-3 and 2.5e-3.
    EXPECT_NEAR(valueOf(r.out, "g_arcsec_per_yr"), A * ARCSEC, 2.5e-3 * A * ARCSEC);
    EXPECT_NEAR(valueOf(r.out, "s_arcsec_per_yr"), -A * ARCSEC, 2.5e-3 * A * ARCSEC);
    EXPECT_NEAR(valueOf(r.out, "e_proper"), eFree, 2.5e-3 * eFree);
    const double sinI = std::sin(2.0 * std::asin(halfIFree));
    EXPECT_NEAR(valueOf(r.out, "sini_proper"), sinI, 2.5e-3 * sinI);
    // The forced terms sit at the fixed planets' frequency, 0.
    const auto z = rowOf(r.out, "z", "fixed"), zeta = rowOf(r.out, "zeta", "fixed");
    ASSERT_GE(z.size(), 4u);
    ASSERT_GE(zeta.size(), 4u);
    EXPECT_NEAR(std::stod(z[2]), 0.0, 1e-3);
    EXPECT_NEAR(std::stod(z[3]), std::abs(zForced), 5e-3 * std::abs(zForced));
    EXPECT_NEAR(std::stod(zeta[2]), 0.0, 1e-3);
    EXPECT_NEAR(std::stod(zeta[3]), std::abs(zetaForced), 5e-3 * std::abs(zetaForced));
    testsupport::removeTree(dir);
}

// Jupiter and Saturn at small e and i: the modes secfreq measures from
// driftsys's records are the eigenvalues of the Laplace-Lagrange matrices
// (Murray & Dermott eqs. 7.9-7.12), g5, g6 and s6 (s5 = 0, the invariable
// plane); a body's proper values read with --modes-from are the same
// whether the modes come from the records or from the table --modes wrote.
TEST(Secfreq, ModesOfTwoPlanetsAreTheLaplaceLagrangeEigenvalues)
{
    const std::vector<Planet> planets{{5.2, 0.005, 0.1, 100.0, 15.0, 9.54792e-04},
                                      {9.5, 0.006, 0.2, 250.0, 300.0, 2.85886e-04}};
    const std::string dir = testsupport::makeTempDir("secfreq_modes");
    // 4000 steps of 2000 yr: 8 Myr, 27 periods of g5.
    testsupport::writeFile(dir + "/driftsys.ent",
                           "Number of planets\n2\nPlanets\n" + planetLines(planets) +
                               "dt nsteps\n2000.0 4000\nCentral mass\n1.0\n");
    const auto run =
        testsupport::runChild(DRIFTSYS_BIN, {"--method", "rk4", "--averaging", "rings"}, dir);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto r = testsupport::runChild(SECFREQ_BIN, {"--modes", "evolucion.sal"}, dir);
    ASSERT_EQ(r.exitStatus, 0) << r.err;

    // The 2 x 2 matrices; n_j from Mcentral + m_j, m_k / (Mcentral + m_j).
    const double alpha = planets[0].a / planets[1].a;
    const double b1 = laplaceCoefficient(1.5, 1, alpha), b2 = laplaceCoefficient(1.5, 2, alpha);
    double n[2], c[2];
    for (int j = 0; j < 2; ++j) {
        n[j] = GAUSS_K * std::sqrt(1.0 + planets[j].m) / std::pow(planets[j].a, 1.5) * 365.25;
        const double mk = planets[1 - j].m / (1.0 + planets[j].m);
        c[j] = n[j] / 4.0 * mk * alpha * (j == 0 ? alpha : 1.0);
    }
    const double A11 = c[0] * b1, A12 = -c[0] * b2, A21 = -c[1] * b2, A22 = c[1] * b1;
    const double tr = A11 + A22, det = A11 * A22 - A12 * A21;
    const double gSlow = 0.5 * (tr - std::sqrt(tr * tr - 4.0 * det));
    const double gFast = 0.5 * (tr + std::sqrt(tr * tr - 4.0 * det));
    const double sFast = -(c[0] + c[1]) * b1;  // B's trace; its other eigenvalue is 0
    // O(e^2 + I^2) at e = 0.006, I = 0.2 degrees: 2e-5 on g5 and g6, 2e-4 on
    // s6 (measured; a hundred times smaller e and i leave 1e-7). The
    // records' rounding (1e-5 in e, 1e-4 degrees in i) adds about 1e-6.
    const auto g1 = rowOf(r.out, "g1", "1"), g2 = rowOf(r.out, "g2", "2");
    const auto s1 = rowOf(r.out, "s1", "1"), s2 = rowOf(r.out, "s2", "2");
    ASSERT_FALSE(g1.empty() || g2.empty() || s1.empty() || s2.empty());
    EXPECT_NEAR(std::stod(g1[2]), gSlow * ARCSEC, 2e-4 * gSlow * ARCSEC);
    EXPECT_NEAR(std::stod(g2[2]), gFast * ARCSEC, 2e-4 * gFast * ARCSEC);
    EXPECT_NEAR(std::stod(s1[2]), 0.0, 2e-4 * gSlow * ARCSEC);
    EXPECT_NEAR(std::stod(s2[2]), sFast * ARCSEC, 5e-4 * std::fabs(sFast) * ARCSEC);

    testsupport::writeFile(dir + "/modes.txt", r.out);
    testsupport::writeFile(dir + "/driftbody.ent",
                           "Test body\n2.3 0.05 2.0 30.0 60.0\nNumber of planets\n2\nPlanets\n" +
                               planetLines(planets) +
                               "dt nsteps\n2000.0 4000\nCentral mass\n1.0\n");
    ASSERT_EQ(testsupport::runChild(DRIFTBODY_BIN, {"--method", "rk4", "--averaging", "rings"}, dir)
                  .exitStatus,
              0);
    const auto fromRecords = testsupport::runChild(
        SECFREQ_BIN, {"--proper", "--modes-from", "evolucion.sal", "driftbody.sal"}, dir);
    const auto fromTable = testsupport::runChild(
        SECFREQ_BIN, {"--proper", "--modes-from=modes.txt", "driftbody.sal"}, dir);
    EXPECT_EQ(fromRecords.exitStatus, 0) << fromRecords.err;
    EXPECT_EQ(fromTable.exitStatus, 0) << fromTable.err;
    for (const char* q : {"g_arcsec_per_yr", "e_proper", "s_arcsec_per_yr", "sini_proper"})
        EXPECT_EQ(valueOf(fromRecords.out, q), valueOf(fromTable.out, q)) << q;
    EXPECT_EQ(rowOf(fromRecords.out, "z", "g2"), rowOf(fromTable.out, "z", "g2"));
    testsupport::removeTree(dir);
}

// A file several runs appended to: the last run by default, any with --run,
// each its own block (a driftbody header; driftsys's clock starting again).
TEST(Secfreq, ReadsEachRunOfAnAppendedFile)
{
    const std::string planets = "5.2 0.05 1.3 100.0 15.0 9.54792e-04\n";
    struct Case {
        const char* program;
        const char* deckName;
        const char* file;
        std::string deck;
    };
    const std::vector<Case> cases{
        {DRIFTBODY_BIN, "driftbody.ent", "driftbody.sal",
         "Test body\n2.5 0.1 5.0 10.0 20.0\nNumber of planets\n1\nPlanets\n" + planets +
             "dt nsteps\n500.0 200\nCentral mass\n1.0\n"},
        {DRIFTSYS_BIN, "driftsys.ent", "evolucion.sal",
         "Number of planets\n2\nPlanets\n" + planets +
             "9.5 0.05 2.5 113.0 92.0 2.85886e-04\ndt nsteps\n500.0 200\nCentral mass\n1.0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string dir = testsupport::makeTempDir("secfreq_runs");
        testsupport::writeFile(dir + "/" + c.deckName, c.deck);
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(testsupport::runChild(c.program, {"--method", "rk4"}, dir).exitStatus, 0);
        }
        const auto last = testsupport::runChild(SECFREQ_BIN, {c.file}, dir);
        const auto first = testsupport::runChild(SECFREQ_BIN, {"--run", "1", c.file}, dir);
        ASSERT_EQ(last.exitStatus, 0) << last.err;
        ASSERT_EQ(first.exitStatus, 0) << first.err;
        EXPECT_NE(last.out.find("run 2 of 2"), std::string::npos) << last.out;
        EXPECT_NE(first.out.find("run 1 of 2"), std::string::npos) << first.out;
        EXPECT_NE(first.out.find("200 records"), std::string::npos) << first.out;
        // Two runs of one deck: the same terms.
        EXPECT_EQ(last.out.substr(last.out.find('\n')), first.out.substr(first.out.find('\n')));
        testsupport::removeTree(dir);
    }
}

// What secfreq refuses: one line on standard error, nothing on standard output.
struct Refusal {
    const char* name;
    std::vector<std::string> args;
    const char* file;  // written as data.sal when not null
    const char* content;
    int status;
    const char* message;  // part of the line on standard error
};

// driftbody's records of a short run, one of whose times is then moved
// when `uneven`.
std::string shortRecords(bool uneven)
{
    const std::string dir = testsupport::makeTempDir("secfreq_uneven");
    testsupport::writeFile(dir + "/driftbody.ent",
                           "Test body\n2.5 0.1 5.0 10.0 20.0\nNumber of planets\n1\nPlanets\n"
                           "5.2 0.05 1.3 100.0 15.0 9.54792e-04\ndt nsteps\n100.0 20\n"
                           "Central mass\n1.0\n");
    testsupport::runChild(DRIFTBODY_BIN, {}, dir);
    std::string s = testsupport::readFile(dir + "/driftbody.sal");
    testsupport::removeTree(dir);
    // The sixth record (T = 500) at T = 550.
    const std::size_t at = s.find("   0.500000E+03");
    if (uneven && at != std::string::npos) s.replace(at, 15, "   0.550000E+03");
    return s;
}

TEST(Secfreq, RefusesWhatItCannotAnalyse)
{
    const std::string uneven = shortRecords(true), even = shortRecords(false);
    const std::string evolucion =
        " 0.10000E+03  1 0.05000   1.0000 100.0000  15.0000  0.0000000000E+00\r\n";
    const std::vector<Refusal> cases{
        {"no_file", std::vector<std::string>{}, nullptr, nullptr, 2, "no file given"},
        {"unknown_option",
         {"--fast", "data.sal"},
         nullptr,
         nullptr,
         2,
         "unknown argument '--fast'"},
        {"terms_zero", {"--terms", "0", "data.sal"}, nullptr, nullptr, 2, "--terms takes"},
        {"window_high", {"--window=9", "data.sal"}, nullptr, nullptr, 2, "--window takes"},
        {"two_files", {"a.sal", "b.sal"}, nullptr, nullptr, 2, "one file only"},
        {"both_analyses",
         {"--proper", "--modes", "data.sal"},
         nullptr,
         nullptr,
         2,
         "two different analyses"},
        {"modes_from_alone",
         {"--modes-from", "x", "data.sal"},
         nullptr,
         nullptr,
         2,
         "go with --proper"},
        {"missing", {"data.sal"}, nullptr, nullptr, 2, "data.sal: cannot be read"},
        {"not_records", {"data.sal"}, "data.sal", "hello\n", 2, "holds no records of driftbody"},
        {"too_few", {"data.sal"}, "data.sal", evolucion.c_str(), 2, "needs at least 8"},
        {"uneven_times", {"data.sal"}, "data.sal", uneven.c_str(), 2, "not at equally spaced"},
        {"no_such_run",
         {"--run", "2", "data.sal"},
         "data.sal",
         uneven.c_str(),
         2,
         "has 1 run(s), not a run 2"},
        {"modes_of_a_body",
         {"--modes", "data.sal"},
         "data.sal",
         even.c_str(),
         2,
         "--modes reads a system's evolucion.sal"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = testsupport::makeTempDir("secfreq_refusal");
        if (c.file != nullptr) testsupport::writeFile(dir + "/" + c.file, c.content);
        const auto r = testsupport::runChild(SECFREQ_BIN, c.args, dir);
        EXPECT_EQ(r.exitStatus, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        testsupport::removeTree(dir);
    }
    // A body whose records hold a field of asterisks is left out, named,
    // with status 3; the rest is printed.
    {
        std::string starred = even;
        const std::size_t second = starred.find("\r\n", starred.find("\r\n") + 2) + 2;
        starred.replace(second + 24, 9, "*********");  // the second record's e
        const std::string dir = testsupport::makeTempDir("secfreq_starred");
        testsupport::writeFile(dir + "/data.sal", starred);
        const auto r = testsupport::runChild(SECFREQ_BIN, {"data.sal"}, dir);
        EXPECT_EQ(r.exitStatus, 3);
        EXPECT_NE(r.err.find("body has fields of asterisks or NaN; not analysed"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find("\nbody "), std::string::npos) << r.out;
        testsupport::removeTree(dir);
    }
    const auto help = testsupport::runChild(SECFREQ_BIN, {"--help"}, "/");
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("usage: secfreq"), std::string::npos);
    const auto version = testsupport::runChild(SECFREQ_BIN, {"--version"}, "/");
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.rfind("secfreq (secdrift) ", 0), 0u);
}

}  // namespace
