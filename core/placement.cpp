// Where the pool's worker threads start (placement.h).
#include "placement.h"

#include "secular/execution.h"

#include <thread>

#include <pthread.h>

namespace secular {

int availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) {
            return n;
        }
    }
    const unsigned h = std::thread::hardware_concurrency();
    return h > 0 ? static_cast<int>(h) : 1;
}

}  // namespace secular

namespace secular::detail {

Placement placementFromHere()
{
    Placement p;
    CPU_ZERO(&p.allowed);
    const int here = sched_getcpu();
    if (here < 0 || here >= CPU_SETSIZE ||
        sched_getaffinity(0, sizeof(p.allowed), &p.allowed) != 0 || !CPU_ISSET(here, &p.allowed) ||
        CPU_COUNT(&p.allowed) < 2 || CPU_COUNT(&p.allowed) > MAX_PLACED_CPUS) {
        return p;
    }
    for (int i = 1; i <= CPU_SETSIZE; ++i) {
        const int cpu = (here + i) % CPU_SETSIZE;
        if (CPU_ISSET(cpu, &p.allowed)) {
            p.order[p.count++] = cpu;
        }
    }
    p.used = true;
    return p;
}

// On few CPUs a new thread was often queued
// next to the thread that made it, and the scheduler took longer to spread
// them than a whole run lasts (pointgrad on two CPUs with two threads: as
// slow as with one). So there it is created on a CPU of its own and, once
// queued there, allowed back onto every CPU of the process: it stays where
// it started while it is busy, and no thread is bound, so the scheduler
// keeps its say when other work arrives.
bool startPlacedThread(void* (*entry)(void*), void* arg, int k, const Placement& placement)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return false;
    }
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    bool placed = false;
    if (placement.used) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(placement.order[(k - 1) % placement.count], &one);
        placed = pthread_attr_setaffinity_np(&attr, sizeof(one), &one) == 0;
    }
    pthread_t thread;
    const int made = pthread_create(&thread, &attr, entry, arg);
    pthread_attr_destroy(&attr);
    if (made != 0) {
        return false;
    }
    if (placed) {
        pthread_setaffinity_np(thread, sizeof(placement.allowed), &placement.allowed);
    }
    return true;
}

}  // namespace secular::detail
