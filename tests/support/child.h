// Runs a program as a child process in a working folder and captures what
// it leaves behind: standard output, standard error, how it ended.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct ChildResult {
    std::string out;      // bytes on standard output
    std::string err;      // bytes on standard error
    int exitStatus = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;       // the signal that ended it, or 0
};

struct ChildOptions {
    bool dropRoot = false;         // run as an unprivileged user when started as root
    bool ignoreSigint = false;     // start with SIGINT ignored, as a shell's background job
    std::vector<std::string> env;  // extra NAME=VALUE entries
    std::string stdinFile;         // file on standard input (default /dev/null)
};

// Runs `program` with `args` in folder `dir`.
ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir, const ChildOptions& options = {});

// One or more runs of a program in a fresh folder holding `deckText` as
// `deckName` (no deck when empty) and, when `before` is not empty, an output
// file `outputName` with that content; what the folder holds afterwards.
struct ProgramRun {
    ChildResult r;                   // the last run
    std::string sal;                 // the output file's bytes
    bool salExists = false;          // whether the output file exists
    std::vector<std::string> files;  // the folder's names, sorted
};
ProgramRun runProgram(const std::string& program, const std::string& deckName,
                      const std::string& deckText, const std::string& outputName, int times = 1,
                      const std::string& before = "");

// One run of `program` with `args`, and `env` added to its environment, in a
// fresh folder holding `deckText` as `deckName` (written even when empty);
// what the folder holds afterwards (an output file that is not there reads
// as empty).
ProgramRun runWithArguments(const std::string& program, const std::vector<std::string>& args,
                            const std::string& deckName, const std::string& deckText,
                            const std::string& outputName,
                            const std::vector<std::string>& env = {});

// A copy of an executable in a fresh folder of its own under /tmp (mode 0755,
// the copy 0755), removed with the object. A child that gives up root cannot
// start a program in a build folder that only root can enter (a clone in a
// folder made by mktemp -d, for one); it starts the copy instead, which
// behaves as the program itself.
class ReachableCopy {
public:
    explicit ReachableCopy(const std::string& program);
    ~ReachableCopy();
    ReachableCopy(const ReachableCopy&) = delete;
    ReachableCopy& operator=(const ReachableCopy&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};
// The copy a child that gives up root needs: one when dropRoot is asked and
// this process is root, none otherwise.
std::unique_ptr<ReachableCopy> copyForDroppedRoot(const std::string& program, bool dropRoot);

// In a forked child before it starts a program: when this process is root,
// becomes "nobody" (uid and gid 65534 when there is no such user) with no
// supplementary groups; ends the child with status 125 when that fails.
void dropRootInChild();

// A fresh empty folder under the test temporary directory; removed by the caller or left for
// inspection. Readable and writable by everybody so a child without root can use it.
std::string makeTempDir(const std::string& tag);
void removeTree(const std::string& dir);

// A fresh folder of makeTempDir's for one test, removed with the object.
struct TempFolder {
    explicit TempFolder(const std::string& tag) : dir(makeTempDir(tag)) {}
    ~TempFolder() { removeTree(dir); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string dir;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
std::vector<std::string> listDir(const std::string& dir);  // sorted names, without . and ..

// The text without the line ends and blanks at its end.
std::string trimmed(std::string s);

}  // namespace testsupport
