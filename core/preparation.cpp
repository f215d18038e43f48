// Preparation, the first stage of a job: each orbit in parts, sampled where
// asked, its copy-side samples put in lane order, its weights formed, and
// the check for NaNs other than the processor's default one (reduction.cpp
// says why they matter).
#include "pipeline.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace secular::detail {

namespace {

// The NaN an invalid operation makes on this processor (x86: the negative
// quiet NaN 0xFFF8000000000000). Formed at run time: a compiler folding 0/0
// may pick another.
std::uint64_t defaultNanBits()
{
    static const std::uint64_t nanBits = [] {
        volatile double zero = 0.0;
        const double n = zero / zero;
        return std::bit_cast<std::uint64_t>(n);
    }();
    return nanBits;
}

// Whether any of v[0..n-1] is a NaN other than the default one.
bool holdsForeignNan(const double* v, int n, std::uint64_t nanBits)
{
    bool foreign = false;
    for (int k = 0; k < n; ++k) {
        const bool isNan = v[k] != v[k];
        foreign |= isNan && std::bit_cast<std::uint64_t>(v[k]) != nanBits;
    }
    return foreign;
}

bool foreignNan(double v, std::uint64_t nanBits)
{
    return holdsForeignNan(&v, 1, nanBits);
}

// The orbit that preparation unit u belongs to: the last whose first part is <= u.
int orbitOfUnit(const Job& job, int u)
{
    // The first whose first part is past u, so the one before it.
    const JobOrbit* past = std::ranges::upper_bound(job.orbits, job.orbits + job.orbitCount, u, {},
                                                    &JobOrbit::firstPart);
    return static_cast<int>(past - job.orbits) - 1;
}

}  // namespace

// A copy-side orbit's samples are padded past N with repeats of the last
// sample, so that no lane ever meets an uninitialised value. The weights
// are the reference's t*t with t = r/a, once per sample.
void prepareUnit(const Job& job, int u)
{
    Store& store = *job.store;
    const int k = orbitOfUnit(job, u);
    const JobOrbit& o = job.orbits[k];
    const int part = u - o.firstPart;
    const int N = job.N;
    // Samples [jBegin, jEnd) of the orbit, 0-based; the last part also pads.
    const int jBegin = part * o.partLength;
    const int jEnd = part == o.parts - 1 ? N : jBegin + o.partLength;
    if (o.sampleInto != nullptr) {
        sampleOrbitPart(*o.table, *o.sampleInto, o.slot, N, o.scheme, jBegin + 1, jEnd);
    }
    const double* xs = o.samples->xRow(o.slot);
    const double* ys = o.samples->yRow(o.slot);
    const double* zs = o.samples->zRow(o.slot);
    const double* rs = o.samples->rRow(o.slot);
    const double a = o.elements->a;

    const std::uint64_t nanBits = defaultNanBits();
    const int n = jEnd - jBegin;
    ForeignNans& foreign = store.foreign[u];
    foreign.samples = holdsForeignNan(xs + jBegin, n, nanBits);
    foreign.samples |= holdsForeignNan(ys + jBegin, n, nanBits);
    foreign.samples |= holdsForeignNan(zs + jBegin, n, nanBits);
    foreign.weights = holdsForeignNan(rs + jBegin, n, nanBits);
    foreign.weights |= foreignNan(a, nanBits);
    foreign.weights |= foreignNan(o.elements->e, nanBits);
    foreign.mass = foreignNan(o.elements->m, nanBits);

    const int padEnd = part == o.parts - 1 ? job.paddedN : jEnd;
    if ((o.sides & COPY_SIDE) != 0) {
        for (int j = jBegin; j < padEnd; ++j) {
            const int src = j < N ? j : N - 1;
            store.x[k][j] = xs[src];
            store.y[k][j] = ys[src];
            store.z[k][j] = zs[src];
        }
    }
    const bool weighted = ((o.sides & COPY_SIDE) != 0 && job.copyWeighted) ||
                          ((o.sides & PERTURBER_SIDE) != 0 && job.pertWeighted);
    if (weighted) {
        for (int j = jBegin; j < padEnd; ++j) {
            const double t = rs[j < N ? j : N - 1] / a;
            store.w[k][j] = t * t;
        }
    }
}

bool averagingMeetsForeignNan(const Job& job, const JobAveraging& av)
{
    const Store& store = *job.store;
    auto meets = [&](int slot, bool weighted, bool massive) {
        const JobOrbit& o = job.orbits[av.orbit[slot - 1]];
        bool foreign = false;
        for (int part = 0; part < o.parts; ++part) {
            const ForeignNans& f = store.foreign[o.firstPart + part];
            foreign |= f.samples || (weighted && f.weights) || (massive && f.mass);
        }
        return foreign;
    };
    bool foreign = false;
    for (int s = 1; s <= av.C; ++s) {
        foreign |= meets(s, job.copyWeighted, false);
    }
    for (int s = av.first; s <= av.last; ++s) {
        foreign |= meets(s, job.pertWeighted, true);
    }
    return foreign;
}

}  // namespace secular::detail
