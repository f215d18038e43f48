// Where a run stands in its output file, and how a resumed run picks up
// the file its killed predecessor left: the resume ledger, which the sink
// that writes the records owns (textio/record_sink.h, FixedColumnSink).
//
// Every line the sink commits to the output file is counted (lines and
// bytes since the run's first byte); lines written to the file by other
// means are not, so a checkpoint counts exactly what its sink has on file.
// A resumed run starts from the counts its checkpoint recorded; the killed
// run may have written more records after that checkpoint, so the lines
// already on file past the checkpoint's end are taken as expected lines:
// while the resumed run recomputes them, each record it commits is
// compared with the next expected line instead of being written again, and
// only past them does it append. A last line the kill left without its
// line end is completed in place. Nothing is ever removed from the file.
//
// The run's bytes on file are also hashed as they go (SHA-256, from the
// run's first byte on), so that a checkpoint can hold the digest of the
// output before it and a resumed run can tell an output file changed
// there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct sha256_ctx;  // nettle's (nettle/sha2.h)

namespace textio {

// The size of `name` in bytes, 0 when there is no such file.
std::uint64_t fileSizeOrZero(const char* name);

class OutputLedger {
public:
    OutputLedger();
    ~OutputLedger();
    OutputLedger(const OutputLedger&) = delete;
    OutputLedger& operator=(const OutputLedger&) = delete;

    // Lines and bytes the run has on file, counted from its first byte.
    std::uint64_t lines() const;
    std::uint64_t bytes() const;
    // The running SHA-256 of the run's bytes on file (not finished: a copy is).
    const sha256_ctx* hash() const;

    // Checks the output file against a checkpoint's position (the run
    // started at `offset`, had `lines` lines ending at `end`, whose SHA-256
    // is `digest`, or unknown when it is nullptr), then takes every line
    // after `end` as expected lines and starts the counts, and the hash, at
    // the checkpoint's. Reads only. False with the reason when the file is
    // missing, shorter than `end`, or does not hold exactly `lines` whole
    // lines from `offset` to `end`, or those bytes have another digest.
    bool continueFrom(const char* name, std::uint64_t offset, std::uint64_t end,
                      std::uint64_t lines, const unsigned char* digest, std::string& why);
    // The program name the mismatch message of take() starts with.
    void setProgram(const char* program);

    // Whole expected lines not yet met (0 in a run that is not resumed).
    std::uint64_t expectedLinesLeft() const;
    // Whether any expected byte is not yet met: a whole line, or the torn
    // last one. Async-signal-safe (the checkpoint's ending hook asks).
    bool continuing() const;

    // For each line the sink is about to write: how many of its bytes
    // (with its CR LF: len + 2 in all) are already on file; a whole line
    // met is counted here. A line that differs from the expected one ends
    // the run at once with status EXIT_REFUSED and a message: the file no
    // longer continues this run.
    std::size_t take(const char* text, std::size_t len);
    // Counts (and hashes) a line the sink wrote: `len` bytes of `text` and
    // its CR LF.
    void count(const char* text, std::size_t len);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace textio
