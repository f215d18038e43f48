// The program's sink of an evolution: the console's time lines, the records
// appended to "driftbody.sal" (open for the whole run), the checkpoint and
// the progress line, in the order the loops hand them out.
#include <cstdint>

#include "driftbody.h"
#include "integrate.h"
#include "textio/checkpoint.h"
#include "textio/continuation.h"
#include "textio/freeform.h"
#include "textio/process.h"
#include "textio/progress.h"
#include "textio/record.h"
#include "textio/record_sink.h"

namespace driftbody {

void ProgramSink::start(std::int64_t, std::int64_t) {}

void ProgramSink::timeLine(double T)
{
    // A resumed run recomputing a step whose record is on file already
    // shows its time line no more.
    if (file_.onFile().expectedLinesLeft() == 0) {
        textio::writeFreeLine(textio::CONSOLE_UNIT, T);
    }
}

void commitStepRecord(textio::RecordSink& sink, const StepRecord& r)
{
    static const textio::Layout layout = textio::parseLayout(RECORD_LAYOUT);
    sink.commit(layout, r.T, r.a, r.e, r.i, r.lnod, r.lper, r.rates.dedt, r.rates.didt,
                r.rates.dlnoddt, r.rates.dlperdt, r.Rsec, r.enc, r.pullRatio);
}

void ProgramSink::record(const StepRecord& r)
{
    commitStepRecord(file_, r);
}

void ProgramSink::stepDone(const BodyRun&) {}

void ProgramSink::stepDone(const MethodLoop&) {}

void ProgramSink::finish()
{
    textio::closeOutput();
}

void CheckpointObserver::stepDone(const BodyRun& run)
{
    publishBodyRun(run);
}

void CheckpointObserver::stepDone(const MethodLoop& loop)
{
    publishMethodLoop(loop);
}

void CheckpointObserver::finish()
{
    textio::retireCheckpoint();
}

void ProgressObserver::start(std::int64_t first, std::int64_t total)
{
    textio::startProgress(first, total);
}

void ProgressObserver::stepDone(const BodyRun& run)
{
    textio::reportProgress(run.loop.step);
}

void ProgressObserver::stepDone(const MethodLoop& loop)
{
    textio::reportProgress(loop.step);
}

void RunSinks::start(std::int64_t first, std::int64_t total)
{
    for (RunSink* s : all_)
        s->start(first, total);
}

void RunSinks::timeLine(double T)
{
    for (RunSink* s : all_)
        s->timeLine(T);
}

void RunSinks::record(const StepRecord& r)
{
    for (RunSink* s : all_)
        s->record(r);
}

void RunSinks::stepDone(const BodyRun& run)
{
    for (RunSink* s : all_)
        s->stepDone(run);
}

void RunSinks::stepDone(const MethodLoop& loop)
{
    for (RunSink* s : all_)
        s->stepDone(loop);
}

void RunSinks::finish()
{
    for (RunSink* s : all_)
        s->finish();
}

}  // namespace driftbody
