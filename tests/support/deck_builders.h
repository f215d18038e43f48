// The decks of driftsys and driftbody as the tests write them, from their
// parts: the planets' lines, "dt nsteps" on one line, the central mass.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Each planet's line ended by a line feed.
inline std::string planetLines(const std::vector<std::string>& planets)
{
    std::string s;
    for (const std::string& p : planets)
        s += p + "\n";
    return s;
}

// The count line holds `np` when it is not empty (a count that is not the
// number of lines given, or not a number at all), else the number of planets.
inline std::string planetCount(const std::vector<std::string>& planets, const std::string& np)
{
    return np.empty() ? std::to_string(planets.size()) : np;
}

inline std::string driftsysDeck(const std::vector<std::string>& planets,
                                const std::string& dtAndSteps, const std::string& np = "",
                                const std::string& mass = "1.0")
{
    return "Number of planets\n" + planetCount(planets, np) + "\nPlanets: a e i lnod lper m\n" +
           planetLines(planets) + "dt (years)  nsteps\n" + dtAndSteps + "\nCentral mass\n" + mass +
           "\n";
}

// `body` is the test body's line, a e i lnod lper.
inline std::string driftbodyDeck(const std::string& body, const std::vector<std::string>& planets,
                                 const std::string& dtAndSteps, const std::string& np = "",
                                 const std::string& mass = "1.0")
{
    return "Test body: a e i lnod lper\n" + body + "\nNumber of planets\n" +
           planetCount(planets, np) + "\nPlanets: a e i lnod lper m\n" + planetLines(planets) +
           "dt (years)  nsteps\n" + dtAndSteps + "\nCentral mass\n" + mass + "\n";
}

}  // namespace testsupport
