// driftsys under Gauss's rings: every planet feels the other planets'
// orbits as time-weighted rings (secular/rings.h), under any of the three
// methods.
#pragma once

#include "driftsys.h"
#include "integrate.h"
#include "secular/rings.h"

namespace driftsys {

// The ring average as a rate model of the whole system's (k, h, p, q). A
// planet whose average does not converge (orbits that meet or nearly meet)
// gives rates that are not numbers, so that a trial stage there is
// rejected by the step controller; at a recorded state (Rsec) it ends the
// run with a refusal naming the planet (thrown as textio::Refusal). a and
// m of every planet stay those of the table it was made from.
class RingSystemRates : public SystemRates {
public:
    RingSystemRates(const PlanetTable& planets, double Mcentral);
    void rates(const secular::State& x, secular::State& dxdt) override;
    double Rsec(int p) const override;
    const secular::State& lastState() const override { return last_; }
    // Planet np's Rsec alone at x, unless x is the state of the last rates()
    // call: each other planet's ring against planet np's orbit (half the
    // ring averages of rates()). Refuses, naming planet np, where they do
    // not converge.
    void recordAt(const secular::State& x) override;
    // Every planet's Rsec at x the same way, planet np's the bits of
    // recordAt; a planet other than np whose ring averages there do not
    // converge gets NaN (recordAt would not have refused).
    void recordEveryAt(const secular::State& x) override;

private:
    // recordAt's sums for planets from..np at x.
    void recordPlanetsAt(const secular::State& x, int from);
    // The planets' elements at x (radians), a and m from the table.
    void elementsAt(const secular::State& x, secular::ElementSet* el) const;

    PlanetTable planets_;
    double Mcentral_;
    bool converged_ = true;
    secular::RingDrift drifts_[TABLE_ENTRIES];
    double Rsec_[TABLE_ENTRIES] = {};
    secular::State last_;
};

// Every planet's classic rates (de/dt /yr; di/dt, dlnod/dt, dlper/dt deg/yr)
// under rings from the table's degree values, into out[p - 1], with Rsec
// the ring average's; refuses as above.
void ringStepRates(const PlanetTable& planets, double Mcentral, MutualResult* out);

// ringStepRates as the classic loop's step rates: the caller work first
// (no worker thread sums), then the rates; orbits that meet throw
// textio::Refusal, after the step's records.
void ringSystemStepRates(SystemRun& run, MutualResult* out, const secular::Execution& how);

}  // namespace driftsys
