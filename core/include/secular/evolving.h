// secular/evolving.h: massless bodies under planets that evolve.
//
// The planets are integrated once, under their mutual averaged rates and
// the extra terms (as a system of massive bodies: secular/model.h's
// MutualRates), with the chosen method and error goal; their state is kept
// at knots a fixed spacing apart, with its rates there. A body reads the
// planets at any time t of the span from the cubic Hermite interpolant of
// the two knots about t (Hairer, Norsett & Wanner, Solving ODEs I,
// sect. II.6: fourth order; its error is at most h^4/384 max|x''''| for
// knots h apart; measured against a track twice as dense, the four giants
// at h = 250 yr differ by 7.3e-11 at most in k, h, p, q over 200 kyr,
// below every error goal in force).
// The track is a function of the planets, the span and the method alone:
// a body reads the same planets whatever other bodies read them, on any
// thread, so its bits do not depend on how many bodies share the run.
//
// A body's state is k, h, p, q and the time t (years): the rates of a body
// under moving planets depend on t, and carrying t in the state lets any
// integrator step it (dt/dt = 1, met exactly by every stage of rk4 and
// Dormand-Prince but for rounding, which the loops remove by setting t to
// each record time).
//
// Units as in secular/core.h: AU, solar masses, radians; times and rates
// in years.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "secular/core.h"
#include "secular/equinoctial.h"
#include "secular/integration.h"
#include "secular/model.h"

namespace secular {

// The knot spacing the programs' tracks use: at most 250 years (see the
// measurement above), dividing the record step evenly.
double trackKnotSpacing(double recordStep);

// What a planetary evolution is integrated with.
struct TrackChoice {
    const AveragingMethod* averaging = nullptr;              // never null
    IntegrationMethod method = IntegrationMethod::ADAPTIVE;  // RK4 or ADAPTIVE
    double tolerance = DEFAULT_TOLERANCE;                    // ADAPTIVE's error goal in force
    std::vector<RateTermUse> terms;                          // extra terms, added in this order
};

class PlanetTrack {
public:
    // Integrates `planets` (a AU, angles radians, m Msun) about a central
    // mass (Msun) from t = 0 over `span` years (either sign), the state
    // kept every `knot` years (|knot| > 0, the span's sign). `how`: how the
    // averagings are carried out (the same bits for every choice). Throws
    // StepCollapse as the integrator does, and std::invalid_argument for a
    // method this cannot run (EULER) or a knot that is not positive.
    PlanetTrack(std::span<const ElementSet> planets, double centralMass, const TrackChoice& choice,
                double span, double knot, const Execution& how = {});

    int planets() const { return np_; }
    double knot() const { return knot_; }
    double span() const { return span_; }
    double centralMass() const { return centralMass_; }
    // Whether the planets' ring averages converged at every knot (false:
    // their orbits came to meet; the track is not to be used).
    bool converged() const { return converged_; }
    // The planets at t (radians, m Msun), t within the span (clamped to it).
    void at(double t, ElementSet* out) const;
    // The interpolated state k, h, p, q of every planet at t.
    void stateAt(double t, double* x) const;

private:
    int np_ = 0;
    double centralMass_ = 0.0;
    double knot_ = 0.0, span_ = 0.0;
    std::int64_t intervals_ = 0;
    std::vector<double> a_, m_;
    std::vector<double> x_, dxdt_;  // per knot, STATE_PER_BODY * np_ values each
    bool converged_ = true;
};

// The rates of one massless body of semi-major axis a (AU) under the track:
// a rate model of its state k, h, p, q, t (BODY_TRACK_STATE doubles).
inline constexpr int BODY_TRACK_STATE = STATE_PER_BODY + 1;

class TrackedBodyRates : public RateModel {
public:
    TrackedBodyRates(const PlanetTrack& track, const AveragingMethod& averaging,
                     std::span<const RateTermUse> terms, double a, const Execution& how = {});
    void rates(const State& x, State& dxdt) override;
    // The evaluation of the last rates() call (its rates the equinoctial
    // ones, `rates` set to the classical rates at that state), and its state.
    const BodyEvaluation& last() const { return last_; }
    const State& lastState() const { return lastState_; }
    // Evaluates at x unless the last call was a full evaluation at x.
    void evaluateAt(const State& x);
    // From now on rates() forms the rates alone (FixedPlanetRates::
    // equinoctialRates: no Rsec, the meeting judged by the rates' average):
    // for stages no record reads. The rates have the same bits either way.
    void setRatesOnly(bool ratesOnly) { ratesOnly_ = ratesOnly; }

private:
    const PlanetTrack& track_;
    const AveragingMethod& averaging_;
    std::vector<RateTermUse> terms_;
    double a_;
    Execution how_;
    std::vector<ElementSet> planets_;
    BodyEvaluation last_;
    State lastState_;
    bool ratesOnly_ = false;
    bool lastFull_ = false;  // last_ is a full evaluation
};

// Under the symplectic method (secular/symplectic.h): the Lambda of a
// massless body of semi-major axis a (AU) under the track, per unit mass
// about the central mass alone (Msun AU^2/day). Its time is carried beside
// its pairs, and the method is then the splitting of the extended phase
// space (z, t), symplectic there: the field is the exact gradient of the
// body's averaged potential under the interpolated planets at every t.
double trackBodyLambda(const PlanetTrack& track, double a);

// One record of a body under the track.
struct TrackedRecord {
    double t = 0.0;             // years
    ElementSet orbit;           // a AU, e, angles radians (an angle without meaning keeps its last)
    EquinoctialRates state{};   // dk/dt, dh/dt, dp/dt, dq/dt per year
    RateSet rates;              // classical: de/dt per year, angles deg/yr
    BodyEvaluation evaluation;  // Rsec, Rmax, enc, converged at the record
};

// A body (radians) from t = 0 over `records` records `dt` years apart (the
// first at t = 0), under the track, each record given to `out`. Repeated
// addition of dt gives the times, as the programs' loops do. Throws
// StepCollapse. `elementsOnly`: the records need the elements alone (a
// frequency analysis): where the averaging interpolates records, the rates
// are not evaluated at them (the record's rates and evaluation are empty),
// which saves one evaluation a record, and the integrator's stages form
// the rates alone (TrackedBodyRates::setRatesOnly), the record at t = 0
// excepted; the elements are the same bits (but where a stage's orbit
// comes to meet a planet's so nearly that the rates' average converges and
// the potential's would not, which the full evaluation calls a meeting).
void evolveUnderTrack(const PlanetTrack& track, const TrackChoice& choice, const ElementSet& body,
                      double dt, std::int64_t records,
                      const std::function<void(const TrackedRecord&)>& out,
                      const Execution& how = {}, bool elementsOnly = false);

}  // namespace secular
