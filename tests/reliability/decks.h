// Decks and file checks shared by the reliability tests: each program's
// deck from its parts, the programs' paths, and the line and record
// checks that "nothing lost, nothing torn" comes down to.
#pragma once

#include <string>
#include <vector>

#include "deck_builders.h"
#include "planets.h"
#include "programs.h"

namespace reliability {

inline const std::string DRIFTSYS = DRIFTSYS_BIN;
inline const std::string DRIFTBODY = DRIFTBODY_BIN;
inline const std::string POINTGRAD = POINTGRAD_BIN;

// Two giant planets (J2000 mean elements, masses in solar masses).
inline const std::vector<std::string> GIANTS = {testsupport::JUPITER_ROUNDED,
                                                testsupport::SATURN_ROUNDED};
inline const std::string ASTEROID = "2.7691 0.0758 10.594 80.305 153.3";

using testsupport::planetLines;

// The reliability tests' decks: the giants and the asteroid unless told.
inline std::string driftsysDeck(const std::string& steps, const std::string& mass = "1.0",
                                const std::vector<std::string>& planets = GIANTS,
                                const std::string& np = "")
{
    return testsupport::driftsysDeck(planets, steps, np, mass);
}

inline std::string driftbodyDeck(const std::string& steps, const std::string& mass = "1.0",
                                 const std::vector<std::string>& planets = GIANTS,
                                 const std::string& body = ASTEROID)
{
    return testsupport::driftbodyDeck(body, planets, steps, "", mass);
}

inline std::string pointgradDeck(const std::string& mass = "1.0",
                                 const std::vector<std::string>& planets = GIANTS)
{
    return "Central mass\n" + mass + "\nSmall body: a e i lnod lper\n" + ASTEROID +
           "\nNumber of planets\n" + std::to_string(planets.size()) +
           "\nPlanets: a e i lnod lper m\n" + planetLines(planets);
}

// What each program reads and writes, by name.
using testsupport::DRIFTBODY_FILES;
using testsupport::DRIFTSYS_FILES;
using testsupport::POINTGRAD_FILES;
using testsupport::ProgramFiles;

// The lines of a text, each with its CR LF; a tail without one comes last.
inline std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

inline bool startsWith(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// A prefix of `whole` made of whole lines: empty, or ending where a line
// of `whole` ends.
inline bool wholeLinePrefix(const std::string& part, const std::string& whole)
{
    return startsWith(whole, part) &&
           (part.empty() || (part.size() >= 2 && part.compare(part.size() - 2, 2, "\r\n") == 0));
}

inline std::size_t countLines(const std::string& text)
{
    std::size_t n = 0;
    for (const char c : text)
        n += c == '\n' ? 1 : 0;
    return n;
}

}  // namespace reliability
