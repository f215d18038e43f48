// The unit table and the I/O state the failure report shows; start-up,
// normal end and close-all, which runs on every way out.
#include "frame.h"
#include "textio/process.h"
#include "textio/progress.h"

#include <cerrno>
#include <cfenv>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace textio {
namespace {

Unit g_units[UNIT_COUNT];
IoState g_io;

void closeAllAtExit()
{
    frame::SignalBlock block;
    clearProgress();
    frame::drainConsole(&block.before(),
                        nullptr);  // a normal end waits for a slow reader, interruptibly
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

namespace frame {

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

}  // namespace frame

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
    frame::installSignalHandlers();

    for (Unit& u : g_units)
        frame::disconnect(u);
    g_units[0].connected = true;
    g_units[0].fd = STDERR_FILENO;
    g_units[0].lastWritten = true;
    g_units[5].connected = true;
    g_units[5].fd = STDIN_FILENO;
    g_units[5].readOnly = true;
    g_units[CONSOLE_UNIT].connected = true;
    g_units[CONSOLE_UNIT].fd = STDOUT_FILENO;
    g_units[CONSOLE_UNIT].console = true;
    frame::setConsoleLineFlush(::isatty(STDOUT_FILENO) != 0);

    std::atexit(closeAllAtExit);
    if (!standardOccupied) fatalIoError("open", occupyError);
}

void stopRun()
{
    std::exit(0);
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
        frame::disconnect(u);
    }
}

}  // namespace textio
