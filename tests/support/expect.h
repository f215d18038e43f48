// Checks shared by the whole-program tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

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

}  // namespace testsupport
