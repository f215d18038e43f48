// Every way a deck read fails, end to end: the reader runs in a forked child
// that starts as a program does, and the whole failure report on standard
// error is compared byte for byte. Scripts grep for these reports, so every
// word, every line and every CR LF counts.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child.h"
#include "textio/deck.h"
#include "textio/process.h"

namespace {

using testsupport::makeTempDir;
using testsupport::removeTree;
using testsupport::writeFile;

constexpr const char* DECK = "driftbody.ent";

enum class DeckKind {
    FILE,        // the deck holds `deck`
    MISSING,     // no deck at all
    UNREADABLE,  // present, without read permission (the child runs unprivileged)
    DIRECTORY,   // a folder of the deck's name
};

// One failure: the deck, the operations after openDeck, the report.
// Operations: "L" a label line, "C" closeDeck, "O:name" openDeck(name), else
// a value read with one letter per destination (R real, I integer).
struct FailureCase {
    const char* name;
    DeckKind kind;
    std::string deck;
    std::vector<std::string> ops;
    std::string report;
};

// Cases print as their names in test output.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

// The state lines of a deck failure.
std::string report(const std::string& first, const char* layout,
                   const char* state = "reading sequential formatted external")
{
    std::string r = first + "\r\napparent state: unit 1 named driftbody.ent\r\n";
    if (layout != nullptr) r += std::string("last format: ") + layout + "\r\n";
    return r + "lately " + state + " IO\r\n";
}
std::string duringLabel(const std::string& first)
{
    return report(first, "(A76)");
}
std::string duringValues(const std::string& first)
{
    return report(first, "list io");
}

const std::string INVALID_NUMBER = "invalid number: incomprehensible list input";
const std::string BAD_REPEAT = "bad repetition count: incomprehensible list input";
const std::string EXPONENT_FIELD = "exponent field: incomprehensible list input";
const std::string INVALID_INTEGER = "invalid integer: read unexpected character";
const std::string LIST_IN_EOF = "list in: end of file";

struct Outcome {
    std::string err;
    std::string out;
    int signal = 0;
    int exitStatus = -1;
};

void runOps(textio::DeckReader& deck, const std::vector<std::string>& ops)
{
    for (const std::string& op : ops) {
        if (op == "L") {
            textio::readLabel(deck);
        } else if (op == "C") {
            textio::closeDeck(deck);
        } else if (op.rfind("O:", 0) == 0) {
            textio::openDeck(deck, op.c_str() + 2);
        } else {
            double reals[16] = {};
            std::int32_t ints[16] = {};
            textio::ValueDest dests[16];
            for (std::size_t k = 0; k < op.size() && k < 16; ++k) {
                dests[k] = op[k] == 'I' ? textio::asInteger(ints[k]) : textio::asReal(reals[k]);
            }
            textio::readValues(deck, dests, op.size());
        }
    }
}

std::string slurp(int fd)
{
    std::string s;
    ::lseek(fd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<std::size_t>(n));
    return s;
}

// Forks a child that starts up as a program, opens the deck in `dir` and
// runs the operations; standard output and standard error go to files.
Outcome runInChild(const std::string& dir, const std::vector<std::string>& ops, bool dropRoot)
{
    char errName[] = "/tmp/deck-err-XXXXXX";
    char outName[] = "/tmp/deck-out-XXXXXX";
    const int errFd = ::mkstemp(errName);
    const int outFd = ::mkstemp(outName);
    ::unlink(errName);
    ::unlink(outName);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);  // aborts are expected; leave no core files
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        if (dropRoot) testsupport::dropRootInChild();
        // As a fresh program: units at start-up, every I/O flag clear.
        textio::startUp();
        textio::ioState() = textio::IoState{};
        static textio::DeckReader deck;
        textio::openDeck(deck, DECK);
        runOps(deck, ops);
        ::_exit(0);  // no failure: the test will say so
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Outcome o;
    o.err = slurp(errFd);
    o.out = slurp(outFd);
    ::close(errFd);
    ::close(outFd);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    if (WIFEXITED(status)) o.exitStatus = WEXITSTATUS(status);
    return o;
}

const std::string FULL_LABEL(76, 'x');

const std::vector<FailureCase> CASES = {
    // Opening.
    {"MissingDeck",
     DeckKind::MISSING,
     "",
     {},
     "open: No such file or directory\r\napparent state: unit 1 named driftbody.ent\r\n"
     "lately writing direct unformatted external IO\r\n"},
    {"UnreadableDeck",
     DeckKind::UNREADABLE,
     "T\n1.0\n",
     {},
     "open: Permission denied\r\napparent state: unit 1 named driftbody.ent\r\n"
     "lately writing direct unformatted external IO\r\n"},
    // A close changes no I/O state, and a failed open keeps the new name.
    {"OpenAfterClose",
     DeckKind::FILE,
     "T\n1.0\n",
     {"L", "R", "C", "O:other.ent"},
     "open: No such file or directory\r\napparent state: unit 1 named other.ent\r\n"
     "last format: list io\r\nlately reading sequential formatted external IO\r\n"},

    // Label lines at the end of the deck.
    {"EmptyDeck", DeckKind::FILE, "", {"L"}, duringLabel("fmt: end of file")},
    {"LabelDueAfterTheLastLine",
     DeckKind::FILE,
     "T\n1.0\n",
     {"L", "R", "L"},
     duringLabel("fmt: end of file")},
    {"ShortLastLabelWithoutLineEnd",
     DeckKind::FILE,
     "T\n1.0\nPlanets",
     {"L", "R", "L"},
     duringLabel("fmt: end of file")},
    {"LabelCutByCtrlZ",
     DeckKind::FILE,
     "T\n1.0\nPlan\x1A"
     "ets and more text than seventy-six columns ............\n",
     {"L", "R", "L"},
     duringLabel("fmt: end of file")},

    // A read started after the end was met.
    {"LabelAfterUnendedValueLine",
     DeckKind::FILE,
     "T\n1.0",
     {"L", "R", "L"},
     duringLabel("read start: end of file")},
    {"ValuesAfterUnendedValueLine",
     DeckKind::FILE,
     "T\n1.0",
     {"L", "R", "R"},
     duringValues("read start: end of file")},
    {"ValuesAfterFullLabelWithoutLineEnd",
     DeckKind::FILE,
     "T\n" + FULL_LABEL,
     {"L", "L", "R"},
     duringValues("read start: end of file")},

    // The end of the deck while values are still needed.
    {"ValuesMissing", DeckKind::FILE, "T\n1.0 2.0\n", {"L", "RRR"}, duringValues(LIST_IN_EOF)},
    {"ValuesMissingAfterUnendedLine",
     DeckKind::FILE,
     "T\n1.0 2.0",
     {"L", "RRR"},
     duringValues(LIST_IN_EOF)},
    {"ValuesMissingAfterComma", DeckKind::FILE, "T\n1.0,", {"L", "RR"}, duringValues(LIST_IN_EOF)},
    {"CtrlZBeforeTheValues",
     DeckKind::FILE,
     "T\n1.0\n\x1A"
     "2.0\n",
     {"L", "R", "R"},
     duringValues(LIST_IN_EOF)},
    // Even a running repeat count ends at an end of file met earlier in the read.
    {"RepeatMeetsTheEnd", DeckKind::FILE, "T\n3*1.5", {"L", "RRR"}, duringValues(LIST_IN_EOF)},

    // Values that are no numbers.
    {"LetterAmongReals",
     DeckKind::FILE,
     "T\n1.0 x 3.0\n",
     {"L", "RRR"},
     duringValues(INVALID_NUMBER)},
    {"ShortLineRunsIntoALetterLabel",
     DeckKind::FILE,
     "T\n1.0 2.0\nPlanets: a e i\n",
     {"L", "RRR"},
     duringValues(INVALID_NUMBER)},
    {"BlankLineTakenAsLabel",
     DeckKind::FILE,
     "\nCentral mass\n1.0\n",
     {"L", "R"},
     duringValues(INVALID_NUMBER)},
    {"LoneMinusThenBlank", DeckKind::FILE, "T\n- 2\n", {"L", "RR"}, duringValues(INVALID_NUMBER)},
    {"LonePlusAtLineEnd", DeckKind::FILE, "T\n+\n2\n", {"L", "RR"}, duringValues(INVALID_NUMBER)},
    {"LonePointThenTab", DeckKind::FILE, "T\n.\t2\n", {"L", "RR"}, duringValues(INVALID_NUMBER)},
    {"LoneMinusAtEndOfFile", DeckKind::FILE, "T\n-", {"L", "R"}, duringValues(INVALID_NUMBER)},
    {"RepeatCountAtEndOfFile", DeckKind::FILE, "T\n2*", {"L", "RR"}, duringValues(INVALID_NUMBER)},
    {"LoneCrIsNoLineEnd",
     DeckKind::FILE,
     "T\n1.0\r2.0\n",
     {"L", "RR"},
     duringValues(INVALID_NUMBER)},
    {"PointThenLetter", DeckKind::FILE, "T\n.e5\n", {"L", "R"}, duringValues(INVALID_NUMBER)},

    // Repeat counts.
    {"NegativeRepeatCount", DeckKind::FILE, "T\n-2*5\n", {"L", "RR"}, duringValues(BAD_REPEAT)},
    {"ZeroRepeatCount", DeckKind::FILE, "T\n0*5\n", {"L", "RR"}, duringValues(BAD_REPEAT)},
    {"EmptyRepeatCount", DeckKind::FILE, "T\n*5\n", {"L", "RR"}, duringValues(BAD_REPEAT)},
    {"RepeatCountOfFortyOneDigits",
     DeckKind::FILE,
     "T\n1" + std::string(40, '0') + "*5\n",
     {"L", "RR"},
     duringValues(BAD_REPEAT)},
    {"RepeatCountBeyond32Bits",
     DeckKind::FILE,
     "T\n2147483648*5\n",
     {"L", "RR"},
     duringValues(BAD_REPEAT)},

    // Exponents.
    {"ExponentLetterAtLineEnd",
     DeckKind::FILE,
     "T\n1.0e\n",
     {"L", "R"},
     duringValues(EXPONENT_FIELD)},
    {"ExponentSignThenBlank",
     DeckKind::FILE,
     "T\n1.5e+ 2\n",
     {"L", "R"},
     duringValues(EXPONENT_FIELD)},
    {"SignOnlyExponentWithoutDigit",
     DeckKind::FILE,
     "T\n1.5-,\n",
     {"L", "R"},
     duringValues(EXPONENT_FIELD)},
    {"DegreesGluedToTheValue",
     DeckKind::FILE,
     "T\n30deg\n",
     {"L", "R"},
     duringValues(EXPONENT_FIELD)},
    {"ExponentLetterAtEndOfFile",
     DeckKind::FILE,
     "T\n1.5d",
     {"L", "R"},
     duringValues(EXPONENT_FIELD)},
    {"ExponentAboveTheLimit",
     DeckKind::FILE,
     "T\n1e100000000\n",
     {"L", "R"},
     duringValues(EXPONENT_FIELD)},
    {"NegativeExponentAboveTheLimit",
     DeckKind::FILE,
     "T\n1-999999999\n",
     {"L", "R"},
     duringValues(EXPONENT_FIELD)},

    // Integers.
    {"IntegerWithPoint", DeckKind::FILE, "T\n3.\n", {"L", "I"}, duringValues(INVALID_INTEGER)},
    {"IntegerWithFraction", DeckKind::FILE, "T\n3.0\n", {"L", "I"}, duringValues(INVALID_INTEGER)},
    {"IntegerStartingWithPoint",
     DeckKind::FILE,
     "T\n.5\n",
     {"L", "I"},
     duringValues(INVALID_INTEGER)},
    {"IntegerWithExponentLetter",
     DeckKind::FILE,
     "T\n3e0\n",
     {"L", "I"},
     duringValues(INVALID_INTEGER)},
    {"IntegerWithExponentD",
     DeckKind::FILE,
     "T\n1.0 3D1\n",
     {"L", "RI"},
     duringValues(INVALID_INTEGER)},
    {"IntegerAbove32Bits",
     DeckKind::FILE,
     "T\n3000000000\n",
     {"L", "I"},
     duringValues(INVALID_INTEGER)},
    {"IntegerBelow32Bits",
     DeckKind::FILE,
     "T\n-2147483649\n",
     {"L", "I"},
     duringValues(INVALID_INTEGER)},
    {"IntegerOverflowingToInfinity",
     DeckKind::FILE,
     "T\n1+999\n",
     {"L", "I"},
     duringValues(INVALID_INTEGER)},

    // A file that reports a read error: a folder named as the deck opens,
    // and its first read fails. A value read first leaves "direct" in place.
    {"DeckIsAFolderAtALabel",
     DeckKind::DIRECTORY,
     "",
     {"L"},
     duringLabel("list in: Is a directory")},
    {"DeckIsAFolderAtValues",
     DeckKind::DIRECTORY,
     "",
     {"R"},
     report("list in: Is a directory", "list io", "reading direct formatted external")},

    // The two reference runs: driftbody's deck with "1.0e" as its last
    // value, and pointgrad's with a letter among a planet's reals.
    {"ReferenceExponentWithoutDigit",
     DeckKind::FILE,
     "Test body: a (AU)  e  i  lnod  lper (deg)\n2.7691 0.0758 10.594 80.305 153.3\nNumber of "
     "planets\n2\n"
     "Planets: a e i lnod lper m\n5.2026 0.0485 1.303 100.46 14.75 9.5479e-04\n"
     "9.5549 0.0555 2.489 113.67 92.43 2.8589e-04\ndt (years)  nsteps\n100.0 5\nCentral mass "
     "(Msun)\n1.0e\n",
     {"L", "RRRRR", "L", "I", "L", "RRRRRR", "RRRRRR", "L", "RI", "L", "R"},
     duringValues(EXPONENT_FIELD)},
    {"ReferenceLetterAmongReals",
     DeckKind::FILE,
     "Central mass (solar masses)\n1.0\nSmall body: a  e  i  lnod  lper\n2.7691 0.0758 10.594 "
     "80.305 153.3\n"
     "Number of planets\n2\nPlanets: a  e  i  lnod  lper  m\n5.2026 0.0485 1.303 100.46 14.75 "
     "9.5479e-04\n"
     "9.5549 0.0555 x 113.67 92.43 2.8589e-4\n",
     {"L", "R", "L", "RRRRR", "L", "I", "L", "RRRRRR", "RRRRRR"},
     duringValues(INVALID_NUMBER)},
};

class DeckFailures : public ::testing::TestWithParam<std::tuple<FailureCase, bool>> {};

TEST_P(DeckFailures, ReportsExactly)
{
    const auto& [c, crlf] = GetParam();
    const std::string dir = makeTempDir("deckfail");
    const std::string path = dir + "/" + DECK;
    std::string bytes = c.deck;
    if (crlf) {
        bytes.clear();
        for (char ch : c.deck) {
            if (ch == '\n') bytes += '\r';
            bytes += ch;
        }
    }
    switch (c.kind) {
        case DeckKind::FILE:
            writeFile(path, bytes);
            break;
        case DeckKind::MISSING:
            break;
        case DeckKind::UNREADABLE:
            writeFile(path, bytes);
            ::chmod(path.c_str(), 0);
            break;
        case DeckKind::DIRECTORY:
            ::mkdir(path.c_str(), 0777);
            break;
    }
    const Outcome o = runInChild(dir, c.ops, c.kind == DeckKind::UNREADABLE);
    removeTree(dir);
    EXPECT_EQ(o.signal, SIGABRT) << "exit status " << o.exitStatus;
    EXPECT_EQ(o.err, c.report);
    EXPECT_EQ(o.out, "");
}

// Each deck once with LF and once with CR LF line ends; the reports are the same.
std::vector<std::tuple<FailureCase, bool>> withLineEnds()
{
    std::vector<std::tuple<FailureCase, bool>> all;
    for (const FailureCase& c : CASES) {
        all.emplace_back(c, false);
        if (c.kind == DeckKind::FILE || c.kind == DeckKind::UNREADABLE) all.emplace_back(c, true);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Table, DeckFailures, ::testing::ValuesIn(withLineEnds()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_CrLf" : "_Lf");
                         });

}  // namespace
