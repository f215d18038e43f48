// What the rooms of the process frame (textio/process.h) share among
// themselves and show nobody else: the signal mask of the handlers, the
// console's draining, the abort that ends a report, the report's text
// builder and the unit table's resets.
//
// Everything that can run inside a signal handler (closeAll, flushConsole,
// the handlers themselves) uses only async-signal-safe calls: write, close,
// ppoll, clock_gettime, sigaction, sigprocmask, setrlimit, _exit and abort.
// No stdio, no allocation. The same holds for what the handlers call
// elsewhere: the progress line's blanking (textio/progress.cpp) and the
// ending hook, the run's last checkpoint (textio/checkpoint.cpp).
//
// The rooms: units.cpp (the unit table, the I/O state, start-up, normal
// end and close-all), console.cpp (the console buffer and the waits for a
// stalled stream), signals.cpp (the handlers and their mask),
// fatal_report.cpp (the failure report), refusal.cpp (a deck refused) and
// output_file.cpp (the output file and the writes of lines).
#pragma once

#include <csignal>
#include <cstddef>
#include <ctime>

#include "textio/process.h"

namespace textio::frame {

// --- signals.cpp ---

// The signals whose handlers touch the units; blocked while the main line of
// the program changes the console buffer's committed length or closes units.
sigset_t handledSignals();

class SignalBlock {
public:
    SignalBlock()
    {
        const sigset_t set = handledSignals();
        sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~SignalBlock() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    const sigset_t& before() const { return saved_; }  // the mask it replaced
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t saved_;
};

// The handlers of start-up: a file-size limit ignored, the fatal signals
// (floating-point exception, abort) and the ending ones (interrupt unless it
// is being ignored, termination).
void installSignalHandlers();

// SIGABRT back to its default and unblocked, then abort.
[[noreturn]] void resetAbortAndAbort();

// --- fatal_report.cpp ---

// A failure report ends in an abort for its status, not for a core image:
// the report already says what failed. (A fault signal keeps its core.)
[[noreturn]] void abortWithoutCore();

// --- console.cpp ---

// Standard output is a terminal: each console line is shown at once.
void setConsoleLineFlush(bool lineFlush);
// Appends one console line (CR LF added) to the buffer, writing the buffer
// out first when it would not fit.
void writeConsoleLine(const char* text, std::size_t len);

// Writes bytes [sent, length) of `data` to `fd` in chunks, each after a
// wait, advancing `sent` as they go out. With `mask` (the signal mask to
// wait under) it waits as long as it takes; without, until `deadline`
// (CLOCK_MONOTONIC). False when it gave up: the stream failed or did not
// get ready in time.
bool sendStream(int fd, const char* data, std::size_t length, volatile std::sig_atomic_t& sent,
                const sigset_t* mask, const timespec* deadline);
// Now plus the grace an ending run gives a stalled stream, on CLOCK_MONOTONIC.
timespec graceDeadline();
// Writes out the console: a long line in flight first (with its line end),
// then the buffer. Called with the handled signals blocked; `mask` and
// `deadline` as for sendStream. Whatever is left when it gives up is
// dropped.
void drainConsole(const sigset_t* mask, const timespec* deadline);

// --- units.cpp ---

// A unit back to its unconnected state.
void disconnect(Unit& u);
// The file name a unit keeps for the failure report (cut to fit).
void setName(Unit& u, const char* name);

// --- the report's text ---

// A small fixed text builder for the report lines.
struct Text {
    char buf[2048];
    std::size_t len = 0;
    void add(const char* s)
    {
        while (*s != '\0' && len < sizeof buf)
            buf[len++] = *s++;
    }
    void add(const char* s, std::size_t n)
    {
        for (std::size_t k = 0; k < n && len < sizeof buf; ++k)
            buf[len++] = s[k];
    }
    void addInt(long v)
    {
        char digits[24];
        int n = 0;
        unsigned long mag =
            v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        do {
            digits[n++] = static_cast<char>('0' + mag % 10);
            mag /= 10;
        } while (mag != 0);
        if (v < 0) add("-");
        while (n > 0)
            add(&digits[--n], 1);
    }
    void endLine() { add("\r\n"); }
};

}  // namespace textio::frame
