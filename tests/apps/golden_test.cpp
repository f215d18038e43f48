// Replays the reference cases in tests/golden: each folder holds the
// program's name, its input files, the files expected afterwards, the exact
// console and standard error, and how the process ended.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <string>
#include <vector>

#include "child.h"
#include "programs.h"

namespace {

using testsupport::listDir;
using testsupport::readFile;

using testsupport::programPath;
using testsupport::trimmed;

std::vector<std::string> cases()
{
    return listDir(GOLDEN_DIR);
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, MatchesByteForByte)
{
    const std::string dir = std::string(GOLDEN_DIR) + "/" + GetParam();
    const std::string program = trimmed(readFile(dir + "/program"));
    const std::string bin = programPath(program);
    ASSERT_FALSE(bin.empty()) << program << " is not built";

    const std::string work = testsupport::makeTempDir("golden");
    for (const std::string& f : listDir(dir + "/input")) {
        testsupport::writeFile(work + "/" + f, readFile(dir + "/input/" + f));
    }
    const auto r = testsupport::runChild(bin, {}, work);

    const std::string status = trimmed(readFile(dir + "/status"));
    const std::string got = r.signal != 0 ? "signal " + std::to_string(r.signal)
                                          : "exit " + std::to_string(r.exitStatus);
    EXPECT_EQ(got, status);
    EXPECT_EQ(r.out, readFile(dir + "/stdout"));
    EXPECT_EQ(r.err, readFile(dir + "/stderr"));
    const std::vector<std::string> expected = listDir(dir + "/expected");
    for (const std::string& f : expected) {
        EXPECT_EQ(readFile(work + "/" + f), readFile(dir + "/expected/" + f)) << f;
    }
    // Nothing else may appear beside the deck.
    for (const std::string& f : listDir(work)) {
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".ent") == 0) continue;
        bool known = false;
        for (const std::string& e : expected)
            known = known || e == f;
        EXPECT_TRUE(known) << "unexpected file " << f;
    }
    testsupport::removeTree(work);
}

INSTANTIATE_TEST_SUITE_P(Reference, Golden, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string n = info.param;
                             for (char& ch : n) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return n;
                         });

}  // namespace
