// driftsys under rk4 and adaptive: an averaging's rates as a rate model of
// the whole system's non-singular elements, and the time loop that carries
// them from record to record.
#include "integrate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <utility>

#include "secular/evolution.h"
#include "secular/symplectic.h"
#include "textio/invariants_report.h"
#include "textio/process.h"

namespace driftsys {

namespace {

constexpr double UNPHYSICAL_RATE = 1e6;  // per year

secular::Equinoctial planetState(const secular::State& x, double a, int p)
{
    const int o = secular::STATE_PER_BODY * (p - 1);
    return secular::Equinoctial{a, x[o], x[o + 1], x[o + 2], x[o + 3]};
}

}  // namespace

AveragedSystemRates::AveragedSystemRates(const secular::AveragingMethod& averaging,
                                         const PlanetTable& planets, double Mcentral,
                                         const secular::Execution& how)
    : mutual_(averaging.mutual(planetElements(planets), Mcentral)),
      np_(planets.np > 0 ? planets.np : 0),
      how_(how)
{}

void AveragedSystemRates::rates(const secular::State& x, secular::State& dxdt)
{
    if (np_ <= 0) {
        return;
    }
    mutual_->retrograde = retrograde;
    mutual_->equinoctial(x, at_, how_);
    converged_ = true;
    for (int p = 1; p <= np_; ++p) {
        converged_ = converged_ && at_[p - 1].converged;
    }
    for (int p = 1; p <= np_; ++p) {
        const secular::EquinoctialRates& r = at_[p - 1].state;
        const int o = secular::STATE_PER_BODY * (p - 1);
        dxdt[o] = converged_ ? r.dkdt : UNPHYSICAL_RATE;
        dxdt[o + 1] = converged_ ? r.dhdt : UNPHYSICAL_RATE;
        dxdt[o + 2] = converged_ ? r.dpdt : UNPHYSICAL_RATE;
        dxdt[o + 3] = converged_ ? r.dqdt : UNPHYSICAL_RATE;
        Rsec_[p - 1] = at_[p - 1].Rsec;
    }
    last_ = x;
}

double AveragedSystemRates::Rsec(int p) const
{
    // Asked for at every record, after evaluateAt: the state is a recorded
    // one, and orbits that meet there end the run.
    if (!converged_) {
        for (int q = 1; q <= np_; ++q) {
            if (!at_[q - 1].converged) refuseNotConverged(q);
        }
    }
    return Rsec_[p - 1];
}

void AveragedSystemRates::recordAt(const secular::State& x)
{
    if (!mutual_->formsPotentialsAlone()) {
        evaluateAt(x);
        return;
    }
    recordPlanetsAt(x, np_);
}

void AveragedSystemRates::recordEveryAt(const secular::State& x)
{
    if (!mutual_->formsPotentialsAlone()) {
        evaluateAt(x);
        return;
    }
    recordPlanetsAt(x, 1);
}

void AveragedSystemRates::recordPlanetsAt(const secular::State& x, int from)
{
    if (np_ <= 0 || x == last_) {
        return;  // the Rsec of the last rates() call is at x
    }
    secular::BodyEvaluation pot[TABLE_ENTRIES];
    mutual_->retrograde = retrograde;
    mutual_->potentials(x, from, pot, how_);
    for (int p = from; p <= np_; ++p) {
        // Planet np's record field ends the run where it has no value; the
        // run records the others' orbits as they are, so theirs is NaN.
        if (!pot[p - 1].converged && p == np_) {
            refuseNotConverged(np_);
        }
        Rsec_[p - 1] =
            pot[p - 1].converged ? pot[p - 1].Rsec : std::numeric_limits<double>::quiet_NaN();
    }
    // The other planets' rates and Rsec are no longer those of one state:
    // the next evaluateAt computes afresh, and Rsec(np) reads this one.
    converged_ = true;
    last_.clear();
}

SampledSystemRates::SampledSystemRates(const PlanetTable& planets, double Mcentral,
                                       const secular::Execution& how)
    : AveragedSystemRates(secular::defaultAveraging(), planets, Mcentral, how)
{}

RingSystemRates::RingSystemRates(const PlanetTable& planets, double Mcentral)
    : AveragedSystemRates(*secular::averagingNamed("rings"), planets, Mcentral)
{}

void refuseNotConverged(int p)
{
    throw textio::Refusal{"the planet whose ring average does not converge", static_cast<double>(p),
                          "the rings need orbits that keep apart; --averaging sampled "
                          "averages any orbits"};
}

secular::State systemState(const PlanetTable& planets)
{
    return systemState(planets, {});
}

std::vector<char> retrogradePlanets(const PlanetTable& planets)
{
    const int np = planets.np > 0 ? planets.np : 0;
    std::vector<char> r(static_cast<std::size_t>(np));
    for (int p = 1; p <= np; ++p) {
        r[p - 1] = secular::retrogradeOrbit(secular::coreElements(planets.planet(p))) ? 1 : 0;
    }
    return r;
}

secular::State systemState(const PlanetTable& planets, const std::vector<char>& retrograde)
{
    const int np = planets.np > 0 ? planets.np : 0;
    secular::State x(static_cast<std::size_t>(secular::STATE_PER_BODY * np));
    for (int p = 1; p <= np; ++p) {
        const bool turned =
            static_cast<std::size_t>(p - 1) < retrograde.size() && retrograde[p - 1] != 0;
        const secular::Equinoctial eq =
            secular::toEquinoctial(secular::coreElements(planets.planet(p)), turned);
        const int o = secular::STATE_PER_BODY * (p - 1);
        x[o] = eq.k;
        x[o + 1] = eq.h;
        x[o + 2] = eq.p;
        x[o + 3] = eq.q;
    }
    return x;
}

void storeState(const secular::State& x, PlanetTable& planets)
{
    storeState(x, planets, {});
}

void storeState(const secular::State& x, PlanetTable& planets, const std::vector<char>& retrograde)
{
    for (int p = 1; p <= planets.np; ++p) {
        secular::DegreeElements& pl = planets.planet(p);
        const secular::ElementSet previous = secular::coreElements(pl);
        const bool turned =
            static_cast<std::size_t>(p - 1) < retrograde.size() && retrograde[p - 1] != 0;
        const secular::ElementSet el =
            secular::toClassical(planetState(x, pl.a, p), previous, turned);
        // An angle without meaning keeps the degree value it had.
        secular::showInDegrees(pl, el, previous);
    }
}

secular::SystemInvariants systemInvariantsOf(const SystemRun& run, const RunChoice& choice)
{
    return secular::systemInvariantsUnder(*choice.averaging, planetElements(run.planets),
                                          run.settings.Mcentral, choice.terms, run.execution);
}

void reportInvariants(const secular::SystemInvariants& a, double t0,
                      const secular::SystemInvariants& b, double t1)
{
    textio::reportSystemInvariants(PROGRAM, "", a, t0, b, t1);
}

std::vector<double> planetLambdas(const SystemRun& run)
{
    // Each planet's Kepler orbit has the central mass and its own, as the
    // rates' n a^2 has: GAUSS_K2 (M + m).
    std::vector<double> Lambda;
    for (int p = 1; p <= run.planets.np; ++p) {
        const secular::DegreeElements& pl = run.planets.planet(p);
        Lambda.push_back(secular::poincareLambda(
            pl.m, secular::GAUSS_K2 * (run.settings.Mcentral + pl.m), pl.a));
    }
    return Lambda;
}

void startMethodLoop(SystemRun& run, SystemRates& model, MethodLoop& loop)
{
    const int np = run.planets.np > 0 ? run.planets.np : 0;
    loop = MethodLoop{};
    // Each planet in the form regular at its inclination (direct below 90
    // degrees, retrograde above).
    model.retrograde = model.takesRetrograde() ? retrogradePlanets(run.planets)
                                               : std::vector<char>(static_cast<std::size_t>(np));
    loop.x = systemState(run.planets, model.retrograde);
    loop.dxdt = secular::State(loop.x.size());
    if (np > 0) {
        model.rates(loop.x, loop.dxdt);
    }
    // The deck's angles are put in 0..360 like every later record's.
    storeState(loop.x, run.planets, model.retrograde);
}

namespace {

// Each step's records of every planet, formed from the state as the
// program writes them, into the run's sink.
class SystemObserver : public secular::EvolutionObserver {
public:
    SystemObserver(SystemRun& run, SystemRates& model, MethodLoop& loop, RunSink& sink,
                   bool prograde)
        : run_(run),
          model_(model),
          loop_(loop),
          sink_(sink),
          np_(run.planets.np > 0 ? run.planets.np : 0),
          everyRsec_(sink.wantsEveryRsec()),
          prograde_(prograde)
    {
        model_.retrograde = formsOf(run_.planets);
        refuseRetrograde(model_.retrograde);
    }
    void start(std::int64_t first, std::int64_t total) override { sink_.start(first, total); }
    void begin(double t) override { sink_.timeLine(t); }
    bool record(secular::EvolutionState& s, bool moved) override
    {
        PlanetTable& planets = run_.planets;
        if (moved) {
            storeState(s.x, planets, model_.retrograde);
        }
        // The elements at t and planet np's Rsec at those elements.
        if (np_ > 0 && everyRsec_) {
            model_.recordEveryAt(s.x);
        } else if (np_ > 0) {
            model_.recordAt(s.x);
        }
        sink_.records(planets, s.t, np_ > 0 ? model_.Rsec(np_) : 0.0);
        if (everyRsec_) {
            double Rsec[TABLE_ENTRIES];
            for (int p = 1; p <= np_; ++p) {
                Rsec[p - 1] = model_.Rsec(p);
            }
            sink_.everyRsec(Rsec, np_);
        }
        // A planet whose inclination crossed 90 degrees goes on in the other
        // form, from the record's elements, with the rates there; the
        // integrator starts afresh from that state, keeping its step size.
        if (std::vector<char> wanted = formsOf(planets); wanted != model_.retrograde) {
            refuseRetrograde(wanted);
            const secular::State turned = systemState(planets, wanted);
            for (int p = 1; p <= np_; ++p) {
                if (wanted[p - 1] != model_.retrograde[p - 1]) {
                    const int o = secular::STATE_PER_BODY * (p - 1);
                    std::copy(turned.begin() + o, turned.begin() + o + secular::STATE_PER_BODY,
                              s.x.begin() + o);
                }
            }
            model_.retrograde = std::move(wanted);
            model_.rates(s.x, s.dxdt);
            return true;
        }
        return false;
    }
    void stepDone(const secular::EvolutionState&) override { sink_.stepDone(run_, loop_); }
    void finish() override { sink_.finish(); }

private:
    // The forms in force: those of the last record's inclinations (the
    // deck's before step 1), as startMethodLoop and every switch leave the
    // state, and a resumed run finds it.
    std::vector<char> formsOf(const PlanetTable& table) const
    {
        return model_.takesRetrograde() ? retrogradePlanets(table)
                                        : std::vector<char>(static_cast<std::size_t>(np_));
    }

    // Poincare's pairs are those of prograde orbits: under the symplectic
    // method a planet past 90 degrees is refused, at the start or when it
    // gets there.
    void refuseRetrograde(const std::vector<char>& forms) const
    {
        if (!prograde_) return;
        for (int p = 1; p <= np_; ++p) {
            if (forms[static_cast<std::size_t>(p - 1)]) {
                throw textio::retrogradeSymplectic("planet " + std::to_string(p),
                                                   run_.planets.planet(p).i);
            }
        }
    }

    SystemRun& run_;
    SystemRates& model_;
    MethodLoop& loop_;
    RunSink& sink_;
    int np_;
    bool everyRsec_;
    bool prograde_;  // the method carries prograde orbits only
};

}  // namespace

void evolveSystemWith(SystemRun& run, secular::IntegrationMethod method, double tolerance,
                      SystemRates& model, MethodLoop& loop, RunSink& sink,
                      secular::RecordTimes records)
{
    const bool symplectic = method == secular::IntegrationMethod::SYMPLECTIC;
    SystemObserver observer(run, model, loop, sink, symplectic);
    secular::EvolutionState state{run.stepsDone, run.t, loop.x, loop.dxdt, loop.carried};
    const secular::EvolutionPlan plan{
        method, tolerance,          records, run.settings.dt, run.settings.nsteps,
        false,  planetLambdas(run), false};
    secular::evolve(model, plan, state, observer);
}

}  // namespace driftsys
