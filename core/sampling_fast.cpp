// Orbit sampling shared among the worker threads: one unit per slot, each
// exactly sampleOrbit on that slot, so the samples are the same bits in
// whatever order or on whatever thread the slots are done.
#include "sampling_fast.h"

#include "pool.h"

namespace secular {

namespace {

// Below this many samples in all, a slot or two cost less than waking a thread.
constexpr int MIN_SAMPLES_TO_SHARE = 400;

// Threads for `samples` samples: the reference path times the programs as
// they were, all on one thread, and the calling thread alone touches no
// shared state.
int participants(int samples, const Execution& how)
{
    if (samples < MIN_SAMPLES_TO_SHARE || how.reference) {
        return 1;
    }
    return detail::threadsFor(how);
}

struct SamplingJob {
    const BodyTable* bodies;
    OrbitSamples* samples;
    int firstSlot;
    int N;
    SamplingScheme scheme;
};

void sampleUnit(void* context, int u)
{
    const SamplingJob& job = *static_cast<const SamplingJob*>(context);
    sampleOrbit(*job.bodies, *job.samples, job.firstSlot + u, job.N, job.scheme);
}

}  // namespace

void sampleOrbits(const BodyTable& bodies, OrbitSamples& samples, int firstSlot, int lastSlot,
                  int N, SamplingScheme scheme, const Execution& how)
{
    const int slots = lastSlot - firstSlot + 1;
    if (slots <= 0) {
        return;
    }
    SamplingJob job{&bodies, &samples, firstSlot, N, scheme};
    detail::runUnits(&sampleUnit, &job, slots, participants(slots * N, how));
}

namespace {

struct BankSamplingJob {
    OrbitBank* bank;
    int first;
    int N;
    SamplingScheme scheme;
};

void sampleBankUnit(void* context, int u)
{
    const BankSamplingJob& job = *static_cast<const BankSamplingJob*>(context);
    const int k = job.first + u;
    sampleOrbit(job.bank->tableOf(k), job.bank->samplesOf(k), OrbitBank::slotOf(k), job.N,
                job.scheme);
}

}  // namespace

void sampleBankOrbits(OrbitBank& bank, int first, int last, int N, SamplingScheme scheme,
                      const Execution& how)
{
    const int orbits = last - first + 1;
    if (orbits <= 0) {
        return;
    }
    BankSamplingJob job{&bank, first, N, scheme};
    detail::runUnits(&sampleBankUnit, &job, orbits, participants(orbits * N, how));
}

}  // namespace secular
