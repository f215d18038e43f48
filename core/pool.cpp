// The worker pool: created once, fixed size, no allocation after start-up.
// Workers spin briefly after each job (the next one usually follows within
// microseconds: driftbody and driftsys call the core once per step, with
// only the step's records between) and then sleep on their own slot, so an
// idle program costs no CPU.
#include "pool.h"

#include "placement.h"

#include "secular/core.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <thread>

#include <pthread.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace secular {

namespace {

// How long a thread polls before it sleeps: long enough to bridge the
// calling thread's own work between two jobs (a step's rates, record and
// time line), short enough not to matter to anything else on the machine.
constexpr auto SPIN_TIME = std::chrono::microseconds(200);

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

// Waits until `word` differs from `seen` and returns its new value: polls for
// SPIN_TIME, then sleeps in the kernel. `asleep` is up while the thread may
// be asleep: whoever changes the word and then finds it down knows the
// thread will see the change without a wake-up call, and saves the call.
std::uint32_t awaitChange(const std::atomic<std::uint32_t>& word, std::uint32_t seen,
                          std::atomic<bool>& asleep)
{
    std::uint32_t now = word.load(std::memory_order_acquire);
    if (now != seen) {
        return now;
    }
    const auto until = std::chrono::steady_clock::now() + SPIN_TIME;
    for (;;) {
        for (int k = 0; k < 64; ++k) {
            cpuRelax();
            now = word.load(std::memory_order_acquire);
            if (now != seen) {
                return now;
            }
        }
        if (std::chrono::steady_clock::now() >= until) {
            break;
        }
    }
    for (;;) {
        asleep.store(true, std::memory_order_seq_cst);
        word.wait(seen, std::memory_order_seq_cst);
        asleep.store(false, std::memory_order_relaxed);
        now = word.load(std::memory_order_acquire);
        if (now != seen) {
            return now;
        }
    }
}

// Each participant of a job owns a share of each stage's units, as one
// word per stage (a lane): job number, end and next unit of the share. The
// owner claims from its own lane, a line no other thread touches until the
// owner's share runs low; a thread whose lane is empty takes units from the
// others' lanes. Which thread runs a unit never changes its result, since
// a unit writes only its own outputs.
//
// Every claim is a compare-and-swap that checks the job number, so a thread
// that arrives late never takes a unit of a job it has not read: no unit
// runs twice or under the wrong job.
constexpr int UNIT_BITS = 24;
constexpr std::uint64_t UNIT_MASK = (std::uint64_t{1} << UNIT_BITS) - 1;
constexpr std::uint64_t JOB_MASK = (std::uint64_t{1} << (64 - 2 * UNIT_BITS)) - 1;
constexpr int STAGES = 2;

std::uint64_t laneOf(std::uint64_t job, std::uint64_t end, std::uint64_t next)
{
    return (job << (2 * UNIT_BITS)) | (end << UNIT_BITS) | next;
}

// Each worker polls, then sleeps on, a word of its own: a call wakes only
// the workers it needs, and the others stay asleep.
struct alignas(64) WorkerSlot {
    std::atomic<std::uint32_t> go{0};  // bumped by the caller to call worker k in
    std::atomic<bool> asleep{false};   // worker k may be asleep on go
};

struct alignas(64) Lane {
    std::atomic<std::uint64_t> word{0};  // job, end, next unit
};

// First-stage units a participant ran, tagged with the job number: stored
// once per job, when the participant's first-stage claims run out.
struct alignas(64) Tally {
    std::atomic<std::uint64_t> word{0};  // job << 32 | units
};

// Constant-initialised, with trivial destructors only: the detached workers
// sleep on it until the process ends.
struct Pool {
    std::atomic<int> threads{1};  // participants available, the calling thread included
    bool started = false;         // guarded by startLock
    WorkerSlot slots[MAX_WORKER_THREADS];
    Lane lanes[STAGES][MAX_WORKER_THREADS];
    Tally tallies[MAX_WORKER_THREADS];
    alignas(64) std::atomic<std::uint32_t> done{0};  // units of the current job finished
    std::atomic<bool> callerAsleep{false};           // the caller may be asleep on done
    // The current job, written by the caller before it publishes the job
    // number and not changed again until every unit of it is done. A thread
    // that reads them late checks the job number again afterwards.
    alignas(64) std::atomic<std::uint64_t> job{0};
    std::atomic<detail::UnitFunction> unit{nullptr};
    std::atomic<void*> context{nullptr};
    std::atomic<int> participants{0};
    std::atomic<std::uint32_t> units{0};
    std::atomic<std::uint32_t> firstStage{0};
    std::uint64_t jobs = 0;  // caller only
};

Pool pool;
std::atomic<detail::WakeHook> wakeHook{nullptr};
std::mutex startLock;
std::mutex jobLock;  // one job at a time, whoever calls

// Takes the next unit of `lane` if it belongs to `job` and is left.
bool claim(Lane& lane, std::uint64_t job, int& unit)
{
    std::uint64_t w = lane.word.load(std::memory_order_acquire);
    for (;;) {
        const std::uint64_t next = w & UNIT_MASK;
        if ((w >> (2 * UNIT_BITS)) != job || next >= ((w >> UNIT_BITS) & UNIT_MASK)) {
            return false;
        }
        if (lane.word.compare_exchange_weak(w, w + 1, std::memory_order_acq_rel,
                                            std::memory_order_acquire)) {
            unit = static_cast<int>(next);
            return true;
        }
    }
}

// Until the participants' tallies of the current job add up to the whole
// first stage: every first-stage unit done, and its writes visible here.
// The first stage is short (sampling and preparation of a few slots): poll,
// and give the processor away only if it drags on, in case the thread
// holding the last unit was preempted.
void awaitFirstStage(std::uint64_t job, int participants, std::uint32_t firstStage)
{
    for (int round = 0;; round += round < 4096 ? 1 : 0) {
        std::uint32_t sum = 0;
        for (int k = 0; k < participants; ++k) {
            const std::uint64_t w = pool.tallies[k].word.load(std::memory_order_acquire);
            sum += (w >> 32) == job ? static_cast<std::uint32_t>(w) : 0u;
        }
        if (sum == firstStage) {
            return;
        }
        if (round < 4096) {
            cpuRelax();
        } else {
            std::this_thread::yield();
        }
    }
}

// Runs units of the current job as participant `me` until none is left:
// the first stage from every lane (its own first), then the second. A
// thread reaches the second stage only when every unit of the first is
// taken, and runs a unit of it only once every unit of the first is done.
// Each thread counts its own first-stage units into a tally of its own, so
// the stages meet without a counter that every unit contends for.
//
// A thread reports the units it ran once, when its claims run out, rather
// than unit by unit: one contended addition per thread and job. The caller
// starts no new job before every unit of the current one is reported.
//
// `joined` is the last job this thread took part in. A worker that wakes
// late for one job may find the next already posted and run it; the call
// for that next job then finds it again, and must leave it alone: a second
// pass would store a first-stage tally of zero over the units the first
// pass ran, and the second stage would wait for them for ever.
void runClaims(int me, std::uint64_t& joined)
{
    std::uint64_t job = 0;
    detail::UnitFunction unit = nullptr;
    void* context = nullptr;
    int participants = 0;
    std::uint32_t units = 0;
    std::uint32_t firstStage = 0;
    if (me != 0) {
        if (const detail::WakeHook hook = wakeHook.load(std::memory_order_acquire)) {
            hook(me);
        }
    }
    for (;;) {
        job = pool.job.load(std::memory_order_acquire);
        unit = pool.unit.load(std::memory_order_relaxed);
        context = pool.context.load(std::memory_order_relaxed);
        participants = pool.participants.load(std::memory_order_relaxed);
        units = pool.units.load(std::memory_order_relaxed);
        firstStage = pool.firstStage.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (pool.job.load(std::memory_order_relaxed) == job) {
            break;
        }
    }
    if (me >= participants || job == joined) {
        return;  // called in for an earlier job that ended without it, or already in this one
    }
    joined = job;
    std::uint32_t ran = 0;
    for (int i = 0; i < participants; ++i) {
        const int k = (me + i) % participants;
        int u = 0;
        while (claim(pool.lanes[0][k], job, u)) {
            unit(context, u);
            ++ran;
        }
    }
    pool.tallies[me].word.store((job << 32) | ran, std::memory_order_release);
    bool open = firstStage == 0;
    for (int i = 0; i < participants; ++i) {
        const int k = (me + i) % participants;
        int u = 0;
        while (claim(pool.lanes[1][k], job, u)) {
            if (!open) {
                awaitFirstStage(job, participants, firstStage);
                open = true;
            }
            unit(context, u);
            ++ran;
        }
    }
    if (ran != 0) {
        const std::uint32_t finished = pool.done.fetch_add(ran, std::memory_order_seq_cst) + ran;
        if (finished == units && pool.callerAsleep.load(std::memory_order_seq_cst)) {
            pool.done.notify_one();
        }
    }
}

void workerMain(int k)
{
    std::uint32_t seen = 0;
    std::uint64_t joined = 0;
    for (;;) {
        seen = awaitChange(pool.slots[k].go, seen, pool.slots[k].asleep);
        runClaims(k, joined);
    }
}

void* workerEntry(void* k)
{
    workerMain(static_cast<int>(reinterpret_cast<std::intptr_t>(k)));
    return nullptr;
}

void startPool(int threads)
{
    std::lock_guard<std::mutex> hold(startLock);
    if (pool.started) {
        return;
    }
    pool.started = true;
    int want = threads <= 0 ? availableCores() : threads;
    if (want > MAX_WORKER_THREADS) {
        want = MAX_WORKER_THREADS;
    }

    const detail::Placement placement = detail::placementFromHere();

    // The process's handlers for these run on the main thread only: every
    // worker starts, and stays, with them blocked.
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGFPE);
    sigaddset(&blocked, SIGABRT);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    int made = 1;
    for (int k = 1; k < want; ++k) {
        void* arg = reinterpret_cast<void*>(static_cast<std::intptr_t>(k));
        if (!detail::startPlacedThread(&workerEntry, arg, k, placement)) {
            break;  // fewer threads than asked: the results do not depend on it
        }
        made = k + 1;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pool.threads.store(made, std::memory_order_release);
}

}  // namespace

void startWorkers(int threads)
{
    startPool(threads);
}

int workerThreads()
{
    return pool.threads.load(std::memory_order_acquire);
}

namespace detail {

int threadsFor(const Execution& how)
{
    if (how.threading == Threading::CALLING_THREAD) {
        return 1;
    }
    return how.threads <= 0 ? workerThreads() : how.threads;
}

void setWakeHook(WakeHook hook)
{
    wakeHook.store(hook, std::memory_order_release);
}

void runStagedUnits(UnitFunction unit, void* context, int units, int firstStage, int participants,
                    void (*meanwhile)(void*), void* meanwhileContext)
{
    const int threads = pool.threads.load(std::memory_order_acquire);
    if (participants > threads) {
        participants = threads;
    }
    if (participants > units) {
        participants = units;
    }
    if (participants <= 1) {
        if (meanwhile != nullptr) {
            meanwhile(meanwhileContext);
        }
        for (int u = 0; u < units; ++u) {
            unit(context, u);
        }
        return;
    }
    firstStage = firstStage < 0 ? 0 : (firstStage > units ? units : firstStage);
    std::lock_guard<std::mutex> hold(jobLock);
    // Every unit of the previous job is done and reported, so no thread
    // runs one of its units any more; a thread still reading its job finds
    // the job number changed and reads again.
    pool.jobs = (pool.jobs % JOB_MASK) + 1;  // 1..JOB_MASK; 0 marks no job
    const std::uint64_t job = pool.jobs;
    pool.unit.store(unit, std::memory_order_relaxed);
    pool.context.store(context, std::memory_order_relaxed);
    pool.participants.store(participants, std::memory_order_relaxed);
    pool.units.store(static_cast<std::uint32_t>(units), std::memory_order_relaxed);
    pool.firstStage.store(static_cast<std::uint32_t>(firstStage), std::memory_order_relaxed);
    pool.done.store(0, std::memory_order_relaxed);
    for (int k = 0; k < participants; ++k) {
        pool.tallies[k].word.store(0, std::memory_order_relaxed);
    }
    // Each stage's units in equal shares, participant k's share in lane k.
    const int bounds[STAGES + 1] = {0, firstStage, units};
    for (int stage = 0; stage < STAGES; ++stage) {
        const long begin = bounds[stage];
        const long length = bounds[stage + 1] - begin;
        for (int k = 0; k < participants; ++k) {
            const auto from = static_cast<std::uint64_t>(begin + length * k / participants);
            const auto to = static_cast<std::uint64_t>(begin + length * (k + 1) / participants);
            pool.lanes[stage][k].word.store(laneOf(job, to, from), std::memory_order_relaxed);
        }
    }
    pool.job.store(job, std::memory_order_release);
    // Plain stores first, so that the polling workers see them all at once;
    // only a worker that went to sleep needs the kernel to wake it. The
    // fence orders the stores before the looks at the workers' flags, as a
    // worker's raised flag comes before its last look at the word.
    for (int k = 1; k < participants; ++k) {
        std::atomic<std::uint32_t>& go = pool.slots[k].go;
        go.store(go.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (int k = 1; k < participants; ++k) {
        if (pool.slots[k].asleep.load(std::memory_order_seq_cst)) {
            pool.slots[k].go.notify_one();
        }
    }
    if (meanwhile != nullptr) {
        meanwhile(meanwhileContext);
    }
    std::uint64_t joined = 0;  // the caller takes part in every job it posts, once
    runClaims(0, joined);
    const auto total = static_cast<std::uint32_t>(units);
    for (std::uint32_t now = pool.done.load(std::memory_order_acquire); now != total;
         now = pool.done.load(std::memory_order_acquire)) {
        awaitChange(pool.done, now, pool.callerAsleep);
    }
}

void runUnits(UnitFunction unit, void* context, int units, int participants)
{
    runStagedUnits(unit, context, units, 0, participants);
}

}  // namespace detail

}  // namespace secular
