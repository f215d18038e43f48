// The executor behind the fast pair sums: one fixed pool of worker threads,
// created once at start-up, that shares out the units of one job at a time.
//
// This is the only run-wide state of the core. A job is a function over unit
// numbers 0..units-1; each unit writes only its own outputs, so which thread
// runs it changes no result. Internal to the core; the programs see only
// startWorkers() and workerThreads() of secular/core.h.
#pragma once

#include "secular/execution.h"

namespace secular::detail {

// Threads of the pool that `how` asks to share its units, the caller
// included: 1 on the calling thread alone, else its count, or every
// thread of the pool for 0.
int threadsFor(const Execution& how);

// Runs unit(context, u) for u = 0..units-1 on up to `participants` threads,
// the caller included, and returns when every unit is done. Each thread
// starts on a share of its own and then takes units left in the others'
// shares, one at a time, so a thread that the machine preempts holds up
// one unit, not a slice. participants is clamped to 1..workerThreads(); 1
// runs everything inline, in order. At most 2^24 - 1 units.
// One job at a time: concurrent callers wait for each other. A unit must not
// itself call runUnits.
using UnitFunction = void (*)(void* context, int unit);
void runUnits(UnitFunction unit, void* context, int units, int participants);
// The same in two stages: no unit >= firstStage starts before every unit
// below it is done, and the first stage's writes are visible to it.
// `meanwhile`, when given, runs once on the calling thread after the
// workers are called in and before it takes units itself: work of the
// caller's own that touches nothing the units touch.
void runStagedUnits(UnitFunction unit, void* context, int units, int firstStage, int participants,
                    void (*meanwhile)(void*) = nullptr, void* meanwhileContext = nullptr);

// For the executor's own tests: called by a worker each time it is called
// in, before it reads the job, so that a test can make a worker late at the
// one moment where lateness is hard to come by. Null (the default) for none.
using WakeHook = void (*)(int worker);
void setWakeHook(WakeHook hook);

}  // namespace secular::detail
