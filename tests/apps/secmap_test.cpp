// Whole secmap runs against whole pointgrad runs of the same points: every
// value, formatted as pointgrad formats it, is pointgrad's record byte for
// byte; and the file is the same whatever the number of threads or ranks.
#include <gtest/gtest.h>

#include "secmap_support.h"

namespace {

using namespace secmaptest;

const std::string HEADER_TAIL =
    "a_AU,e,i_deg,lnod_deg,lper_deg,dedt_per_yr,didt_deg_per_yr,dlnoddt_deg_per_yr,"
    "dlperdt_deg_per_yr,dMrdt_rad_per_day,Rsec_AU2_per_day2,ratio";

// pointgrad's record file for one point: the header line, then the record.
testsupport::ProgramRun pointgradRun(const pointgrad::PointInput& in)
{
    return testsupport::runProgram(POINTGRAD_BIN, "pointgrad.ent", pointtext::deck(in),
                                   "pointgrad.sal");
}

std::string recordLine(const std::string& sal)
{
    return sal.substr(sal.find("\r\n") + 2);
}

// a slowest, lper fastest: 2 x 1 x 2 x 1 x 2 points, an angle (15 degrees)
// that does not come back from radians as it went in, and e = 0.3.
const char* const GRID_BODY =
    "a = { from = 2.2, to = 2.9, steps = 2 }\n"
    "e = 0.3\n"
    "i = { from = 15, to = 40, steps = 2 }\n"
    "lnod = 80.5\n"
    "lper = { from = -10, to = 200, steps = 2 }\n";

TEST(Secmap, GridRowsArePointgradsRecordsInGridOrder)
{
    const std::string dir = testsupport::makeTempDir("secmap-grid");
    testsupport::writeFile(dir + "/grid.toml", gridMap(GRID_BODY));
    const testsupport::ChildResult r = runSecmap(dir, {"--threads", "3", "grid.toml"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testsupport::listDir(dir), (std::vector<std::string>{"grid.csv", "grid.toml"}));
    const std::vector<std::string> rows = lines(testsupport::readFile(dir + "/grid.csv"));
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], HEADER_TAIL);
    const double A[2] = {2.2, 2.9}, I[2] = {15, 40}, LPER[2] = {-10, 200};
    for (int n = 0; n < 8; ++n) {
        pointgrad::PointInput in;
        giants(in);
        in.Mcentral = 1.0;
        in.a = A[n / 4];
        in.e = 0.3;
        in.i = I[n / 2 % 2];
        in.lnod = 80.5;
        in.lper = LPER[n % 2];
        const testsupport::ProgramRun p = pointgradRun(in);
        SCOPED_TRACE(rows[n + 1]);
        EXPECT_EQ(pointtext::record(recordOf(fields(rows[n + 1]))), recordLine(p.sal));
    }
    testsupport::removeTree(dir);
}

// The values between an axis's ends are the decimal grid the map file
// writes: 1.81, not 1.8100000000000001.
TEST(Secmap, AxisValuesAreTheDecimalGrid)
{
    const std::string dir = testsupport::makeTempDir("secmap-axis");
    testsupport::writeFile(dir + "/m.toml", gridMap("a = { from = 1.8, to = 2.6, steps = 81 }\n"
                                                    "e = 0.1\ni = 5\nlnod = 0\nlper = 0\n"));
    ASSERT_EQ(runSecmap(dir, {"m.toml"}).exitStatus, 0);
    const std::vector<std::string> rows = lines(testsupport::readFile(dir + "/m.csv"));
    ASSERT_EQ(rows.size(), 82u);
    for (int k = 0; k <= 80; ++k) {
        const int hundredths = 180 + k;
        std::string want = std::to_string(hundredths / 100) + "." +
                           std::to_string(hundredths % 100 / 10) + std::to_string(hundredths % 10);
        while (want.back() == '0')
            want.pop_back();
        if (want.back() == '.') want.pop_back();
        EXPECT_EQ(fields(rows[k + 1])[0], want);
    }
    testsupport::removeTree(dir);
}

// Extra columns are carried as written, a name with a comma in quotes
// among them; a body pointgrad refuses keeps its row without values and
// the reason is pointgrad's.
TEST(Secmap, CatalogueRowsCarryTheirColumnsAndArePointgradsRecords)
{
    const std::string dir = testsupport::makeTempDir("secmap-cat");
    testsupport::writeFile(dir + "/bodies.csv",
                           "name,a,e,i,lnod,lper,family\n"
                           "\"(4) Vesta, the bright one\",2.3615,0.0887,7.1406,103.851,255.07,V\n"
                           "Hungaria,1.944,0.0737,22.51,175.3,298.8,H\n"
                           "comet,3.1,0.9999995,10,20,30,\n"
                           "Pallas,2.7724,0.2305,34.93,172.9,123.0,P\n");
    testsupport::writeFile(dir + "/cat.toml", std::string("central_mass = 1.0\n") + PLANETS +
                                                  "bodies = \"bodies.csv\"\n");
    const testsupport::ChildResult r = runSecmap(dir, {"cat.toml", "--output", "out.csv"});
    EXPECT_EQ(r.exitStatus, 3);
    const std::vector<std::string> rows = lines(testsupport::readFile(dir + "/out.csv"));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "name,family," + HEADER_TAIL);
    EXPECT_EQ(rows[1].substr(0, 31), "\"(4) Vesta, the bright one\",V,2");
    // The angles are pointgrad's, there and back through radians.
    EXPECT_EQ(rows[3], "comet,,3.1,0.9999995,10,20,29.999999999999996,,,,,,,");
    const double cat[4][5] = {{2.3615, 0.0887, 7.1406, 103.851, 255.07},
                              {1.944, 0.0737, 22.51, 175.3, 298.8},
                              {3.1, 0.9999995, 10, 20, 30},
                              {2.7724, 0.2305, 34.93, 172.9, 123.0}};
    for (int n = 0; n < 4; ++n) {
        pointgrad::PointInput in;
        giants(in);
        in.Mcentral = 1.0;
        in.a = cat[n][0];
        in.e = cat[n][1];
        in.i = cat[n][2];
        in.lnod = cat[n][3];
        in.lper = cat[n][4];
        const testsupport::ProgramRun p = pointgradRun(in);
        SCOPED_TRACE(rows[n + 1]);
        if (n == 2) {
            EXPECT_EQ(p.r.exitStatus, 3);
            const std::string reason = p.r.err.substr(p.r.err.find("refused: ") + 9);
            EXPECT_EQ(r.err, "secmap: row 3 not computed: " + reason.substr(0, reason.size() - 2) +
                                 "\nsecmap: 1 of 4 points refused; their rows have no values\n");
        } else {
            EXPECT_EQ(pointtext::record(recordOf(fields(rows[n + 1]))), recordLine(p.sal));
        }
    }
    testsupport::removeTree(dir);
}

// One thread, several, more threads than points; one process and the
// ranks of an MPI job: the same bytes.
TEST(Secmap, ThreadAndRankCountsWriteTheSameFile)
{
    const std::string dir = testsupport::makeTempDir("secmap-threads");
    testsupport::writeFile(dir + "/m.toml",
                           gridMap("a = { from = 2.1, to = 3.0, steps = 10 }\ne = 0.15\n"
                                   "i = { from = 1, to = 21, steps = 5 }\nlnod = 30\nlper = 60\n"));
    ASSERT_EQ(runSecmap(dir, {"--threads", "1", "m.toml"}).exitStatus, 0);
    const std::string one = testsupport::readFile(dir + "/m.csv");
    EXPECT_EQ(lines(one).size(), 51u);
    for (const char* threads : {"2", "7", "64"}) {
        ASSERT_EQ(runSecmap(dir, {"--threads", threads, "--output", "t.csv", "m.toml"}).exitStatus,
                  0);
        EXPECT_EQ(testsupport::readFile(dir + "/t.csv"), one) << threads << " threads";
    }
#ifdef MPIRUN_BIN
    for (const char* ranks : {"1", "3"}) {
        const testsupport::ChildResult r =
            runSecmapRanks(dir, ranks, {"--threads", "2", "--output", "r.csv", "m.toml"});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(testsupport::readFile(dir + "/r.csv"), one) << ranks << " ranks";
    }
#endif
    testsupport::removeTree(dir);
}

// The progress line goes to standard error only when it is a terminal
// (script(1) gives it one), and the file is the same either way.
TEST(Secmap, ProgressLineOnATerminalOnly)
{
    const std::string dir = testsupport::makeTempDir("secmap-progress");
    testsupport::writeFile(dir + "/m.toml", gridMap("a = { from = 2.1, to = 3.0, steps = 10 }\n"
                                                    "e = 0.15\ni = 3\nlnod = 30\nlper = 60\n"));
    const testsupport::ChildResult plain = runSecmap(dir, {"--output", "plain.csv", "m.toml"});
    EXPECT_EQ(plain.err, "");
    const testsupport::ChildResult tty = testsupport::runChild(
        "/usr/bin/script",
        {"-qec", std::string(SECMAP_BIN) + " --threads 2 --output tty.csv m.toml", "/dev/null"},
        dir);
    EXPECT_EQ(tty.exitStatus, 0);
    EXPECT_NE(tty.out.find("\rsecmap: 10/10 points, "), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find(" points/s, 0:00:00 left"), std::string::npos) << tty.out;
    EXPECT_EQ(testsupport::readFile(dir + "/tty.csv"), testsupport::readFile(dir + "/plain.csv"));
    testsupport::removeTree(dir);
}

}  // namespace
