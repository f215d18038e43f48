// Programs started in the background, so that a test can act on them while
// they run (send a signal, start a second run beside them) and then collect
// what they left: console, standard error, how they ended, peak memory.
// Every wait has a deadline: a child that outlives it is killed and the
// result says so, so a hang fails its test instead of stalling the suite.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "child.h"

#include <sys/types.h>

namespace reliability {

struct SpawnOptions {
    bool dropRoot = false;         // run as "nobody" when started as root
    long long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes, -1 for none
    bool noLeakCheck = false;      // under AddressSanitizer: no leak check at exit
    bool closeStdout = false;      // start with descriptor 1 closed
    bool closeStderr = false;      // start with descriptor 2 closed
    bool stallStdout = false;      // standard output a pipe that the test never reads
    bool stallStderrToo = false;   // with stallStdout: standard error the same pipe
    bool coreDumps = false;        // RLIMIT_CORE raised to its hard limit
};
// Every child starts with SIGINT, SIGTERM, SIGPIPE and SIGXFSZ at their
// default actions and no signal blocked, whatever the test process has.

struct Ended {
    std::string out;          // standard output
    std::string err;          // standard error
    int exitStatus = -1;      // exit status, or -1 when ended by a signal
    int signal = 0;           // the signal that ended it, or 0
    long maxRssKb = 0;        // peak resident memory
    bool hung = false;        // still running at the deadline: killed by the test
    bool coreDumped = false;  // ended by a signal that left a core image
};

class Spawned {
public:
    Spawned(const std::string& program, const std::string& dir, const SpawnOptions& options = {},
            const std::vector<std::string>& args = {});
    ~Spawned();  // a child still running is killed and reaped
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    pid_t pid() const { return pid_; }
    // True once the program catches both SIGINT and SIGTERM (its start-up has
    // installed the handlers), or has already ended. Waits at most `limit`.
    bool waitForHandlers(std::chrono::milliseconds limit);
    // True while the process has not been reaped and has not become a zombie.
    bool running() const;
    void signal(int sig) const;
    // Waits for the end, killing the child at the deadline.
    Ended finish(std::chrono::milliseconds limit);
    // The read end of a stalled standard output (stallStdout), else -1.
    int stalledPipe() const { return stallFd_; }

private:
    std::unique_ptr<testsupport::ReachableCopy> copy_;  // what a child without root starts
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    int stallFd_ = -1;
    bool reaped_ = false;
};

// Runs a program to its end (bounded by `limit`).
Ended runToEnd(const std::string& program, const std::string& dir, std::chrono::milliseconds limit,
               const SpawnOptions& options = {}, const std::vector<std::string>& args = {});

// The seed of a test's random kill moments: the whole number in the
// environment variable `name` when it is set (to replay a failed run), a
// fresh random one otherwise.
std::uint64_t seedFromEnvironment(const char* name);

// The step count that makes a run last about `target` in this build
// (optimised or under sanitizers), scaled from a calibration run of
// `calibrationSteps` steps that took `calibrationTime`; from 100 to `most`.
int stepsLasting(std::chrono::milliseconds target,
                 std::chrono::steady_clock::duration calibrationTime, int calibrationSteps,
                 int most);

}  // namespace reliability
