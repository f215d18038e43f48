// secmap --averaging rings against whole pointgrad --averaging rings runs of
// the same points, byte for byte; points whose orbits meet a planet's keep
// their rows without values, with pointgrad's reason, on any number of
// threads or ranks and across a restart.
#include <gtest/gtest.h>

#include <cstdio>

#include "secmap_support.h"

namespace {

using namespace secmaptest;

struct PointgradRun {
    testsupport::ChildResult r;
    std::string record;  // the record line, CR LF included ("" when refused)
};

PointgradRun pointgradRings(const pointgrad::PointInput& in)
{
    const std::string dir = testsupport::makeTempDir("secmap-rings-pointgrad");
    testsupport::writeFile(dir + "/pointgrad.ent", pointtext::deck(in));
    PointgradRun p;
    p.r = testsupport::runChild(POINTGRAD_BIN, {"--averaging", "rings"}, dir);
    const std::string sal = testsupport::readFile(dir + "/pointgrad.sal");
    const std::size_t eol = sal.find("\r\n");
    if (eol != std::string::npos) p.record = sal.substr(eol + 2);
    testsupport::removeTree(dir);
    return p;
}

// pointgrad's reason, as secmap names it: "refused: <reason>.\n" without its frame.
std::string reasonOf(const testsupport::ChildResult& r)
{
    const std::string tail = r.err.substr(r.err.find("refused: ") + 9);
    return tail.substr(0, tail.size() - 2);
}

// Checks every row of `csv` against pointgrad for the points `inputs`; returns
// the stderr secmap must give for them.
std::string expectPointgradsRows(const std::string& csv,
                                 const std::vector<pointgrad::PointInput>& inputs)
{
    const std::vector<std::string> rows = lines(csv);
    EXPECT_EQ(rows.size(), inputs.size() + 1);
    std::string err;
    std::size_t refused = 0;
    for (std::size_t n = 0; n < inputs.size() && n + 1 < rows.size(); ++n) {
        const PointgradRun p = pointgradRings(inputs[n]);
        SCOPED_TRACE(rows[n + 1]);
        if (p.r.exitStatus == 3) {
            EXPECT_EQ(rows[n + 1].substr(rows[n + 1].size() - 7), ",,,,,,,");
            err +=
                "secmap: row " + std::to_string(n + 1) + " not computed: " + reasonOf(p.r) + "\n";
            ++refused;
        } else {
            EXPECT_EQ(p.r.exitStatus, 0) << p.r.err;
            EXPECT_EQ(pointtext::record(recordOf(fields(rows[n + 1]))), p.record);
        }
    }
    if (refused > 0) {
        err += "secmap: " + std::to_string(refused) + " of " + std::to_string(inputs.size()) +
               " points refused; their rows have no values\n";
    }
    return err;
}

pointgrad::PointInput giantsPoint(double a, double e, double i, double lnod, double lper)
{
    pointgrad::PointInput in;
    giants(in);
    in.Mcentral = 1.0;
    in.a = a;
    in.e = e;
    in.i = i;
    in.lnod = lnod;
    in.lper = lper;
    return in;
}

// In Jupiter's plane: at a = 4.6, e = 0.3 the body's orbit crosses Jupiter's.
const char* const GRID_BODY =
    "a = { from = 2.2, to = 4.6, steps = 2 }\n"
    "e = { from = 0.05, to = 0.3, steps = 2 }\n"
    "i = 1.30439695\n"
    "lnod = 100.47390909\n"
    "lper = { from = -10, to = 200, steps = 2 }\n";

TEST(SecmapRings, GridAndCatalogueRowsArePointgradsRingRecords)
{
    const std::string dir = testsupport::makeTempDir("secmap-rings");
    testsupport::writeFile(dir + "/grid.toml", gridMap(GRID_BODY));
    const testsupport::ChildResult g =
        runSecmap(dir, {"--averaging", "rings", "--threads", "3", "grid.toml"});
    std::vector<pointgrad::PointInput> points;
    for (double a : {2.2, 4.6}) {
        for (double e : {0.05, 0.3}) {
            for (double lper : {-10.0, 200.0})
                points.push_back(giantsPoint(a, e, 1.30439695, 100.47390909, lper));
        }
    }
    const std::string gridErr =
        expectPointgradsRows(testsupport::readFile(dir + "/grid.csv"), points);
    EXPECT_NE(gridErr, "");  // the crossing orbits are among them
    EXPECT_EQ(g.exitStatus, 3);
    EXPECT_EQ(g.err, gridErr);

    // A catalogue: a circular orbit, a crossing one, a body refused before
    // any evaluation (e too close to 1), and ordinary asteroids.
    testsupport::writeFile(dir + "/bodies.csv",
                           "name,a,e,i,lnod,lper\n"
                           "Vesta,2.3615,0.0887,7.1406,103.851,255.07\n"
                           "round,3.3,0,12,40,0\n"
                           "crosser,5.0,0.4,1.30439695,100.47390909,14.72847983\n"
                           "comet,3.1,0.9999995,10,20,30\n"
                           "Pallas,2.7724,0.2305,34.93,172.9,123.0\n");
    testsupport::writeFile(dir + "/cat.toml", std::string("central_mass = 1.0\n") + PLANETS +
                                                  "bodies = \"bodies.csv\"\n");
    const testsupport::ChildResult c = runSecmap(dir, {"--averaging=rings", "cat.toml"});
    const double cat[5][5] = {{2.3615, 0.0887, 7.1406, 103.851, 255.07},
                              {3.3, 0, 12, 40, 0},
                              {5.0, 0.4, 1.30439695, 100.47390909, 14.72847983},
                              {3.1, 0.9999995, 10, 20, 30},
                              {2.7724, 0.2305, 34.93, 172.9, 123.0}};
    points.clear();
    for (const auto& b : cat)
        points.push_back(giantsPoint(b[0], b[1], b[2], b[3], b[4]));
    const std::string catErr =
        expectPointgradsRows(testsupport::readFile(dir + "/cat.csv"), points);
    EXPECT_EQ(c.exitStatus, 3);
    EXPECT_EQ(c.err, catErr);
    EXPECT_NE(catErr.find("row 3 not computed"), std::string::npos);
    EXPECT_NE(catErr.find("row 4 not computed"), std::string::npos);
    testsupport::removeTree(dir);
}

// 60 points in Jupiter's plane: orbits crossing Jupiter's (a (1 + e)
// beyond its perihelion) are found in every rank's blocks of 16, and the
// first rows (e = 0.45) are among them, so that a write cut short keeps some.
const std::string MAP = gridMap(
    "a = { from = 4.1, to = 5.7, steps = 3 }\ne = { from = 0.45, to = 0.05, steps = 5 }\n"
    "i = 1.30439695\nlnod = 100.47390909\nlper = { from = 0, to = 180, steps = 4 }\n");

TEST(SecmapRings, ThreadAndRankCountsWriteTheSameFileAndNameTheSameRefusals)
{
    const std::string dir = testsupport::makeTempDir("secmap-rings-threads");
    testsupport::writeFile(dir + "/m.toml", MAP);
    const testsupport::ChildResult first =
        runSecmap(dir, {"--averaging", "rings", "--threads", "1", "m.toml"});
    ASSERT_EQ(first.exitStatus, 3) << first.err;
    const std::string one = testsupport::readFile(dir + "/m.csv");
    const std::vector<std::string> rows = lines(one);
    ASSERT_EQ(rows.size(), 61u);
    for (int row : {2, 22, 42}) {  // in blocks of rank 0, 1 and 2
        EXPECT_EQ(rows[row].substr(rows[row].size() - 6), ",,,,,,") << row;
    }
    for (const char* threads : {"2", "7", "64"}) {
        const testsupport::ChildResult r = runSecmap(
            dir, {"--averaging", "rings", "--threads", threads, "--output", "t.csv", "m.toml"});
        EXPECT_EQ(r.exitStatus, 3);
        EXPECT_EQ(r.err, first.err);
        EXPECT_EQ(testsupport::readFile(dir + "/t.csv"), one) << threads << " threads";
    }
#ifdef MPIRUN_BIN
    for (const char* ranks : {"1", "3"}) {
        const testsupport::ChildResult r = runSecmapRanks(
            dir, ranks, {"--averaging", "rings", "--threads", "2", "--output", "r.csv", "m.toml"});
        EXPECT_EQ(r.exitStatus, 3) << r.err;
        EXPECT_NE(r.err.find(first.err), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::readFile(dir + "/r.csv"), one) << ranks << " ranks";
    }
#endif
    testsupport::removeTree(dir);
}

// A write cut short (a file-size limit of 2 KB) keeps refused rows; the next
// run, on one process or three ranks, keeps them as they are, names them
// again and finishes the same file. A kept row emptied by hand is refused.
TEST(SecmapRings, RestartKeepsRefusedRowsAndNamesThemAgain)
{
    const std::string dir = testsupport::makeTempDir("secmap-rings-restart");
    testsupport::writeFile(dir + "/m.toml", MAP);
    const testsupport::ChildResult whole =
        runSecmap(dir, {"--averaging", "rings", "--output", "whole.csv", "m.toml"});
    ASSERT_EQ(whole.exitStatus, 3);
    const std::string wholeCsv = testsupport::readFile(dir + "/whole.csv");
    const testsupport::ChildResult cut =
        testsupport::runChild("/bin/bash",
                              {"-c", std::string("trap '' XFSZ; ulimit -f 2; exec ") + SECMAP_BIN +
                                         " --averaging rings m.toml"},
                              dir);
    ASSERT_EQ(cut.exitStatus, 1) << cut.err;
    const std::string part = testsupport::readFile(dir + "/m.csv.part");
    ASSERT_EQ(part.size(), 2048u);
    ASSERT_NE(part.find(",,,,,,\n"), std::string::npos);  // refused rows among those kept

    std::vector<std::string> finishers{SECMAP_BIN};
#ifdef MPIRUN_BIN
    finishers.push_back(MPIRUN_BIN);
#endif
    for (const std::string& program : finishers) {
        SCOPED_TRACE(program);
        testsupport::writeFile(dir + "/m.csv.part", part);
        std::vector<std::string> args{"--averaging", "rings", "m.toml"};
        testsupport::ChildOptions options;
        if (program != SECMAP_BIN) {
            args.insert(args.begin(),
                        {"--allow-run-as-root", "--oversubscribe", "-np", "3", SECMAP_BIN});
            options.env = {"ASAN_OPTIONS=detect_leaks=0",
                           "TSAN_OPTIONS=detect_deadlocks=0:halt_on_error=1:exitcode=66"};
        }
        const testsupport::ChildResult r = testsupport::runChild(program, args, dir, options);
        EXPECT_EQ(r.exitStatus, 3) << r.err;
        EXPECT_NE(r.err.find(whole.err), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::readFile(dir + "/m.csv"), wholeCsv);
    }

    // The last row kept that has values, emptied.
    const std::vector<std::string> rows = lines(part + "\n");
    std::size_t n = rows.size() - 2;  // rows.back() is torn
    while (rows[n].substr(rows[n].size() - 6) == ",,,,,,")
        --n;
    std::string forged;
    for (std::size_t j = 0; j + 1 < rows.size(); ++j) {
        const std::vector<std::string> f = fields(rows[j]);
        std::string row = rows[j];
        if (j == n) row = f[0] + "," + f[1] + "," + f[2] + "," + f[3] + "," + f[4] + ",,,,,,,";
        forged += row + "\n";
    }
    testsupport::writeFile(dir + "/m.csv.part", forged);
    std::remove((dir + "/m.csv").c_str());
    const testsupport::ChildResult r = runSecmap(dir, {"--averaging", "rings", "m.toml"});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_NE(
        r.err.find("secmap: m.csv.part:" + std::to_string(n + 1) +
                   ": this row has no values but its point has; remove the file to start again\n"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(testsupport::readFile(dir + "/m.csv.part"), forged);
    EXPECT_FALSE(testsupport::fileExists(dir + "/m.csv"));
    testsupport::removeTree(dir);
}

}  // namespace
