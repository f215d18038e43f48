// Bad map files and catalogues, each key wrong in turn: one message with
// the file, the line and the key, exit status 2, and nothing written.
#include <gtest/gtest.h>

#include "secmap_support.h"

namespace {

using namespace secmaptest;

const std::string GOOD_BODY =
    "a = { from = 2.0, to = 2.4, steps = 3 }\ne = 0.1\ni = 5\nlnod = 0\nlper = 0\n";

struct BadMap {
    const char* name;
    std::string map;
    std::string catalogue;  // bodies.csv, when not empty
    std::string message;    // the whole of standard error
};

std::string with(const std::string& from, const std::string& to)
{
    std::string m = gridMap(GOOD_BODY);
    m.replace(m.find(from), from.size(), to);
    return m;
}

std::string catalogueMap()
{
    return std::string("central_mass = 1.0\n") + PLANETS + "bodies = \"bodies.csv\"\n";
}

const BadMap CASES[] = {
    {"Syntax", with("e = 0.1", "e = 0.1 0.2"), "",
     "secmap: m.toml:8: Error while parsing key-value pair: expected a comment or whitespace, saw "
     "'0'\n"},
    {"UnknownTopKey", "centralmass = 1.0\n" + gridMap(GOOD_BODY), "",
     "secmap: m.toml:1: key 'centralmass': unknown key (expected central_mass, planets, body, "
     "bodies, terms)\n"},
    {"CentralMassMissing", with("central_mass = 1.0\n", ""), "",
     "secmap: m.toml:1: key 'central_mass': missing (solar masses)\n"},
    {"CentralMassText", with("1.0", "\"one\""), "",
     "secmap: m.toml:1: key 'central_mass': expected a number (solar masses)\n"},
    {"CentralMassZero", with("central_mass = 1.0", "central_mass = 0"), "",
     "secmap: m.toml:1: key 'central_mass': must be positive (solar masses): the rates divide by "
     "it\n"},
    {"PlanetsMissing", "central_mass = 1.0\n[body]\n" + GOOD_BODY, "",
     "secmap: m.toml:1: key 'planets': missing (a list of [a, e, i, lnod, lper, m])\n"},
    {"PlanetFiveNumbers", with(", 9.54792e-04]", "]"), "",
     "secmap: m.toml:3: key 'planets[0]': expected six numbers [a, e, i, lnod, lper, m] (AU, "
     "degrees, solar masses)\n"},
    {"PlanetInfinite", with("9.54792e-04", "inf"), "",
     "secmap: m.toml:3: key 'planets[0][5]': must be finite (m, solar masses)\n"},
    {"PlanetHyperbolic", with("0.05386179", "1.2"), "",
     "secmap: m.toml:4: key 'planets[1]': eccentricity is 1.2; Kepler's equation needs |e| < 1\n"},
    {"BodyMissing", with("[body]\n" + GOOD_BODY, ""), "",
     "secmap: m.toml:1: key 'body': missing (a [body] table or bodies = \"FILE.csv\")\n"},
    {"BodyElementMissing", with("lnod = 0\n", ""), "",
     "secmap: m.toml:6: key 'body.lnod': missing (degrees)\n"},
    {"BodyUnknownKey", with("lper = 0", "lper = 0\nM = 3"), "",
     "secmap: m.toml:12: key 'body.M': unknown key (expected a, e, i, lnod, lper)\n"},
    {"AxisUnknownKey", with("steps = 3", "step = 3"), "",
     "secmap: m.toml:7: key 'body.a.step': unknown key (expected from, to, steps)\n"},
    {"AxisStepsMissing", with(", steps = 3", ""), "",
     "secmap: m.toml:7: key 'body.a.steps': missing (number of values, from and to included)\n"},
    {"AxisStepsFractional", with("steps = 3", "steps = 2.5"), "",
     "secmap: m.toml:7: key 'body.a.steps': expected a whole number of values from 1 to "
     "100000000\n"},
    {"AxisOneStepTwoValues", with("steps = 3", "steps = 1"), "",
     "secmap: m.toml:7: key 'body.a.steps': one value needs from = to\n"},
    {"AxisFromText", with("from = 2.0", "from = \"2.0\""), "",
     "secmap: m.toml:7: key 'body.a.from': expected a number (AU)\n"},
    {"ElementAsList", with("i = 5", "i = [5, 6]"), "",
     "secmap: m.toml:9: key 'body.i': expected a number or { from = X, to = Y, steps = N } "
     "(degrees)\n"},
    {"BodyAndBodies", "bodies = \"b.csv\"\n" + gridMap(GOOD_BODY), "",
     "secmap: m.toml:1: key 'bodies': give either a [body] table or bodies = \"FILE.csv\", not "
     "both\n"},
    {"CatalogueMissing", catalogueMap(), "",
     "secmap: m.toml:6: key 'bodies': cannot open the catalogue bodies.csv\n"},
    {"CatalogueColumnMissing", catalogueMap(), "name,a,e,i,lper\nx,2,0.1,3,4\n",
     "secmap: bodies.csv:1: key 'lnod': missing from the header (columns a, e, i, lnod, lper are "
     "needed)\n"},
    {"CatalogueNotANumber", catalogueMap(), "a,e,i,lnod,lper\n2,0.1,3,4,5\n2,0.1x,3,4,5\n",
     "secmap: bodies.csv:3: key 'e': '0.1x' is not a finite number\n"},
    {"CatalogueShortRow", catalogueMap(), "a,e,i,lnod,lper\n2,0.1,3,4\n",
     "secmap: bodies.csv:2: 4 fields where the header has 5\n"},
    // Integers a double cannot hold exactly, where toml++ gives no value.
    {"CentralMassHugeInteger", with("central_mass = 1.0", "central_mass = 9007199254740993"), "",
     "secmap: m.toml:1: key 'central_mass': the integer 9007199254740993 is beyond 2^53, where a "
     "double no longer holds every integer; write it with a decimal point or an exponent (solar "
     "masses)\n"},
    {"AxisHugeInteger", with("a = { from = 2.0, to = 2.4, steps = 3 }", "a = -123456789012345678"),
     "",
     "secmap: m.toml:7: key 'body.a': the integer -123456789012345678 is beyond 2^53, where a "
     "double no longer holds every integer; write it with a decimal point or an exponent (AU)\n"},
    // Depths that would overflow toml++'s stack, refused before it parses.
    {"DottedKeyOf50000Parts",
     "central_mass = 1.0\n" +
         [] {
             std::string k = "k";
             for (int n = 1; n < 50000; ++n)
                 k += ".k";
             return k + " = 1\n";
         }(),
     "", "secmap: m.toml:2: a key of more than 32 dotted parts (a map file needs two or three)\n"},
    {"TableHeaderOf33Parts",
     "central_mass = 1.0 # [x.x.x]\n[" +
         [] {
             std::string k = "\"quoted.dots.count.once\"";
             for (int n = 1; n < 33; ++n)
                 k += ".t";
             return k + "]\n";
         }(),
     "", "secmap: m.toml:2: a key of more than 32 dotted parts (a map file needs two or three)\n"},
    {"ArraysNested50000Deep", "central_mass = 1.0\nplanets = " + std::string(50000, '['), "",
     "secmap: m.toml:2: values nested more than 32 deep (a map file needs three)\n"},
    {"InlineTablesNested33Deep",
     "central_mass = 1.0\nx = " +
         [] {
             std::string v;
             for (int n = 0; n < 33; ++n)
                 v += "{ s = 'a.b', t = ";
             return v + "1" + std::string(33, '}') + "\n";
         }(),
     "", "secmap: m.toml:2: values nested more than 32 deep (a map file needs three)\n"},
    // Catalogues that never end, or are not catalogues.
    {"CatalogueDevice", with("[body]\n" + GOOD_BODY, "bodies = \"/dev/zero\"\n"), "",
     "secmap: m.toml:6: key 'bodies': the catalogue /dev/zero is not a regular file (a device, a "
     "pipe or a folder)\n"},
    {"CatalogueLineTooLong", catalogueMap(),
     "a,e,i,lnod,lper,note\n2,0.1,3,4,5," + std::string(65536 - 12 + 1, 'x') + "\r\n",
     "secmap: bodies.csv:2: the line is longer than 65536 bytes (is this a catalogue?)\n"},
    {"CatalogueLastLineTooLong", catalogueMap(),
     "a,e,i,lnod,lper\n2,0.1,3,4,5\n" + std::string(65537, '0'),
     "secmap: bodies.csv:3: the line is longer than 65536 bytes (is this a catalogue?)\n"},
    // Catalogue values and names.
    {"CatalogueTwoSigns", catalogueMap(), "a,e,i,lnod,lper\n2,+-0.0887,3,4,5\n",
     "secmap: bodies.csv:2: key 'e': '+-0.0887' is not a finite number\n"},
    {"CatalogueOverflow", catalogueMap(), "a,e,i,lnod,lper\n2,0.1,3,4,-1e400\n",
     "secmap: bodies.csv:2: key 'lper': '-1e400' is not a finite number\n"},
    {"CatalogueOutputColumnName", catalogueMap(), "name,a_AU,a,e,i,lnod,lper\nx,2,2,0.1,3,4,5\n",
     "secmap: bodies.csv:1: key 'a_AU': the column has the name of an output column, which would "
     "then be there twice; rename it\n"},
    {"CatalogueQuotedOutputColumnName", catalogueMap(),
     "a,e,i,lnod,lper,\"ratio\"\n2,0.1,3,4,5,1\n",
     "secmap: bodies.csv:1: key '\"ratio\"': the column has the name of an output column, which "
     "would then be there twice; rename it\n"},
    {"CatalogueCarriedNameTwice", catalogueMap(), "name,a,e,i,lnod,lper,name\nx,2,0.1,3,4,5,y\n",
     "secmap: bodies.csv:1: key 'name': the column is named twice\n"},
};

void PrintTo(const BadMap& c, std::ostream* os)
{
    *os << c.name;
}

class SecmapBadMap : public ::testing::TestWithParam<BadMap> {};

TEST_P(SecmapBadMap, OneMessageWithLineAndKeyAndNothingWritten)
{
    const std::string dir = testsupport::makeTempDir("secmap-bad");
    testsupport::writeFile(dir + "/m.toml", GetParam().map);
    if (!GetParam().catalogue.empty())
        testsupport::writeFile(dir + "/bodies.csv", GetParam().catalogue);
    const std::vector<std::string> before = testsupport::listDir(dir);
    const testsupport::ChildResult r = runSecmap(dir, {"m.toml"});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.err, GetParam().message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(testsupport::listDir(dir), before);
    testsupport::removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Keys, SecmapBadMap, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<BadMap>& info) {
                             return std::string(info.param.name);
                         });

// What the refusals above stop short of: a value below the smallest double
// reads as zero (as a deck's does), a subnormal as itself, '+' alone is a
// sign, and a line of exactly the longest length is read.
TEST(SecmapCatalogue, UnderflowReadsAsZeroAndTheLongestLineIsRead)
{
    const std::string dir = testsupport::makeTempDir("secmap-cat-edge");
    const std::string longest = "long,2.5,0,3,4,5,";
    testsupport::writeFile(dir + "/bodies.csv",
                           "name,a,e,i,lnod,lper,note\n"
                           "zero,2.5,0,3,4,5,\n"
                           "under,2.5,1e-400,3,4,5,\n"
                           "minus,2.5,-1e-400,3,4,5,\n"
                           "sub,2.5,4.9e-324,+3,4,5,\n" +
                               longest + std::string(65536 - longest.size(), 'x') + "\r\n");
    testsupport::writeFile(dir + "/m.toml", catalogueMap());
    const testsupport::ChildResult r = runSecmap(dir, {"m.toml"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const std::vector<std::string> rows = lines(testsupport::readFile(dir + "/m.csv"));
    ASSERT_EQ(rows.size(), 6u);
    const std::string zero = rows[1].substr(rows[1].find(','));
    EXPECT_EQ(rows[2], "under" + zero);
    EXPECT_EQ(rows[3].substr(0, 16), "minus,,2.5,-0,3,");
    EXPECT_EQ(rows[4].substr(0, 19), "sub,,2.5,5e-324,3,4");
    EXPECT_EQ(rows[5].size() - rows[5].find(",2.5,"), zero.size() - 1);
    testsupport::removeTree(dir);
}

// The command line, and an output that would overwrite an input.
TEST(SecmapCommandLine, UsageErrorsAndInputsNeverOverwritten)
{
    const std::string dir = testsupport::makeTempDir("secmap-args");
    testsupport::writeFile(dir + "/m.csv", gridMap(GOOD_BODY));
    testsupport::writeFile(dir + "/bodies.csv", "a,e,i,lnod,lper\n2,0.1,3,4,5\n");
    testsupport::writeFile(dir + "/c.toml", catalogueMap());
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "secmap: no map file given; try 'secmap --help'\n"},
        {{"nosuch.toml"},
         "secmap: nosuch.toml: cannot open the map file: No such file or directory\n"},
        {{"m.csv", "other.toml"},
         "secmap: one map file only, not 'other.toml' too; try 'secmap --help'\n"},
        {{"--threads", "many", "m.csv"},
         "secmap: --threads takes a whole number from 0 (every CPU) to 4096, not 'many'; try "
         "'secmap --help'\n"},
        {{"--averaging=exact", "m.csv"},
         "secmap: --averaging takes sampled or rings, not 'exact'; try 'secmap --help'\n"},
        {{"--frobnicate", "m.csv"},
         "secmap: unknown argument '--frobnicate'; try 'secmap --help'\n"},
        {{"m.csv"},
         "secmap: m.csv: writing m.csv would overwrite the input m.csv; give another --output\n"},
        {{"--output", "bodies.csv", "c.toml"},
         "secmap: c.toml: writing bodies.csv would overwrite the input bodies.csv; give another "
         "--output\n"},
    };
    const std::vector<std::string> before = testsupport::listDir(dir);
    for (const auto& c : cases) {
        const testsupport::ChildResult r = runSecmap(dir, c.args);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(testsupport::listDir(dir), before);
    testsupport::removeTree(dir);
}

}  // namespace
