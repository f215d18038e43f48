// The records do not depend on which code the C library picks for the
// processor: with its FMA and AVX2 variants hidden (GLIBC_TUNABLES), every
// bundled example writes the same bytes, with the default method and with
// the higher-order ones. A canary linked like the programs
// shows that the setting does reach the C library's choice.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "child.h"

namespace {

const std::string HIDDEN = "GLIBC_TUNABLES=glibc.cpu.hwcaps=-FMA:-AVX2";
const std::string PLAIN = "GLIBC_TUNABLES=";  // set but empty: no tunable, whatever the parent has

bool processorHasFma()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
}

struct Written {
    std::string out;
    std::string file;
};

Written runIn(const std::string& program, const std::vector<std::string>& args,
              const std::string& deckName, const std::string& deck, const std::string& outputName,
              const std::string& tunable)
{
    const std::string dir = testsupport::makeTempDir("hwcaps");
    testsupport::writeFile(dir + "/" + deckName, deck);
    testsupport::ChildOptions options;
    options.env = {tunable};
    const testsupport::ChildResult r = testsupport::runChild(program, args, dir, options);
    EXPECT_EQ(r.exitStatus, 0) << program << " " << r.err;
    Written run{r.out, testsupport::readFile(dir + "/" + outputName)};
    testsupport::removeTree(dir);
    return run;
}

TEST(Hwcaps, TheSettingReachesAProgramLinkedLikeThePrograms)
{
    if (!processorHasFma()) {
        GTEST_SKIP() << "no FMA and AVX2 here: hiding them changes nothing to show";
    }
    const std::string dir = testsupport::makeTempDir("hwcaps-canary");
    testsupport::ChildOptions plain, hidden;
    plain.env = {PLAIN};
    hidden.env = {HIDDEN};
    const std::string a = testsupport::runChild(LIBM_SINE_DIGEST_BIN, {}, dir, plain).out;
    const std::string b = testsupport::runChild(LIBM_SINE_DIGEST_BIN, {}, dir, hidden).out;
    testsupport::removeTree(dir);
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b) << "the C library's sine did not change with its FMA code hidden";
}

struct Example {
    const char* folder;
    const char* program;
    const char* deck;
    const char* output;
    const char* method;  // nullptr: the default
};

std::ostream& operator<<(std::ostream& os, const Example& ex)
{
    return os << ex.folder;
}

class HwcapsExample : public ::testing::TestWithParam<Example> {};

TEST_P(HwcapsExample, WritesTheSameBytesWithTheFmaCodeHidden)
{
    const Example& ex = GetParam();
    const std::string deck =
        testsupport::readFile(std::string(EXAMPLES_DIR) + "/" + ex.folder + "/" + ex.deck);
    std::vector<std::string> args;
    if (ex.method != nullptr) {
        args = {"--method", ex.method};
    }
    const Written plain = runIn(ex.program, args, ex.deck, deck, ex.output, PLAIN);
    const Written hidden = runIn(ex.program, args, ex.deck, deck, ex.output, HIDDEN);
    ASSERT_FALSE(plain.file.empty());
    EXPECT_TRUE(plain.file == hidden.file) << ex.output << " differs";
    EXPECT_TRUE(plain.out == hidden.out) << "the console differs";
}

// Every bundled example, and two of them with each higher-order method (the
// symplectic method's implicit solve and its Eigen eigenvectors included); with
// the C library's functions the three driftsys examples and driftbody-nu6
// differed, and so did both adaptive runs below (2 and 24 records).
INSTANTIATE_TEST_SUITE_P(
    Bundled, HwcapsExample,
    ::testing::Values(
        Example{"pointgrad", POINTGRAD_BIN, "pointgrad.ent", "pointgrad.sal", nullptr},
        Example{"driftbody", DRIFTBODY_BIN, "driftbody.ent", "driftbody.sal", nullptr},
        Example{"driftbody-nu6", DRIFTBODY_BIN, "driftbody.ent", "driftbody.sal", nullptr},
        Example{"driftsys", DRIFTSYS_BIN, "driftsys.ent", "evolucion.sal", nullptr},
        Example{"driftsys-eight", DRIFTSYS_BIN, "driftsys.ent", "evolucion.sal", nullptr},
        Example{"driftsys-giants", DRIFTSYS_BIN, "driftsys.ent", "evolucion.sal", nullptr},
        Example{"driftbody-nu6", DRIFTBODY_BIN, "driftbody.ent", "driftbody.sal", "rk4"},
        Example{"driftbody-nu6", DRIFTBODY_BIN, "driftbody.ent", "driftbody.sal", "adaptive"},
        Example{"driftsys-eight", DRIFTSYS_BIN, "driftsys.ent", "evolucion.sal", "rk4"},
        Example{"driftsys-eight", DRIFTSYS_BIN, "driftsys.ent", "evolucion.sal", "adaptive"},
        Example{"driftbody-nu6", DRIFTBODY_BIN, "driftbody.ent", "driftbody.sal", "symplectic"},
        Example{"driftsys-eight", DRIFTSYS_BIN, "driftsys.ent", "evolucion.sal", "symplectic"}),
    [](const ::testing::TestParamInfo<Example>& info) {
        std::string name = info.param.folder;
        if (info.param.method != nullptr) {
            name = name + "_" + info.param.method;
        }
        for (char& c : name) {
            c = c == '-' ? '_' : c;
        }
        return name;
    });

}  // namespace
