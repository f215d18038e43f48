// secular/core.h: the secular core shared by pointgrad, driftbody and driftsys.
//
// Orbits are sampled at equally spaced points, the direct disturbing function
// is averaged over every pair of sampled points of two orbits, forward
// differences of that average against stepped copies of slot 1 give its
// partials, and Lagrange's equations turn them into secular rates.
//
// Units: AU, solar masses, days inside the core; radians inside the core.
// Rates leave per year (angles in degrees per year), except pointgrad's dMrdt,
// which stays in radians per day. A degree value v enters as DEG*v and a
// radian value w leaves as w/DEG.
//
// Slot and sample numbers in this API are 1-based: slots 1..20, samples
// 1..500. Storage is 0-based, reached only through the accessors of
// secular/records.h.
//
// The core keeps no state besides its worker pool and the pool's working
// store (secular/execution.h): every operation works on tables its caller owns.
// Every grouping and summation order in the implementation is deliberate:
// the last printed digits of the records depend on them.
//
// This header gathers the core's whole interface: secular/constants.h
// (constants, conversions, refusal predicates), secular/records.h
// (elements, tables, profiles, results), secular/execution.h (how an
// averaging is carried out, run options, the pool) and, below, the
// operations: sampling, averaging, partials and rates.
#pragma once

#include "secular/constants.h"
#include "secular/execution.h"
#include "secular/records.h"

#include <cassert>
#include <span>

namespace secular {

// --------------------------------------------------------------- operations

// Eccentric anomaly E for mean anomaly M (radians): fixed-point iteration
// E <- M + e*sin E from (sigma*KEPLER_START)*e + M, returning the newest
// iterate once two differ by at most KEPLER_TOL. A run that falls into a
// cycle of doubles returns the cycle's member of smallest residual; one not
// ended after 1e8 iterations is finished by bisection (see kepler.cpp).
// Meant for |e| < 1: check keplerEccentricityAdmissible first.
double solveKepler(double M, double e);

// Fills samples 1..N of `slot` from that slot's elements; touches nothing else.
void sampleOrbit(const BodyTable& bodies, OrbitSamples& samples, int slot, int N,
                 SamplingScheme scheme);

// Samples jFirst..jLast (within 1..N) of sampleOrbit(slot, N, scheme), the
// same doubles: each sample depends only on the slot's elements, N and j,
// so a slot can be sampled in parts on several threads.
void sampleOrbitPart(const BodyTable& bodies, OrbitSamples& samples, int slot, int N,
                     SamplingScheme scheme, int jFirst, int jLast);

// Sum over the perturber's samples l = 1..N of the pair terms
// ((1/d)*wc)*w_l between sample j of copy slot c and sample l of perturber
// slot p, wc being the copy-side weight (1 for MEAN_LONGITUDE). Updates Rmax
// and enc where the profile says so; enc gets p - (firstPerturber - 1).
double pairSum(const BodyTable& bodies, const OrbitSamples& samples, const CoreProfile& profile,
               int c, int j, int p, double wc, int firstPerturber, double& Rmax, int& enc);

// --------------------------------------------------------------- averaging

// Which slots an averaging samples first, with the profile's N and schemes,
// in the same job as its pair sums (the same samples as sampleOrbit).
enum class Sampling {
    NONE,    // every slot already sampled
    COPIES,  // slots 1..C (a batch: every orbit named on the copy side)
    ALL,     // the copy slots and the perturber slots (a batch: every orbit named)
};

// Zeroes and fills Rs(1..C, firstPerturber..lastPerturber) in loop order
// (j, c, p, l), normalises, and returns Rsec, Rmax and enc. Every slot must
// already be sampled with the profile's N and schemes. No perturber
// (last < first) leaves the matrix untouched, Rsec = 0, Rmax = RMAX_START.
// The plain scalar implementation: the reference every other path matches.
AveragingResult averageDisturbingFunctionReference(const BodyTable& bodies,
                                                   const OrbitSamples& samples,
                                                   const CoreProfile& profile, int C,
                                                   int firstPerturber, int lastPerturber,
                                                   RsecMatrix& rs);

// One averaging: the reference's contract and bits, with the slots
// `sampling` names sampled first, run as `how` says. A slot range or sample
// count outside the fixed capacities runs the reference.
AveragingResult averageDisturbingFunction(const BodyTable& bodies, OrbitSamples& samples,
                                          const CoreProfile& profile, int C, int firstPerturber,
                                          int lastPerturber, RsecMatrix& rs,
                                          const Execution& how = {},
                                          Sampling sampling = Sampling::NONE);

// ------------------------------------------- averagings that share orbits
//
// driftsys evaluates every planet of a step against all the others, so each
// planet is the body of one averaging and a perturber in all the others.
// A sample depends only on its orbit's elements, so an OrbitBank holds such
// orbits sampled once, and a batch of averagings names, for each slot, the
// bank orbit that fills it. The batch runs as one job whose units are
// (averaging, copy slot, perturber slot, block of copy-side samples) over
// all of its averagings.

inline constexpr int MAX_BANK_ORBITS = 4 * BODY_SLOTS;  // 16 planets and four copies each

// Orbits with their elements, Hill radii and samples, numbered 1..MAX_BANK_ORBITS.
// About 1.3 MB: give it static storage or put it on the heap.
class OrbitBank {
public:
    ElementSet& orbit(int k) { return tables_[table(k)].slot(slot(k)); }
    const ElementSet& orbit(int k) const { return tables_[table(k)].slot(slot(k)); }
    double& rhill(int k) { return tables_[table(k)].rhill(slot(k)); }
    double rhill(int k) const { return tables_[table(k)].rhill(slot(k)); }
    // Sample j (1..MAX_SAMPLES) of orbit k, AU.
    double& x(int k, int j) { return samples_[table(k)].x(slot(k), j); }
    double& y(int k, int j) { return samples_[table(k)].y(slot(k), j); }
    double& z(int k, int j) { return samples_[table(k)].z(slot(k), j); }
    double& r(int k, int j) { return samples_[table(k)].r(slot(k), j); }
    // Row of orbit k: element [j-1] is sample j.
    const double* xRow(int k) const { return samples_[table(k)].xRow(slot(k)); }
    const double* yRow(int k) const { return samples_[table(k)].yRow(slot(k)); }
    const double* zRow(int k) const { return samples_[table(k)].zRow(slot(k)); }
    const double* rRow(int k) const { return samples_[table(k)].rRow(slot(k)); }
    // The body table and sample store behind orbits first..first+19 (first =
    // 1, 21, 41, 61): orbit k is their slot k - first + 1.
    const BodyTable& tableOf(int k) const { return tables_[table(k)]; }
    BodyTable& tableOf(int k) { return tables_[table(k)]; }
    const OrbitSamples& samplesOf(int k) const { return samples_[table(k)]; }
    OrbitSamples& samplesOf(int k) { return samples_[table(k)]; }
    static int slotOf(int k) { return slot(k); }

private:
    static int table(int k)
    {
        assert(k >= 1 && k <= MAX_BANK_ORBITS);
        return (k - 1) / BODY_SLOTS;
    }
    static int slot(int k)
    {
        assert(k >= 1 && k <= MAX_BANK_ORBITS);
        return (k - 1) % BODY_SLOTS + 1;
    }
    BodyTable tables_[MAX_BANK_ORBITS / BODY_SLOTS];
    OrbitSamples samples_[MAX_BANK_ORBITS / BODY_SLOTS];
};

// One averaging of a batch: slot s of its body table is bank orbit
// orbit[s - 1] (elements and Hill radius), for s = 1..C and
// firstPerturber..lastPerturber.
struct SharedAveraging {
    int orbit[BODY_SLOTS] = {};
    int C = 0;
    int firstPerturber = 0;
    int lastPerturber = 0;
    RsecMatrix* rs = nullptr;  // filled as by averageDisturbingFunction
    AveragingResult result;    // out: Rsec, Rmax, enc
};
inline constexpr int MAX_SHARED_AVERAGINGS = 20;  // averagings of one batch

// Every averaging of batch[0..count-1] (count <= MAX_SHARED_AVERAGINGS)
// over the bank's samples, as one job: each one's matrix and result as the
// reference gives them on a BodyTable and OrbitSamples holding its orbits
// in its slots, for every execution. Sampling::ALL samples every orbit named
// first, Sampling::COPIES those named on a copy side (an orbit named on both
// sides takes the copy side's scheme): the same samples as sampleOrbit
// gives. An averaging whose slots, orbits or counts lie outside the fixed
// capacities, or that has no perturber, gets the empty result and leaves
// its matrix untouched.
void averageSharedOrbits(OrbitBank& bank, SharedAveraging* batch, int count,
                         const CoreProfile& profile, const Execution& how = {},
                         Sampling sampling = Sampling::NONE);

// The working tables of one averaging, owned by a caller for a whole run:
// the body table, its samples and the matrix S(c, p). OrbitSamples alone is
// 320 KB: give this static storage or put it on the heap.
struct CoreTables {
    BodyTable bodies;
    OrbitSamples samples;
    RsecMatrix rs;
};

// ------------------------------------------- a system's step in one job
//
// Every body of a system against all the others (driftsys's classic
// rates): each body and its four stepped copies sampled once into one bank
// (body q in orbit 5q - 4, its copies in 5q - 3 .. 5q), and one averaging
// per body against all the others in cyclic order after it, run as one
// job. The same bits as one plain averaging per body (evaluateSecular under
// DRIFTSYS_PROFILE with the others in slots 6.. in that order).
inline constexpr int MAX_MUTUAL_BODIES = BODY_SLOTS - 4;  // the copies and the others fit a table
struct MutualStepTables {  // about 1.3 MB: give it static storage or put it on the heap
    OrbitBank bank;
    BodyTable copies;  // where one body's copies are formed
    SharedAveraging batch[MAX_MUTUAL_BODIES];
    RsecMatrix rs[MAX_MUTUAL_BODIES];
};

// Body p's classical rates into rates[p - 1] and its Rsec into Rsec[p - 1],
// p = 1..bodies.size() (<= MAX_MUTUAL_BODIES), run as `how` says: its caller
// work, when given, runs once on this thread while the worker threads sum.
void mutualStepRates(std::span<const ElementSet> bodies, double Mcentral, MutualStepTables& tables,
                     RateSet* rates, double* Rsec, const Execution& how = {});

// -------------------------------------------------------- partials, rates

// Slots 2..C become slot 1 with one element stepped (e, i, lnod, lper, a).
void makePerturbedCopies(BodyTable& bodies, const CoreProfile& profile);

// Forward differences (Rs(c,p) - Rs(1,p))/step, summed over p in slot order.
RsecPartials elementPartials(const RsecMatrix& rs, int firstPerturber, int lastPerturber,
                             const CoreProfile& profile);

// Lagrange's planetary equations (Murray & Dermott, eqs. 6.145-6.150) for slot 1,
// converted to per year and degrees per year.
RateSet secularRates(const ElementSet& slot1, const RsecPartials& partials, double Mcentral,
                     const CoreProfile& profile);

struct Evaluation {
    AveragingResult averaging;  // Rsec, Rmax, enc
    RsecPartials partials;      // forward-difference partials of Rsec
    RateSet rates;              // secular rates of slot 1
};

// The whole chain for slot 1: copies, sampling of slots 1..C (and, with
// Sampling::ALL, of the perturber slots with the profile's perturber
// scheme), averaging of slots 1..C against firstPerturber()..lastPerturber,
// partials and rates, run as `how` says.
Evaluation evaluateSecular(BodyTable& bodies, OrbitSamples& samples, RsecMatrix& rs,
                           const CoreProfile& profile, int lastPerturber, double Mcentral,
                           Sampling sampling, const Execution& how = {});

}  // namespace secular
