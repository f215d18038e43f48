// The process frame: unit table, I/O state, output files, the failure
// report, refusals, normal end and signals.
//
// Everything that can run inside a signal handler (closeAll, flushConsole,
// the handlers themselves) uses only async-signal-safe calls: write, close,
// ppoll, clock_gettime, sigaction, sigprocmask, setrlimit, _exit and abort.
// No stdio, no allocation. The same holds for what the handlers call
// elsewhere: the progress line's blanking (textio/progress.cpp) and the
// ending hook, the run's last checkpoint (textio/checkpoint.cpp).
//
// Standard output may stall (a pipe nobody reads, a stopped terminal). The
// main line therefore waits for it with the ending signals deliverable and
// writes only what a pipe with room takes without blocking (PIPE_BUF bytes);
// the handlers and the failure report wait for it at most CONSOLE_GRACE_NS
// and then give up the console lines it has not taken. An ending signal's
// message waits as long at most, standard error being perhaps the same
// stalled pipe.
#include "textio/process.h"

#include "textio/checkpoint.h"
#include "textio/continuation.h"
#include "textio/progress.h"

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <climits>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

namespace textio {
namespace {

Unit g_units[UNIT_COUNT];
IoState g_io;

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

volatile std::sig_atomic_t g_reporting = 0;  // a failure report is being written
FatalHandler g_fatalHandler = nullptr;       // test hook; never set in a program
void (*volatile g_endingHook)() = nullptr;   // run by an ending signal before close-all

constexpr const char* FAILURE_TEXT[] = {
    "error in format",                         // 100
    "illegal unit number",                     // 101
    "formatted io not allowed",                // 102
    "unformatted io not allowed",              // 103
    "direct io not allowed",                   // 104
    "sequential io not allowed",               // 105
    "can't backspace file",                    // 106
    "null file name",                          // 107
    "can't stat file",                         // 108
    "unit not connected",                      // 109
    "off end of record",                       // 110
    "truncation failed in endfile",            // 111
    "incomprehensible list input",             // 112
    "out of free space",                       // 113
    "unit not connected",                      // 114
    "read unexpected character",               // 115
    "bad logical input field",                 // 116
    "bad variable type",                       // 117
    "bad namelist name",                       // 118
    "variable not in namelist",                // 119
    "no end record",                           // 120
    "variable count incorrect",                // 121
    "subscript for scalar variable",           // 122
    "invalid array section",                   // 123
    "substring out of bounds",                 // 124
    "subscript out of bounds",                 // 125
    "can't read file",                         // 126
    "can't write file",                        // 127
    "'new' file exists",                       // 128
    "can't append to file",                    // 129
    "non-positive record number",              // 130
    "I/O started while already doing I/O",     // 131
    "Temporary file name (TMPDIR?) too long",  // 132
};
constexpr int FIRST_FAILURE_CODE = 100;
constexpr int LAST_FAILURE_CODE = 132;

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

void writeStderr(const char* s)
{
    writeWhole(STDERR_FILENO, s, std::strlen(s));
}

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

// Writes bytes [sent, length) of `data` to `fd` in chunks, each after a
// wait (see streamReady), advancing `sent` as they go out. False when it
// gave up: the stream failed or did not get ready in time.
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

bool sendConsole(const char* data, std::size_t length, volatile std::sig_atomic_t& sent,
                 const sigset_t* mask, const timespec* deadline)
{
    return sendStream(STDOUT_FILENO, data, length, sent, mask, deadline);
}

// Now plus CONSOLE_GRACE_NS, on CLOCK_MONOTONIC.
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

// The signals whose handlers touch the units; blocked while the main line of
// the program changes the console buffer's committed length or closes units.
sigset_t handledSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGFPE);
    sigaddset(&set, SIGABRT);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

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

void disconnect(Unit& u)
{
    u.connected = false;
    u.fd = -1;
    u.named = false;
    u.name[0] = '\0';
    u.readOnly = false;
    u.lastWritten = false;
    u.endOfFile = false;
    u.console = false;
}

void setName(Unit& u, const char* name)
{
    std::size_t n = std::strlen(name);
    if (n >= UNIT_NAME_CAPACITY) n = UNIT_NAME_CAPACITY - 1;
    std::memcpy(u.name, name, n);
    u.name[n] = '\0';
    u.named = true;
}

[[noreturn]] void resetAbortAndAbort()
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGABRT, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGABRT);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::abort();
}

// A failure report ends in an abort for its status, not for a core image:
// the report already says what failed. (A fault signal keeps its core.)
[[noreturn]] void abortWithoutCore()
{
    struct rlimit none {};
    none.rlim_cur = 0;
    none.rlim_max = 0;
    setrlimit(RLIMIT_CORE, &none);
    resetAbortAndAbort();
}

[[noreturn]] void onFatalSignal(int sig)
{
    clearProgress();
    writeStderr(sig == SIGFPE ? "Floating Exception\r\n" : "IOT Trap\r\n");
    closeAll();
    resetAbortAndAbort();
}

[[noreturn]] void onEndSignal(int sig)
{
    // Standard error may be the same stalled pipe as standard output.
    const char* message = sig == SIGINT ? "Interrupt\r\n" : "Killed\r\n";
    const timespec deadline = graceDeadline();
    volatile std::sig_atomic_t sent = 0;
    clearProgress();
    sendStream(STDERR_FILENO, message, std::strlen(message), sent, nullptr, &deadline);
    if (g_endingHook != nullptr) g_endingHook();  // the run's last checkpoint
    closeAll();
    ::_exit(EXIT_SIGNALLED);
}

void install(int sig, void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_mask =
        handledSignals();  // a second signal waits until this handler has ended the process
    sa.sa_flags = 0;
    sigaction(sig, &sa, nullptr);
}

void closeAllAtExit()
{
    SignalBlock block;
    clearProgress();
    drainConsole(&block.before(), nullptr);  // a normal end waits for a slow reader, interruptibly
    closeAll();
}

// Descriptors 0 to 2 that are closed at start-up get /dev/null, so that no
// file the program opens later becomes its standard output or error.
bool occupyStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int got = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (got < 0) return false;
        if (got != fd) {  // cannot happen while the lower ones are open, but stay exact
            const bool moved = ::dup2(got, fd) == fd;
            ::close(got);
            if (!moved) return false;
        }
    }
    return true;
}

}  // namespace

bool writeWhole(int fd, const char* data, std::size_t n)
{
    std::size_t off = 0;
    while (off < n) {
        const ssize_t w = ::write(fd, data + off, n - off);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        off += static_cast<std::size_t>(w);
    }
    return true;
}

IoState& ioState()
{
    return g_io;
}

Unit& unit(int number)
{
    return g_units[number];
}

void startUp()
{
    std::fesetenv(FE_DFL_ENV);  // round to nearest, every exception masked
    const bool standardOccupied = occupyStandardDescriptors();
    const int occupyError = errno;
    // Past a file-size limit a write then fails with EFBIG and is reported
    // like a full disk, instead of the process dying mid-record.
    std::signal(SIGXFSZ, SIG_IGN);

    // Arithmetic faults already arrive as SIGFPE on this platform; with the
    // exceptions masked only an integer division by zero can raise it.
    install(SIGFPE, onFatalSignal);
    install(SIGABRT, onFatalSignal);
    struct sigaction current {};
    sigaction(SIGINT, nullptr, &current);
    if (current.sa_handler != SIG_IGN)
        install(SIGINT, onEndSignal);  // a shell's background job stays immune
    install(SIGTERM, onEndSignal);

    for (Unit& u : g_units)
        disconnect(u);
    g_units[0].connected = true;
    g_units[0].fd = STDERR_FILENO;
    g_units[0].lastWritten = true;
    g_units[5].connected = true;
    g_units[5].fd = STDIN_FILENO;
    g_units[5].readOnly = true;
    g_units[CONSOLE_UNIT].connected = true;
    g_units[CONSOLE_UNIT].fd = STDOUT_FILENO;
    g_units[CONSOLE_UNIT].console = true;
    g_consoleLineFlush = ::isatty(STDOUT_FILENO) != 0;

    std::atexit(closeAllAtExit);
    if (!standardOccupied) fatalIoError("open", occupyError);
}

void stopRun()
{
    std::exit(0);
}

void flushConsole()
{
    const timespec deadline = graceDeadline();
    drainConsole(nullptr, &deadline);
}

void closeAll()
{
    for (int n = 0; n < UNIT_COUNT; ++n) {
        Unit& u = g_units[n];
        if (!u.connected) continue;
        if (u.console) flushConsole();
        const bool standardStream =
            u.fd == STDIN_FILENO || u.fd == STDOUT_FILENO || u.fd == STDERR_FILENO;
        if (u.fd >= 0 && !standardStream) ::close(u.fd);  // every line is already in the file
        disconnect(u);
    }
}

void fatalIoError(const char* op, int code)
{
    if (g_reporting != 0) abortWithoutCore();  // a failure inside the report itself
    g_reporting = 1;
    // From here the run ends in the report and an abort: an interrupt arriving
    // now must not cut the report short or turn the abort into exit status 1.
    const sigset_t ending = handledSignals();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ending, &before);

    Text t;
    t.add(op);
    if (code >= 0 && code <= 99) {
        t.add(": ");
        t.add(std::strerror(code));
    } else if (code == END_OF_FILE) {
        t.add(": end of file");
    } else if (code >= FIRST_FAILURE_CODE && code <= LAST_FAILURE_CODE) {
        t.add(": ");
        t.add(FAILURE_TEXT[code - FIRST_FAILURE_CODE]);
    } else {
        t.add(": illegal error number ");
        t.addInt(code);
    }
    t.endLine();

    const int cur = g_io.currentUnit;
    t.add("apparent state: unit ");
    t.addInt(cur);
    t.add(" ");
    const Unit* u = (cur >= 0 && cur < UNIT_COUNT) ? &g_units[cur] : nullptr;
    if (u != nullptr && u->named) {
        t.add("named ");
        t.add(u->name);
    } else {
        t.add("(unnamed)");
    }
    t.endLine();

    if (g_io.currentLayout != nullptr) {
        t.add("last format: ");
        t.add(g_io.currentLayout);
        t.endLine();
    }

    t.add("lately ");
    t.add(g_io.reading ? "reading " : "writing ");
    t.add(g_io.sequential ? "sequential " : "direct ");
    t.add(g_io.formatted ? "formatted " : "unformatted ");
    t.add(g_io.external ? "external" : "internal");
    t.add(" IO");
    t.endLine();

    if (g_fatalHandler == nullptr) {
        clearProgress();
        writeWhole(STDERR_FILENO, t.buf, t.len);
    }
    {
        SignalBlock block;
        closeAll();  // every record already written is in its file; the console is flushed
    }
    if (g_fatalHandler != nullptr) {
        g_reporting = 0;  // the harness goes on to its next input
        sigprocmask(SIG_SETMASK, &before, nullptr);
        g_fatalHandler(t.buf, t.len);
    }
    abortWithoutCore();
}

void setFatalHandler(FatalHandler handler)
{
    g_fatalHandler = handler;
}

void setEndingHook(void (*hook)())
{
    g_endingHook = hook;
}

namespace {
// The value of a refusal: an integer without a point, else 17 digits.
void formatRefusalValue(double value, char* number, std::size_t cap)
{
    // The range test comes first: converting an infinity, a NaN or a value
    // beyond the range of long long is undefined.
    if (value > -1e15 && value < 1e15 && value == std::trunc(value)) {
        std::snprintf(number, cap, "%lld", static_cast<long long>(value));
    } else {
        std::snprintf(number, cap, "%.17g", value);
    }
}
}  // namespace

std::string refusalReason(const char* what, double value, const char* allowed)
{
    char number[64];
    formatRefusalValue(value, number, sizeof number);
    std::string reason(what);
    reason += " is ";
    reason += number;
    reason += "; ";
    reason += allowed;
    return reason;
}

void refuseDeck(const char* program, const char* what, double value, const char* allowed)
{
    char number[64];
    formatRefusalValue(value, number, sizeof number);
    Text t;
    t.add(program);
    t.add(": deck refused: ");
    t.add(what);
    t.add(" is ");
    t.add(number);
    t.add("; ");
    t.add(allowed);
    t.endLine();
    writeWhole(STDERR_FILENO, t.buf, t.len);
    // A refusal in the middle of a run (orbits that came to meet) is final:
    // resuming would meet it again, so the run's checkpoint goes too.
    retireCheckpoint();
    std::exit(EXIT_REFUSED);
}

void openAppend(const char* name)
{
    Unit& u = g_units[FILE_UNIT];
    disconnect(u);
    setName(u, name);
    u.connected = true;
    g_io.currentUnit = FILE_UNIT;
    g_io.external = true;

    // Append mode: every write goes to the current end of the file, so two
    // runs appending to one file never overwrite each other's lines. The file
    // is never truncated: creation does not use O_TRUNC.
    int fd = ::open(name, O_RDWR | O_APPEND | O_CLOEXEC);
    bool readOnly = false;
    if (fd < 0) {
        fd = ::open(name, O_RDONLY | O_CLOEXEC);
        readOnly = fd >= 0;
    }
    if (fd < 0) fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        u.connected = false;
        fatalIoError("open", err);
    }
    u.fd = fd;
    u.readOnly = readOnly;
    if (::isatty(fd) == 0 && ::lseek(fd, 0, SEEK_END) < 0) fatalIoError("open", ERR_CANT_APPEND);
}

void closeOutput()
{
    Unit& u = g_units[FILE_UNIT];
    if (!u.connected) return;
    const int fd = u.fd;
    int err = 0;
    {
        SignalBlock block;
        u.fd = -1;
        if (fd >= 0 && ::close(fd) != 0) err = errno;
        if (err == 0) disconnect(u);
    }
    if (err != 0) {
        u.connected = false;
        fatalIoError("close", err);
    }
}

void beginWrite(int unitNumber, WriteKind kind, const char* layout)
{
    g_io.currentUnit = unitNumber;
    g_io.reading = false;
    g_io.formatted = true;
    g_io.external = true;
    if (kind == WriteKind::RECORD) {
        g_io.sequential = true;
        g_io.currentLayout = layout;
    } else {
        g_io.currentLayout = "list io";
    }
    const char* startWord = kind == WriteKind::RECORD ? "write start" : "list output start";
    Unit& u = g_units[unitNumber];
    if (!u.connected) fatalIoError(startWord, 114);
    if (u.readOnly) {
        // Opened for reading only: try to reopen for update at the end of the file.
        const int fd = ::open(u.name, O_RDWR | O_APPEND | O_CLOEXEC);
        if (fd < 0) {
            {
                SignalBlock block;
                if (u.fd >= 0) ::close(u.fd);
                u.fd = -1;
                u.connected =
                    false;  // the connection is lost; the unit keeps its name for the report
            }
            fatalIoError(startWord, ERR_CANT_WRITE);
        }
        SignalBlock block;
        ::close(u.fd);
        u.fd = fd;
        u.readOnly = false;
    }
    u.lastWritten = true;
}

void writeLine(int unitNumber, const char* text, std::size_t len)
{
    Unit& u = g_units[unitNumber];
    if (u.console) {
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
        return;
    }

    // A resumed run meets the lines already on file instead of writing them
    // again; a line the kill tore is completed (textio/continuation.h).
    std::size_t have = 0;
    if (unitNumber == FILE_UNIT) {
        have = takeOutputLine(text, len);
        if (have == len + 2) return;
    }

    // A file line is one write call, text and line end together, so it reaches
    // the operating system whole and at once. A failure here is fatal: a full
    // disk must not pass for a run that wrote its records.
    struct iovec iov[2];
    iov[0].iov_base = const_cast<char*>(text);
    iov[0].iov_len = len;
    iov[1].iov_base = const_cast<char*>("\r\n");
    iov[1].iov_len = 2;
    std::size_t total = len + 2;
    int k = 0;
    if (have > 0) {  // the first `have` bytes are on file already
        total -= have;
        while (k < 2 && have >= iov[k].iov_len) {
            have -= iov[k].iov_len;
            ++k;
        }
        iov[k].iov_base = static_cast<char*>(iov[k].iov_base) + have;
        iov[k].iov_len -= have;
    }
    while (total > 0) {
        const ssize_t w = ::writev(u.fd, iov + k, 2 - k);
        if (w < 0) {
            if (errno == EINTR) continue;
            fatalIoError("write", errno);
        }
        if (w == 0) fatalIoError("write", EIO);
        std::size_t done = static_cast<std::size_t>(w);
        total -= done;
        while (k < 2 && done >= iov[k].iov_len) {
            done -= iov[k].iov_len;
            ++k;
        }
        if (k < 2) {
            iov[k].iov_base = static_cast<char*>(iov[k].iov_base) + done;
            iov[k].iov_len -= done;
        }
    }
    if (unitNumber == FILE_UNIT) countOutputLine(len + 2);
}

void endRecordWrite()
{
    g_io.currentLayout = nullptr;
}

}  // namespace textio
