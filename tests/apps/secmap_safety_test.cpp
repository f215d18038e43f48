// secmap under limits it meets on shared machines and in batch jobs: more
// threads asked for than there is room for, a file-size limit. Each run is
// a whole program; a run that finishes writes the very bytes of a plain run.
#include <gtest/gtest.h>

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
};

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
        {"1000 threads in 1 GB", "ulimit -v 1000000; ", "--threads 1000", {}, false},
        {"1000 threads in 200 MB", "ulimit -v 200000; ", "--threads 1000", {}, false},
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
