// The evolution a run's options choose: the classic Euler loop or the
// method loop, under the sampled average or Gauss's rings, into a sink.
#include "driftbody.h"
#include "integrate.h"
#include "ring_rates.h"

namespace driftbody {

void evolveBodyAs(BodyRun& run, MethodLoop& loop, const RunChoice& choice, RunSink& sink)
{
    if (choice.method == secular::IntegrationMethod::EULER) {
        if (choice.rings) {
            evolveBodyRings(run, sink);
        } else {
            evolveBody(run, sink);
        }
        return;
    }
    if (choice.rings) {
        RingBodyRates model(run.core, run.settings, run.body.a);
        evolveBodyWith(run, choice.method, choice.tolerance, model, loop, sink,
                       secular::RecordTimes::INTERPOLATE);
        return;
    }
    SampledBodyRates model(run.core, run.settings, run.body.a, run.execution);
    evolveBodyWith(run, choice.method, choice.tolerance, model, loop, sink);
}

}  // namespace driftbody
