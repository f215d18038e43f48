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

void ProgramSink::start(std::int64_t first, std::int64_t total)
{
    textio::startProgress(first, total);
}

void ProgramSink::timeLine(double t)
{
    // A resumed run recomputing a step whose records are all on file
    // already shows its time line no more.
    if (np_ <= 0 || textio::expectedLinesLeft() < static_cast<std::uint64_t>(np_)) {
        textio::writeFreeLine(textio::CONSOLE_UNIT, t);
    }
}

void ProgramSink::records(const PlanetTable& planets, double t, double lastRsec)
{
    writeStepRecords(file_, planets, t, lastRsec);
}

void ProgramSink::stepDone(const SystemRun& run)
{
    publishSystemRun(run);
    textio::reportProgress(run.stepsDone);
}

void ProgramSink::stepDone(const SystemRun& run, const MethodLoop& loop)
{
    publishMethodLoop(run, loop);
    textio::reportProgress(run.stepsDone);
}

void ProgramSink::finish()
{
    textio::retireCheckpoint();
}

}  // namespace driftsys
