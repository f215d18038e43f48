// The folder of a run that is killed and resumed: its deck, its output
// file (which starts with an earlier run's line, so the run's own bytes
// begin past the start of the file), the uninterrupted reference, and how
// many steps' records a file holds.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <unistd.h>

#include "child.h"
#include "decks.h"
#include "spawn.h"

namespace reliability {

struct Reference {
    std::string output;  // the whole output file, earlier line included
    std::string console;
    std::chrono::steady_clock::duration runTime;
};

// The text without its first n lines.
inline std::string dropLines(const std::string& text, std::size_t n)
{
    std::size_t at = 0;
    for (std::size_t k = 0; k < n && at < text.size(); ++k) {
        const std::size_t lf = text.find('\n', at);
        at = lf == std::string::npos ? text.size() : lf + 1;
    }
    return text.substr(at);
}

struct RunFiles {
    const ProgramFiles& program;
    std::string dir;
    std::vector<std::string> args;              // the run's options
    std::vector<std::string> planets = GIANTS;  // the deck's planets

    bool body() const { return program.name == std::string("driftbody"); }
    std::string earlier() const { return "an earlier run's line\r\n"; }
    std::string checkpoint() const { return body() ? "driftbody.ckp" : "driftsys.ckp"; }
    std::string outputPath() const { return dir + "/" + program.output; }
    std::string output() const { return testsupport::readFile(outputPath()); }
    void startOutput() const
    {
        testsupport::writeFile(outputPath(), earlier());
        ::unlink((dir + "/" + checkpoint()).c_str());
    }
    std::string deck(int steps) const
    {
        if (body()) return driftbodyDeck("1.0 " + std::to_string(steps), "1.0", planets);
        return driftsysDeck("10.0 " + std::to_string(steps), "1.0", planets);
    }

    // Writes the deck of `steps` steps and runs it to its end.
    Reference reference(int steps) const
    {
        testsupport::writeFile(dir + "/" + program.deck, deck(steps));
        startOutput();
        const auto start = std::chrono::steady_clock::now();
        const Ended e = runToEnd(program.binary, dir, std::chrono::seconds(60), {}, args);
        const auto runTime = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(e.hung);
        EXPECT_EQ(e.exitStatus, 0) << e.err;
        EXPECT_EQ(e.err, "");
        return {output(), e.out, runTime};
    }

    // Steps whose records are all in `file` (a torn last line not counted).
    std::size_t stepsOnFile(const std::string& file) const
    {
        std::size_t lines = countLines(file) - countLines(earlier());
        if (body()) return lines > 0 ? lines - 1 : 0;  // the header first
        return lines / GIANTS.size();
    }
};

}  // namespace reliability
