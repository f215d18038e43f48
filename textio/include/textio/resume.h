// Starting a checkpointed run, and what --resume checks before a run
// continues from its checkpoint.
#pragma once

#include <cstdint>

#include "textio/checkpoint.h"

namespace textio {

class RecordSink;  // textio/record_sink.h

// Names a program and its files, and the integration method of the run.
struct ResumeNames {
    const char* program;         // "driftbody"
    const char* deckName;        // "driftbody.ent"
    const char* outputName;      // "driftbody.sal"
    const char* checkpointName;  // "driftbody.ckp"
    const char* method;  // "euler", "rk4", "adaptive"; ",rings" follows under --averaging rings
    double tolerance;    // the adaptive method's error goal, 0 for the others
    // What the deck's run writes: its steps, and its lines on file when it
    // publishes step n, headerLines + max(n - lagSteps, 0) * linesPerStep
    // (a loop that writes a step's records while it computes the next has
    // a lag of 1). --resume holds a checkpoint's step against them.
    std::int64_t nsteps;
    std::uint64_t headerLines;
    std::uint64_t linesPerStep;
    std::int64_t lagSteps;
};

// A fresh run: its fixed part (the deck's digest, the method, the output
// file's present size as the run's first byte). Call right after the deck
// is read and before the run's first output line.
CheckpointRun freshCheckpointRun(const ResumeNames& names);

// --resume into `sink`, the records' sink: a sink that cannot be continued
// is refused first (requireResumable). Then takes the checkpoint's lock (a
// run still going from it is refused), reads the checkpoint and checks it
// against the deck, the method, the deck's steps and the output file,
// whose bytes before the checkpoint must have its digest, and which the
// sink's ledger takes up for continuing (OutputLedger::continueFrom).
// Any mismatch, a damaged checkpoint or none at all ends
// the run with one line on standard error,
//   "<program>: cannot resume: <reason>"
// and exit status EXIT_REFUSED, nothing written or changed. A checkpoint of
// version 1 holds no digest: the run resumes from it after a note on
// standard error that the records before it were not checked.
Checkpoint resumeCheckpoint(const ResumeNames& names, RecordSink& sink);

// The same refusal for a reason found by the program (a state that does
// not fit its deck).
[[noreturn]] void refuseResume(const char* program, const std::string& reason);

}  // namespace textio
