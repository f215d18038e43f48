// Replays the cases in tests/checks: `<program> --check` on clean decks, on
// decks with each kind of warning and on decks that fail or are refused,
// and plain runs of the decks the programs refuse. Console, standard
// error, the way the process ended and the folder's listing afterwards
// (nothing created by a check) are compared byte for byte.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "child.h"
#include "programs.h"

namespace {

using testsupport::listDir;
using testsupport::readFile;

using testsupport::programPath;

std::string firstLine(const std::string& s)
{
    return s.substr(0, s.find('\n'));
}

class DeckCheck : public ::testing::TestWithParam<std::string> {};

TEST_P(DeckCheck, MatchesByteForByte)
{
    const std::string dir = std::string(CHECKS_DIR) + "/" + GetParam();
    const std::string bin = programPath(firstLine(readFile(dir + "/program")));
    ASSERT_FALSE(bin.empty()) << dir;
    // The arguments, separated by blanks on the first line.
    std::vector<std::string> args;
    const std::string argLine = firstLine(readFile(dir + "/args"));
    for (std::size_t at = 0; (at = argLine.find_first_not_of(' ', at)) != std::string::npos;) {
        const std::size_t end = argLine.find(' ', at);
        args.push_back(argLine.substr(at, end - at));
        at = end;
    }

    const std::string work = testsupport::makeTempDir("check");
    for (const std::string& f : listDir(dir + "/input")) {
        if (f != ".keep") testsupport::writeFile(work + "/" + f, readFile(dir + "/input/" + f));
    }
    const auto r = testsupport::runChild(bin, args, work);
    const std::string got = r.signal != 0 ? "signal " + std::to_string(r.signal)
                                          : "exit " + std::to_string(r.exitStatus);
    EXPECT_EQ(got, firstLine(readFile(dir + "/status")));
    EXPECT_EQ(r.out, readFile(dir + "/stdout"));
    EXPECT_EQ(r.err, readFile(dir + "/stderr"));
    std::string files;
    for (const std::string& f : listDir(work))
        files += f + "\n";
    EXPECT_EQ(files, readFile(dir + "/files"));
    testsupport::removeTree(work);
}

INSTANTIATE_TEST_SUITE_P(Decks, DeckCheck, ::testing::ValuesIn(listDir(CHECKS_DIR)),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Every example deck is clean: its step resolves its secular periods and
// nothing in it reads other than it looks.
TEST(ExampleDecks, CheckWithoutWarnings)
{
    for (const std::string& example : listDir(EXAMPLES_DIR)) {
        const std::string dir = std::string(EXAMPLES_DIR) + "/" + example;
        for (const char* program : {"pointgrad", "driftbody", "driftsys"}) {
            const std::string deck = std::string(program) + ".ent";
            if (!testsupport::fileExists(dir + "/" + deck)) continue;
            const std::string work = testsupport::makeTempDir("example-check");
            testsupport::writeFile(work + "/" + deck, readFile(dir + "/" + deck));
            const auto r = testsupport::runChild(programPath(program), {"--check"}, work);
            EXPECT_EQ(r.exitStatus, 0) << example << "\n" << r.out << r.err;
            EXPECT_EQ(listDir(work), std::vector<std::string>{deck}) << example;
            testsupport::removeTree(work);
        }
    }
}

// On every deck of the fuzz corpus and the golden cases, --check ends as the
// run does when the run refuses (the same status and the same bytes on
// standard error); where the run fails on the deck, it reports the line
// where reading stopped and the run's own failure line, with status 5 and
// nothing on standard error; otherwise 0 or 4 and nothing on standard error.
// It never leaves a file behind.
TEST(CorpusDecks, CheckEndsAsTheRunWhenTheRunFails)
{
    for (const char* program : {"pointgrad", "driftbody", "driftsys"}) {
        const std::string deck = std::string(program) + ".ent";
        std::vector<std::string> decks;
        const std::string corpus = std::string(FUZZ_CORPUS_DIR) + "/deck_" + program;
        for (const std::string& f : listDir(corpus))
            decks.push_back(corpus + "/" + f);
        for (const std::string& g : listDir(GOLDEN_DIR)) {
            const std::string input = std::string(GOLDEN_DIR) + "/" + g + "/input/" + deck;
            if (testsupport::fileExists(input)) decks.push_back(input);
        }
        for (const std::string& path : decks) {
            const std::string bytes = readFile(path);
            const std::string runDir = testsupport::makeTempDir("corpus-run");
            const std::string checkDir = testsupport::makeTempDir("corpus-check");
            testsupport::writeFile(runDir + "/" + deck, bytes);
            testsupport::writeFile(checkDir + "/" + deck, bytes);
            const auto run = testsupport::runChild(programPath(program), {}, runDir);
            const auto check = testsupport::runChild(programPath(program), {"--check"}, checkDir);
            if (run.exitStatus == 3) {
                EXPECT_EQ(check.signal, 0) << path;
                EXPECT_EQ(check.exitStatus, 3) << path;
                EXPECT_EQ(check.err, run.err) << path;
            } else if (run.signal != 0) {
                const std::string failure = run.err.substr(0, run.err.find("\r\n"));
                EXPECT_EQ(check.signal, 0) << path;
                EXPECT_EQ(check.exitStatus, 5) << path;
                EXPECT_EQ(check.err, "") << path;
                EXPECT_NE(check.out.find("; a run fails there with \"" + failure + "\"\r\n"),
                          std::string::npos)
                    << path << "\n"
                    << check.out;
                EXPECT_NE(check.out.find(" --check: reading stopped at line "), std::string::npos)
                    << path;
            } else {
                EXPECT_TRUE(check.exitStatus == 0 || check.exitStatus == 4) << path << "\n"
                                                                            << check.err;
                EXPECT_EQ(check.err, "") << path;
            }
            EXPECT_EQ(listDir(checkDir), std::vector<std::string>{deck}) << path;
            testsupport::removeTree(runDir);
            testsupport::removeTree(checkDir);
        }
    }
}

}  // namespace
