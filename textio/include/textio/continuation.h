// Where a run stands in its output file, and how a resumed run picks up
// the file its killed predecessor left.
//
// Every line written to the output unit is counted (lines and bytes since
// the run's first byte). A resumed run starts from the counts its
// checkpoint recorded; the killed run may have written more records after
// that checkpoint, so the lines already on file past the checkpoint's end
// are taken as expected lines: while the resumed run recomputes them, each
// record it writes is compared with the next expected line instead of
// being written again, and only past them does it append. A last line the
// kill left without its line end is completed in place. Nothing is ever
// removed from the file.
//
// The run's bytes on file are also hashed as they go (SHA-256, from the
// run's first byte on), so that a checkpoint can hold the digest of the
// output before it and a resumed run can tell an output file changed
// there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct sha256_ctx;  // nettle's (nettle/sha2.h)

namespace textio {

// Lines and bytes the run has on file, counted from its first byte.
struct OutputLedger {
    std::uint64_t lines = 0;
    std::uint64_t bytes = 0;
};
OutputLedger outputLedger();
// The running SHA-256 of the run's bytes on file (not finished: a copy is).
const sha256_ctx* outputHash();

// The size of `name` in bytes, 0 when there is no such file.
std::uint64_t fileSizeOrZero(const char* name);

// Checks the output file against a checkpoint's position (the run started
// at `offset`, had `lines` lines ending at `end`, whose SHA-256 is
// `digest`, or unknown when it is nullptr), then takes every line after
// `end` as expected lines and starts the ledger, and its hash, at the
// checkpoint's. Reads only. False with the reason when the file is
// missing, shorter than `end`, or does not hold exactly `lines` whole lines
// from `offset` to `end`, or those bytes have another digest.
bool continueOutput(const char* name, std::uint64_t offset, std::uint64_t end, std::uint64_t lines,
                    const unsigned char* digest, std::string& why);

// Whole expected lines not yet met (0 in a run that is not resumed).
std::uint64_t expectedLinesLeft();
// Whether any expected byte is not yet met: a whole line, or the torn
// last one.
bool continuingOutput();

// Used by writeLine for every line of the output unit: how many of its
// bytes (with its CR LF: len + 2 in all) are already on file. A line that
// differs from the expected one ends the run at once with status
// EXIT_REFUSED and a message: the file no longer continues this run.
std::size_t takeOutputLine(const char* text, std::size_t len);
// The program name the mismatch message starts with.
void setContinuationProgram(const char* program);
// Counts (and hashes) a line that went out to the output unit: `len`
// bytes of `text` and its CR LF.
void countOutputLine(const char* text, std::size_t len);

}  // namespace textio
