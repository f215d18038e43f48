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
// the caller included, and returns when every unit is done. Units are claimed
// in increasing order from a shared ticket, so a thread that the machine
// preempts holds up one unit, not a slice. participants is clamped to
// 1..workerThreads(); 1 runs everything inline, in order.
// One job at a time: concurrent callers wait for each other. A unit must not
// itself call runUnits.
using UnitFunction = void (*)(void* context, int unit);
void runUnits(UnitFunction unit, void* context, int units, int participants);

// A gate inside one job: units 0..count-1 (the first stage) are all done
// before any unit that waits at the gate goes on. Units are claimed in
// increasing order, so every first-stage unit is already held by a running
// thread when a later one waits: the gate cannot close for good.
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
