// secular/execution.h: how an averaging is carried out (vector target,
// threads, the reference path, caller work done meanwhile), the programs'
// run options, and the worker pool. Part of secular/core.h.
#pragma once

namespace secular {

// ------------------------------------------------------------- execution
//
// How an averaging is carried out never changes its results: the fast
// path (the reference's arithmetic vectorised across copy-side samples,
// with its units shared among threads) gives the reference's RsecMatrix,
// Rsec, Rmax and enc bit for bit, for every vector target and thread count.
// One Execution value says how a call runs; the default is the programs'
// own: the widest vector target, every thread of the pool.

enum class VectorTarget {
    SCALAR,  // portable C++, four independent lanes
    SSE2,    // two lanes (x86-64 baseline)
    AVX2,    // four lanes
    AVX512,  // eight lanes (AVX-512F)
    WIDEST,  // the widest of the above this processor runs
};
// Built into this binary and runnable on this processor (WIDEST always is).
bool vectorTargetAvailable(VectorTarget target);
// The target WIDEST stands for.
VectorTarget widestVectorTarget();
const char* vectorTargetName(VectorTarget target);

// Work of the caller's own, run once on the calling thread while the pool's
// threads sample and sum: it must touch nothing the averaging reads or
// writes. A reference to a callable the caller keeps alive for the call.
class CallerWork {
public:
    CallerWork() = default;
    template <class F>
    explicit CallerWork(F& work) : run_(&invoke<F>), work_(&work)
    {}
    explicit operator bool() const { return run_ != nullptr; }
    void operator()() const { run_(work_); }

private:
    template <class F>
    static void invoke(void* work)
    {
        (*static_cast<F*>(work))();
    }
    void (*run_)(void*) = nullptr;
    void* work_ = nullptr;
};

enum class Threading {
    // The units shared among the pool's threads (see startWorkers), with
    // the pool's working stores: one evaluation at a time, concurrent
    // callers wait for each other.
    POOL,
    // Everything on the calling thread, vectorised, with working stores of
    // that thread's own (about 2.3 MB, allocated on its first such call and
    // kept until it ends). No state is shared with any other call, so any
    // number of threads may each evaluate a point of their own at once.
    CALLING_THREAD,
};

struct Execution {
    // The plain scalar reference pair sums, and every slot sampled by
    // sampleOrbit one after another, on the calling thread: the arithmetic
    // every other choice must match bit for bit, for comparison and timing.
    bool reference = false;
    VectorTarget target = VectorTarget::WIDEST;  // an unavailable one runs the reference
    int threads = 0;  // POOL: threads sharing the units, caller included; 0 = all
    Threading threading = Threading::POOL;
    CallerWork meanwhile;  // run once before the results are in, when given
};

// What a program is asked for from its environment, read once at start-up:
//   SECDRIFT_THREADS    threads sharing the pair sums, the caller included;
//                       unset, 0 or unreadable: every core; 1: no worker thread
//   SECDRIFT_REFERENCE  1: the reference path (Execution::reference)
struct RunOptions {
    int threads = 0;              // for startWorkers: 0 = every core
    bool reference = false;       // Execution::reference for every averaging of the run
    Execution execution() const;  // how the program's averagings run
};
RunOptions runOptionsFromEnvironment();

inline constexpr int MAX_WORKER_THREADS = 64;  // capacity of the pool, caller included

// The CPUs this process may run on: its affinity mask, as taskset, Slurm or
// a container set it (all the machine's when the mask cannot be read), at
// least 1. What "every core" means for the pool and for a program's own threads.
int availableCores();

// Starts the pool once, with `threads` threads sharing the units, the
// caller included (0 = every core, at most MAX_WORKER_THREADS). Call it once,
// after textio::startUp(): workers are created with SIGINT, SIGTERM, SIGFPE
// and SIGABRT blocked, so the process's handlers run on the main thread.
// Later calls change nothing. Without it every averaging runs on the
// calling thread.
void startWorkers(int threads);
// Threads that can share the pair sums, the caller included (1 before startWorkers).
int workerThreads();

}  // namespace secular
