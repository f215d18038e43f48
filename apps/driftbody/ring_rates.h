// driftbody under Gauss's rings: the test body feels each planet's orbit as
// a time-weighted ring (secular/rings.h), under any of the three methods.
//
// Record columns under rings: the rates and Rsec are the ring average's.
// enc and R/Rmax come from the sampled pairs (a close pair inside a Hill
// radius, the largest single-pair term), which a ring average does not
// have: enc is written as 0 and R/Rmax as 0 (an infinite Rmax). Orbits
// that meet are refused instead.
#pragma once

#include "driftbody.h"
#include "integrate.h"
#include "secular/rings.h"

namespace driftbody {

// The planets of the run's table (slots 6..np+5) as rings.
struct PlanetRings {
    secular::Ring ring[MAX_PLANETS];
    int count = 0;
};
PlanetRings planetRings(const CoreTables& core, const RunSettings& settings);

// The test body's rates, Rsec and (zero) enc and R/Rmax under rings at its
// elements (radians); `converged` false when its orbit meets a planet's.
struct RingBodyResult {
    BodyRates at;
    secular::RingElementRates vector;  // dk/dt, dh/dt, dp/dt, dq/dt per year
    bool converged = false;
    int meets = 0;  // the first planet (1-based) whose ring average failed, 0 if none did
};
// `vector` in the retrograde form where `retrograde` (secular/equinoctial.h).
RingBodyResult ringBodyRates(const secular::ElementSet& body, const PlanetRings& planets,
                             double Mcentral, bool retrograde = false);

// The ring average as a rate model of the test body's (k, h, p, q); see
// driftsys's RingSystemRates for the treatment of a trial stage whose orbit
// meets a planet's.
class RingBodyRates : public BodyRateModel {
public:
    RingBodyRates(const CoreTables& core, const RunSettings& settings, double a);
    void rates(const secular::State& x, secular::State& dxdt) override;
    const BodyRates& last() const override;
    const secular::State& lastState() const override { return lastState_; }

private:
    PlanetRings planets_;
    double Mcentral_;
    double a_;
    bool converged_ = true;
    int meets_ = 0;
    BodyRates last_;
    secular::State lastState_;
};

// ringBodyRates as the classic loop's step rates: the caller work first
// (no worker thread sums), then the rates; an orbit that meets a planet's
// throws textio::Refusal, before its record.
BodyRates ringStepRates(BodyRun& run, const secular::Execution& how);

}  // namespace driftbody
