// driftsys: start-up, the deck, zero rates and clock, the evolution, the
// normal end — in that fixed order. With --resume the rates, clock and
// elements come from the checkpoint instead, and the evolution goes on from
// its step.
#include <memory>
#include <string>
#include <vector>

#include "driftsys.h"
#include "integrate.h"
#include "secular/invariants.h"
#include "textio/args.h"
#include "textio/checkpoint.h"
#include "textio/process.h"
#include "textio/resume.h"

static_assert(textio::MIN_TOLERANCE == secular::MIN_TOLERANCE,
              "the command line's tolerance floor is the integrator's");

int main(int argc, char** argv)
{
    // The deck is the whole input: --help and --version answer and leave,
    // --check reads the deck and reports it, --method chooses how the
    // elements are advanced and --averaging how the rates are averaged,
    // --resume continues an interrupted run, any other argument is a usage
    // error. Without arguments the run is the classic Euler one with the
    // sampled average.
    const textio::CommandLine line = textio::handleCommandLine(
        argc, argv,
        textio::ProgramInfo{driftsys::PROGRAM, driftsys::DECK_NAME, driftsys::OUTPUT_NAME,
                            textio::OFFER_CHECK | textio::OFFER_METHOD | textio::OFFER_AVERAGING |
                                textio::OFFER_RESUME | textio::OFFER_TERMS | textio::OFFER_REPORT |
                                textio::OFFER_OSCULATING});
    const secular::AveragingMethod& averaging = *secular::averagingNamed(line.averaging);
    const secular::IntegratorEntry& entry = *secular::integratorNamed(line.method);
    const secular::IntegrationMethod method = entry.method;
    const bool euler = method == secular::IntegrationMethod::EULER;
    textio::startUp();
    const secular::RunOptions options = secular::runOptionsFromEnvironment();
    secular::startWorkers(options.threads);  // the pair sums' thread pool, signals blocked in it
    secular::initConstants();

    // The run state holds the core's tables (the bank alone is 1.3 MB).
    static driftsys::SystemRun run;
    run.execution = options.execution();
    run.lastRsec = 0.0;
    // --check reads the deck the same way, refuses what a run refuses, and
    // reports it without creating or writing anything.
    if (line.check) {
        driftsys::checkSystemDeck(run.planets, run.settings, line.method, line.terms,
                                  line.report ? &averaging : nullptr,
                                  line.osculating ? &line.longitudes : nullptr);
    }
    driftsys::readSystemDeck(run.planets, run.settings);
    // --osculating: the deck's elements become the mean elements the run
    // evolves (a resumed run converts them again, to the same bits).
    if (line.osculating) {
        if (auto why =
                driftsys::meanFromOsculatingDeck(run.planets, run.settings, line.longitudes)) {
            textio::refuseDeck(driftsys::PROGRAM, *why);
        }
    }
    // A term that cannot act on a planet (its pericentre inside the central
    // body's radius) is refused as the deck's own values are.
    if (auto why = driftsys::termRefusalOfPlanets(run.planets, run.settings, line.terms)) {
        textio::refuseDeck(driftsys::PROGRAM, *why);
    }
    for (secular::RateSet& r : run.rates) {
        r = secular::RateSet{};
    }
    run.t = 0.0;
    run.stepsDone = 0;
    // The run's length in years, exact enough for the goal's scale.
    const double span = static_cast<double>(run.settings.nsteps) * run.settings.dt;
    const double goal =
        secular::toleranceInForce(entry, averaging, line.toleranceGiven, line.tolerance, span);
    const driftsys::RunChoice choice{method, &averaging, goal, line.terms};

    // The higher-order methods' rate model; a and m of every planet, which
    // never change, come from the deck.
    const std::unique_ptr<driftsys::SystemRates> model = driftsys::systemModel(run, choice);

    // The checkpoint is kept from the start, so that a run ended at any
    // later moment can be resumed; a run that finishes removes it. A deck
    // of no step touches no file.
    // The checkpoint names the method, and the averaging unless it is the default.
    const std::string methodName =
        textio::methodWithTermsAndStart(line.method + (&averaging == &secular::defaultAveraging()
                                                           ? std::string()
                                                           : std::string(",") + averaging.name),
                                        line.terms, line);
    const textio::ResumeNames names{
        driftsys::PROGRAM,
        driftsys::DECK_NAME,
        driftsys::OUTPUT_NAME,
        driftsys::CHECKPOINT_NAME,
        methodName.c_str(),
        entry.takesTolerance ? goal : 0.0,
        run.settings.nsteps,
        0,  // one record a planet a step
        static_cast<std::uint64_t>(run.planets.np > 0 ? run.planets.np : 0),
        0};
    static driftsys::MethodLoop methodLoop;
    driftsys::ProgramSink sink(run.planets.np);
    if (line.resume) {
        const textio::Checkpoint& c = textio::resumeCheckpoint(names, sink.records());
        const bool fits =
            euler ? driftsys::unpackSystemRun(run, c.state.word, c.state.count)
                  : driftsys::unpackMethodLoop(run, methodLoop, c.state.word, c.state.count);
        if (!fits) {
            textio::refuseResume(driftsys::PROGRAM,
                                 "the checkpoint \"driftsys.ckp\" is damaged: its state is not "
                                 "that of the deck's planets");
        }
        run.stepsDone = c.state.step;
        textio::armCheckpoints(driftsys::CHECKPOINT_NAME, driftsys::OUTPUT_NAME, c.run,
                               sink.records().onFile());
    } else {
        const textio::CheckpointRun fresh = textio::freshCheckpointRun(names);
        if (!euler) {
            driftsys::startMethodLoop(run, *model, methodLoop);
        }
        if (run.settings.nsteps > 0) {
            textio::armCheckpoints(driftsys::CHECKPOINT_NAME, driftsys::OUTPUT_NAME, fresh,
                                   sink.records().onFile());
        }
    }
    // The checkpoint holds the state from the start on; then the loop the
    // options choose writes the run, and the run ends normally, or with the
    // refusal of orbits that came to meet under the rings, or of adaptive
    // steps that collapsed.
    if (euler) {
        driftsys::publishSystemRun(run, !line.resume);
    } else {
        driftsys::publishMethodLoop(run, methodLoop, !line.resume);
    }
    // --report: the conserved quantities where this run starts (a resumed
    // run: where it resumes) and where it ends.
    const secular::SystemInvariants before =
        line.report ? driftsys::systemInvariantsOf(run, choice) : secular::SystemInvariants{};
    const double startTime = run.t;
    // The records, then beside them the checkpoint and the progress line.
    driftsys::CheckpointObserver checkpoint;
    driftsys::ProgressObserver progress;
    driftsys::RunSinks observed({&sink, &checkpoint, &progress});
    try {
        driftsys::evolveSystemAs(run, model.get(), methodLoop, choice, observed);
        if (line.report) {
            driftsys::reportInvariants(before, startTime, driftsys::systemInvariantsOf(run, choice),
                                       run.t);
        }
    } catch (const textio::Refusal& refusal) {
        textio::refuseDeck(driftsys::PROGRAM, refusal);
    } catch (const secular::StepCollapse& collapse) {
        textio::refuseDeck(driftsys::PROGRAM, textio::collapsedStep(collapse.t));
    } catch (const secular::UnconvergedSolve& failed) {
        textio::refuseDeck(driftsys::PROGRAM, textio::unconvergedSolve(failed.t));
    } catch (const secular::RunawayStep& runaway) {
        textio::refuseDeck(driftsys::PROGRAM, textio::runawayStep(runaway.t));
    }
    textio::stopRun();
}
