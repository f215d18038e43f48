// The extra precession terms through the programs' command lines: Mercury's
// relativistic perihelion advance in pointgrad's record and in the slope of
// a driftbody run, --check naming the terms in force, and the refusals of
// values the terms cannot take.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "child.h"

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

struct Folder {
    std::string dir = testsupport::makeTempDir("terms");
    ~Folder() { testsupport::removeTree(dir); }
};

// dlper/dt in pointgrad's record (degrees per year) is 42.98"/century
// under --gr, for either averaging (no planets: the term alone).
TEST(TermsPrograms, MercuryAdvancesFortyThreeArcsecondsPerCentury)
{
    for (const char* averaging : {"sampled", "rings"}) {
        SCOPED_TRACE(averaging);
        Folder f;
        testsupport::writeFile(f.dir + "/pointgrad.ent",
                               std::string("Central mass\r\n1.0\r\nMercury\r\n") + MERCURY +
                                   "Number of planets\r\n0\r\nPlanets\r\n");
        const auto r = runChild(POINTGRAD_BIN, {"--gr", "--averaging", averaging}, f.dir);
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        const auto rec = numbers(lines(testsupport::readFile(f.dir + "/pointgrad.sal")).at(1));
        EXPECT_NEAR(rec.at(8) * 3600 * 100, 42.98, 0.01);
    }
    // driftbody: the perihelion's slope over 99,000 years of Euler steps.
    Folder f;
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
    Folder f;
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
    Folder f;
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
