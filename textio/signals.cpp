// The signals: a fault (floating-point exception, abort) reports itself and
// aborts with its core; an interrupt or a termination writes its message,
// runs the ending hook (the run's last checkpoint) and ends with
// EXIT_SIGNALLED. Both close every unit first, so every line already
// written is in its file and the console is flushed.
#include "frame.h"
#include "textio/process.h"
#include "textio/progress.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

namespace textio {
namespace frame {
namespace {

void (*volatile g_endingHook)() = nullptr;  // run by an ending signal before close-all

void writeStderr(const char* s)
{
    writeWhole(STDERR_FILENO, s, std::strlen(s));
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

}  // namespace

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

void installSignalHandlers()
{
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
}

}  // namespace frame

void setEndingHook(void (*hook)())
{
    frame::g_endingHook = hook;
}

}  // namespace textio
