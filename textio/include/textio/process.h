// The process frame every program of the suite shares: unit connections,
// the I/O state shown by the failure report, output files opened for
// appending, the fatal failure report, normal end, refusals and signals
// (their rooms: textio/frame.h).
//
// Output files are written with one write(2) per line, so every line reaches
// the operating system the moment it is written and survives any way the
// process ends, even a kill that runs no handler. The console (unit 6) is
// buffered in a fixed table and flushed by close-all, which runs on every
// way out (normal end, fatal report, signals).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace textio {

inline constexpr int UNIT_COUNT = 100;                  // units 0..99
inline constexpr int FILE_UNIT = 1;                     // the deck, later the output file
inline constexpr int CONSOLE_UNIT = 6;                  // standard output
inline constexpr std::size_t UNIT_NAME_CAPACITY = 256;  // longest file name kept, with its NUL

// Codes passed to fatalIoError besides system error numbers (0..99).
inline constexpr int END_OF_FILE = -1;                // "end of file"
inline constexpr int ERR_LIST_INPUT = 112;            // "incomprehensible list input"
inline constexpr int ERR_UNEXPECTED_CHARACTER = 115;  // "read unexpected character"
inline constexpr int ERR_CANT_WRITE = 127;            // "can't write file"
inline constexpr int ERR_CANT_APPEND = 129;           // "can't append to file"

// Exit statuses.
inline constexpr int EXIT_SIGNALLED = 1;  // after an interrupt or termination signal
inline constexpr int EXIT_USAGE = 2;      // a command-line argument the program does not take
inline constexpr int EXIT_REFUSED = 3;    // a deck the program refuses before computing

// One connection of the unit table.
struct Unit {
    bool connected = false;  // a file or standard stream is attached
    int fd = -1;             // its descriptor; -1 when the open failed or the unit is closed
    bool named = false;      // name[] holds the file name (standard streams have none)
    char name[UNIT_NAME_CAPACITY] = {};
    bool readOnly = false;     // opened for reading only: a write must first reopen it for update
    bool lastWritten = false;  // the last operation on the unit was a write
    bool endOfFile = false;    // set the first time a read meets the end of the file
    bool console = false;      // standard output: lines are buffered, not written at once
};

// What the failure report shows of the last I/O operation.
struct IoState {
    int currentUnit = 0;  // unit of the last open, read or write (a close keeps it)
    const char* currentLayout =
        nullptr;              // layout text of the operation in progress, "list io", or none
    bool reading = false;     // else writing
    bool sequential = false;  // else direct
    bool formatted = false;   // else unformatted
    bool external = false;    // else internal
};

IoState& ioState();
Unit& unit(int number);  // number in 0..UNIT_COUNT-1

// Start-up: default floating-point environment with every exception masked,
// signal handlers (floating-point exception, abort, interrupt unless it is
// being ignored, termination), the unit table with unit 6 on standard
// output, and close-all registered to run at normal exit.
void startUp();

// Normal end: nothing printed, exit status 0 (close-all runs).
[[noreturn]] void stopRun();

// The failure report on standard error, then close-all and abort.
// code: 0..99 a system error number (perror-style first line), END_OF_FILE,
// 100..132 a code of the failure table, anything else "illegal error number".
[[noreturn]] void fatalIoError(const char* op, int code);

// Test hook for harnesses that drive the deck reader and the writers inside
// their own process (the fuzz targets), where a failure report is a normal
// end of one input. When a handler is set, fatalIoError hands it the whole
// report (CR LF line ends, not NUL-terminated) instead of writing it to
// standard error, runs close-all, and calls it; the handler leaves by
// throwing or jumping back into the harness. Should it return, the process
// aborts as usual. No program sets one: there a report always ends in abort.
using FatalHandler = void (*)(const char* report, std::size_t length);
void setFatalHandler(FatalHandler handler);  // nullptr restores the plain report

// What an interrupt or termination signal does after its message and
// before close-all (the run's last checkpoint). It must be
// async-signal-safe; nullptr for nothing, as at start-up.
void setEndingHook(void (*hook)());

// A deck the program will not compute (too many planets, an orbit Kepler's
// equation cannot be solved for): one line on standard error,
//   "<program>: deck refused: <what> is <value>; <allowed>"
// then close-all and exit status EXIT_REFUSED. `value` is printed with up
// to 17 significant digits (integers print without a point).
[[noreturn]] void refuseDeck(const char* program, const char* what, double value,
                             const char* allowed);
// The same reason as a string, "<what> is <value>; <allowed>", for callers
// that report a refusal in their own way (no program name, no line end).
std::string refusalReason(const char* what, double value, const char* allowed);

// A refusal met where the one who reports it is further up: an evolution
// whose orbits come to meet throws it, a program catches it and ends with
// refuseDeck (the very line it would write on the spot), a library's caller
// raises it as an error of its own with text(). Nothing is written before
// it is caught. An empty `what` is no refusal (a check that found none).
struct Refusal {
    std::string what;     // what is refused, as refuseDeck names it
    double value = 0.0;   // its value
    std::string allowed;  // what would be accepted
    bool refused() const { return !what.empty(); }
    // "<what> is <value>; <allowed>", or "" when none.
    std::string text() const
    {
        return refused() ? refusalReason(what.c_str(), value, allowed.c_str()) : std::string();
    }
};
[[noreturn]] inline void refuseDeck(const char* program, const Refusal& r)
{
    refuseDeck(program, r.what.c_str(), r.value, r.allowed.c_str());
}
// A deck reader's refusal: thrown when the deck is traced (--check, which
// reports the deck as read before the refusal), else refuseDeck.
[[noreturn]] inline void refuseRead(const char* program, const Refusal& r, bool traced)
{
    if (traced) throw r;
    refuseDeck(program, r);
}
// The refusal of a run whose adaptive steps collapsed at time t (years):
// the controller found no step size that meets the error goal there.
inline Refusal collapsedStep(double t)
{
    return {"the time (years) at which the adaptive step collapsed", t,
            "no step size meets the error goal from there on (orbits that come to meet, an "
            "orbit no longer bound, or a goal finer than the rates' rounding noise)"};
}

// The refusal of a symplectic run whose implicit solve stopped converging
// after time t (years).
inline Refusal unconvergedSolve(double t)
{
    return {"the time (years) after which the symplectic step's implicit solve failed", t,
            "its iteration does not converge from there on (orbits that come to meet, an "
            "orbit no longer bound, or a record interval too long for the method)"};
}

// The refusal of an rk4 run whose step left the orbits after time t
// (years): a stage drove an orbit past e = 1, and the fixed step cannot
// shrink.
inline Refusal runawayStep(double t)
{
    return {"the time (years) after which the rk4 step left the orbits", t,
            "its step drives an orbit past e = 1 or to rates without a value (a step too long "
            "for the method: a shorter dt, or --method adaptive, which controls its step)"};
}

// The refusal of an orbit past 90 degrees of inclination under the
// symplectic method, whose canonical pairs are those of prograde orbits.
inline Refusal retrogradeSymplectic(const std::string& who, double iDegrees)
{
    return {"the inclination (degrees) of " + who, iDegrees,
            "--method symplectic carries prograde orbits only (i below 90 degrees); "
            "--method adaptive carries any"};
}

// Connects unit FILE_UNIT to the named output file for appending: an
// existing file for update, else for reading only (a write will then try to
// reopen it), else created empty. Writing always goes to the end of the file.
void openAppend(const char* name);
// Closes unit FILE_UNIT (a failed close is fatal, operation word "close").
void closeOutput();

// Close-all: every connected unit closed, console flushed. Safe to call from
// a signal handler.
void closeAll();

// --- used by the deck reader and the writers ---

// Marks the start of a write on `unit` in the I/O state and runs the write
// check: a read-only connection is reopened for update, and if that fails
// the connection is lost and the write fails with ERR_CANT_WRITE under
// `startWord` ("write start" or "list output start").
// `layout` is the layout text shown while the write is in progress
// (nullptr for a free-form write, which shows "list io").
enum class WriteKind { RECORD, FREE_FORM };
void beginWrite(int unitNumber, WriteKind kind, const char* layout);
// Writes `len` bytes of `text` followed by CR LF as one line: one write call
// for a file (a failure is fatal, operation word "write"), or appended to
// the console buffer for unit 6. To a file, the line's first `onFile` bytes
// are left out as already there (a torn line being completed). Nothing is
// counted here: the resume ledger is the record sink's (textio/record_sink.h).
void writeLine(int unitNumber, const char* text, std::size_t len, std::size_t onFile = 0);
// Ends a record write: no layout is current any more.
void endRecordWrite();

// Console buffer flush (used by close-all; async-signal-safe).
void flushConsole();

// Writes all `n` bytes of `data` to `fd`, again after an interrupted write
// and on from a partial one. False on any other failure, errno as write(2)
// left it. Async-signal-safe.
bool writeWhole(int fd, const char* data, std::size_t n);

}  // namespace textio
