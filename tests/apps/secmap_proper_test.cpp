// secmap with a [proper] table as a whole program: the same bytes on one
// thread and several (and one rank and three), a killed run continued to
// the same bytes, a point whose evolution fails written without values
// and named, and the table's bad keys refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "secmap_support.h"

namespace {

using namespace secmaptest;

// The four giants: the modes g5..g8, s6..s8 of the track.
const char* const GIANTS =
    "central_mass = 1.0\n"
    "planets = [\n"
    "  [5.20288700, 0.04838624, 1.30439695, 100.47390909, 14.72847983, 9.54792e-04],\n"
    "  [9.53667594, 0.05386179, 2.48599187, 113.66242448, 92.59887831, 2.85886e-04],\n"
    "  [19.18916464, 0.04725744, 0.77263783, 74.01692503, 170.95427630, 4.36624e-05],\n"
    "  [30.06992276, 0.00859048, 1.77004347, 131.78422574, 44.96476227, 5.15138e-05],\n"
    "]\n";

// 32 bodies of the inner and middle belt.
std::string catalogue()
{
    std::string c = "a,e,i,lnod,lper\n";
    for (const char* a : {"2.2", "2.4", "2.6", "2.8"})
        for (const char* e : {"0.05", "0.15"})
            for (const char* i : {"2", "12"})
                for (const char* lnod : {"0", "120"})
                    c += std::string(a) + "," + e + "," + i + "," + lnod + ",30\n";
    return c;
}
// Two of them and, second, one whose orbit reaches past Jupiter's
// perihelion: its evolution under the rings stops at once (adaptive's step
// collapses, after 2.5 s of trying) and its row is without values.
const char* const FAILING =
    "a,e,i,lnod,lper\n2.2,0.05,2,0,30\n4.2,0.3,10,0,0\n2.8,0.15,12,120,30\n";
const std::string MAP = std::string(GIANTS) +
                        "bodies = \"bodies.csv\"\n"
                        "[proper]\n"
                        "span = 3e5\n"
                        "records = 301\n"
                        "method = \"adaptive\"\n"
                        "planets = \"evolving\"\n"
                        "averaging = \"rings\"\n";
constexpr std::size_t POINTS = 32;
const char* const FAILED_ROW = "4.2,0.3,10,0,0,,,,,,,,,,,,,";  // the elements, 13 empty values

const char* const HEADER =
    "a_AU,e,i_deg,lnod_deg,lper_deg,dedt_per_yr,didt_deg_per_yr,dlnoddt_deg_per_yr,"
    "dlperdt_deg_per_yr,dMrdt_rad_per_day,Rsec_AU2_per_day2,ratio,g_arcsec_per_yr,"
    "s_arcsec_per_yr,e_proper,sini_proper,dg,ds";

// The map run once on one thread, for every test to compare with.
class SecmapProper : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = testsupport::makeTempDir("secmap-proper-ref");
        testsupport::writeFile(dir + "/m.toml", MAP);
        testsupport::writeFile(dir + "/bodies.csv", catalogue());
        const testsupport::ChildResult r = runSecmap(dir, {"--threads", "1", "m.toml"});
        status = r.exitStatus;
        err = r.err;
        one = testsupport::readFile(dir + "/m.csv");
        testsupport::removeTree(dir);
    }
    void SetUp() override
    {
        ASSERT_EQ(status, 0) << err;
        dir = testsupport::makeTempDir("secmap-proper");
        testsupport::writeFile(dir + "/m.toml", MAP);
        testsupport::writeFile(dir + "/bodies.csv", catalogue());
    }
    void TearDown() override { testsupport::removeTree(dir); }
    std::string dir;
    static inline int status = 0;
    static inline std::string one, err;
};

TEST_F(SecmapProper, RowsHoldTheProperValues)
{
    const std::vector<std::string> rows = lines(one);
    ASSERT_EQ(rows.size(), POINTS + 1);
    EXPECT_EQ(rows[0], HEADER);
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const std::vector<std::string> f = fields(rows[k]);
        ASSERT_EQ(f.size(), 18u) << rows[k];
        // Every proper value a number (300 kyr do not resolve g5..g8 from
        // each other: the values themselves are checked against the
        // package's proper() in tests/python/package/test_map_proper.py).
        for (std::size_t c = 12; c < 18; ++c)
            EXPECT_TRUE(std::isfinite(number(f[c]))) << rows[k];
    }
    EXPECT_EQ(err, "");
}

// A point whose evolution fails: its row without values, named, exit 3;
// kept in a part file, it is evaluated again and named again.
TEST_F(SecmapProper, AFailedEvolutionIsARowWithoutValues)
{
    testsupport::writeFile(dir + "/bodies.csv", FAILING);
    const testsupport::ChildResult r = runSecmap(dir, {"--threads", "2", "m.toml"});
    ASSERT_EQ(r.exitStatus, 3) << r.err;
    const std::string whole = testsupport::readFile(dir + "/m.csv");
    const std::vector<std::string> rows = lines(whole);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2], FAILED_ROW);
    // Named with the time of the collapse (years, within the first step).
    const std::string head =
        "secmap: row 2 not computed: the time (years) at which the adaptive step collapsed is ";
    const std::string tail =
        "; no step size meets the error goal from there on (orbits that come to meet, an orbit "
        "no longer bound, or a goal finer than the rates' rounding noise)\nsecmap: 1 of 3 "
        "points refused; their rows have no values\n";
    const std::string& named = r.err;
    ASSERT_EQ(named.compare(0, head.size(), head), 0) << named;
    ASSERT_GT(named.size(), head.size() + tail.size());
    EXPECT_EQ(named.substr(named.size() - tail.size()), tail) << named;
    const double at = number(named.substr(head.size(), named.size() - head.size() - tail.size()));
    EXPECT_TRUE(at > 0.0 && at < 1000.0) << named;

    // A run stopped with its part file begun, then given every row.
    ::unlink((dir + "/m.csv").c_str());
    bool killed = false;
    for (int attempt = 0; attempt < 100 && !killed; ++attempt) {
        ::unlink((dir + "/m.csv.part").c_str());
        killed = signalOnceLinesAreIn(dir, {"--threads", "1", "m.toml"}, "m.csv.part", 2);
    }
    ASSERT_TRUE(killed);
    std::string part = testsupport::readFile(dir + "/m.csv.part");
    part = part.substr(0, part.find('\n', part.find('\n') + 1) + 1);
    testsupport::writeFile(dir + "/m.csv.part", part + whole.substr(whole.find('\n') + 1));
    const testsupport::ChildResult again = runSecmap(dir, {"m.toml"});
    EXPECT_EQ(again.exitStatus, 3) << again.err;
    EXPECT_EQ(testsupport::readFile(dir + "/m.csv"), whole);
    EXPECT_EQ(again.err, named);
}

TEST_F(SecmapProper, SameBytesOnAnyThreadAndRankCount)
{
    for (const char* threads : {"2", "5"}) {
        const testsupport::ChildResult r =
            runSecmap(dir, {"--threads", threads, "--output", "t.csv", "m.toml"});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(testsupport::readFile(dir + "/t.csv"), one) << threads << " threads";
        EXPECT_EQ(r.err, err);
    }
#ifdef MPIRUN_BIN
    for (const char* ranks : {"1", "3"}) {
        const testsupport::ChildResult r =
            runSecmapRanks(dir, ranks, {"--threads", "2", "--output", "r.csv", "m.toml"});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(testsupport::readFile(dir + "/r.csv"), one) << ranks << " ranks";
    }
#endif
}

// Killed with the first block of rows in, the run goes on to the same
// bytes; a kept row that lost a proper value is refused.
TEST_F(SecmapProper, AKilledRunContinuesToTheSameBytes)
{
    bool killed = false;
    for (int attempt = 0; attempt < 100 && !killed; ++attempt) {
        ::unlink((dir + "/m.csv").c_str());
        ::unlink((dir + "/m.csv.part").c_str());
        // Rows go out 16 at a time.
        killed = signalOnceLinesAreIn(dir, {"--threads", "2", "m.toml"}, "m.csv.part", 2 + 16);
    }
    ASSERT_TRUE(killed) << "no run was still going once 16 rows were in";
    const std::string part = testsupport::readFile(dir + "/m.csv.part");
    const testsupport::ChildResult r = runSecmap(dir, {"--threads", "3", "m.toml"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(testsupport::readFile(dir + "/m.csv"), one);

    const std::size_t rowsFrom = part.find('\n', part.find('\n') + 1) + 1;
    const std::string first = lines(one)[1];
    ::unlink((dir + "/m.csv").c_str());
    testsupport::writeFile(dir + "/m.csv.part",
                           part.substr(0, rowsFrom) + first.substr(0, first.rfind(',')) + "\n");
    const testsupport::ChildResult cut = runSecmap(dir, {"m.toml"});
    EXPECT_EQ(cut.exitStatus, 2);
    EXPECT_EQ(cut.err,
              "secmap: m.csv.part:3: this row's 12 values where a row has 13; remove the file "
              "to start again\n");
}

TEST(SecmapProperTable, BadKeysAreRefused)
{
    const std::string body = std::string(GIANTS) +
                             "[body]\na = 2.5\ne = 0.1\ni = 5\nlnod = 0\nlper = 0\n"
                             "[proper]\n";
    const int properLine = 14;  // the [proper] header's
    struct Case {
        const char* name;
        const char* table;    // the [proper] table's lines
        const char* args;     // --averaging, or ""
        int line;             // the message's line after [proper]'s, -1: none
        const char* message;  // standard error after "secmap: m.toml:LINE: "
    };
    const Case cases[] = {
        {"SpanMissing", "records = 100\n", "", 0,
         "key 'proper.span': missing (years of evolution)\n"},
        {"SpanNegative", "span = -1e5\nrecords = 100\n", "", 1,
         "key 'proper.span': must be positive (years of evolution)\n"},
        {"RecordsFew", "span = 1e5\nrecords = 8\n", "", 2,
         "key 'proper.records': expected a whole number from 16 to 1000000 "
         "(records from t = 0 to span, equally spaced)\n"},
        {"MethodEuler", "span = 1e5\nrecords = 100\nmethod = \"euler\"\n", "", 3,
         "key 'proper.method': expected \"adaptive\" or \"rk4\" (the "
         "integrator of the planets and the bodies)\n"},
        {"PlanetsFixed", "span = 1e5\nrecords = 100\nplanets = \"fixed\"\n", "", 3,
         "key 'proper.planets': expected \"evolving\" (the planets evolve "
         "under their mutual secular rates, integrated once for every point)\n"},
        {"ToleranceUnderRk4", "span = 1e5\nrecords = 100\nmethod = \"rk4\"\ntolerance = 1e-10\n",
         "", 4,
         "key 'proper.tolerance': is adaptive's error goal; rk4 takes "
         "none\n"},
        {"ToleranceTiny", "span = 1e5\nrecords = 100\ntolerance = 1e-16\n", "", 3,
         "key 'proper.tolerance': expected an error goal from 1e-15 (the "
         "steps' own rounding) to below 1\n"},
        {"UnknownKey", "span = 1e5\nrecords = 100\ndt = 1000\n", "", 3,
         "key 'proper.dt': unknown key (expected span, records, method, "
         "tolerance, planets, averaging, terms, window)\n"},
        {"AveragingContradicted", "span = 1e5\nrecords = 100\naveraging = \"rings\"\n", "sampled",
         -1,
         "key 'proper.averaging': the map is averaged by rings, not by "
         "--averaging sampled; give one of them\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = testsupport::makeTempDir("secmap-proper-table");
        testsupport::writeFile(dir + "/m.toml", body + c.table);
        std::vector<std::string> args;
        if (*c.args != '\0') args = {"--averaging", c.args};
        args.push_back("m.toml");
        const testsupport::ChildResult r = runSecmap(dir, args);
        EXPECT_EQ(r.exitStatus, 2);
        const std::string where = c.line < 0 ? "" : std::to_string(properLine + c.line) + ":";
        EXPECT_EQ(r.err, "secmap: m.toml:" + where + " " + c.message);
        EXPECT_NE(::access((dir + "/m.csv.part").c_str(), F_OK), 0);
        testsupport::removeTree(dir);
    }
}

}  // namespace

namespace {

// A proper map under method = "symplectic": the planets' track and every
// body integrated by the symplectic splitting, the body in the extended
// phase space of its time. Against the adaptive map of the same points its
// proper frequencies differ by the second-order phase error of a step of
// the record spacing, (g dt)^2/24 ~ 1e-3 at 1000 yr for the belt's s
// (measured: 0.06 % in s, 0.01 % in g, 0.2 % in e_p and sin i_p at most),
// within 0.5 % here; a tolerance is the solve's, accepted as adaptive's.
TEST(SecmapProperSymplectic, AgreesWithTheAdaptiveMap)
{
    const std::string bodies = "a,e,i,lnod,lper\n2.2,0.05,2,0,30\n2.8,0.15,12,120,30\n";
    std::vector<std::vector<double>> rows[2];
    int k = 0;
    for (const std::string how : {"adaptive", "symplectic"}) {
        const std::string extra =
            how == "symplectic" ? "method = \"symplectic\"\ntolerance = 1e-13\n" : "";
        const std::string map = std::string(GIANTS) +
                                "bodies = \"bodies.csv\"\n[proper]\nspan = 3e5\nrecords = 301\n" +
                                extra + "planets = \"evolving\"\naveraging = \"rings\"\n";
        const std::string dir = testsupport::makeTempDir("secmap-proper-symplectic");
        testsupport::writeFile(dir + "/m.toml", map);
        testsupport::writeFile(dir + "/bodies.csv", bodies);
        const testsupport::ChildResult r = runSecmap(dir, {"--threads", "2", "m.toml"});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        std::istringstream in(testsupport::readFile(dir + "/m.csv"));
        std::string line;
        std::getline(in, line);  // the header
        while (std::getline(in, line)) {
            std::vector<double> v;
            std::istringstream f(line);
            for (std::string cell; std::getline(f, cell, ',');)
                v.push_back(std::strtod(cell.c_str(), nullptr));
            rows[k].push_back(v);
        }
        testsupport::removeTree(dir);
        ++k;
    }
    ASSERT_EQ(rows[0].size(), 2u);
    ASSERT_EQ(rows[1].size(), 2u);
    for (std::size_t p = 0; p < 2; ++p) {
        for (std::size_t c = 12; c < 16; ++c) {  // g, s, e_p, sin i_p
            EXPECT_NEAR(rows[1][p][c], rows[0][p][c], 5e-3 * std::fabs(rows[0][p][c]))
                << "point " << p << " column " << c;
        }
    }
}

}  // namespace
