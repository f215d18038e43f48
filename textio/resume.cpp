// A checkpointed run's start, and the checks of --resume.
#include "textio/resume.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "textio/continuation.h"
#include "textio/process.h"
#include "textio/record_sink.h"

namespace textio {
namespace {

void copyName(const char* from, char* to)
{
    std::size_t n = std::strlen(from);
    if (n >= CHECKPOINT_NAME_CAPACITY) n = CHECKPOINT_NAME_CAPACITY - 1;
    std::memcpy(to, from, n);
    to[n] = '\0';
}

std::string quoted(const char* name)
{
    return std::string("\"") + name + "\"";
}

}  // namespace

void refuseResume(const char* program, const std::string& reason)
{
    const std::string line = std::string(program) + ": cannot resume: " + reason + "\r\n";
    std::size_t off = 0;
    while (off < line.size()) {
        const ssize_t w = ::write(STDERR_FILENO, line.data() + off, line.size() - off);
        if (w <= 0) break;
        off += static_cast<std::size_t>(w);
    }
    std::exit(EXIT_REFUSED);
}

CheckpointRun freshCheckpointRun(const ResumeNames& names)
{
    CheckpointRun run;
    copyName(names.program, run.program);
    copyName(names.method, run.method);
    run.tolerance = names.tolerance;
    // A deck that cannot be read again (a named pipe) keeps the digest all
    // zero; a later resume refuses it, since it cannot be read again either.
    digestFile(names.deckName, run.deckDigest);
    run.outputOffset = fileSizeOrZero(names.outputName);
    return run;
}

Checkpoint resumeCheckpoint(const ResumeNames& names, RecordSink& sink)
{
    // A sink whose records cannot be read back is refused before the
    // checkpoint is so much as locked.
    requireResumable(names.program, sink);
    OutputLedger& ledger = *sink.ledger();
    static Checkpoint c;  // 16 KB of words: static storage
    std::string why;
    long holder = 0;
    const int got = takeCheckpointFile(names.checkpointName, c, why, holder);
    if (got == -2) {
        refuseResume(names.program, "another run (process " + std::to_string(holder) +
                                        ") is going on from the checkpoint " +
                                        quoted(names.checkpointName) +
                                        "; resume only once it has ended");
    }
    if (got == 0) {
        refuseResume(names.program, "there is no checkpoint " + quoted(names.checkpointName) +
                                        " in this folder (a run that finished removes it)");
    }
    if (got < 0) {
        refuseResume(names.program,
                     "the checkpoint " + quoted(names.checkpointName) + " is damaged: " + why);
    }
    if (std::strcmp(c.run.program, names.program) != 0) {
        refuseResume(names.program, "the checkpoint " + quoted(names.checkpointName) +
                                        " is damaged: it names the program " + c.run.program);
    }
    unsigned char deck[DIGEST_SIZE] = {};
    if (!digestFile(names.deckName, deck) ||
        std::memcmp(deck, c.run.deckDigest, DIGEST_SIZE) != 0) {
        refuseResume(names.program, "the deck " + quoted(names.deckName) +
                                        " is not the one the checkpoint's run read");
    }
    if (std::strcmp(c.run.method, names.method) != 0 ||
        std::memcmp(&c.run.tolerance, &names.tolerance, sizeof(double)) != 0) {
        // "<method>" or "<method>,<averaging>", as the programs name them,
        // with "+<fingerprint>" after it when extra rate terms were in force.
        std::string run = std::string("--method ") + c.run.method;
        std::string terms;
        if (const std::size_t plus = run.find('+'); plus != std::string::npos) {
            terms = run.substr(plus + 1);
            run.erase(plus);
        }
        const char* mine = std::strchr(names.method, '+');
        const std::string myTerms = mine != nullptr ? mine + 1 : "";
        const std::size_t comma = run.find(',');
        if (comma != std::string::npos) {
            run.replace(comma, 1, " --averaging ");
        } else {
            run += " --averaging sampled";
        }
        if (c.run.tolerance != 0.0) {
            char text[64];
            std::snprintf(text, sizeof text, " --tolerance %.17g", c.run.tolerance);
            run += text;
        }
        // A fingerprint that starts with 'o' (never a hex digit) also holds
        // --osculating and its longitudes (methodWithTermsAndStart).
        const bool theirsOsculating = !terms.empty() && terms[0] == 'o';
        const bool mineOsculating = !myTerms.empty() && myTerms[0] == 'o';
        if (terms != myTerms && (theirsOsculating || mineOsculating)) {
            run += theirsOsculating
                       ? " with --osculating, and other --longitudes or extra rate terms (--gr, "
                         "--j2, ...) than these"
                       : " without --osculating";
        } else if (terms != myTerms) {
            run += terms.empty() ? " and no extra rate term (--gr, --j2, ...)"
                                 : " and other extra rate terms (--gr, --j2, ...) than these";
        }
        refuseResume(names.program,
                     "the checkpoint's run used " + run + "; resume it with the same");
    }
    // The step, which the loop counts on from, and the lines it says are on
    // file must be those of the deck's run; a step is at most the deck's
    // nsteps, so the products below cannot overflow.
    const std::uint64_t step = static_cast<std::uint64_t>(c.state.step);
    if (c.state.step > names.nsteps) {
        refuseResume(names.program, "the checkpoint " + quoted(names.checkpointName) +
                                        " is damaged: its step " + std::to_string(step) +
                                        " is past the deck's last, " +
                                        std::to_string(names.nsteps));
    }
    const std::uint64_t stepsOnFile =
        c.state.step > names.lagSteps ? static_cast<std::uint64_t>(c.state.step - names.lagSteps)
                                      : 0;
    if (c.state.outputLines != names.headerLines + stepsOnFile * names.linesPerStep) {
        refuseResume(names.program, "the checkpoint " + quoted(names.checkpointName) +
                                        " is damaged: its step " + std::to_string(step) +
                                        " does not fit the " + std::to_string(c.state.outputLines) +
                                        " lines of output it counts before it");
    }
    if (!ledger.continueFrom(names.outputName, c.run.outputOffset, c.state.outputEnd,
                             c.state.outputLines,
                             c.state.hasOutputDigest ? c.state.outputDigest : nullptr, why)) {
        refuseResume(names.program, why);
    }
    if (!c.state.hasOutputDigest) {
        const std::string note = std::string(names.program) + ": note: the checkpoint " +
                                 quoted(names.checkpointName) +
                                 " is of version 1, which keeps no digest of the output file: "
                                 "the records before it were not checked\r\n";
        writeWhole(STDERR_FILENO, note.data(), note.size());
    }
    ledger.setProgram(names.program);
    return c;
}

}  // namespace textio
