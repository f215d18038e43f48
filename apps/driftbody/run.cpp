// The evolution a run's options choose: the classic Euler loop or the
// method loop, under the rates of the averaging the run names, into a sink.
#include "driftbody.h"
#include "integrate.h"

namespace driftbody {

void evolveBodyAs(BodyRun& run, MethodLoop& loop, const RunChoice& choice, RunSink& sink,
                  std::vector<secular::ElementSet>* planetsAtEnd)
{
    if (choice.evolvingPlanets) {
        evolveBodyTracked(run, choice, loop, sink, planetsAtEnd);
        return;
    }
    const std::vector<secular::ElementSet> planets = fixedPlanets(run);
    if (planetsAtEnd != nullptr) *planetsAtEnd = planets;
    const std::unique_ptr<secular::FixedPlanetRates> averaged =
        choice.averaging->fixedPlanets(planets, run.settings.Mcentral);
    if (choice.method == secular::IntegrationMethod::EULER) {
        evolveBody(run, *choice.averaging, *averaged, choice.terms, sink);
        return;
    }
    AveragedBodyRates model(*averaged, run.body.a, run.execution);
    evolveBodyWith(run, choice.method, choice.tolerance, model, choice.terms, loop, sink,
                   choice.averaging->bodyRecords);
}

void evolveFreshBody(BodyRun& run, const RunChoice& choice, RunSink& sink)
{
    MethodLoop loop;
    startBodyLoop(run);
    startMethodLoop(run, loop);
    evolveBodyAs(run, loop, choice, sink);
}

std::vector<secular::ElementSet> fixedPlanets(const BodyRun& run)
{
    std::vector<secular::ElementSet> out;
    for (int p = 1; p <= run.settings.planets(); ++p) {
        out.push_back(run.core.bodies.slot(planetSlot(p)));
    }
    return out;
}

void addBodyTerms(const BodyRun& run, std::span<const secular::RateTermUse> terms,
                  secular::RateSet& rates)
{
    if (terms.empty()) return;
    const std::vector<secular::ElementSet> planets = fixedPlanets(run);
    secular::addRateTerms(
        terms,
        secular::termBody(secular::coreElements(run.body), run.settings.Mcentral, false, planets),
        rates);
}

}  // namespace driftbody
