// The extra precession terms through the programs' command lines: Mercury's
// relativistic perihelion advance in pointgrad's record and in the slope of
// a driftbody run, --check naming the terms in force, and the refusals of
// values the terms cannot take.
#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "laplace.h"

namespace {

using testsupport::runChild;

// Mercury, J2000 mean elements (Standish): a, e, i, lnod, lper.
const char* MERCURY = "0.38709927 0.20563593 7.00497902 48.33076593 77.45779628\r\n";

std::vector<double> numbers(const std::string& line)
{
    std::istringstream in(line);
    std::vector<double> v;
    for (std::string w; in >> w;)
        v.push_back(std::stod(w));
    return v;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// dlper/dt in pointgrad's record (degrees per year) is 42.98"/century
// under --gr, for either averaging (no planets: the term alone).
TEST(TermsPrograms, MercuryAdvancesFortyThreeArcsecondsPerCentury)
{
    for (const char* averaging : {"sampled", "rings"}) {
        SCOPED_TRACE(averaging);
        testsupport::TempFolder f("terms");
        testsupport::writeFile(f.dir + "/pointgrad.ent",
                               std::string("Central mass\r\n1.0\r\nMercury\r\n") + MERCURY +
                                   "Number of planets\r\n0\r\nPlanets\r\n");
        const auto r = runChild(POINTGRAD_BIN, {"--gr", "--averaging", averaging}, f.dir);
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        const auto rec = numbers(lines(testsupport::readFile(f.dir + "/pointgrad.sal")).at(1));
        EXPECT_NEAR(rec.at(8) * 3600 * 100, 42.98, 0.01);
    }
    // driftbody: the perihelion's slope over 99,000 years of Euler steps.
    testsupport::TempFolder f("terms");
    testsupport::writeFile(f.dir + "/driftbody.ent",
                           std::string("Mercury\r\n") + MERCURY +
                               "Number of planets\r\n0\r\nPlanets\r\ndt nsteps\r\n1000.0 100\r\n"
                               "Central mass\r\n1.0\r\n");
    const auto r = runChild(DRIFTBODY_BIN, {"--gr"}, f.dir);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const auto recs = lines(testsupport::readFile(f.dir + "/driftbody.sal"));
    const auto first = numbers(recs.at(1)), last = numbers(recs.back());
    const double slope = (last.at(5) - first.at(5)) / (last.at(0) - first.at(0));
    EXPECT_NEAR(slope * 3600 * 100, 42.98, 0.01);
}

TEST(TermsPrograms, CheckNamesTheTermsInForce)
{
    testsupport::TempFolder f("terms");
    testsupport::writeFile(f.dir + "/driftsys.ent", testsupport::readFile(EIGHT_PLANETS_DECK));
    const auto plain = runChild(DRIFTSYS_BIN, {"--check"}, f.dir);
    const auto terms = runChild(
        DRIFTSYS_BIN,
        {"--check", "--gr", "--j2", "2e-7", "--radius=0.00465", "--pole", "7.25,75.76"}, f.dir);
    EXPECT_EQ(plain.exitStatus, terms.exitStatus);
    EXPECT_EQ(plain.out.find("Extra rate terms"), std::string::npos);
    EXPECT_NE(terms.out.find("Extra rate terms in force, added to every body's averaged rates:\r\n"
                             "  gr\r\n"
                             "  oblateness: j2 = 1.9999999999999999e-07, j4 = 0, radius (AU) = "
                             "0.0046499999999999996, pole inclination (rad) = "),
              std::string::npos)
        << terms.out;
    EXPECT_EQ(testsupport::listDir(f.dir), std::vector<std::string>{"driftsys.ent"});
}

struct RefusalCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    int status;
    std::string err;  // the whole of standard error
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class TermRefusals : public testing::TestWithParam<RefusalCase> {};

// Each refused before any file is made: the deck refusals with status 3, in
// the programs' refusal line; the option errors with status 2.
TEST_P(TermRefusals, AreRefusedBeforeAnyFileIsMade)
{
    const RefusalCase& c = GetParam();
    testsupport::TempFolder f("terms");
    testsupport::writeFile(f.dir + "/driftsys.ent", testsupport::readFile(EIGHT_PLANETS_DECK));
    testsupport::writeFile(f.dir + "/driftbody.ent",
                           std::string("Mercury\r\n") + MERCURY +
                               "Number of planets\r\n0\r\nPlanets\r\ndt nsteps\r\n1000.0 10\r\n"
                               "Central mass\r\n1.0\r\n");
    const std::string bin = std::string(c.program) == "driftsys" ? DRIFTSYS_BIN : DRIFTBODY_BIN;
    const auto r = runChild(bin, c.args, f.dir);
    EXPECT_EQ(r.exitStatus, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(testsupport::listDir(f.dir),
              (std::vector<std::string>{"driftbody.ent", "driftsys.ent"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TermRefusals,
    testing::Values(
        RefusalCase{"PericentreInsideTheRadius",
                    "driftsys",
                    {"--j2", "1e-5", "--radius", "0.35"},
                    3,
                    "driftsys: deck refused: pericentre distance a(1 - e) of planet 1 is "
                    "0.30749775161122889; it must lie outside the central body's radius, "
                    "0.34999999999999998 "
                    "AU\r\n"},
        RefusalCase{"RadiusNotPositive",
                    "driftbody",
                    {"--j2", "1e-5", "--radius", "0"},
                    3,
                    "driftbody: deck refused: the central body's radius (--radius, AU) is 0; it "
                    "must be positive when J2 or J4 is given\r\n"},
        RefusalCase{"RadiusMissing",
                    "driftbody",
                    {"--j4", "1e-6"},
                    3,
                    "driftbody: deck refused: the central body's radius (--radius, AU) is 0; it "
                    "must be positive when J2 or J4 is given\r\n"},
        RefusalCase{
            "PoleOneNumber",
            "driftbody",
            {"--pole", "10"},
            2,
            "driftbody: --pole takes two numbers as X,Y, not '10'; try 'driftbody --help'\r\n"},
        RefusalCase{"SwitchWithValue",
                    "driftbody",
                    {"--gr=yes"},
                    2,
                    "driftbody: --gr takes no value; try 'driftbody --help'\r\n"},
        RefusalCase{"NotANumber",
                    "driftsys",
                    {"--j2", "nan", "--radius", "1e-3"},
                    2,
                    "driftsys: --j2 takes a finite number, not 'nan'; try 'driftsys --help'\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// secmap's [terms] table: the same term as pointgrad --gr, its rate in full
// digits; an unknown key is refused with its line.
TEST(TermsPrograms, SecmapTakesTheTermsTable)
{
    testsupport::TempFolder f("terms");
    const std::string map = std::string("central_mass = 1.0\nplanets = []\n[body]\n") +
                            "a = 0.38709927\ne = 0.20563593\ni = 7.00497902\n" +
                            "lnod = 48.33076593\nlper = 77.45779628\n[terms]\n";
    testsupport::writeFile(f.dir + "/gr.toml", map + "gr = true\n");
    testsupport::writeFile(f.dir + "/bad.toml", map + "spin = 3\n");
    const auto r = runChild(SECMAP_BIN, {"--output", "gr.csv", "gr.toml"}, f.dir);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const auto rows = lines(testsupport::readFile(f.dir + "/gr.csv"));
    // dlperdt_deg_per_yr, the ninth column: 42.98"/century.
    std::string row = rows.at(1);
    for (char& c : row)
        if (c == ',') c = ' ';
    EXPECT_NEAR(numbers(row).at(8) * 3600 * 100, 42.98, 0.01);
    const auto bad = runChild(SECMAP_BIN, {"--output", "bad.csv", "bad.toml"}, f.dir);
    EXPECT_EQ(bad.exitStatus, 2);
    EXPECT_NE(bad.err.find("bad.toml:10: key 'terms.spin': not an extra rate term"),
              std::string::npos)
        << bad.err;
}

}  // namespace

namespace {

// The eight planets of examples/driftsys-eight over 20 Myr with and without
// --gr (adaptive, rings; a record every 5000 years), their g1 measured by
// secfreq --modes: the shift equals linear theory's. The prediction is the
// change of the Laplace-Lagrange matrix's eigenvalue g1 (Murray & Dermott
// eqs. 7.9-7.10, Laplace coefficients by quadrature, tests/support) when the
// relativistic rate 3 (G(M + m))^(3/2) / (c^2 a^(5/2) (1 - e^2)) of each
// planet, at its deck e, is added to the matrix's diagonal: 0.413"/yr, nearly
// all Mercury's own 0.412"/yr. The measured shift is 0.429"/yr; the
// tolerance of 0.05"/yr is what the issue's goal allows, about the
// analysis's own error estimate for g1 over this span (0.04"/yr).
double g1Of(const std::string& modesTable)
{
    for (const std::string& l : lines(modesTable)) {
        std::istringstream w(l);
        std::string mode;
        int planet = 0;
        double f = 0.0;
        if (w >> mode >> planet >> f && mode == "g1") return f;
    }
    ADD_FAILURE() << modesTable;
    return NAN;
}

TEST(TermsPrograms, RelativityShiftsMercurysModeAsLinearTheoryPredicts)
{
    std::string deck = testsupport::readFile(EIGHT_PLANETS_DECK);
    const std::string steps = "250.0 100";
    deck.replace(deck.find(steps), steps.size(), "5000.0 4000");
    double g1[2] = {};
    for (int gr = 0; gr < 2; ++gr) {
        testsupport::TempFolder f("terms");
        testsupport::writeFile(f.dir + "/driftsys.ent", deck);
        std::vector<std::string> args{"--method", "adaptive", "--averaging", "rings"};
        if (gr) args.push_back("--gr");
        const auto run = runChild(DRIFTSYS_BIN, args, f.dir);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const auto modes = runChild(SECFREQ_BIN, {"--modes", "evolucion.sal"}, f.dir);
        ASSERT_EQ(modes.exitStatus, 0) << modes.err;
        g1[gr] = g1Of(modes.out);
    }
    // Linear theory from the deck's a, e and m.
    std::istringstream in(deck);
    std::string line;
    for (int k = 0; k < 3; ++k)
        std::getline(in, line);
    const int n = 8;
    double a[n], e[n], m[n];
    for (int p = 0; p < n; ++p) {
        std::getline(in, line);
        const auto v = numbers(line);
        a[p] = v.at(0);
        e[p] = v.at(1);
        m[p] = v.at(5);
    }
    const double k = 0.01720209895, year = 365.25, c = 173.14463267424034;
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n, n);
    for (int j = 0; j < n; ++j) {
        const double nj = k * std::sqrt((1 + m[j]) / (a[j] * a[j] * a[j])) * year;
        for (int l = 0; l < n; ++l) {
            if (l == j) continue;
            const double alpha = std::min(a[j], a[l]) / std::max(a[j], a[l]);
            const double bar = a[l] > a[j] ? alpha : 1.0;
            const double f = nj / 4 * m[l] / (1 + m[j]) * alpha * bar;
            A(j, j) += f * testsupport::laplaceCoefficient(1.5, 1, alpha);
            A(j, l) = -f * testsupport::laplaceCoefficient(1.5, 2, alpha);
        }
    }
    Eigen::MatrixXd B = A;
    for (int j = 0; j < n; ++j) {
        const double gm = k * k * (1 + m[j]);
        B(j, j) += 3 * gm * std::sqrt(gm) / (c * c * a[j] * a[j] * std::sqrt(a[j])) /
                   (1 - e[j] * e[j]) * year;
    }
    // g1 is the mode led by Mercury: the eigenvalue whose eigenvector is
    // largest in planet 1.
    auto modeOfMercury = [](const Eigen::MatrixXd& M) {
        Eigen::EigenSolver<Eigen::MatrixXd> s(M);
        int best = 0;
        for (int q = 1; q < M.rows(); ++q)
            if (std::abs(s.eigenvectors()(0, q)) > std::abs(s.eigenvectors()(0, best))) best = q;
        return s.eigenvalues()(best).real();
    };
    const double arcsec = 180.0 / 3.141592653589793 * 3600.0;
    const double predicted = (modeOfMercury(B) - modeOfMercury(A)) * arcsec;
    EXPECT_NEAR(predicted, 0.413, 0.002);  // the number the comment quotes
    EXPECT_NEAR(g1[1] - g1[0], predicted, 0.05);
}

}  // namespace
