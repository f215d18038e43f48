// The executor behind the fast pair sums: one fixed pool of worker threads,
// created once at start-up, that runs a job's units in static slices.
//
// This is the only run-wide state of the core. A job is a function over unit
// numbers 0..units-1; each unit writes only its own outputs, so which thread
// runs it changes no result. Internal to the core; the programs see only
// startWorkers() and workerThreads() of secular/core.h.
#pragma once

namespace secular::detail {

// Runs unit(context, u) for u = 0..units-1 on `participants` threads, the
// caller included, and returns when every unit is done. Participant k runs
// the contiguous slice [k*units/participants, (k+1)*units/participants).
// participants is clamped to 1..workerThreads(); 1 runs everything inline.
// One job at a time: callers serialise (the fast path holds its own lock).
using UnitFunction = void (*)(void* context, int unit);
void runUnits(UnitFunction unit, void* context, int units, int participants);

// Whether SECDRIFT_REFERENCE=1 asked startWorkers() for the reference path.
bool referenceForced();

}  // namespace secular::detail
