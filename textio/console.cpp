// The console buffer: unit 6's lines, held in a fixed table and written
// out when it fills, at each line on a terminal, and by close-all.
//
// Standard output may stall (a pipe nobody reads, a stopped terminal). The
// main line therefore waits for it with the ending signals deliverable and
// writes only what a pipe with room takes without blocking (PIPE_BUF bytes);
// the handlers and the failure report wait for it at most CONSOLE_GRACE_NS
// and then give up the console lines it has not taken. An ending signal's
// message waits as long at most, standard error being perhaps the same
// stalled pipe.
#include "frame.h"
#include "textio/process.h"
#include "textio/progress.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <climits>
#include <ctime>

#include <poll.h>
#include <unistd.h>

namespace textio {
namespace frame {
namespace {

// The console buffer. Lines are copied in first and counted as committed
// only once whole, so a handler that flushes it mid-copy writes whole lines.
constexpr std::size_t CONSOLE_CAPACITY = 64 * 1024;
char g_console[CONSOLE_CAPACITY];
volatile std::sig_atomic_t g_consoleCommitted = 0;
volatile std::sig_atomic_t g_consoleSent =
    0;                            // leading bytes of the buffer standard output has taken
bool g_consoleLineFlush = false;  // standard output is a terminal: show each line at once

// A console line too long for the buffer, while it is being written out
// directly; g_longLineSent of its bytes are out, its CR LF is not.
const char* volatile g_longLine = nullptr;
volatile std::sig_atomic_t g_longLineLength = 0;
volatile std::sig_atomic_t g_longLineSent = 0;

constexpr std::size_t CONSOLE_CHUNK = PIPE_BUF;  // a pipe with room for it takes it whole, at once
constexpr long CONSOLE_GRACE_NS = 400000000;  // how long an ending run waits for a stalled stream

// Waits until `fd` can take bytes. With `mask` (the signal mask to wait
// under) it waits as long as it takes; without, until `deadline`
// (CLOCK_MONOTONIC) and false once that has passed. An error or a hang-up
// counts as ready: the write that follows reports it.
bool streamReady(int fd, const sigset_t* mask, const timespec* deadline)
{
    for (;;) {
        struct pollfd p {};
        p.fd = fd;
        p.events = POLLOUT;
        timespec left{};
        const timespec* timeout = nullptr;
        if (mask == nullptr) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            long long ns = (static_cast<long long>(deadline->tv_sec) - now.tv_sec) * 1000000000LL +
                           (deadline->tv_nsec - now.tv_nsec);
            if (ns <= 0) return false;
            left.tv_sec = static_cast<time_t>(ns / 1000000000LL);
            left.tv_nsec = static_cast<long>(ns % 1000000000LL);
            timeout = &left;
        }
        const int r = ::ppoll(&p, 1, timeout, mask);
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return true;
    }
}

bool sendConsole(const char* data, std::size_t length, volatile std::sig_atomic_t& sent,
                 const sigset_t* mask, const timespec* deadline)
{
    return sendStream(STDOUT_FILENO, data, length, sent, mask, deadline);
}

}  // namespace

// Each chunk after a wait (see streamReady).
bool sendStream(int fd, const char* data, std::size_t length, volatile std::sig_atomic_t& sent,
                const sigset_t* mask, const timespec* deadline)
{
    while (static_cast<std::size_t>(sent) < length) {
        if (!streamReady(fd, mask, deadline)) return false;
        const std::size_t at = static_cast<std::size_t>(sent);
        const std::size_t n = length - at < CONSOLE_CHUNK ? length - at : CONSOLE_CHUNK;
        const ssize_t w = ::write(fd, data + at, n);
        if (w < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        sent = static_cast<std::sig_atomic_t>(at + static_cast<std::size_t>(w));
    }
    return true;
}

timespec graceDeadline()
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += CONSOLE_GRACE_NS;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        deadline.tv_sec += 1;
    }
    return deadline;
}

// Writes out the console: a long line in flight first (with its line end),
// then the buffer. Called with the handled signals blocked; `mask` and
// `deadline` as for streamReady. Whatever is left when it gives up is
// dropped.
void drainConsole(const sigset_t* mask, const timespec* deadline)
{
    if (g_longLine != nullptr) {
        if (sendConsole(g_longLine, static_cast<std::size_t>(g_longLineLength), g_longLineSent,
                        mask, deadline)) {
            volatile std::sig_atomic_t endSent = 0;
            sendConsole("\r\n", 2, endSent, mask, deadline);
        }
        g_longLine = nullptr;
    }
    sendConsole(g_console, static_cast<std::size_t>(g_consoleCommitted), g_consoleSent, mask,
                deadline);
    g_consoleCommitted = 0;
    g_consoleSent = 0;
}

void setConsoleLineFlush(bool lineFlush)
{
    g_consoleLineFlush = lineFlush;
}

void writeConsoleLine(const char* text, std::size_t len)
{
    if (static_cast<std::size_t>(g_consoleCommitted) + len + 2 > CONSOLE_CAPACITY) {
        SignalBlock block;
        drainConsole(&block.before(), nullptr);
    }
    if (len + 2 > CONSOLE_CAPACITY) {
        SignalBlock block;  // a line longer than the whole buffer goes out directly
        g_longLineSent = 0;
        g_longLineLength = static_cast<std::sig_atomic_t>(len);
        g_longLine = text;
        drainConsole(&block.before(), nullptr);
        return;
    }
    const std::size_t at = static_cast<std::size_t>(g_consoleCommitted);
    std::memcpy(g_console + at, text, len);
    g_console[at + len] = '\r';
    g_console[at + len + 1] = '\n';
    g_consoleCommitted = static_cast<std::sig_atomic_t>(at + len + 2);
    if (g_consoleLineFlush) {
        SignalBlock block;
        clearProgress();  // standard error may be the same terminal
        drainConsole(&block.before(), nullptr);
        redrawProgress();
    }
}

}  // namespace frame

void flushConsole()
{
    const timespec deadline = frame::graceDeadline();
    frame::drainConsole(nullptr, &deadline);
}

}  // namespace textio
