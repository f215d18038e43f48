// Pair units, the second stage of a job: each one row (c, p) of one
// averaging over a block of copy-side samples j, summed by the vector
// kernel, with the unit's own distance extremes and close approaches kept
// for the reduction, and the row normalised by the unit that completes it
// (reduction.cpp says why the bits are the reference's).
#include "pipeline.h"

#include <algorithm>

namespace secular::detail {

namespace {

// The averaging that pair unit u belongs to: the last whose first unit is <= u.
int averagingOfUnit(const Job& job, int u)
{
    // The first whose first unit is past u, so the one before it.
    const JobAveraging* past = std::ranges::upper_bound(
        job.averagings, job.averagings + job.averagingCount, u, {}, &JobAveraging::firstUnit);
    return static_cast<int>(past - job.averagings) - 1;
}

// The unit's extremes over its samples [jBegin, last) from the kernel's
// per-j ones: the smallest and largest d, the first j whose largest pull is
// a zero, and the last j with a close approach.
UnitResult unitExtremes(const Job& job, const PairTask& task, int last, double gm)
{
    UnitResult out;
    out.dmin = __builtin_inf();
    out.dmax = -__builtin_inf();
    out.firstZero = 0;
    out.lastHit = 0;
    if (job.profile->tracksRmax) {
        for (int j = task.jBegin; j < last; ++j) {
            out.dmin = task.dmin[j] < out.dmin ? task.dmin[j] : out.dmin;
            out.dmax = task.dmax[j] > out.dmax ? task.dmax[j] : out.dmax;
        }
        for (int j = task.jBegin; j < last; ++j) {
            double g = 0.0;
            if (largestPull(gm, task.dmin[j], task.dmax[j], g) && g == 0.0) {
                out.firstZero = j + 1;
                break;
            }
        }
    }
    if (job.profile->checksCloseApproach) {
        for (int j = last - 1; j >= task.jBegin; --j) {
            if (task.hit[j] != 0) {
                out.lastHit = j + 1;
                break;
            }
        }
    }
    return out;
}

}  // namespace

void pairUnit(const Job& job, int u)
{
    Store& store = *job.store;
    const JobAveraging& av = job.averagings[averagingOfUnit(job, u)];
    const int local = u - av.firstUnit;
    const int row = local / job.chunks;
    const int chunk = local - row * job.chunks;
    const int ci = row / av.P;  // 0-based copy slot
    const int p = av.first + (row - ci * av.P);
    const int copy = av.orbit[ci];
    const JobOrbit& pert = job.orbits[av.orbit[p - 1]];
    const int jBegin = chunk * job.chunkLength;
    const int jEnd =
        jBegin + job.chunkLength < job.paddedN ? jBegin + job.chunkLength : job.paddedN;

    // The kernel's per-j outputs; only the block's part is written and read.
    // A row split into blocks keeps its sums in the store until the last
    // block is in.
    alignas(64) double own[PADDED_SAMPLES];
    alignas(64) double dmin[PADDED_SAMPLES];
    alignas(64) double dmax[PADDED_SAMPLES];
    alignas(64) unsigned char hit[PADDED_SAMPLES];
    PairTask task{};
    task.xc = store.x[copy];
    task.yc = store.y[copy];
    task.zc = store.z[copy];
    task.wc = store.w[copy];
    task.xp = pert.samples->xRow(pert.slot);
    task.yp = pert.samples->yRow(pert.slot);
    task.zp = pert.samples->zRow(pert.slot);
    task.wp = store.w[av.orbit[p - 1]];
    task.N = job.N;
    task.jBegin = jBegin;
    task.jEnd = jEnd;
    task.hill = pert.hill;
    task.s = job.chunks == 1 ? own : store.s[av.firstRow + row];
    task.dmin = dmin;
    task.dmax = dmax;
    task.hit = hit;
    job.kernel(task);

    // The padding lanes past N are never looked at.
    const int last = jEnd < job.N ? jEnd : job.N;
    store.unit[u] = unitExtremes(job, task, last, GAUSS_K2 * pert.elements->m);

    // The unit that completes the row sums and normalises it; the acquire
    // makes the other blocks' sums visible to it.
    bool completesRow = job.chunks == 1;
    if (!completesRow) {
        std::atomic<int>& done = store.blocksDone[av.firstRow + row].n;
        if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == job.chunks) {
            // Every block of the row is in, so nothing else touches the
            // count in this job; the job's end orders the store before the
            // next one.
            done.store(0, std::memory_order_relaxed);
            completesRow = true;
        }
    }
    if (completesRow) {
        (*av.rs)(ci + 1, p) =
            normalisedRow(task.s, job.N, job.orbits[copy].elements->e, *pert.elements,
                          job.profile->pairCount(), job.copyWeighted, job.pertWeighted);
    }
}

}  // namespace secular::detail
