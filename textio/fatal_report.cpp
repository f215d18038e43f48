// The failure report: what failed, on which unit, the layout in use and
// what the last operation was, on standard error; then close-all and an
// abort.
#include "frame.h"
#include "textio/process.h"
#include "textio/progress.h"

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

namespace textio {
namespace {

volatile std::sig_atomic_t g_reporting = 0;  // a failure report is being written
FatalHandler g_fatalHandler = nullptr;       // test hook; never set in a program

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

}  // namespace

namespace frame {

[[noreturn]] void abortWithoutCore()
{
    struct rlimit none {};
    none.rlim_cur = 0;
    none.rlim_max = 0;
    setrlimit(RLIMIT_CORE, &none);
    resetAbortAndAbort();
}

}  // namespace frame

void fatalIoError(const char* op, int code)
{
    if (g_reporting != 0) frame::abortWithoutCore();  // a failure inside the report itself
    g_reporting = 1;
    // From here the run ends in the report and an abort: an interrupt arriving
    // now must not cut the report short or turn the abort into exit status 1.
    const sigset_t ending = frame::handledSignals();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ending, &before);

    frame::Text t;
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

    const IoState& io = ioState();
    const int cur = io.currentUnit;
    t.add("apparent state: unit ");
    t.addInt(cur);
    t.add(" ");
    const Unit* u = (cur >= 0 && cur < UNIT_COUNT) ? &unit(cur) : nullptr;
    if (u != nullptr && u->named) {
        t.add("named ");
        t.add(u->name);
    } else {
        t.add("(unnamed)");
    }
    t.endLine();

    if (io.currentLayout != nullptr) {
        t.add("last format: ");
        t.add(io.currentLayout);
        t.endLine();
    }

    t.add("lately ");
    t.add(io.reading ? "reading " : "writing ");
    t.add(io.sequential ? "sequential " : "direct ");
    t.add(io.formatted ? "formatted " : "unformatted ");
    t.add(io.external ? "external" : "internal");
    t.add(" IO");
    t.endLine();

    if (g_fatalHandler == nullptr) {
        clearProgress();
        writeWhole(STDERR_FILENO, t.buf, t.len);
    }
    {
        frame::SignalBlock block;
        closeAll();  // every record already written is in its file; the console is flushed
    }
    if (g_fatalHandler != nullptr) {
        g_reporting = 0;  // the harness goes on to its next input
        sigprocmask(SIG_SETMASK, &before, nullptr);
        g_fatalHandler(t.buf, t.len);
    }
    frame::abortWithoutCore();
}

void setFatalHandler(FatalHandler handler)
{
    g_fatalHandler = handler;
}

}  // namespace textio
