// pointgrad's computation as a library: one small body at one set of
// elements, perturbed by up to 14 planets, gives the values of pointgrad's
// record. pointgrad's program, secmap and the Python package all compute
// through here, so a point costs the same arithmetic whoever asks for it.
//
// Angles enter in degrees as a deck gives them and leave in degrees as the
// record prints them: converted to radians with one multiplication by DEG and
// back with one division, which is why a printed angle need not be the
// entered double.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "secular/core.h"
#include "secular/model.h"
#include "textio/process.h"

namespace pointgrad {

inline constexpr int MAX_POINT_PLANETS = secular::BODY_SLOTS - 6;  // slots 7..20

// A planet as a deck gives it: a (AU), e, i, lnod, lper (degrees), m (solar masses).
using PlanetElements = secular::DegreeElements;

struct PointInput {
    double Mcentral = 0.0;  // central mass, solar masses
    double a = 0.0;         // the small body's semi-major axis, AU
    double e = 0.0;         // eccentricity
    double i = 0.0;         // inclination, degrees
    double lnod = 0.0;      // longitude of the ascending node, degrees
    double lper = 0.0;      // longitude of perihelion, degrees
    int planetCount = 0;    // planets used, 0..MAX_POINT_PLANETS (a deck's np <= 0: none)
    std::array<PlanetElements, MAX_POINT_PLANETS> planets{};
    // Extra rate terms added to the averaged rates (secular/model.h); none
    // by default, and then the record is the averaging's alone.
    std::vector<secular::RateTermUse> terms;
};

// The values of pointgrad's record, in its order and units.
struct PointRecord {
    double a = 0.0;  // AU
    double e = 0.0;
    double i = 0.0;        // degrees, DEG*i/DEG
    double lnod = 0.0;     // degrees
    double lper = 0.0;     // degrees
    double dedt = 0.0;     // per year
    double didt = 0.0;     // degrees per year
    double dlnoddt = 0.0;  // degrees per year
    double dlperdt = 0.0;  // degrees per year
    double dMrdt = 0.0;    // perturbative mean-anomaly rate, radians per day
    double Rsec = 0.0;     // averaged disturbing function, AU^2/day^2
    double ratio = 0.0;    // Rsec/Rmax
};

// The record of the body at `body` (angles in radians) with `rates`, Rsec
// (AU^2/day^2) and ratio: the angles go out converted back from radians, one
// division by DEG each, as pointgrad prints them.
PointRecord pointRecord(const secular::ElementSet& body, const secular::RateSet& rates, double Rsec,
                        double ratio);
// The small body's elements in the core's units (radians; massless).
inline secular::ElementSet bodyElements(const PointInput& input)
{
    return secular::ElementSet{input.a,
                               input.e,
                               secular::DEG * input.i,
                               secular::DEG * input.lnod,
                               secular::DEG * input.lper,
                               0.0};
}
// The body's averaged rates with the input's extra terms added (the same
// bits when there is none): the body is massless, the planets its others.
secular::RateSet ratesWithTerms(const PointInput& input, const secular::ElementSet& body,
                                secular::RateSet rates);

// Why a point cannot be computed, in the words pointgrad refuses a deck
// with: the programs' one refusal type, an empty `what` meaning none.
using Refusal = textio::Refusal;

// The first reason, in pointgrad's order of checks, that the point cannot be
// computed: more than 14 planets; then, slot by slot (the body, its five
// stepped copies, the planets), an eccentricity Kepler's equation cannot be
// solved for or a longitude of perihelion beyond 1e7 degrees; then a central
// mass or a semi-major axis that is not positive and finite (every rate would
// come out non-finite).
Refusal refusalOf(const PointInput& input);

// Entirely on the calling thread, vectorised, in the caller's workspace
// (and about 2 MB of stores of that thread's own): many threads may
// evaluate different points at the same time. (secular::Threading::POOL
// shares one point among the core's workers instead: the fastest for one
// point at a time; concurrent callers wait for each other.)
inline secular::Execution onCallingThread()
{
    secular::Execution how;
    how.threading = secular::Threading::CALLING_THREAD;
    return how;
}

// The tables one evaluation works in (about 330 KB): one per thread, kept
// from point to point (a map or a batch of bodies keeps its planets, whose
// samples are then reused).
using Workspace = secular::PointTables;
std::unique_ptr<Workspace> makeWorkspace();

// The record pointgrad writes for this point under `averaging` (the core's
// registry), bit for bit, by any execution (pointgrad passes the one its
// environment asks for: SECDRIFT_REFERENCE, SECDRIFT_THREADS). `work` may be
// null where the averaging works in no tables of the caller's
// (AveragingMethod::pointTables false). R/Rmax has no meaning without
// sampled pairs (Rmax is their largest single term) and is then a
// not-a-number. Where only the average finds that the body's orbit meets a
// planet's (the rings), `meets` receives the refusal, and the record is not
// to be used. The point must not be refused (refusalOf first): an
// unsolvable orbit never leaves Kepler's iteration.
PointRecord evaluatePointAs(const secular::AveragingMethod& averaging, const PointInput& input,
                            Workspace* work, const secular::Execution& how, Refusal& meets);

// The record under the sampled pair sums.
PointRecord evaluatePoint(const PointInput& input, Workspace& work,
                          const secular::Execution& how = onCallingThread());

// The same record under Gauss's rings (secular/rings.h): the rates from the
// ring forces averaged over the body's orbit, dMr/dt from Lagrange's
// equation with the ring averages' dR/de and dR/da, Rsec the ring average of
// the potential. Runs on the calling thread; any number of threads may call
// it at once.
PointRecord evaluatePointRings(const PointInput& input, Refusal& meets);
// The refusal evaluatePointRings gives when the body's orbit meets planet
// `planet`'s (1-based in deck order; 0 when only the force average failed).
Refusal orbitsMeet(int planet);

}  // namespace pointgrad
