// driftsys under rk4 and adaptive: the sampled mutual averaging as a rate
// model of the whole system's non-singular elements, and the time loop that
// carries them from record to record.
#include "integrate.h"

#include <cmath>
#include <cstdint>

namespace driftsys {

namespace {

// Planet q's first orbit in a bank; its four stepped copies follow it.
int bankOrbit(int q)
{
    return (q - 1) * secular::STENCIL_SLOTS + 1;
}

secular::Equinoctial planetState(const secular::State& x, double a, int p)
{
    const int o = secular::STATE_PER_BODY * (p - 1);
    return secular::Equinoctial{a, x[o], x[o + 1], x[o + 2], x[o + 3]};
}

}  // namespace

// Two banks, one per stencil table: in bank `eccentricity` planet q's
// orbit 5q - 4 is the planet and 5q - 3 .. 5q its copies in k and h; in
// bank `inclination` the same with p and q. One averaging per planet and
// bank, against the other planets' own orbits in cyclic order after it, as
// stepRates orders them.
struct SampledSystemRates::Tables {
    secular::OrbitBank bank[2];
    secular::SharedAveraging batch[2][MAX_PLANETS];
    secular::RsecMatrix rs[2][MAX_PLANETS];
    secular::EquinoctialStencil stencil[MAX_PLANETS];
};

SampledSystemRates::SampledSystemRates(const PlanetTable& planets, double Mcentral,
                                       const secular::Execution& how)
    : planets_(planets), Mcentral_(Mcentral), how_(how), tables_(std::make_unique<Tables>())
{
    const secular::CoreProfile& profile = secular::DRIFTSYS_PROFILE;
    const int np = planets_.np;
    const int first = profile.firstPerturber();  // slot 6
    const int last = np + first - 2;             // np + 4
    for (int b = 0; b < 2; ++b) {
        for (int p = 1; p <= np; ++p) {
            secular::SharedAveraging& av = tables_->batch[b][p - 1];
            av.C = secular::STENCIL_SLOTS;
            av.firstPerturber = first;
            av.lastPerturber = last;
            av.rs = &tables_->rs[b][p - 1];
            for (int c = 1; c <= secular::STENCIL_SLOTS; ++c) {
                av.orbit[c - 1] = bankOrbit(p) + c - 1;
            }
            for (int s = first; s <= last; ++s) {
                av.orbit[s - 1] = bankOrbit(secular::cyclicOther(p, s - (first - 1), np));
            }
        }
    }
}

SampledSystemRates::~SampledSystemRates() = default;

void SampledSystemRates::rates(const secular::State& x, secular::State& dxdt)
{
    const secular::CoreProfile& profile = secular::DRIFTSYS_PROFILE;
    const int np = planets_.np;
    if (np <= 0) {
        return;
    }
    Tables& t = *tables_;
    for (int q = 1; q <= np; ++q) {
        const secular::DegreeElements& pl = planets_.planet(q);
        secular::EquinoctialStencil& st = t.stencil[q - 1];
        st = secular::makeStencil(planetState(x, pl.a, q), pl.m);
        for (int c = 1; c <= secular::STENCIL_SLOTS; ++c) {
            t.bank[0].orbit(bankOrbit(q) + c - 1) = st.eccentricity[c - 1];
            t.bank[1].orbit(bankOrbit(q) + c - 1) = st.inclination[c - 1];
        }
    }
    for (int b = 0; b < 2; ++b) {
        secular::averageSharedOrbits(t.bank[b], t.batch[b], np, profile, how_,
                                     secular::Sampling::ALL);
    }
    const int first = profile.firstPerturber();
    const int last = np + first - 2;
    for (int p = 1; p <= np; ++p) {
        const secular::DegreeElements& pl = planets_.planet(p);
        const secular::EquinoctialPartials d =
            secular::stencilPartials(t.rs[0][p - 1], t.rs[1][p - 1], first, last, t.stencil[p - 1]);
        // n a^2 from the central mass and the planet's own, the sum first,
        // as the classic rates form it.
        const double mass = Mcentral_ + pl.m;
        const secular::EquinoctialRates r =
            secular::lagrangeRates(planetState(x, pl.a, p), d, mass);
        const int o = secular::STATE_PER_BODY * (p - 1);
        dxdt[o] = r.dkdt;
        dxdt[o + 1] = r.dhdt;
        dxdt[o + 2] = r.dpdt;
        dxdt[o + 3] = r.dqdt;
        Rsec_[p - 1] = t.batch[0][p - 1].result.Rsec;
    }
    last_ = x;
}

secular::State systemState(const PlanetTable& planets)
{
    const int np = planets.np > 0 ? planets.np : 0;
    secular::State x(static_cast<std::size_t>(secular::STATE_PER_BODY * np));
    for (int p = 1; p <= np; ++p) {
        const secular::Equinoctial eq =
            secular::toEquinoctial(secular::coreElements(planets.planet(p)));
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
    for (int p = 1; p <= planets.np; ++p) {
        secular::DegreeElements& pl = planets.planet(p);
        const secular::ElementSet previous = secular::coreElements(pl);
        const secular::ElementSet el = secular::toClassical(planetState(x, pl.a, p), previous);
        pl.e = el.e;
        pl.i = el.i / secular::DEG;
        // An angle without meaning keeps the degree value it had.
        pl.lnod = el.lnod == previous.lnod ? secular::reducedDegrees(pl.lnod)
                                           : secular::degreesInTurn(el.lnod);
        pl.lper = el.lper == previous.lper ? secular::reducedDegrees(pl.lper)
                                           : secular::degreesInTurn(el.lper);
    }
}

void startMethodLoop(SystemRun& run, SystemRates& model, MethodLoop& loop)
{
    const int np = run.planets.np > 0 ? run.planets.np : 0;
    loop = MethodLoop{};
    loop.x = systemState(run.planets);
    loop.dxdt = secular::State(loop.x.size());
    if (np > 0) {
        model.rates(loop.x, loop.dxdt);
    }
    // The deck's angles are put in 0..360 like every later record's.
    storeState(loop.x, run.planets);
}

void evolveSystemWith(SystemRun& run, secular::IntegrationMethod method, double tolerance,
                      SystemRates& model, MethodLoop& loop, RunSink& sink,
                      secular::RecordTimes records)
{
    PlanetTable& planets = run.planets;
    const RunSettings& s = run.settings;
    const int np = planets.np > 0 ? planets.np : 0;
    secular::State& x = loop.x;
    secular::State& dxdt = loop.dxdt;

    secular::Integrator integrator(method, tolerance, records);
    integrator.carryOn(model, loop.carried);
    const bool everyRsec = sink.wantsEveryRsec();

    sink.start(run.stepsDone, s.nsteps);
    for (std::int64_t step = run.stepsDone + 1; step <= s.nsteps; ++step) {
        // Repeated addition, never step*dt, as in the classic loop.
        const double t0 = run.t;
        run.t = run.t + s.dt;
        sink.timeLine(run.t);
        if (np > 0 && run.t != t0) {
            integrator.advance(model, x, dxdt, t0, run.t);
            storeState(x, planets);
        }
        // The elements at t and planet np's Rsec at those elements.
        if (np > 0 && everyRsec) {
            model.recordEveryAt(x);
        } else if (np > 0) {
            model.recordAt(x);
        }
        sink.records(planets, run.t, np > 0 ? model.Rsec(np) : 0.0);
        if (everyRsec) {
            double Rsec[TABLE_ENTRIES];
            for (int p = 1; p <= np; ++p) {
                Rsec[p - 1] = model.Rsec(p);
            }
            sink.everyRsec(Rsec, np);
        }
        run.stepsDone = step;
        loop.carried = integrator.carried();
        sink.stepDone(run, loop);
    }
    sink.finish();
}

}  // namespace driftsys
