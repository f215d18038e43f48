// The evolution a run's options choose: the classic Euler loop or the
// method loop, under the sampled average or Gauss's rings, into a sink.
#include <memory>

#include "driftsys.h"
#include "integrate.h"
#include "ring_rates.h"

namespace driftsys {

std::unique_ptr<SystemRates> systemModel(const SystemRun& run, const RunChoice& choice)
{
    if (choice.method == secular::IntegrationMethod::EULER) {
        return nullptr;
    }
    if (choice.rings) {
        return std::make_unique<RingSystemRates>(run.planets, run.settings.Mcentral);
    }
    return std::make_unique<SampledSystemRates>(run.planets, run.settings.Mcentral, run.execution);
}

void evolveSystemAs(SystemRun& run, SystemRates* model, MethodLoop& loop, const RunChoice& choice,
                    RunSink& sink)
{
    if (choice.method == secular::IntegrationMethod::EULER) {
        if (choice.rings) {
            evolveSystemRings(run, sink);
        } else {
            evolveSystem(run, sink);
        }
        return;
    }
    // Under rings adaptive interpolates the records' states and forms the
    // record's Rsec there alone.
    evolveSystemWith(
        run, choice.method, choice.tolerance, *model, loop, sink,
        choice.rings ? secular::RecordTimes::INTERPOLATE_STATE : secular::RecordTimes::STEP_TO);
}

}  // namespace driftsys
