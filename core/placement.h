// CPU placement of the pool's worker threads. Internal to the core.
#pragma once

#include <sched.h>

namespace secular::detail {

// Where the workers start, on a process that may run on only a few CPUs:
// worker k on the k-th of them, counting from the one after the main
// thread's, so that the main thread's comes last and more workers than
// CPUs wrap round. On more CPUs the scheduler finds idle ones for new
// threads on its own, and choosing for it was measured to cost 5-15 %.
constexpr int MAX_PLACED_CPUS = 3;

struct Placement {
    bool used = false;
    cpu_set_t allowed;
    int order[MAX_PLACED_CPUS];
    int count = 0;
};

// The placement for workers started from the calling thread, now.
Placement placementFromHere();

// Creates thread k (1-based: the caller is 0) running entry(arg), detached,
// where `placement` says; false if it could not be created.
bool startPlacedThread(void* (*entry)(void*), void* arg, int k, const Placement& placement);

}  // namespace secular::detail
