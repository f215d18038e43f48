// The checkpoint of a long run: the whole evolving state of the last
// completed step, bit for bit, in a small file beside the output file, so
// that a run ended by a kill, an interrupt or a crash can be continued and
// finish with the very bytes an uninterrupted run writes.
//
// The file is text, every line ending in CR LF like everything the programs
// write:
//   secdrift checkpoint 2
//   program <name>
//   deck-sha256 <64 hex digits>          SHA-256 of the deck's bytes
//   method <name> <16 hex digits>        the integration method, its tolerance's bits
//   output <offset> <end> <lines>        the run's first byte in the output file,
//                                        the byte after its last line, its lines
//   output-sha256 <64 hex digits>        SHA-256 of the run's bytes in the output
//                                        file, from <offset> to <end>
//   step <n>                             the last completed step (0: none yet)
//   words <count>                        then count words, four a line, each the 16
//                                        hex digits of one 64-bit value (a double's
//                                        bits, or an integer)
//   sha256 <64 hex digits>               SHA-256 of every byte above this line
// Anything else, a wrong checksum or a wrong count, is a damaged file.
// Version 1, written before the output's digest was kept, is the same
// without the output-sha256 line; it is still read (hasOutputDigest false).
//
// It is replaced atomically: written to a temporary file of its own name
// and the process id, synced, renamed over the old one, and the folder
// synced, so a reader finds either the old checkpoint or the new one whole.
// The serialisation and the write use only async-signal-safe calls (write,
// open, fcntl, fsync, rename, close, unlink, getpid) and nettle's SHA-256,
// which is plain computation on a caller-owned context, so the
// ending-signal handler can write the last published state.
//
// A run holds an exclusive lock (a POSIX record lock, whose holder's
// process id any other process can ask for) on the checkpoint it keeps:
// each new file is locked before it is renamed into place, and the old one
// let go only after, so the checkpoint in the folder is locked for as long
// as its run lives. A resumed run takes that lock before it reads the
// file, so a second run resuming from it, while the first goes on, is
// refused instead of appending the same records again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace textio {

class OutputLedger;  // textio/continuation.h

inline constexpr int CHECKPOINT_VERSION = 2;
inline constexpr int CHECKPOINT_MAX_WORDS = 2048;  // the largest state a program publishes
inline constexpr std::size_t DIGEST_SIZE = 32;     // SHA-256, bytes
inline constexpr std::size_t CHECKPOINT_NAME_CAPACITY =
    32;  // program and method names, with the NUL
// How often the main loop writes the file, seconds, unless
// SECDRIFT_CHECKPOINT_SECONDS says otherwise (a non-negative number; 0
// writes it after every step).
inline constexpr double CHECKPOINT_SECONDS = 10.0;

// What is fixed for the whole run.
struct CheckpointRun {
    char program[CHECKPOINT_NAME_CAPACITY] = {};  // "driftbody"
    unsigned char deckDigest[DIGEST_SIZE] = {};   // SHA-256 of the deck file
    char method[CHECKPOINT_NAME_CAPACITY] = {};   // "euler", "rk4", "adaptive"
    double tolerance = 0.0;                       // the adaptive method's error goal; 0 otherwise
    std::uint64_t outputOffset = 0;               // bytes in the output file before the run's first
};

// The state after one completed step.
struct CheckpointState {
    std::int64_t step = 0;          // steps completed (0: the run's start)
    std::uint64_t outputEnd = 0;    // byte offset just past the run's last line on file then
    std::uint64_t outputLines = 0;  // the run's lines on file then
    bool hasOutputDigest = false;   // false only in a version 1 file
    unsigned char outputDigest[DIGEST_SIZE] = {};   // SHA-256 of the run's bytes on file then
    int count = 0;                                  // words in use
    std::uint64_t word[CHECKPOINT_MAX_WORDS] = {};  // the program's own layout
};

struct Checkpoint {
    CheckpointRun run;
    CheckpointState state;
};

// SHA-256 of a whole file; false when it cannot be read.
bool digestFile(const char* name, unsigned char digest[DIGEST_SIZE]);

// The checkpoint text; false when it does not fit `capacity`. Async-signal-safe.
bool formatCheckpoint(const Checkpoint& c, char* out, std::size_t capacity, std::size_t* length);
// Reads the text back; on failure returns false with the reason.
bool parseCheckpoint(const char* text, std::size_t length, Checkpoint& out, std::string& why);

// Writes `c` to `fileName` atomically; false (and no temporary file left)
// when any step fails. Async-signal-safe.
bool writeCheckpointFile(const char* fileName, const Checkpoint& c);

// Takes the lock of `fileName` for this process and reads and checks the
// file through it. 1: read, and locked until this process writes its own
// checkpoint, retires it or ends; 0: there is no such file; -1: damaged or
// unreadable, with the reason in `why`; -2: another process holds the lock
// (after waiting a moment for a run that is ending), its id in `holder`.
// On a file system that keeps no locks the file is read unlocked, as
// before runs locked it.
int takeCheckpointFile(const char* fileName, Checkpoint& out, std::string& why, long& holder);

// --- the run's checkpoints ---

// From now on the run keeps `fileName` up to date: publishCheckpoint after
// every step, the file written when the interval has passed and from the
// handler of an ending signal, each time after the output file `outputName`
// has been synced. `run.outputOffset` must already be set. The output's
// position comes from `ledger`, that of the sink writing the records
// (textio/record_sink.h), which must outlive the armed checkpoints.
void armCheckpoints(const char* fileName, const char* outputName, const CheckpointRun& run,
                    const OutputLedger& ledger);
// The state after step `step` (`count` words), at the output position the
// ledger counts now. Nothing happens unless armed.
void publishCheckpoint(std::int64_t step, const std::uint64_t* words, int count);
// Writes the published state now (with the ending signals held back).
void writeCheckpointNow();
// The run has ended normally: no more writes, and the file is removed.
void retireCheckpoint();

// A double as the word that holds its bits, and back.
std::uint64_t wordOf(double v);
double doubleOf(std::uint64_t w);

}  // namespace textio
