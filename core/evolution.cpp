// The evolution loop of the methods that step the equinoctial state.
#include "secular/evolution.h"

namespace secular {

void evolve(RateModel& model, const EvolutionPlan& plan, EvolutionState& s,
            EvolutionObserver& observer)
{
    Integrator integrator(plan.method, plan.tolerance, plan.records);
    integrator.setCanonical(plan.Lambda, plan.forced);
    integrator.carryOn(model, s.carried);

    observer.start(s.step, plan.nsteps);
    for (std::int64_t step = s.step + 1; step <= plan.nsteps; ++step) {
        const double t0 = s.t;
        s.t = s.t + plan.dt;  // repeated addition, never step*dt
        observer.begin(s.t);
        bool moved = false;
        if (plan.firstStepAtStart && step == 1) {
            model.rates(s.x, s.dxdt);
        } else if (!s.x.empty() && s.t != t0) {
            integrator.advance(model, s.x, s.dxdt, t0, s.t);
            moved = true;
        }
        if (observer.record(s, moved)) {
            integrator.restart();
        }
        s.step = step;
        s.carried = integrator.carried();
        observer.stepDone(s);
    }
    observer.finish();
}

}  // namespace secular
