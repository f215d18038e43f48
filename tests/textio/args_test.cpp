// Whole-process checks of the command line: with no argument the program goes
// on, --help and --version answer on standard output and leave with status 0,
// anything else is a one-line usage error with status 2. Every byte of both
// streams is compared, CR LF line ends included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child.h"

using testsupport::runChild;

namespace {

const std::string HELP =
    "Usage: driftbody [--help | --version]\r\n"
    "\r\n"
    "Reads the deck \"driftbody.ent\" from the current directory, appends its records\r\n"
    "to \"driftbody.sal\" there (created when absent, never truncated) and ends.\r\n"
    "It takes no other argument and asks nothing; the deck is the whole input.\r\n"
    "\r\n"
    "  --help     show this text and exit\r\n"
    "  --version  show the version and the commit it was built from, and exit\r\n"
    "\r\n"
    "Deck layout, record columns, messages and exit statuses: `man driftbody`\r\n"
    "or README.md in the secdrift sources. Plots: `secplot driftbody.sal`.\r\n";

const std::string VERSION = std::string("driftbody (secdrift) ") + SECDRIFT_VERSION + " " +
                            SECDRIFT_COMMIT + "\r\n" + "License: BSD-3-Clause\r\n";

std::string unknown(const std::string& arg)
{
    return "driftbody: unknown argument '" + arg + "'; try 'driftbody --help'\r\n";
}

struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exitStatus;
};

void PrintTo(const ArgsCase& c, std::ostream* os)
{
    *os << c.name;
}

class ArgsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ArgsTest, AnswersAndEndsAsDocumented)
{
    const ArgsCase& c = GetParam();
    const std::string dir = testsupport::makeTempDir("args");
    const auto r = runChild(ARGS_DRIVER, c.args, dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exitStatus, c.exitStatus);
    EXPECT_EQ(r.signal, 0);
    // Answering the command line never touches the deck or the output file.
    EXPECT_TRUE(testsupport::listDir(dir).empty());
    testsupport::removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ArgsTest,
    ::testing::Values(
        ArgsCase{"NoArgumentGoesOn", {}, "returned\r\n", "", 0},
        ArgsCase{"Help", {"--help"}, HELP, "", 0},
        ArgsCase{"Version", {"--version"}, VERSION, "", 0},
        ArgsCase{"FirstKnownArgumentDecides", {"--version", "--help"}, VERSION, "", 0},
        ArgsCase{"DeckNameIsNotAnArgument", {"driftbody.ent"}, "", unknown("driftbody.ent"), 2},
        ArgsCase{"ShortOptionIsUnknown", {"-h"}, "", unknown("-h"), 2},
        ArgsCase{"EmptyArgument", {""}, "", unknown(""), 2},
        ArgsCase{"UnknownAfterHelpIsStillAnError",
                 {"--help", "--verbose"},
                 "",
                 unknown("--verbose"),
                 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The version line names a real version and a commit (or the word unknown
// outside a checkout), never an empty field.
TEST(ArgsVersion, NamesVersionAndCommit)
{
    EXPECT_STRNE(SECDRIFT_VERSION, "");
    EXPECT_STRNE(SECDRIFT_COMMIT, "");
    EXPECT_EQ(std::string(SECDRIFT_VERSION).find(' '), std::string::npos);
}

// A program that offers run options records them; bad or missing values and
// options it does not offer are one-line usage errors.
std::string optionsError(const std::string& what)
{
    return "driftsys: " + what + "; try 'driftsys --help'\r\n";
}

class ArgsOptionsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ArgsOptionsTest, RecordsOfferedOptions)
{
    const ArgsCase& c = GetParam();
    const std::string dir = testsupport::makeTempDir("args");
    const auto r = runChild(ARGS_OPTIONS_DRIVER, c.args, dir);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exitStatus, c.exitStatus);
    EXPECT_TRUE(testsupport::listDir(dir).empty());
    testsupport::removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ArgsOptionsTest,
    ::testing::Values(
        ArgsCase{"Defaults",
                 {},
                 "check=0 method=euler tolerance=default:0 averaging=sampled resume=0\r\n",
                 "",
                 0},
        ArgsCase{"EveryOption",
                 {"--check", "--method", "adaptive", "--tolerance=1e-10", "--averaging=rings",
                  "--resume"},
                 "check=1 method=adaptive tolerance=1e-10 averaging=rings resume=1\r\n",
                 "",
                 0},
        ArgsCase{"LastOneHolds",
                 {"--method=rk4", "--method", "euler"},
                 "check=0 method=euler tolerance=default:0 averaging=sampled resume=0\r\n",
                 "",
                 0},
        ArgsCase{"UnknownMethod",
                 {"--method", "leapfrog"},
                 "",
                 optionsError("--method takes euler, rk4, adaptive or symplectic, not 'leapfrog'"),
                 2},
        ArgsCase{"MissingValue", {"--averaging"}, "", optionsError("--averaging needs a value"), 2},
        ArgsCase{"ToleranceNotANumber",
                 {"--method=adaptive", "--tolerance", "1e-9x"},
                 "",
                 optionsError("--tolerance takes a positive number, not '1e-9x'"),
                 2},
        ArgsCase{"ToleranceNotPositive",
                 {"--method=adaptive", "--tolerance=0"},
                 "",
                 optionsError("--tolerance takes a positive number, not '0'"),
                 2},
        ArgsCase{"ToleranceBelowTheFloor",
                 {"--method=adaptive", "--tolerance=4.9e-324"},
                 "",
                 optionsError("--tolerance 4.9e-324 is below 1e-15, the smallest error goal "
                              "doubles can meet"),
                 2},
        ArgsCase{"ToleranceJustBelowTheFloor",
                 {"--method=adaptive", "--tolerance", "9.99e-16"},
                 "",
                 optionsError("--tolerance 9.99e-16 is below 1e-15, the smallest error goal "
                              "doubles can meet"),
                 2},
        ArgsCase{"ToleranceAtTheFloor",
                 {"--method=adaptive", "--tolerance=1e-15"},
                 "check=0 method=adaptive tolerance=1.0000000000000001e-15 averaging=sampled "
                 "resume=0\r\n",
                 "",
                 0},
        ArgsCase{"ToleranceWithoutAdaptive",
                 {"--tolerance=1e-9"},
                 "",
                 optionsError("--tolerance goes with --method adaptive or symplectic"),
                 2},
        ArgsCase{"GluedPrefixIsUnknown",
                 {"--methods=rk4"},
                 "",
                 optionsError("unknown argument '--methods=rk4'"),
                 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A program that offers no run option refuses them as unknown arguments.
TEST(ArgsOptions, NotOfferedIsUnknown)
{
    const std::string dir = testsupport::makeTempDir("args");
    const auto r = runChild(ARGS_DRIVER, {"--check"}, dir);
    EXPECT_EQ(r.err, unknown("--check"));
    EXPECT_EQ(r.exitStatus, 2);
    testsupport::removeTree(dir);
}

}  // namespace
