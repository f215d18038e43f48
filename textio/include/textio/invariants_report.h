// The conserved quantities of a run (secular/invariants.h) as the programs
// print them: at the run's start and end on standard error under
// --report, and in --check's section of the deck's start.
#pragma once

#include <string>

#include "secular/invariants.h"

namespace textio {

// "L = (Lx, Ly, Lz) Msun AU^2/day, AMD = ... Msun AU^2/day, H = ... Msun
// AU^2/day^2", every value to 17 digits, with a note when H leaves out a
// term whose potential is not known.
std::string systemInvariantsText(const secular::SystemInvariants& v);
// "h = (hx, hy, hz) AU^2/day, h_axis = ... AU^2/day, E = ... AU^2/day^2".
std::string bodyInvariantsText(const secular::BodyInvariants& v);

// On standard error, each line "<program>: report: <who>...": the start at
// t0 and the end at t1 (years), then the relative changes |dL|/|L|,
// dAMD/AMD and dH/|H|. `who` is "" or ends in ": ".
void reportSystemInvariants(const char* program, const char* who,
                            const secular::SystemInvariants& start, double t0,
                            const secular::SystemInvariants& end, double t1);
// The same for a body: the relative changes dE/|E| and dh_axis/|h| (|h| at
// the start), then `conserved`, which of them the run conserves.
void reportBodyInvariants(const char* program, const secular::BodyInvariants& start, double t0,
                          const secular::BodyInvariants& end, double t1, const char* conserved);

}  // namespace textio
