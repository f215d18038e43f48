// secmap --units arcsec as a whole program: the same file as the default
// run but for the three angle rates, each the degree rate's double times
// 3600 and named *_arcsec_per_yr; a killed run in arcseconds continues in
// arcseconds, and a part file is never continued in the other unit.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "secmap_support.h"

namespace {

using namespace secmaptest;

// The columns of the angle rates, counted from the end of a row.
constexpr int ANGLE_RATES_FROM_END[3] = {6, 5, 4};  // didt, dlnoddt, dlperdt

bool angleRate(std::size_t column, std::size_t columns)
{
    for (int back : ANGLE_RATES_FROM_END)
        if (column + static_cast<std::size_t>(back) == columns) return true;
    return false;
}

std::uint64_t bits(double v)
{
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct UnitsCase {
    const char* name;
    const char* map;         // the map file's text
    const char* catalogue;   // bodies.csv, or nullptr
    const char* averaging;   // secmap's --averaging
    int status;              // both runs' exit status
    const char* headerHead;  // the carried columns' names, before the elements
};

const std::string GRID = gridMap(
    "a = { from = 1.8, to = 3.4, steps = 5 }\ne = { from = 0, to = 0.3, steps = 2 }\n"
    "i = { from = 0, to = 20, steps = 2 }\nlnod = 30\nlper = 100\n");
const std::string CATALOGUE_MAP =
    std::string("central_mass = 1.0\n") + PLANETS + "bodies = \"bodies.csv\"\n";
const char* const BODIES =
    "name,a,e,i,lnod,lper\n"
    "Vesta,2.3615,0.0887,7.1406,103.851,255.07\n"
    "comet,3.1,0.9999995,10,20,30\n"
    "\"Pallas, B\",2.7724,0.2305,34.93,172.9,123.0\n";

const UnitsCase CASES[] = {
    {"grid", GRID.c_str(), nullptr, "sampled", 0, ""},
    {"grid under rings", GRID.c_str(), nullptr, "rings", 0, ""},
    {"catalogue with a refused body", CATALOGUE_MAP.c_str(), BODIES, "sampled", 3, "name,"},
};

const char* const DEG_TAIL =
    "a_AU,e,i_deg,lnod_deg,lper_deg,dedt_per_yr,didt_deg_per_yr,dlnoddt_deg_per_yr,"
    "dlperdt_deg_per_yr,dMrdt_rad_per_day,Rsec_AU2_per_day2,ratio";
const char* const ARCSEC_TAIL =
    "a_AU,e,i_deg,lnod_deg,lper_deg,dedt_per_yr,didt_arcsec_per_yr,dlnoddt_arcsec_per_yr,"
    "dlperdt_arcsec_per_yr,dMrdt_rad_per_day,Rsec_AU2_per_day2,ratio";

TEST(SecmapUnits, ArcsecFileIsTheDegreeFileWithItsAngleRatesTimes3600)
{
    for (const UnitsCase& c : CASES) {
        SCOPED_TRACE(c.name);
        const std::string dir = testsupport::makeTempDir("secmap-units");
        testsupport::writeFile(dir + "/m.toml", c.map);
        if (c.catalogue != nullptr) testsupport::writeFile(dir + "/bodies.csv", c.catalogue);
        const auto deg = runSecmap(
            dir, {"--averaging", c.averaging, "--output", "deg.csv", "--units", "deg", "m.toml"});
        const auto plain = runSecmap(dir, {"--averaging", c.averaging, "m.toml"});
        const auto arc = runSecmap(dir, {"--averaging", c.averaging, "--output", "arc.csv",
                                         "--units", "arcsec", "m.toml"});
        EXPECT_EQ(deg.exitStatus, c.status) << deg.err;
        EXPECT_EQ(plain.exitStatus, c.status) << plain.err;
        EXPECT_EQ(arc.exitStatus, c.status) << arc.err;
        EXPECT_EQ(arc.err, deg.err);
        // --units deg is the default, to the byte.
        const std::string degText = testsupport::readFile(dir + "/deg.csv");
        EXPECT_EQ(testsupport::readFile(dir + "/m.csv"), degText);
        const std::vector<std::string> d = lines(degText);
        const std::vector<std::string> a = lines(testsupport::readFile(dir + "/arc.csv"));
        ASSERT_EQ(a.size(), d.size());
        ASSERT_GT(d.size(), 2u);
        EXPECT_EQ(d[0], std::string(c.headerHead) + DEG_TAIL);
        EXPECT_EQ(a[0], std::string(c.headerHead) + ARCSEC_TAIL);
        int compared = 0;
        for (std::size_t row = 1; row < d.size(); ++row) {
            const std::vector<std::string> fd = fields(d[row]), fa = fields(a[row]);
            ASSERT_EQ(fa.size(), fd.size()) << a[row];
            for (std::size_t k = 0; k < fd.size(); ++k) {
                if (!angleRate(k, fd.size()) || fd[k].empty()) {
                    EXPECT_EQ(fa[k], fd[k]) << "row " << row << ", column " << k;
                    continue;
                }
                // The arcsec value is the degree double times 3600, to the bit.
                EXPECT_EQ(bits(number(fa[k])), bits(number(fd[k]) * 3600.0))
                    << "row " << row << ": " << fa[k] << " for " << fd[k];
                ++compared;
            }
        }
        EXPECT_GT(compared, 0);
        testsupport::removeTree(dir);
    }
}

// Starts secmap with `args` until it is killed with `rows` rows in its part file.
void killWithRowsIn(const std::string& dir, const std::vector<std::string>& args, std::size_t rows)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        ::unlink((dir + "/m.csv").c_str());
        ::unlink((dir + "/m.csv.part").c_str());
        if (signalOnceLinesAreIn(dir, args, "m.csv.part", 2 + rows)) return;
    }
    FAIL() << "no run was still going once " << rows << " rows were in";
}

// A killed arcsec run goes on in arcseconds to the uninterrupted run's bytes;
// a part file in one unit is refused, and kept, by the command of the other.
TEST(SecmapUnits, PartFileContinuesInItsOwnUnitOnly)
{
    const std::string dir = testsupport::makeTempDir("secmap-units-restart");
    testsupport::writeFile(dir + "/m.toml",
                           gridMap("a = { from = 2.0, to = 3.2, steps = 13 }\ne = 0.1\n"
                                   "i = { from = 2, to = 12, steps = 3 }\nlnod = 10\nlper = 20\n"));
    ASSERT_EQ(
        runSecmap(dir, {"--threads", "2", "--units", "arcsec", "--output", "whole.csv", "m.toml"})
            .exitStatus,
        0);
    const std::string whole = testsupport::readFile(dir + "/whole.csv");
    const std::vector<std::string> arcsec{"--threads", "2", "--units", "arcsec", "m.toml"};
    const std::vector<std::string> deg{"--threads", "2", "m.toml"};
    struct Step {
        const std::vector<std::string>* killed;  // the run that leaves the part file
        const std::vector<std::string>* next;    // the command started after it
        int status;
    };
    for (const Step& s :
         {Step{&arcsec, &deg, 2}, Step{&deg, &arcsec, 2}, Step{&arcsec, &arcsec, 0}}) {
        killWithRowsIn(dir, *s.killed, 3);
        const std::string before = testsupport::readFile(dir + "/m.csv.part");
        const testsupport::ChildResult r = runSecmap(dir, *s.next);
        ASSERT_EQ(r.exitStatus, s.status) << r.err;
        if (s.status == 0) {
            EXPECT_EQ(testsupport::readFile(dir + "/m.csv"), whole);
        } else {
            EXPECT_NE(r.err.find("the part file was begun for another map"), std::string::npos)
                << r.err;
            EXPECT_EQ(testsupport::readFile(dir + "/m.csv.part"), before);
            EXPECT_FALSE(testsupport::fileExists(dir + "/m.csv"));
        }
    }
    testsupport::removeTree(dir);
}

TEST(SecmapUnits, OtherUnitIsAUsageError)
{
    const std::string dir = testsupport::makeTempDir("secmap-units-bad");
    testsupport::writeFile(dir + "/m.toml", GRID);
    const testsupport::ChildResult r = runSecmap(dir, {"--units", "rad", "m.toml"});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.err, "secmap: --units takes deg or arcsec, not 'rad'; try 'secmap --help'\n");
    EXPECT_FALSE(testsupport::fileExists(dir + "/m.csv"));
    testsupport::removeTree(dir);
}

}  // namespace
