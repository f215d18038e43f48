// The three programs as the whole-program tests run them: each one's built
// binary, the deck it reads and the record file it writes in its working
// folder, and runs of it in a fresh folder.
//
// The binaries' paths come from the test target's compile definitions
// (POINTGRAD_BIN, DRIFTBODY_BIN, DRIFTSYS_BIN); a program the target was not
// given has an empty path, so this header serves every target alike.
#pragma once

#include <string>
#include <vector>

#include "child.h"

namespace testsupport {

struct ProgramFiles {
    const char* name;    // the program's name
    std::string binary;  // the built program's path, empty when not given
    const char* deck;    // the deck it reads
    const char* output;  // the record file it writes
};

namespace programpaths {
#ifdef POINTGRAD_BIN
inline const char* const POINTGRAD = POINTGRAD_BIN;
#else
inline const char* const POINTGRAD = "";
#endif
#ifdef DRIFTBODY_BIN
inline const char* const DRIFTBODY = DRIFTBODY_BIN;
#else
inline const char* const DRIFTBODY = "";
#endif
#ifdef DRIFTSYS_BIN
inline const char* const DRIFTSYS = DRIFTSYS_BIN;
#else
inline const char* const DRIFTSYS = "";
#endif
}  // namespace programpaths

inline const ProgramFiles POINTGRAD_FILES{"pointgrad", programpaths::POINTGRAD, "pointgrad.ent",
                                          "pointgrad.sal"};
inline const ProgramFiles DRIFTBODY_FILES{"driftbody", programpaths::DRIFTBODY, "driftbody.ent",
                                          "driftbody.sal"};
inline const ProgramFiles DRIFTSYS_FILES{"driftsys", programpaths::DRIFTSYS, "driftsys.ent",
                                         "evolucion.sal"};

// The program of that name; nullptr for any other name.
inline const ProgramFiles* programFiles(const std::string& name)
{
    for (const ProgramFiles* p : {&POINTGRAD_FILES, &DRIFTBODY_FILES, &DRIFTSYS_FILES})
        if (name == p->name) return p;
    return nullptr;
}

// The built program of that name; empty when there is none.
inline std::string programPath(const std::string& name)
{
    const ProgramFiles* p = programFiles(name);
    return p == nullptr ? std::string() : p->binary;
}

// runProgram for one of the programs: `times` runs without arguments on
// `deckText` (no deck when empty) after `before` in its output file.
inline ProgramRun runDeck(const ProgramFiles& p, const std::string& deckText, int times = 1,
                          const std::string& before = "")
{
    return runProgram(p.binary, p.deck, deckText, p.output, times, before);
}

// runWithArguments for the program of that name.
inline ProgramRun runNamed(const std::string& name, const std::vector<std::string>& args,
                           const std::string& deckText, const std::vector<std::string>& env = {})
{
    const ProgramFiles* p = programFiles(name);
    if (p == nullptr) return {};
    return runWithArguments(p->binary, args, p->deck, deckText, p->output, env);
}

}  // namespace testsupport
