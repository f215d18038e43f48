// Checks shared by the whole-program tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"

namespace testsupport {

// The run ended by itself with status 0 and wrote nothing on standard error.
inline void expectCleanEnd(const ProgramRun& out)
{
    EXPECT_EQ(out.r.exitStatus, 0);
    EXPECT_EQ(out.r.signal, 0);
    EXPECT_EQ(out.r.err, "");
}

// The number after the first word of the first line whose first word is
// `name` (a table such as secfreq --proper's); NaN, and a failure, when no
// line has it.
inline double valueOf(const std::string& out, const std::string& name)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        double v = NAN;
        if (words >> first && first == name && words >> v) return v;
    }
    ADD_FAILURE() << "no line " << name << " in:\n" << out;
    return NAN;
}

// Mode name ("g2", "s2") -> frequency ("/yr) from `secfreq --modes
// evolucion.sal` run in `dir` (`secfreq` the built program's path): the
// first row of each mode.
inline std::map<std::string, double> secfreqModes(const std::string& secfreq,
                                                  const std::string& dir)
{
    const ChildResult r = runChild(secfreq, {"--modes", "evolucion.sal"}, dir);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    std::map<std::string, double> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string mode;
        int planet = 0;
        double nu = 0.0;
        if (words >> mode >> planet >> nu && !out.count(mode)) out[mode] = nu;
    }
    return out;
}

// A mode of a run in a fixture of modes (tests/fixtures/nbody/giants-modes.txt:
// one line a run, its name first, then mode names each followed by its
// frequency): the number after `mode` on the line of `run`; 0, and a
// failure, when there is none.
inline double fixtureMode(const std::string& path, const std::string& run, const std::string& mode)
{
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::vector<std::string> words;
        for (std::string word; w >> word;)
            words.push_back(word);
        if (words.empty() || words[0] != run) continue;
        for (std::size_t k = 1; k + 1 < words.size(); ++k) {
            if (words[k] == mode) return std::stod(words[k + 1]);
        }
    }
    ADD_FAILURE() << "no " << mode << " in " << path;
    return 0.0;
}

}  // namespace testsupport
