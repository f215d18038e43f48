// The evolution a run's options choose: the classic Euler loop or the
// method loop, under the averaging the run names, into a sink.
#include <memory>
#include <vector>

#include "driftsys.h"
#include "integrate.h"

namespace driftsys {

namespace {

// An averaged rate model with the extra terms added through the core's
// seam; the records' Rsec are the averaged model's own.
class TermedSystemRates : public SystemRates {
public:
    TermedSystemRates(std::unique_ptr<SystemRates> averaged, const PlanetTable& planets,
                      double Mcentral, std::span<const secular::RateTermUse> terms)
        : averaged_(std::move(averaged)),
          termed_(*averaged_, terms, Mcentral, column(planets, true), column(planets, false), true)
    {}
    void rates(const secular::State& x, secular::State& dxdt) override { termed_.rates(x, dxdt); }
    bool takesRetrograde() const override { return false; }
    double Rsec(int p) const override { return averaged_->Rsec(p); }
    const secular::State& lastState() const override { return averaged_->lastState(); }
    void recordAt(const secular::State& x) override
    {
        if (x != lastState()) averaged_->recordAt(x);
    }
    void recordEveryAt(const secular::State& x) override
    {
        if (x != lastState()) averaged_->recordEveryAt(x);
    }

private:
    // Every planet's a (AU) or m (Msun).
    static std::vector<double> column(const PlanetTable& planets, bool a)
    {
        std::vector<double> out;
        for (int p = 1; p <= planets.np; ++p) {
            out.push_back(a ? planets.planet(p).a : planets.planet(p).m);
        }
        return out;
    }
    std::unique_ptr<SystemRates> averaged_;
    secular::TermedRateModel termed_;
};

}  // namespace

std::unique_ptr<SystemRates> systemModel(const SystemRun& run, const RunChoice& choice)
{
    if (choice.method == secular::IntegrationMethod::EULER) {
        return nullptr;
    }
    auto averaged = std::make_unique<AveragedSystemRates>(*choice.averaging, run.planets,
                                                          run.settings.Mcentral, run.execution);
    if (choice.terms.empty()) return averaged;
    return std::make_unique<TermedSystemRates>(std::move(averaged), run.planets,
                                               run.settings.Mcentral, choice.terms);
}

void evolveSystemAs(SystemRun& run, SystemRates* model, MethodLoop& loop, const RunChoice& choice,
                    RunSink& sink)
{
    if (choice.method == secular::IntegrationMethod::EULER) {
        const std::unique_ptr<secular::MutualRates> averaged =
            choice.averaging->mutual(planetElements(run.planets), run.settings.Mcentral);
        evolveSystem(run, *choice.averaging, *averaged, choice.terms, sink);
        return;
    }
    evolveSystemWith(run, choice.method, choice.tolerance, *model, loop, sink,
                     choice.averaging->systemRecords);
}

void evolveFreshSystem(SystemRun& run, const RunChoice& choice, RunSink& sink)
{
    const std::unique_ptr<SystemRates> model = systemModel(run, choice);
    MethodLoop loop;
    if (model) {
        startMethodLoop(run, *model, loop);
    }
    evolveSystemAs(run, model.get(), loop, choice, sink);
}

}  // namespace driftsys
