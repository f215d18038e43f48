// secmap's files kept safe, and secmap under limits it meets on shared
// machines and in batch jobs: outputs that are not files, links planted
// beside the output, damaged part files, a second run of the same map, a
// disk that holds the output and little more, a kill at every step of the
// finish, more threads than there is room for, a file-size limit. Each run
// is a whole program; a run that finishes writes the very bytes of a plain
// run.
#include <gtest/gtest.h>

#include <cctype>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "sample_share.h"
#include "secmap_support.h"

namespace {

using namespace secmaptest;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SECMAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SECMAP_SANITIZED 1
#endif
#endif

const std::string MAP = gridMap(
    "a = { from = 2.0, to = 3.2, steps = 7 }\ne = 0.1\ni = { from = 2, to = 12, steps = 3 }\n"
    "lnod = 10\nlper = 20\n");

class SecmapSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::makeTempDir("secmap-safety");
        testsupport::writeFile(dir + "/m.toml", MAP);
        ASSERT_EQ(runSecmap(dir, {"--threads", "1", "--output", "plain.csv", "m.toml"}).exitStatus,
                  0);
        plain = testsupport::readFile(dir + "/plain.csv");
    }
    void TearDown() override { testsupport::removeTree(dir); }
    // secmap with `args` after the shell lines `limits`, in the test's folder.
    testsupport::ChildResult limited(const std::string& limits, const std::string& args,
                                     const std::vector<std::string>& env = {})
    {
        testsupport::ChildOptions o;
        o.env = env;
        return testsupport::runChild(
            "/bin/bash", {"-c", limits + "exec " + std::string(SECMAP_BIN) + " " + args}, dir, o);
    }
    std::string dir, plain;
    std::string limit;  // a file-size limit, bytes
};

std::string lstatKind(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "none";
    if (S_ISLNK(st.st_mode)) return "link";
    if (S_ISREG(st.st_mode)) return "file";
    if (S_ISDIR(st.st_mode)) return "folder";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISCHR(st.st_mode)) return "device";
    return "other";
}

// An output that is not a regular file, or a part file that is not one
// secmap wrote, is refused before anything is computed: status 2, one
// line, the folder as it was (the planted entries and what they name).
TEST_F(SecmapSafety, OutputsAndPartFilesThatAreNotOursAreRefusedBeforeComputing)
{
    const std::string victim = "precious\n";
    const struct {
        const char* name;
        std::function<bool(const std::string&)> plant;  // false: cannot here (not root)
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"output a device",
         [](const std::string& d) {
             return ::mknod((d + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },
         {"--output", "null", "m.toml"},
         "secmap: null: the output is a character device; secmap writes a regular file, which "
         "it replaces whole when the map is done: give a file name\n"},
        {"output a link to standard output",
         [](const std::string& d) {
             return ::symlink("/proc/self/fd/1", (d + "/o.csv").c_str()) == 0;
         },
         {"--output", "o.csv", "m.toml"},
         "secmap: o.csv: the output is a symbolic link; secmap writes a regular file, which it "
         "replaces whole when the map is done: give a file name\n"},
        {"output a link to a file",
         [](const std::string& d) { return ::symlink("victim.txt", (d + "/m.csv").c_str()) == 0; },
         {"m.toml"},
         "secmap: m.csv: the output is a symbolic link; secmap writes a regular file, which it "
         "replaces whole when the map is done: give a file name\n"},
        {"output a folder",
         [](const std::string& d) { return ::mkdir((d + "/m.csv").c_str(), 0755) == 0; },
         {"m.toml"},
         "secmap: m.csv: the output is a folder; secmap writes a regular file, which it "
         "replaces whole when the map is done: give a file name\n"},
        {"output a pipe",
         [](const std::string& d) { return ::mkfifo((d + "/m.csv").c_str(), 0644) == 0; },
         {"m.toml"},
         "secmap: m.csv: the output is a named pipe; secmap writes a regular file, which it "
         "replaces whole when the map is done: give a file name\n"},
        {"part file a link",
         [](const std::string& d) {
             return ::symlink("victim.txt", (d + "/m.csv.part").c_str()) == 0;
         },
         {"m.toml"},
         "secmap: m.csv.part: the part file is a symbolic link, not one secmap wrote; remove it "
         "to start again\n"},
        {"part file a hard link",
         [](const std::string& d) {
             return ::link((d + "/victim.txt").c_str(), (d + "/m.csv.part").c_str()) == 0;
         },
         {"m.toml"},
         "secmap: m.csv.part: the part file is a file with another name too (a hard link), not "
         "one secmap wrote; remove it to start again\n"},
        {"part file a pipe (no hang)",
         [](const std::string& d) { return ::mkfifo((d + "/m.csv.part").c_str(), 0644) == 0; },
         {"m.toml"},
         "secmap: m.csv.part: the part file is a named pipe, not one secmap wrote; remove it to "
         "start again\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string d = testsupport::makeTempDir("secmap-planted");
        testsupport::writeFile(d + "/m.toml", MAP);
        testsupport::writeFile(d + "/victim.txt", victim);
        if (!c.plant(d)) {
            testsupport::removeTree(d);
            continue;
        }
        const std::vector<std::string> before = testsupport::listDir(d);
        std::vector<std::string> kinds;
        for (const std::string& f : before)
            kinds.push_back(lstatKind(d + "/" + f));
        const testsupport::ChildResult r = runSecmap(d, c.args);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(testsupport::listDir(d), before);
        std::vector<std::string> after;
        for (const std::string& f : before)
            after.push_back(lstatKind(d + "/" + f));
        EXPECT_EQ(after, kinds);
        EXPECT_EQ(testsupport::readFile(d + "/victim.txt"), victim);
        testsupport::removeTree(d);
    }
}

// Links planted where secmap writes its scratch files are never followed:
// a "<output>.new" (where an older secmap copied the finished map) is not
// used at all, and a journal name planted beside a new part file is
// removed, not written through.
TEST_F(SecmapSafety, LinksBesideTheOutputAreNeverFollowed)
{
    for (const std::string planted : {"m.csv.new", "m.csv.part.cut"}) {
        SCOPED_TRACE(planted);
        ::unlink((dir + "/m.csv").c_str());
        testsupport::writeFile(dir + "/victim.txt", "precious\n");
        ASSERT_EQ(::symlink("victim.txt", (dir + "/" + planted).c_str()), 0);
        const testsupport::ChildResult r = runSecmap(dir, {"m.toml"});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(testsupport::readFile(dir + "/victim.txt"), "precious\n");
        EXPECT_EQ(lstatKind(dir + "/m.csv"), "file");
        EXPECT_EQ(testsupport::readFile(dir + "/m.csv"), plain);
        ::unlink((dir + "/" + planted).c_str());
    }
}

// A kept row must be the numbers its columns promise, in the very form
// secmap writes them, or seven empty fields; any other is refused with its
// line, and the part file is left as it was.
TEST_F(SecmapSafety, PartFileRowsThatAreNotNumbersAsWrittenAreRefused)
{
    // A real part file's first line (its fingerprint): a run stopped by a
    // file-size limit leaves one.
    ASSERT_EQ(limited("ulimit -f 1; ", "m.toml").exitStatus, 1);
    const std::string torn = testsupport::readFile(dir + "/m.csv.part");
    const std::string first = torn.substr(0, torn.find('\n'));
    const std::vector<std::string> rows = lines(plain);
    // Row 2 (line 4 of the part file) with its values changed.
    // Its five elements and their commas.
    std::size_t fifth = 0;
    for (int c = 0; c < 5; ++c)
        fifth = rows[2].find(',', fifth) + 1;
    const std::string elements = rows[2].substr(0, fifth);
    const struct {
        const char* values;
        std::string err;
    } cases[] = {
        {"x,y,z,1,2,3,4", "dedt_per_yr is 'x', not a number as secmap writes it"},
        {"1,2,3,4,5,6", "6 values where a row has 7"},
        {"1,2,3,4,5,6,7,8", "8 values where a row has 7"},
        {"1,2,3,4,5,6,", "ratio is '', not a number as secmap writes it"},
        {",,,1,,,", "dedt_per_yr is '', not a number as secmap writes it"},
        {"1,2.50,3,4,5,6,7", "didt_deg_per_yr is '2.50', not a number as secmap writes it"},
        {"1,2,3,4,5,6,+7", "ratio is '+7', not a number as secmap writes it"},
        {"1,2,3,4,5,6,7 ", "ratio is '7 ', not a number as secmap writes it"},
        {"1,2,3,4,5,1e400,7", "Rsec_AU2_per_day2 is '1e400', not a number as secmap writes it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        const std::string part = first + "\n" + rows[0] + "\n" + rows[1] + "\n" + elements +
                                 c.values + "\n" + rows[3] + "\n";
        testsupport::writeFile(dir + "/m.csv.part", part);
        const testsupport::ChildResult r = runSecmap(dir, {"m.toml"});
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.err, "secmap: m.csv.part:4: this row's " + c.err +
                             "; remove the file to start again\n");
        EXPECT_EQ(testsupport::readFile(dir + "/m.csv.part"), part);
        EXPECT_FALSE(testsupport::fileExists(dir + "/m.csv"));
    }
    // Numbers as secmap writes them are kept as they are (inf, nan and all).
    const std::string part = first + "\n" + rows[0] + "\n" + rows[1] + "\n" + elements +
                             "inf,-inf,nan,-0,1e-300,5e-324,7" + "\n";
    testsupport::writeFile(dir + "/m.csv.part", part);
    ASSERT_EQ(runSecmap(dir, {"m.toml"}).exitStatus, 0);
    std::string expected = plain;
    expected.replace(expected.find(rows[2]), rows[2].size(),
                     elements + "inf,-inf,nan,-0,1e-300,5e-324,7");
    EXPECT_EQ(testsupport::readFile(dir + "/m.csv"), expected);
}

// A second run of a map while the first runs refuses at once and touches
// nothing; the first goes on to its end.
TEST_F(SecmapSafety, SecondRunOfAMapWhileTheFirstRunsRefusesAtOnce)
{
    pid_t first = -1;
    bool stopped = false;
    for (int attempt = 0; attempt < 100 && !stopped; ++attempt) {
        ::unlink((dir + "/m.csv.part").c_str());
        stopped = signalOnceLinesAreIn(dir, {"--threads", "1", "m.toml"}, "m.csv.part", 3, SIGSTOP,
                                       &first);
        // Stopped after its last row but before its finish is fine too;
        // stopped once finished is not a run that is going on.
        if (stopped && testsupport::fileExists(dir + "/m.csv")) {
            ::kill(first, SIGKILL);
            ::waitpid(first, nullptr, 0);
            ::unlink((dir + "/m.csv").c_str());
            stopped = false;
        }
    }
    ASSERT_TRUE(stopped) << "no first run was still going";
    const std::string before = testsupport::readFile(dir + "/m.csv.part");
    const testsupport::ChildResult second = runSecmap(dir, {"--threads", "1", "m.toml"});
    EXPECT_EQ(second.exitStatus, 2);
    EXPECT_EQ(second.err,
              "secmap: m.csv.part: another secmap is writing this map; wait for it to end\n");
    EXPECT_EQ(testsupport::readFile(dir + "/m.csv.part"), before);
    EXPECT_FALSE(testsupport::fileExists(dir + "/m.csv"));
    ::kill(first, SIGCONT);
    int status = 0;
    ::waitpid(first, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testsupport::readFile(dir + "/m.csv"), plain);
    EXPECT_FALSE(testsupport::fileExists(dir + "/m.csv.part"));
}

// Finishing needs room for the output, not for a second copy of it: on a
// file system that holds the part file and a few pages more, the map is
// finished. (Needs a private mount namespace: as root; skipped otherwise.)
TEST_F(SecmapSafety, FinishNeedsRoomForTheOutputOnly)
{
    const std::size_t page = 4096;
    const std::size_t partBytes = plain.size() + 36;
    const std::size_t size = ((partBytes + page - 1) / page + 1 + 3) * page;
    const std::string script = "mount -t tmpfs -o size=" + std::to_string(size) +
                               " tmpfs tight || exit 99; cp m.toml tight/ && cd tight && " +
                               SECMAP_BIN + " --threads 2 m.toml; s=$?; cp m.csv ../tight.csv; " +
                               "ls; exit $s";
    ASSERT_EQ(::mkdir((dir + "/tight").c_str(), 0755), 0);
    const testsupport::ChildResult r =
        testsupport::runChild("/usr/bin/unshare", {"-m", "/bin/bash", "-c", script}, dir);
    if (r.exitStatus == 99 || (r.exitStatus != 0 && r.err.rfind("unshare", 0) == 0))
        GTEST_SKIP() << "no private mount here: " << r.err;
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "m.csv\nm.toml\n");
    EXPECT_EQ(testsupport::readFile(dir + "/tight.csv"), plain);
}

// The finish killed at every step of its cut, on a disk (here a file-size
// limit) that leaves room for small chunks only: the next run, under the
// same limit, completes it to the very bytes. The kills land exactly on a
// system call of the cut, by strace's fault injection; without strace (or
// where it may not trace) the test is skipped. Under the sanitizers'
// sample divisor k, every k-th call of each kind and the last are killed.
TEST_F(SecmapSafety, FinishKilledAtAnyStepIsCompletedByTheNextRun)
{
    if (testsupport::runChild("/usr/bin/strace", {"-o", "/dev/null", "/bin/true"}, dir)
            .exitStatus != 0)
        GTEST_SKIP() << "strace cannot trace here";
    // 93 points: four or five chunks of 4 KiB.
    testsupport::writeFile(dir + "/big.toml",
                           gridMap("a = { from = 2.0, to = 3.2, steps = 31 }\ne = 0.1\n"
                                   "i = { from = 2, to = 12, steps = 3 }\nlnod = 10\nlper = 20\n"));
    ASSERT_EQ(runSecmap(dir, {"--output", "whole.csv", "big.toml"}).exitStatus, 0);
    const std::string whole = testsupport::readFile(dir + "/whole.csv");
    // A finished part file that is not yet cut: killed at its first pwrite.
    // LeakSanitizer's exit scan traces the process itself, which a traced
    // process cannot: no leak check in the traced runs (the others keep it).
    testsupport::ChildOptions traced;
    traced.env = {"ASAN_OPTIONS=detect_leaks=0:halt_on_error=1"};
    const auto killedAt = [&](const std::string& call, int n) {
        return testsupport::runChild(
            "/usr/bin/strace",
            {"-f", "-o", "/dev/null", "-e", "trace=" + call, "-e",
             "inject=" + call + ":signal=KILL:when=" + std::to_string(n), "/usr/bin/prlimit",
             "--fsize=" + limit, SECMAP_BIN, "big.toml"},
            dir, traced);
    };
    limit = std::to_string(whole.size() + 36);
    ASSERT_NE(killedAt("pwrite64", 1).exitStatus, 0);
    const std::string finished = testsupport::readFile(dir + "/big.csv.part");
    ASSERT_EQ(finished.size(), whole.size() + 36);
    const auto restore = [&] {
        ::unlink((dir + "/big.csv").c_str());
        ::unlink((dir + "/big.csv.part.cut").c_str());
        testsupport::writeFile(dir + "/big.csv.part", finished);
    };
    const std::vector<std::string> calls = {"pwrite64", "fdatasync", "ftruncate",
                                            "fsync",    "rename",    "unlink"};
    // How many of each call the cut makes, from one whole traced finish. A
    // filter in the kernel stops it at those calls only (no fault can be
    // injected that way, but counting is all this run does): under a loaded
    // machine every stop of a fully traced run waits for the scheduler.
    restore();
    std::string set;
    for (const std::string& call : calls)
        set += (set.empty() ? "" : ",") + call;
    const std::string summary = dir + "/calls.txt";
    const testsupport::ChildResult counted =
        testsupport::runChild("/usr/bin/strace",
                              {"-f", "--seccomp-bpf", "-c", "-o", summary, "-e", "trace=" + set,
                               "/usr/bin/prlimit", "--fsize=" + limit, SECMAP_BIN, "big.toml"},
                              dir, traced);
    ASSERT_EQ(counted.exitStatus, 0) << counted.err;
    EXPECT_EQ(testsupport::readFile(dir + "/big.csv"), whole);
    std::map<std::string, int> made;
    {
        std::istringstream table(testsupport::readFile(summary));
        for (std::string row; std::getline(table, row);) {
            std::istringstream in(row);
            std::vector<std::string> cells;
            for (std::string cell; in >> cell;)
                cells.push_back(cell);
            // % time, seconds, usecs/call, calls, [errors,] syscall
            if (cells.size() >= 5 && std::isdigit(static_cast<unsigned char>(cells[0][0])) &&
                cells.back() != "total")
                made[cells.back()] = std::stoi(cells[3]);
        }
    }
    ::unlink(summary.c_str());
    // Every call of the cut in the plain configurations; every k-th (and
    // the last) under the sanitizers' sample divisor.
    const int stride = testsupport::sampleDivisor();
    for (const std::string& call : calls) {
        const int count = made[call];
        EXPECT_GT(count, 0) << call;
        std::vector<int> moments;
        for (int n = 1; n <= count; n += stride)
            moments.push_back(n);
        if (count > 0 && moments.back() != count) moments.push_back(count);
        for (const int n : moments) {
            SCOPED_TRACE(call + " " + std::to_string(n));
            restore();
            ASSERT_NE(killedAt(call, n).exitStatus, 0);
            const testsupport::ChildResult r = testsupport::runChild(
                "/usr/bin/prlimit", {"--fsize=" + limit, SECMAP_BIN, "big.toml"}, dir);
            ASSERT_EQ(r.exitStatus, 0) << r.err;
            EXPECT_EQ(testsupport::readFile(dir + "/big.csv"), whole);
            EXPECT_EQ(testsupport::listDir(dir),
                      (std::vector<std::string>{"big.csv", "big.toml", "m.toml", "plain.csv",
                                                "whole.csv"}));
        }
        std::cout << call << ": " << count << " calls, killed at " << moments.size() << " of them"
                  << std::endl;
    }
}

// Peak resident memory (kB) of a secmap run stopped once `rows` rows of
// `map` are in its part file.
long peakOnceRowsAreIn(const std::string& dir, const std::string& map, std::size_t rows)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        ::unlink((dir + "/p.csv.part").c_str());
        const pid_t pid = startSecmap(dir, {"--threads", "2", "--output", "p.csv", map});
        bool reached = false;
        int status = 0;
        rusage use{};
        while (!reached) {
            if (::wait4(pid, &status, WNOHANG, &use) == pid) break;
            reached = wholeLines(dir + "/p.csv.part") >= 2 + rows;
            if (!reached) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (!reached) continue;
        ::kill(pid, SIGKILL);
        ::wait4(pid, &status, 0, &use);
        return use.ru_maxrss;
    }
    return -1;
}

// A grid's points are made as they are computed, never held: a grid of ten
// million points starts in the memory of one of a thousand (it took 0.5 GB,
// and 4.8 GB for 1e8 points, before its first row). An axis longer than the
// values kept per axis makes each value as the manual gives it, 15
// significant digits of from + (to - from) k / (steps - 1): its rows are a
// catalogue's of those values, byte for byte.
TEST_F(SecmapSafety, GridPointsAreMadeAsTheyAreNeeded)
{
    const std::string axes = "e = 0.1\nlnod = 0\nlper = 0\n";
    testsupport::writeFile(dir + "/small.toml", gridMap("a = { from = 1.8, to = 2.6, steps = 10 }\n"
                                                        "i = { from = 0, to = 30, steps = 100 }\n" +
                                                        axes));
    testsupport::writeFile(dir + "/large.toml",
                           gridMap("a = { from = 1.8, to = 2.6, steps = 1000 }\n"
                                   "i = { from = 0, to = 30, steps = 10000 }\n" +
                                   axes));
    const long small = peakOnceRowsAreIn(dir, "small.toml", 1);
    const long large = peakOnceRowsAreIn(dir, "large.toml", 1);
    ASSERT_GT(small, 0);
    ASSERT_GT(large, 0);
    EXPECT_LT(large, small + 16 * 1024)
        << "kB: " << small << " for 1e3 points, " << large << " for 1e7";

    // 70001 values of a (more than are kept), 40 rows of them.
    testsupport::writeFile(dir + "/long.toml",
                           gridMap("a = { from = 1.8, to = 2.6, steps = 70001 }\n"
                                   "i = 5\n" +
                                   axes));
    ASSERT_GT(peakOnceRowsAreIn(dir, "long.toml", 40), 0);
    const std::vector<std::string> gridRows = lines(testsupport::readFile(dir + "/p.csv.part"));
    std::string catalogue = "a,e,i,lnod,lper\n";
    for (int k = 0; k < 40; ++k) {
        char a[40];
        std::snprintf(a, sizeof a, "%.15g", 1.8 + (2.6 - 1.8) * k / 70000);
        catalogue += std::string(k == 0 ? "1.8" : a) + ",0.1,5,0,0\n";
    }
    testsupport::writeFile(dir + "/bodies.csv", catalogue);
    testsupport::writeFile(dir + "/cat.toml", std::string("central_mass = 1.0\n") + PLANETS +
                                                  "bodies = \"bodies.csv\"\n");
    ASSERT_EQ(runSecmap(dir, {"cat.toml"}).exitStatus, 0);
    const std::vector<std::string> catalogueRows = lines(testsupport::readFile(dir + "/cat.csv"));
    ASSERT_EQ(catalogueRows.size(), 41u);
    for (std::size_t k = 0; k < 41; ++k)
        EXPECT_EQ(gridRows[k + 1], catalogueRows[k]) << "row " << k;
}

// Threads are capped as the pool's are (64), and those that cannot be
// started, or that find no memory for their tables, leave their points to
// the others (to the calling thread when none is left).
TEST_F(SecmapSafety, ThreadsBeyondWhatCanBeStartedFinishTheSameMap)
{
    const struct {
        const char* name;
        std::string limits;
        std::string threads;
        std::vector<std::string> env;
        bool underSanitizer;  // a sanitizer reserves terabytes: no address-space limit
    } cases[] = {
        {"environment asks for 50000", "", "", {"SECDRIFT_THREADS=50000"}, true},
        {"environment unreadable", "", "", {"SECDRIFT_THREADS=8 threads"}, true},
        // Capped at 64: room for their stacks and their allocator arenas
        // (glibc reserves 64 MB for each thread's), less than 1000 threads'
        // stacks alone (8 GB). A limit below what the started threads
        // reserve is filled to its last pages by stacks and arenas, where
        // a store GMP or MPFR cannot have ends the process: those runs
        // finished or aborted by chance.
        {"1000 threads in 6 GB", "ulimit -v 6000000; ", "--threads 1000", {}, false},
        // 1 GB stacks: two or three threads fit, the rest cannot be created.
        {"stacks for three", "ulimit -s 1000000; ulimit -v 3500000; ", "--threads 8", {}, false},
        // Room for one stack: no worker at all, the points on one thread.
        {"stack for one", "ulimit -s 2000000; ulimit -v 2100000; ", "--threads 8", {}, false},
    };
    for (const auto& c : cases) {
#ifdef SECMAP_SANITIZED
        if (!c.underSanitizer) continue;
#endif
        SCOPED_TRACE(c.name);
        ::unlink((dir + "/m.csv").c_str());
        const testsupport::ChildResult r = limited(c.limits, c.threads + " m.toml", c.env);
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(testsupport::readFile(dir + "/m.csv"), plain);
    }
}

// A file-size limit ends the run with its message, as the drift programs
// report it, not with SIGXFSZ; the part file keeps what fitted, and the same
// command without the limit finishes the map.
TEST_F(SecmapSafety, FileSizeLimitIsReportedAndTheNextRunFinishes)
{
    const testsupport::ChildResult r = limited("ulimit -f 2; ", "--threads 2 m.toml");
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "secmap: m.csv.part: cannot write: File too large\n");
    EXPECT_EQ(testsupport::readFile(dir + "/m.csv.part").size(), 2048u);
    ASSERT_EQ(runSecmap(dir, {"--threads", "2", "m.toml"}).exitStatus, 0);
    EXPECT_EQ(testsupport::readFile(dir + "/m.csv"), plain);
}

}  // namespace
