// The program's sink of an evolution: the console's time lines, each step's
// records appended to "evolucion.sal" (opened and closed once per step), the
// checkpoint and the progress line, in the order the loops hand them out.
#include <cstdint>

#include "driftsys.h"
#include "integrate.h"
#include "textio/checkpoint.h"
#include "textio/continuation.h"
#include "textio/freeform.h"
#include "textio/process.h"
#include "textio/progress.h"

namespace driftsys {

void ProgramSink::start(std::int64_t, std::int64_t) {}

void ProgramSink::timeLine(double t)
{
    // A resumed run recomputing a step whose records are all on file
    // already shows its time line no more.
    if (np_ <= 0 || file_.onFile().expectedLinesLeft() < static_cast<std::uint64_t>(np_)) {
        textio::writeFreeLine(textio::CONSOLE_UNIT, t);
    }
}

void ProgramSink::records(const PlanetTable& planets, double t, double lastRsec)
{
    // The file is opened and closed again around each step's records.
    textio::openAppend(OUTPUT_NAME);
    commitStepRecords(file_, planets, t, lastRsec);
    textio::closeOutput();
}

void ProgramSink::stepDone(const SystemRun&) {}

void ProgramSink::stepDone(const SystemRun&, const MethodLoop&) {}

void ProgramSink::finish() {}

void CheckpointObserver::stepDone(const SystemRun& run)
{
    publishSystemRun(run);
}

void CheckpointObserver::stepDone(const SystemRun& run, const MethodLoop& loop)
{
    publishMethodLoop(run, loop);
}

void CheckpointObserver::finish()
{
    textio::retireCheckpoint();
}

void ProgressObserver::start(std::int64_t first, std::int64_t total)
{
    textio::startProgress(first, total);
}

void ProgressObserver::stepDone(const SystemRun& run)
{
    textio::reportProgress(run.stepsDone);
}

void ProgressObserver::stepDone(const SystemRun& run, const MethodLoop&)
{
    textio::reportProgress(run.stepsDone);
}

void RunSinks::start(std::int64_t first, std::int64_t total)
{
    for (RunSink* s : all_)
        s->start(first, total);
}

void RunSinks::timeLine(double t)
{
    for (RunSink* s : all_)
        s->timeLine(t);
}

void RunSinks::records(const PlanetTable& planets, double t, double lastRsec)
{
    for (RunSink* s : all_)
        s->records(planets, t, lastRsec);
}

bool RunSinks::wantsEveryRsec() const
{
    for (const RunSink* s : all_)
        if (s->wantsEveryRsec()) return true;
    return false;
}

void RunSinks::everyRsec(const double* Rsec, int np)
{
    for (RunSink* s : all_)
        if (s->wantsEveryRsec()) s->everyRsec(Rsec, np);
}

void RunSinks::stepDone(const SystemRun& run)
{
    for (RunSink* s : all_)
        s->stepDone(run);
}

void RunSinks::stepDone(const SystemRun& run, const MethodLoop& loop)
{
    for (RunSink* s : all_)
        s->stepDone(run, loop);
}

void RunSinks::finish()
{
    for (RunSink* s : all_)
        s->finish();
}

}  // namespace driftsys
