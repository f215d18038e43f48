// Catalogues in the field's layouts, each written here in its documented
// layout: a CSV with the argument of perihelion and a column map, the MPC's
// MPCORB columns, AstDyS's one-line OEF files (Keplerian and equinoctial).
// Every reader must give the map the same points as the plain CSV of the
// same elements, and every malformed file one message with its line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include <unistd.h>

#include "secmap_support.h"

namespace {

using namespace secmaptest;

std::string mapWith(const std::string& bodies)
{
    return std::string("central_mass = 1.0\n") + PLANETS + bodies;
}

// The elements of four bodies as the field writes them: a, e, i, Omega,
// omega, with no more decimals than MPCORB's columns hold. The angles are
// exact in binary, and so are their longitudes of perihelion varpi = Omega +
// omega, reduced to [0, 360), which the plain CSV below holds as written.
struct Orbit {
    const char* number;  // MPCORB's packed designation
    const char* name;    // the readable designation
    double a, e, i, lnod, argp, lper;
};
const Orbit ORBITS[] = {
    {"00001", "(1) First", 2.765625, 0.078125, 10.59375, 80.25, 73.5, 153.75},
    {"00002", "(2) Second", 2.7734375, 0.2265625, 34.84375, 300.5, 100.25, 40.75},
    {"00003", "(3) Third, with a comma", 2.671875, 0.25, 12.96875, 10.125, 339.5, 349.625},
    {"00004", "(4) Fourth", 2.3603516, 0.0898438, 7.15625, 103.8125, 151.1875, 255.0},
};

std::string plainCsv()
{
    std::string s = "designation,name,a,e,i,lnod,lper\n";
    char line[200];
    for (const Orbit& o : ORBITS) {
        const bool comma = std::string(o.name).find(',') != std::string::npos;
        std::snprintf(line, sizeof line,
                      comma ? "%s,\"%s\",%.17g,%.17g,%.17g,%.17g,%.17g\n"
                            : "%s,%s,%.17g,%.17g,%.17g,%.17g,%.17g\n",
                      o.number, o.name, o.a, o.e, o.i, o.lnod, o.lper);
        s += line;
    }
    return s;
}

// A record in the MPC's export format: the fields at their documented
// columns (1-based), blanks between.
std::string mpcorbRecord(const Orbit& o)
{
    std::string r(202, ' ');
    auto put = [&](std::size_t first, const std::string& text) {
        r.replace(first - 1, text.size(), text);
    };
    char f[40];
    put(1, o.number);
    put(9, " 3.34");   // H
    put(15, " 0.12");  // G
    put(21, "K249S");  // epoch, packed
    put(27, "188.70269");
    std::snprintf(f, sizeof f, "%9.5f", o.argp);
    put(38, f);
    std::snprintf(f, sizeof f, "%9.5f", o.lnod);
    put(49, f);
    std::snprintf(f, sizeof f, "%9.5f", o.i);
    put(60, f);
    std::snprintf(f, sizeof f, "%9.7f", o.e);
    put(71, f);
    put(81, " 0.21407497");  // mean daily motion
    std::snprintf(f, sizeof f, "%11.7f", o.a);
    put(93, f);
    put(106, "0");
    put(108, "MPO  1234");
    put(167, o.name);
    while (!r.empty() && r.back() == ' ')
        r.pop_back();
    return r + "\n";
}

std::string mpcorbFile(const std::string& preamble)
{
    std::string s = preamble;
    for (int k = 0; k < 4; ++k) {
        if (k == 2) s += "\n";  // sections are parted by blank lines
        s += mpcorbRecord(ORBITS[k]);
    }
    return s;
}

const char* const OEF_HEADER =
    "format  = 'OEF2.0'       ! file format\n"
    "rectype = '1L'           ! record type (1L/ML)\n"
    "elem    = '%s'          ! type of orbital elements\n"
    "refsys  = ECLM J2000     ! default reference system\n"
    "END_OF_HEADER\n";

std::string oefKeplerian()
{
    char head[400];
    std::snprintf(head, sizeof head, OEF_HEADER, "KEP");
    std::string s = std::string(head) +
                    "! Name, Epoch(MJD), a, e, i, long. node, arg. peric., mean anomaly, "
                    "absolute magnitude, slope param., non-grav param.\n";
    char line[300];
    for (const Orbit& o : ORBITS) {
        std::snprintf(line, sizeof line,
                      "'%s'  60600.000000 %.17g %.17g %.17g %.17g %.17g 188.70269 3.34 0.12 0\n",
                      o.name, o.a, o.e, o.i, o.lnod, o.argp);
        s += line;
    }
    return s;
}

// The equinoctial elements of the OEF's EQU records: h = e sin varpi,
// k = e cos varpi, p = tan(i/2) sin Omega, q = tan(i/2) cos Omega, lambda.
std::string oefEquinoctial()
{
    char head[400];
    std::snprintf(head, sizeof head, OEF_HEADER, "EQU");
    std::string s = head;
    const double rad = M_PI / 180.0;
    char line[300];
    for (const Orbit& o : ORBITS) {
        const double t = std::tan(o.i * rad / 2.0);
        std::snprintf(line, sizeof line,
                      "'%s' 60600.0 %.17g %.17g %.17g %.17g %.17g 12.5 3.34 0.12\n", o.name, o.a,
                      o.e * std::sin(o.lper * rad), o.e * std::cos(o.lper * rad),
                      t * std::sin(o.lnod * rad), t * std::cos(o.lnod * rad));
        s += line;
    }
    return s;
}

// The rows of a map, the carried columns cut off (the first `carried` fields).
std::vector<std::string> valueRows(const std::string& csv, std::size_t carried)
{
    std::vector<std::string> out;
    for (const std::string& row : lines(csv)) {
        const std::vector<std::string> f = fields(row);
        std::string v;
        for (std::size_t k = carried; k < f.size(); ++k)
            v += f[k] + ",";
        out.push_back(v);
    }
    return out;
}

testsupport::ChildResult runMap(const std::string& dir, const std::string& map,
                                const std::string& catalogueName, const std::string& catalogue)
{
    testsupport::writeFile(dir + "/m.toml", map);
    testsupport::writeFile(dir + "/" + catalogueName, catalogue);
    ::unlink((dir + "/m.csv").c_str());
    return runSecmap(dir, {"m.toml"});
}

// Every layout gives the plain CSV's map: the same header and rows, byte for
// byte, the designation and name carried where the layout has them.
TEST(SecmapCatalogue, EveryLayoutGivesThePlainCataloguesMap)
{
    const std::string dir = testsupport::makeTempDir("secmap-layouts");
    ASSERT_EQ(runMap(dir, mapWith("bodies = \"plain.csv\"\n"), "plain.csv", plainCsv()).exitStatus,
              0);
    const std::string plain = testsupport::readFile(dir + "/m.csv");
    ASSERT_EQ(lines(plain).size(), 5u);
    EXPECT_EQ(lines(plain)[3].substr(0, 33), "00003,\"(3) Third, with a comma\",2");

    // SBDB's names: om for Omega, w for omega, the columns in another order.
    std::string sbdb = "full_name,w,om,i,e,a\n";
    char line[200];
    for (const Orbit& o : ORBITS) {
        std::snprintf(line, sizeof line, "%s,%.17g,%.17g,%.17g,%.17g,%.17g\n", o.number, o.argp,
                      o.lnod, o.i, o.e, o.a);
        sbdb += line;
    }
    const struct {
        const char* name;
        std::string bodies;
        std::string file;
        std::string text;
        std::size_t carried;  // columns carried before the values
    } cases[] = {
        {"csv with argp",
         "[bodies]\nfile = \"sbdb.csv\"\ncolumns = { lnod = \"om\", argp = \"w\" }\n", "sbdb.csv",
         sbdb, 1},
        {"mpcorb, preamble", "[bodies]\nfile = \"MPCORB.DAT\"\nformat = \"mpcorb\"\n", "MPCORB.DAT",
         mpcorbFile("MPCORB.DAT: the MPC's orbit file\nDes'n     H     G   Epoch     M\n"
                    "-------------------------------------------------------------------------\n"),
         2},
        {"mpcorb, records only", "bodies = { file = \"extract.txt\", format = \"mpcorb\" }\n",
         "extract.txt", mpcorbFile(""), 2},
        {"oef", "bodies = { file = \"allnum.cat\", format = \"oef\" }\n", "allnum.cat",
         oefKeplerian(), 1},
    };
    const std::vector<std::string> want = valueRows(plain, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::ChildResult r = runMap(dir, mapWith(c.bodies), c.file, c.text);
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        const std::string got = testsupport::readFile(dir + "/m.csv");
        EXPECT_EQ(valueRows(got, c.carried), want);
        if (c.carried == 2) {
            EXPECT_EQ(got, plain);  // designation and name too
        }
        if (std::string(c.name) == "oef") {
            EXPECT_EQ(lines(got)[3].substr(0, 26), "\"(3) Third, with a comma\",");
        }
    }
    testsupport::removeTree(dir);
}

// Equinoctial records convert back to the same orbits: the elements to
// 1e-12 deg (the round trip through sin, cos, tan and their inverses leaves
// a few units of the last place), the rates then to a millionth of
// themselves: the sampled average's finite differences over stepped copies
// magnify a last-bit difference of the elements some 1e7 times (measured:
// 1.5e-7 at most here), still far below any error of secular theory.
TEST(SecmapCatalogue, EquinoctialOefRecordsAreTheSameOrbits)
{
    const std::string dir = testsupport::makeTempDir("secmap-equ");
    ASSERT_EQ(runMap(dir, mapWith("bodies = \"plain.csv\"\n"), "plain.csv", plainCsv()).exitStatus,
              0);
    const std::vector<std::string> plain = lines(testsupport::readFile(dir + "/m.csv"));
    const testsupport::ChildResult r =
        runMap(dir, mapWith("bodies = { file = \"equ.cat\", format = \"oef\" }\n"), "equ.cat",
               oefEquinoctial());
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const std::vector<std::string> got = lines(testsupport::readFile(dir + "/m.csv"));
    ASSERT_EQ(got.size(), plain.size());
    for (std::size_t n = 1; n < got.size(); ++n) {
        const std::vector<std::string> g = fields(got[n]), p = fields(plain[n]);
        ASSERT_EQ(g.size() + 1, p.size());  // name only, against designation and name
        for (std::size_t k = 1; k < g.size(); ++k) {
            const double x = number(g[k]), y = number(p[k + 1]);
            if (k <= 5) {
                EXPECT_NEAR(x, y, 1e-12) << got[n] << "\n" << plain[n];
            } else {
                EXPECT_NEAR(x, y, 1e-6 * std::fabs(y) + 1e-300) << got[n] << "\n" << plain[n];
            }
        }
    }
    testsupport::removeTree(dir);
}

// The bundled example: its map of 1,000 asteroids from a synthesised MPCORB
// file, every row computed, the designation and name carried, the
// longitudes of perihelion formed and reduced to [0, 360).
TEST(SecmapCatalogue, TheBundledAsteroidMapComputesEveryRow)
{
    const std::string dir = testsupport::makeTempDir("secmap-asteroids");
    for (const char* f : {"map.toml", "first1000.mpcorb"}) {
        testsupport::writeFile(dir + "/" + f,
                               testsupport::readFile(std::string(ASTEROIDS_EXAMPLE_DIR) + "/" + f));
    }
    const testsupport::ChildResult r = runSecmap(dir, {"map.toml"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const std::vector<std::string> rows = lines(testsupport::readFile(dir + "/map.csv"));
    ASSERT_EQ(rows.size(), 1001u);
    EXPECT_EQ(rows[0].substr(0, 22), "designation,name,a_AU,");
    EXPECT_EQ(rows[1000].substr(0, 23), "01000,(1000) synthetic,");
    for (std::size_t n = 1; n < rows.size(); ++n) {
        const std::vector<std::string> f = fields(rows[n]);
        ASSERT_EQ(f.size(), 14u) << rows[n];
        const double lper = number(f[6]);
        EXPECT_TRUE(lper >= 0.0 && lper < 360.0) << rows[n];
        EXPECT_FALSE(f[13].empty()) << rows[n];  // computed, not refused
    }
    testsupport::removeTree(dir);
}

// A synthetic proper-element table (name, H, a, e, sin i, n, g, s, ...):
// each record a point at the proper a, e and i = asin(sin i), node and
// perihelion 0 (the tables give no proper angles), its g and s carried as
// written beside the rates for comparison.
TEST(SecmapCatalogue, ProperElementTablesCarryTheirFrequencies)
{
    const std::string dir = testsupport::makeTempDir("secmap-proper");
    const std::string table =
        "% Name  mag    a_p     e_p    sinI_p   n       g       s      LCE   My\n"
        "     1  3.34  2.7670  0.1161  0.1659  78.1937  54.070 -59.170   0.00 10.0\n"
        "  4     3.20  2.3615  0.0990  0.1112  99.1    36.88  -39.61    1.9  10.0\n";
    const testsupport::ChildResult r = runMap(
        dir, mapWith("bodies = { file = \"numb.syn\", format = \"proper\" }\n"), "numb.syn", table);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const std::vector<std::string> rows = lines(testsupport::readFile(dir + "/m.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].substr(0, 56), "name,g_proper_arcsec_per_yr,s_proper_arcsec_per_yr,a_AU,");
    const struct {
        const char* carried;
        double a, e, sini;
    } want[] = {{"1,54.070,-59.170", 2.7670, 0.1161, 0.1659},
                {"4,36.88,-39.61", 2.3615, 0.0990, 0.1112}};
    for (int n = 0; n < 2; ++n) {
        const std::vector<std::string> f = fields(rows[n + 1]);
        ASSERT_EQ(f.size(), 15u);
        EXPECT_EQ(f[0] + "," + f[1] + "," + f[2], want[n].carried);
        EXPECT_EQ(number(f[3]), want[n].a);
        EXPECT_EQ(number(f[4]), want[n].e);
        EXPECT_NEAR(std::sin(number(f[5]) * M_PI / 180.0), want[n].sini, 1e-15);
        EXPECT_EQ(f[6] + "," + f[7], "0,0");
    }
    testsupport::removeTree(dir);
}

struct BadCatalogue {
    const char* name;
    std::string bodies;  // the map's bodies key or table
    std::string file;    // the catalogue's name
    std::string text;    // and its text
    std::string message;
};

std::string mpcorbWith(std::size_t first, const std::string& text)
{
    std::string r = mpcorbRecord(ORBITS[0]);
    r.replace(first - 1, text.size(), text);
    return r;
}

const BadCatalogue BAD[] = {
    {"FormatUnknown", "bodies = { file = \"b.csv\", format = \"astorb\" }\n", "b.csv", "",
     "secmap: m.toml:6: key 'bodies.format': expected \"csv\" (the default), \"mpcorb\" (the "
     "MPC's MPCORB columns), \"oef\" (AstDyS's one-line orbital element files) or \"proper\" "
     "(synthetic proper-element tables)\n"},
    {"UnknownKey", "[bodies]\nfile = \"b.csv\"\ncolumn = { a = \"A\" }\n", "b.csv", "",
     "secmap: m.toml:8: key 'bodies.column': unknown key (expected file, format, columns)\n"},
    {"FileMissing", "[bodies]\nformat = \"csv\"\n", "b.csv", "",
     "secmap: m.toml:6: key 'bodies.file': expected the catalogue's file name, a CSV file\n"},
    {"ColumnsForMpcorb",
     "bodies = { file = \"b\", format = \"mpcorb\", columns = { a = \"x\" } }\n", "b", "",
     "secmap: m.toml:6: key 'bodies.columns': a column map is for a CSV catalogue only\n"},
    {"ColumnUnknownElement", "bodies = { file = \"b.csv\", columns = { node = \"om\" } }\n",
     "b.csv", "",
     "secmap: m.toml:6: key 'bodies.columns.node': unknown key (expected a, e, i, lnod, lper, "
     "argp)\n"},
    {"LperAndArgp", "bodies = { file = \"b.csv\", columns = { lper = \"q\", argp = \"w\" } }\n",
     "b.csv", "",
     "secmap: m.toml:6: key 'bodies.columns.argp': give lper (the longitude of perihelion) or "
     "argp (the argument of perihelion, from which lper = lnod + argp is formed), not both\n"},
    {"OneColumnTwice", "bodies = { file = \"b.csv\", columns = { lnod = \"x\", argp = \"x\" } }\n",
     "b.csv", "",
     "secmap: m.toml:6: key 'bodies.columns': two elements read from the one column 'x'\n"},
    {"MappedColumnMissing",
     "bodies = { file = \"b.csv\", columns = { lnod = \"om\", argp = \"w\" } }\n", "b.csv",
     "a,e,i,om,omega\n2,0.1,3,4,5\n",
     "secmap: b.csv:1: key 'w': missing from the header (the map's column for argp)\n"},
    {"MappedColumnNotANumber",
     "bodies = { file = \"b.csv\", columns = { lnod = \"om\", argp = \"w\" } }\n", "b.csv",
     "a,e,i,om,w\n2,0.1,3,4,5\n2,0.1,3,x,5\n",
     "secmap: b.csv:3: key 'om': 'x' is not a finite number\n"},
    {"MpcorbShortRecord", "bodies = { file = \"b\", format = \"mpcorb\" }\n", "b",
     mpcorbRecord(ORBITS[0]) + mpcorbRecord(ORBITS[1]).substr(0, 100) + "\n",
     "secmap: b:2: 100 characters, where an MPCORB record has its semi-major axis in columns "
     "93-103\n"},
    {"MpcorbBadField", "bodies = { file = \"b\", format = \"mpcorb\" }\n", "b",
     mpcorbWith(71, "0.07x8175"), "secmap: b:1: key 'e': '0.07x8175' is not a finite number\n"},
    {"MpcorbEmpty", "bodies = { file = \"b\", format = \"mpcorb\" }\n", "b",
     "header\n----------\n\n", "secmap: b:1: the catalogue holds no MPCORB record\n"},
    {"OefNoHeaderEnd", "bodies = { file = \"b.cat\", format = \"oef\" }\n", "b.cat",
     "format = 'OEF2.0'\n'1' 60600 2.7 0.1 10 80 73 188\n",
     "secmap: b.cat:2: no END_OF_HEADER line: not an OEF file (AstDyS's .cat files have one)\n"},
    {"OefMultiLine", "bodies = { file = \"b.cat\", format = \"oef\" }\n", "b.cat",
     "format = 'OEF2.0'\nrectype = 'ML'  ! multi-line\nEND_OF_HEADER\n",
     "secmap: b.cat:2: key 'rectype': 'ML' records; a catalogue has one line per orbit, rectype "
     "= '1L'\n"},
    {"OefCartesian", "bodies = { file = \"b.cat\", format = \"oef\" }\n", "b.cat",
     "elem = 'CAR'\nEND_OF_HEADER\n",
     "secmap: b.cat:1: key 'elem': 'CAR' elements; KEP (Keplerian) and EQU (equinoctial) are "
     "read\n"},
    {"OefShortRecord", "bodies = { file = \"b.cat\", format = \"oef\" }\n", "b.cat",
     "END_OF_HEADER\n! comment\n'1' 60600 2.7 0.1 10 80\n",
     "secmap: b.cat:3: 6 fields, where an OEF record has a name, an epoch and six elements\n"},
    {"OefBadElement", "bodies = { file = \"b.cat\", format = \"oef\" }\n", "b.cat",
     "END_OF_HEADER\n'1' 60600 2.7 0.1 10 80 +-73 188\n",
     "secmap: b.cat:2: key 'argp': '+-73' is not a finite number\n"},
    {"ProperShortRecord", "bodies = { file = \"p.syn\", format = \"proper\" }\n", "p.syn",
     "% header\n1 3.34 2.7670 0.1161 0.1659 78.19 54.07\n",
     "secmap: p.syn:2: 7 fields, where a proper-element record has a name, H, a, e, sin i, n, g "
     "and s\n"},
    {"ProperSineBeyondOne", "bodies = { file = \"p.syn\", format = \"proper\" }\n", "p.syn",
     "1 3.34 2.7670 0.1161 1.1659 78.19 54.07 -59.17 0.0 10\n",
     "secmap: p.syn:1: key 'sini': '1.1659' is not the sine of an inclination\n"},
    {"OefDevice", "bodies = { file = \"/dev/zero\", format = \"oef\" }\n", "b.cat", "",
     "secmap: m.toml:6: key 'bodies.file': the catalogue /dev/zero is not a regular file (a "
     "device, a pipe or a folder)\n"},
};

void PrintTo(const BadCatalogue& c, std::ostream* os)
{
    *os << c.name;
}

class SecmapBadCatalogue : public ::testing::TestWithParam<BadCatalogue> {};

TEST_P(SecmapBadCatalogue, OneMessageWithLineAndKeyAndNothingWritten)
{
    const std::string dir = testsupport::makeTempDir("secmap-badcat");
    testsupport::writeFile(dir + "/m.toml", mapWith(GetParam().bodies));
    testsupport::writeFile(dir + "/" + GetParam().file, GetParam().text);
    const std::vector<std::string> before = testsupport::listDir(dir);
    const testsupport::ChildResult r = runSecmap(dir, {"m.toml"});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.err, GetParam().message);
    EXPECT_EQ(testsupport::listDir(dir), before);
    testsupport::removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SecmapBadCatalogue, ::testing::ValuesIn(BAD),
                         [](const ::testing::TestParamInfo<BadCatalogue>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
