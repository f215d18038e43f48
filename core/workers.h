// The executor behind the fast pair sums: one fixed pool of worker threads,
// created once at start-up, that shares out the units of one job at a time.
//
// This is the only run-wide state of the core. A job is a function over unit
// numbers 0..units-1; each unit writes only its own outputs, so which thread
// runs it changes no result. Internal to the core; the programs see only
// startWorkers() and workerThreads() of secular/core.h.
#pragma once

#include <atomic>

namespace secular::detail {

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
// The same in two stages: no thread takes a unit >= firstStage while a unit
// below it is still unclaimed. Units of the second stage may wait for the
// first at a StageGate.
// `meanwhile`, when given, runs once on the calling thread after the
// workers are called in and before it takes units itself: work of the
// caller's own that touches nothing the units touch.
void runStagedUnits(UnitFunction unit, void* context, int units, int firstStage,
                    int participants, void (*meanwhile)(void*) = nullptr,
                    void* meanwhileContext = nullptr);

// A gate inside one job run by runStagedUnits(firstStage = count): units
// 0..count-1 are all done before any unit that waits at the gate goes on.
// No thread takes a second-stage unit while a first-stage one is unclaimed,
// so every first-stage unit is held by a running thread when a later one
// waits: the gate cannot close for good.
class StageGate {
public:
    void reset(int count)
    {
        count_ = count;
        done_.store(0, std::memory_order_relaxed);
    }
    void pass() { done_.fetch_add(1, std::memory_order_release); }
    void wait() const;  // returns once count units have passed

private:
    std::atomic<int> done_{0};
    int count_ = 0;
};

// Whether SECDRIFT_REFERENCE=1 asked startWorkers() for the reference path.
bool referenceForced();

}  // namespace secular::detail
