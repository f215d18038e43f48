// The driver of the fast averaging pipeline (pipeline.h): one averaging on a
// body table, or a batch of averagings over a bank, becomes one job of
// orbits and averagings, planned, run on the pool in two stages, and
// reduced; what the job cannot carry goes to the reference, which has the
// last word everywhere.
#include "pipeline.h"

#include "pool.h"

namespace secular {

namespace {

using detail::Job;
using detail::JobAveraging;
using detail::JobOrbit;
using detail::Store;

VectorTarget targetOf(const Execution& how)
{
    return how.target == VectorTarget::WIDEST ? widestVectorTarget() : how.target;
}

void runCallerWork(void* work)
{
    (*static_cast<const CallerWork*>(work))();
}

void runMeanwhile(const Execution& how)
{
    if (how.meanwhile) {
        how.meanwhile();
    }
}

// A job with no orbit and no averaging yet, for `profile`.
Job& emptyJob(Store& store, const CoreProfile& profile, VectorTarget target)
{
    Job& job = store.job;
    job.orbitCount = 0;
    job.averagingCount = 0;
    job.profile = &profile;
    job.copyWeighted = profile.copyScheme == SamplingScheme::TRUE_ANOMALY;
    job.pertWeighted = profile.perturberScheme == SamplingScheme::TRUE_ANOMALY;
    job.N = profile.N;
    job.paddedN =
        (profile.N + detail::PAIR_LANE_PAD - 1) / detail::PAIR_LANE_PAD * detail::PAIR_LANE_PAD;
    unsigned features = 0;
    features |= job.copyWeighted ? detail::WEIGHT_COPY : 0u;
    features |= job.pertWeighted ? detail::WEIGHT_PERTURBER : 0u;
    features |= profile.tracksRmax ? detail::TRACK_DISTANCE : 0u;
    features |= profile.checksCloseApproach ? detail::CHECK_HILL : 0u;
    job.kernel = detail::kernelFor(target, features);
    job.store = &store;
    return job;
}

// Slot `slot` of `table` and `samples` named on `side`: the job orbit that
// holds it, added on first naming. `index` maps whatever numbers the
// caller's orbits (slot or bank orbit) to job orbits, -1 for none yet. An
// orbit is sampled in the job when `sample` says so for a side naming it,
// with the copy side's scheme when both do.
int nameOrbit(Job& job, int* index, int key, const BodyTable& table, OrbitSamples& samples,
              int slot, unsigned side, bool sample)
{
    const CoreProfile& profile = *job.profile;
    if (index[key] < 0) {
        JobOrbit& o = job.orbits[job.orbitCount];
        o.elements = &table.slot(slot);
        o.hill = table.rhill(slot);
        o.samples = &samples;
        o.slot = slot;
        o.sides = 0;
        o.sampleInto = nullptr;
        o.table = &table;
        o.scheme = side == detail::COPY_SIDE ? profile.copyScheme : profile.perturberScheme;
        index[key] = job.orbitCount++;
    }
    JobOrbit& o = job.orbits[index[key]];
    o.sides |= side;
    if (side == detail::COPY_SIDE) {
        o.scheme = profile.copyScheme;
    }
    if (sample) {
        o.sampleInto = &samples;
    }
    return index[key];
}

// Plans and runs the job on the pool, the caller's work meanwhile.
void runJob(Job& job, const Execution& how)
{
    detail::planJob(job, detail::threadsFor(how));
    auto unit = [](void* context, int u) {
        const Job& j = *static_cast<const Job*>(context);
        if (u < j.preparationUnits) {
            detail::prepareUnit(j, u);
        } else {
            detail::pairUnit(j, u - j.preparationUnits);
        }
    };
    detail::runStagedUnits(unit, &job, job.preparationUnits + job.pairUnits, job.preparationUnits,
                           job.threads, how.meanwhile ? &runCallerWork : nullptr,
                           const_cast<CallerWork*>(&how.meanwhile));
}

// Slots 1..C (and the perturbers) sampled with sampleOrbit, one after another.
void samplePlain(const BodyTable& bodies, OrbitSamples& samples, const CoreProfile& profile, int C,
                 int firstPerturber, int lastPerturber, Sampling sampling)
{
    if (sampling != Sampling::NONE) {
        for (int c = 1; c <= C; ++c) {
            sampleOrbit(bodies, samples, c, profile.N, profile.copyScheme);
        }
    }
    if (sampling == Sampling::ALL) {
        for (int p = firstPerturber; p <= lastPerturber; ++p) {
            sampleOrbit(bodies, samples, p, profile.N, profile.perturberScheme);
        }
    }
}

// Whether the job can carry averaging av of a batch: the fixed capacities
// of the store and of the tables hold it.
bool fitsJob(const SharedAveraging& av, int N)
{
    if (av.C < 1 || av.C > MAX_COPY_SLOTS || N < 1 || N > MAX_SAMPLES || av.rs == nullptr ||
        av.firstPerturber < 1 || av.lastPerturber > BODY_SLOTS) {
        return false;
    }
    auto named = [&](int s) {
        const int k = av.orbit[s - 1];
        return k >= 1 && k <= MAX_BANK_ORBITS;
    };
    for (int s = 1; s <= av.C; ++s) {
        if (!named(s)) {
            return false;
        }
    }
    for (int s = av.firstPerturber; s <= av.lastPerturber; ++s) {
        if (!named(s)) {
            return false;
        }
    }
    return true;
}

// One averaging of a batch by the reference, on tables of the store
// holding its orbits in its slots; the empty result for one that has no
// perturber or does not fit.
AveragingResult referenceOnOwnTables(Store& store, const OrbitBank& bank, const SharedAveraging& av,
                                     const CoreProfile& profile)
{
    if (av.lastPerturber < av.firstPerturber || !fitsJob(av, profile.N)) {
        return detail::emptyResult();
    }
    auto load = [&](int s) {
        const int k = av.orbit[s - 1];
        store.bodies.slot(s) = bank.orbit(k);
        store.bodies.rhill(s) = bank.rhill(k);
        for (int j = 1; j <= profile.N; ++j) {
            store.samples.x(s, j) = bank.xRow(k)[j - 1];
            store.samples.y(s, j) = bank.yRow(k)[j - 1];
            store.samples.z(s, j) = bank.zRow(k)[j - 1];
            store.samples.r(s, j) = bank.rRow(k)[j - 1];
        }
    };
    for (int s = 1; s <= av.C; ++s) {
        load(s);
    }
    for (int s = av.firstPerturber; s <= av.lastPerturber; ++s) {
        load(s);
    }
    return averageDisturbingFunctionReference(store.bodies, store.samples, profile, av.C,
                                              av.firstPerturber, av.lastPerturber, *av.rs);
}

// The reference path of a batch: the caller's work first, the orbits named
// sampled one after another where asked (as a job would: the copy side's
// scheme where both sides name one), then the reference, one averaging
// after another.
void referenceBatch(Store& store, OrbitBank& bank, SharedAveraging* batch, int count,
                    const CoreProfile& profile, const Execution& how, Sampling sampling)
{
    runMeanwhile(how);
    unsigned char sides[MAX_BANK_ORBITS] = {};
    for (int a = 0; a < count; ++a) {
        const SharedAveraging& av = batch[a];
        if (!fitsJob(av, profile.N)) {
            continue;
        }
        for (int s = 1; s <= av.C; ++s) {
            sides[av.orbit[s - 1] - 1] |= detail::COPY_SIDE;
        }
        for (int s = av.firstPerturber; s <= av.lastPerturber; ++s) {
            sides[av.orbit[s - 1] - 1] |= detail::PERTURBER_SIDE;
        }
    }
    for (int k = 1; k <= MAX_BANK_ORBITS && sampling != Sampling::NONE; ++k) {
        const bool copy = (sides[k - 1] & detail::COPY_SIDE) != 0;
        if (copy || (sides[k - 1] != 0 && sampling == Sampling::ALL)) {
            sampleOrbit(bank.tableOf(k), bank.samplesOf(k), OrbitBank::slotOf(k), profile.N,
                        copy ? profile.copyScheme : profile.perturberScheme);
        }
    }
    for (int a = 0; a < count; ++a) {
        batch[a].result = referenceOnOwnTables(store, bank, batch[a], profile);
    }
}

// At most MAX_JOB_AVERAGINGS averagings of a batch as one job.
void runBatch(Store& store, OrbitBank& bank, SharedAveraging* batch, int count,
              const CoreProfile& profile, VectorTarget target, const Execution& how,
              Sampling sampling)
{
    Job& job = emptyJob(store, profile, target);
    int index[MAX_BANK_ORBITS];
    for (int& k : index) {
        k = -1;
    }
    for (int a = 0; a < count; ++a) {
        SharedAveraging& sa = batch[a];
        JobAveraging& av = job.averagings[job.averagingCount++];
        const bool fits = fitsJob(sa, profile.N);
        av.C = sa.C;
        av.first = sa.firstPerturber;
        av.last = sa.lastPerturber;
        av.P = sa.lastPerturber - sa.firstPerturber + 1;
        av.rs = sa.rs;
        av.result = &sa.result;
        av.pooled = fits && av.P > 0;
        if (!fits) {
            continue;
        }
        auto name = [&](int s, unsigned side) {
            const int k = sa.orbit[s - 1];
            const bool sample = sampling == Sampling::ALL ||
                                (sampling == Sampling::COPIES && side == detail::COPY_SIDE);
            av.orbit[s - 1] = nameOrbit(job, index, k - 1, bank.tableOf(k), bank.samplesOf(k),
                                        OrbitBank::slotOf(k), side, sample);
        };
        for (int s = 1; s <= av.C; ++s) {
            name(s, detail::COPY_SIDE);
        }
        for (int s = av.first; s <= av.last; ++s) {
            name(s, detail::PERTURBER_SIDE);
        }
    }
    runJob(job, how);
    for (int a = 0; a < count; ++a) {
        const JobAveraging& av = job.averagings[a];
        if (!av.pooled) {
            *av.result = detail::emptyResult();  // the matrix stays untouched
        } else if (detail::averagingMeetsForeignNan(job, av)) {
            // The reference overwrites every entry the pair sums gave.
            *av.result = referenceOnOwnTables(store, bank, batch[a], profile);
        } else {
            *av.result = detail::reduceAveraging(job, av);
        }
    }
}

}  // namespace

void averageSharedOrbits(OrbitBank& bank, SharedAveraging* batch, int count,
                         const CoreProfile& profile, const Execution& how, Sampling sampling)
{
    if (count <= 0) {
        runMeanwhile(how);
        return;
    }
    const VectorTarget target = targetOf(how);
    detail::StoreHold hold(how);
    if (how.reference || !vectorTargetAvailable(target)) {
        referenceBatch(hold.store(), bank, batch, count, profile, how, sampling);
        return;
    }
    // A batch larger than a job holds runs as consecutive jobs, the
    // caller's work in the first.
    Execution rest = how;
    rest.meanwhile = CallerWork{};
    for (int first = 0; first < count; first += detail::MAX_JOB_AVERAGINGS) {
        const int n =
            count - first < detail::MAX_JOB_AVERAGINGS ? count - first : detail::MAX_JOB_AVERAGINGS;
        runBatch(hold.store(), bank, batch + first, n, profile, target, first == 0 ? how : rest,
                 sampling);
    }
}

AveragingResult averageDisturbingFunction(const BodyTable& bodies, OrbitSamples& samples,
                                          const CoreProfile& profile, int C, int firstPerturber,
                                          int lastPerturber, RsecMatrix& rs, const Execution& how,
                                          Sampling sampling)
{
    const VectorTarget target = targetOf(how);
    const bool fits = C >= 1 && C <= MAX_COPY_SLOTS && profile.N >= 1 && profile.N <= MAX_SAMPLES &&
                      firstPerturber >= 1 && lastPerturber <= BODY_SLOTS &&
                      vectorTargetAvailable(target);
    if (how.reference || !fits || lastPerturber < firstPerturber) {
        // As the programs always did: the slots sampled one after another,
        // then the reference pair sums (which leave an empty range alone).
        runMeanwhile(how);
        samplePlain(bodies, samples, profile, C, firstPerturber, lastPerturber, sampling);
        if (lastPerturber < firstPerturber) {
            return detail::emptyResult();
        }
        return averageDisturbingFunctionReference(bodies, samples, profile, C, firstPerturber,
                                                  lastPerturber, rs);
    }

    detail::StoreHold hold(how);
    Job& job = emptyJob(hold.store(), profile, target);
    int index[BODY_SLOTS];
    for (int& k : index) {
        k = -1;
    }
    AveragingResult result;
    JobAveraging& av = job.averagings[job.averagingCount++];
    av.C = C;
    av.first = firstPerturber;
    av.last = lastPerturber;
    av.P = lastPerturber - firstPerturber + 1;
    av.rs = &rs;
    av.result = &result;
    av.pooled = true;
    for (int s = 1; s <= C; ++s) {
        av.orbit[s - 1] = nameOrbit(job, index, s - 1, bodies, samples, s, detail::COPY_SIDE,
                                    sampling != Sampling::NONE);
    }
    for (int s = firstPerturber; s <= lastPerturber; ++s) {
        av.orbit[s - 1] = nameOrbit(job, index, s - 1, bodies, samples, s, detail::PERTURBER_SIDE,
                                    sampling == Sampling::ALL);
    }
    runJob(job, how);
    if (detail::averagingMeetsForeignNan(job, av)) {
        // The reference overwrites every entry the pair sums gave.
        return averageDisturbingFunctionReference(bodies, samples, profile, C, firstPerturber,
                                                  lastPerturber, rs);
    }
    return detail::reduceAveraging(job, av);
}

}  // namespace secular
