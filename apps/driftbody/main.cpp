// driftbody: start-up, the deck, the planets, the output file and its
// header, the evolution and its normal end — in that fixed order. With
// --resume the output file is continued from the checkpoint instead of
// getting a new header, and the evolution goes on from the checkpoint's step.
#include <string>

#include "driftbody.h"
#include "integrate.h"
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
        textio::ProgramInfo{driftbody::PROGRAM, driftbody::DECK_NAME, driftbody::OUTPUT_NAME,
                            textio::OFFER_CHECK | textio::OFFER_METHOD | textio::OFFER_AVERAGING |
                                textio::OFFER_RESUME | textio::OFFER_TERMS | textio::OFFER_PLANETS |
                                textio::OFFER_REPORT});
    const secular::AveragingMethod& averaging = *secular::averagingNamed(line.averaging);
    const secular::IntegratorEntry& entry = *secular::integratorNamed(line.method);
    const secular::IntegrationMethod method = entry.method;
    const bool euler = method == secular::IntegrationMethod::EULER;
    // Both before any file is opened: the signal handlers and units first,
    // then TWO_PI, PI and DEG, which every later conversion uses.
    textio::startUp();
    const secular::RunOptions options = secular::runOptionsFromEnvironment();
    secular::startWorkers(options.threads);  // the pair sums' thread pool, signals blocked in it
    secular::initConstants();

    // The run state holds the core's tables (the samples alone are 320 KB).
    static driftbody::BodyRun run;
    run.execution = options.execution();
    // --check reads the deck the same way, refuses what a run refuses, and
    // reports it without creating or writing anything.
    if (line.check) {
        driftbody::checkBodyDeck(run.core.bodies, run.body, run.settings, line.method, line.terms,
                                 line.report ? &averaging : nullptr, line.evolvingPlanets);
    }
    driftbody::readBodyDeck(run.core.bodies, run.body, run.settings);
    driftbody::preparePlanets(run.core, run.settings);
    // A term that cannot act on the test body (its pericentre inside the
    // central body's radius; for terms of pairs, a divisor with a planet too
    // small) is refused as the deck's own values are.
    if (auto why =
            textio::termRefusal(line.terms, secular::coreElements(run.body), run.settings.Mcentral,
                                false, "the test body", driftbody::fixedPlanets(run))) {
        textio::refuseDeck(driftbody::PROGRAM, *why);
    }
    // The run's length in years, exact enough for the goal's scale.
    const double span = static_cast<double>(run.settings.nsteps) * run.settings.dt;
    const double goal =
        secular::toleranceInForce(entry, averaging, line.toleranceGiven, line.tolerance, span);

    // The checkpoint is kept from the header on, so that a run ended at any
    // later moment can be resumed; a run that finishes removes it.
    // The checkpoint names the method, and the averaging unless it is the default.
    const bool sampled = &averaging == &secular::defaultAveraging();
    const std::string methodName = textio::methodWithTerms(
        line.method + (sampled ? std::string() : std::string(",") + averaging.name), line.terms);
    const textio::ResumeNames names{driftbody::PROGRAM,
                                    driftbody::DECK_NAME,
                                    driftbody::OUTPUT_NAME,
                                    driftbody::CHECKPOINT_NAME,
                                    methodName.c_str(),
                                    entry.takesTolerance ? goal : 0.0,
                                    run.settings.nsteps,
                                    1,  // the header, then one record a step
                                    1,
                                    euler ? 1 : 0};  // written in the next step's sums
    static driftbody::MethodLoop methodLoop;
    driftbody::ProgramSink sink;
    if (line.resume) {
        const textio::Checkpoint& c = textio::resumeCheckpoint(names, sink.records());
        const bool fits =
            euler ? driftbody::unpackBodyRun(run, c.state.word, c.state.count)
                  : driftbody::unpackMethodLoop(methodLoop, c.state.word, c.state.count);
        if (!fits) {
            textio::refuseResume(driftbody::PROGRAM,
                                 "the checkpoint \"driftbody.ckp\" is damaged: its state is not "
                                 "driftbody's");
        }
        run.loop.step = c.state.step;
        methodLoop.step = c.state.step;
        textio::armCheckpoints(driftbody::CHECKPOINT_NAME, driftbody::OUTPUT_NAME, c.run,
                               sink.records().onFile());
        textio::openAppend(driftbody::OUTPUT_NAME);
    } else {
        const textio::CheckpointRun fresh = textio::freshCheckpointRun(names);
        driftbody::openBodyOutput(sink.records());
        driftbody::startBodyLoop(run);
        driftbody::startMethodLoop(run, methodLoop);
        // An evolving-planets run keeps no checkpoint: it is not resumed.
        if (run.settings.nsteps > 0 && !line.evolvingPlanets) {
            textio::armCheckpoints(driftbody::CHECKPOINT_NAME, driftbody::OUTPUT_NAME, fresh,
                                   sink.records().onFile());
        }
    }
    // The checkpoint holds the state from the start on; then the loop the
    // options choose writes the run, and the run ends normally, or with the
    // refusal of orbits that came to meet under the rings, or of adaptive
    // steps that collapsed.
    if (euler) {
        driftbody::publishBodyRun(run, !line.resume);
    } else {
        driftbody::publishMethodLoop(methodLoop, !line.resume);
    }
    // The records, then beside them the checkpoint and the progress line.
    driftbody::CheckpointObserver checkpoint;
    driftbody::ProgressObserver progress;
    // --report: the first and last records' quantities, at the end.
    driftbody::ReportObserver reported;
    std::vector<driftbody::RunSink*> all{&sink, &checkpoint, &progress};
    if (line.report) all.push_back(&reported);
    driftbody::RunSinks observed(all);
    try {
        const driftbody::RunChoice choice{method, &averaging, goal, line.terms,
                                          line.evolvingPlanets};
        std::vector<secular::ElementSet> planetsAtEnd;
        driftbody::evolveBodyAs(run, methodLoop, choice, observed, &planetsAtEnd);
        if (line.report) driftbody::reportBodyRun(run, choice, reported, planetsAtEnd);
    } catch (const textio::Refusal& refusal) {
        textio::refuseDeck(driftbody::PROGRAM, refusal);
    } catch (const secular::StepCollapse& collapse) {
        textio::refuseDeck(driftbody::PROGRAM, textio::collapsedStep(collapse.t));
    } catch (const secular::UnconvergedSolve& failed) {
        textio::refuseDeck(driftbody::PROGRAM, textio::unconvergedSolve(failed.t));
    } catch (const secular::RunawayStep& runaway) {
        textio::refuseDeck(driftbody::PROGRAM, textio::runawayStep(runaway.t));
    }
    textio::stopRun();
}
