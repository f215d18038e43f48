// Gauss's rings for a whole planetary system: every planet against the
// rings of all the others.
#include "secular/rings.h"

#include "pool.h"

namespace secular {

namespace {

struct SystemJob {
    const ElementSet* planets;
    const Ring* rings;
    int n;
    double Mcentral;
    const RingQuadrature* quadrature;
    RingDrift* out;
};

// Planet p against the others in cyclic order after it (the order of the
// force sums): the same inputs in the same order on whichever thread.
void planetUnit(void* context, int p)
{
    const SystemJob& job = *static_cast<const SystemJob*>(context);
    // job.rings holds the rings twice over: the n - 1 after p's own are
    // the others in cyclic order.
    const double gm = GAUSS_K2 * (job.Mcentral + job.planets[p].m);
    job.out[p] = ringDrift(job.rings[p], gm, job.rings + p + 1, job.n - 1, *job.quadrature);
}

}  // namespace

bool ringSystemDrift(const ElementSet* planets, int count, double Mcentral,
                     const RingQuadrature& quadrature, RingDrift* out)
{
    Ring rings[2 * BODY_SLOTS];
    const int n = count < BODY_SLOTS ? count : BODY_SLOTS;
    for (int q = 0; q < n; ++q) {
        rings[q] = makeRing(planets[q], GAUSS_K2 * planets[q].m);
        rings[n + q] = rings[q];
    }
    SystemJob job{planets, rings, n, Mcentral, &quadrature, out};
    // One unit per planet on the core's pool once a planet's work
    // (n - 1 rings on 16 to 64 points, some 0.1 microsecond each) outweighs
    // a hand-over; below PARALLEL_PLANETS the calling thread does it all.
    constexpr int PARALLEL_PLANETS = 8;
    detail::runUnits(&planetUnit, &job, n, n >= PARALLEL_PLANETS ? workerThreads() : 1);
    bool all = true;
    for (int p = 0; p < n; ++p) {
        all = all && out[p].converged;
    }
    return all;
}

double ringSystemPotential(const ElementSet* planets, int count, const RingDrift* drifts, int p)
{
    // For the pair (p, q): <1/Delta> = -<r_p . grad 1/Delta>_p - <r_q . grad 1/Delta>_q.
    // q is ring s - 1 of p (q = p + s, cyclic) and p is ring n - s - 1 of q.
    double R = 0.0;
    for (int s = 1; s < count; ++s) {
        const int q = (p + s) % count;
        const double gm = GAUSS_K2 * planets[q].m;
        R = R - gm * (drifts[p].radial[s - 1] + drifts[q].radial[count - s - 1]);
    }
    return R;
}

}  // namespace secular
