#include "child.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {
std::string slurpFd(int fd)
{
    std::string s;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}
}  // namespace

ReachableCopy::ReachableCopy(const std::string& program)
{
    char dir[] = "/tmp/secdrift-program-XXXXXX";
    if (::mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp failed");
    ::chmod(dir, 0755);
    dir_ = dir;
    const std::size_t slash = program.find_last_of('/');
    path_ = dir_ + "/" + (slash == std::string::npos ? program : program.substr(slash + 1));
    writeFile(path_, readFile(program));
    if (::chmod(path_.c_str(), 0755) != 0) throw std::runtime_error("chmod failed");
}

ReachableCopy::~ReachableCopy()
{
    removeTree(dir_);
}

void dropRootInChild()
{
    if (::geteuid() != 0) return;
    const struct passwd* nobody = ::getpwnam("nobody");
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(125);
}

std::unique_ptr<ReachableCopy> copyForDroppedRoot(const std::string& program, bool dropRoot)
{
    if (!dropRoot || ::geteuid() != 0) return nullptr;
    return std::make_unique<ReachableCopy>(program);
}

ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir, const ChildOptions& options)
{
    const std::unique_ptr<ReachableCopy> copy = copyForDroppedRoot(program, options.dropRoot);
    const std::string& path = copy ? copy->path() : program;
    char outName[] = "/tmp/child-out-XXXXXX";
    char errName[] = "/tmp/child-err-XXXXXX";
    const int outFd = ::mkstemp(outName);
    const int errFd = ::mkstemp(errName);
    if (outFd < 0 || errFd < 0) throw std::runtime_error("mkstemp failed");
    ::unlink(outName);
    ::unlink(errName);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const std::string in = options.stdinFile.empty() ? "/dev/null" : options.stdinFile;
        const int inFd = ::open(in.c_str(), O_RDONLY);
        ::dup2(inFd, 0);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        struct sigaction sa {};
        sa.sa_handler = options.ignoreSigint ? SIG_IGN : SIG_DFL;
        sigaction(SIGINT, &sa, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (options.dropRoot) testsupport::dropRootInChild();
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : options.env)
            ::putenv(const_cast<char*>(e.c_str()));
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ChildResult r;
    ::lseek(outFd, 0, SEEK_SET);
    ::lseek(errFd, 0, SEEK_SET);
    r.out = slurpFd(outFd);
    r.err = slurpFd(errFd);
    ::close(outFd);
    ::close(errFd);
    if (WIFEXITED(status)) r.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

ProgramRun runProgram(const std::string& program, const std::string& deckName,
                      const std::string& deckText, const std::string& outputName, int times,
                      const std::string& before)
{
    const std::string dir = makeTempDir("run");
    if (!deckText.empty()) writeFile(dir + "/" + deckName, deckText);
    if (!before.empty()) writeFile(dir + "/" + outputName, before);
    ProgramRun out;
    for (int k = 0; k < times; ++k)
        out.r = runChild(program, {}, dir);
    out.salExists = fileExists(dir + "/" + outputName);
    if (out.salExists) out.sal = readFile(dir + "/" + outputName);
    out.files = listDir(dir);
    removeTree(dir);
    return out;
}

ProgramRun runWithArguments(const std::string& program, const std::vector<std::string>& args,
                            const std::string& deckName, const std::string& deckText,
                            const std::string& outputName, const std::vector<std::string>& env)
{
    const std::string dir = makeTempDir("run");
    writeFile(dir + "/" + deckName, deckText);
    ChildOptions options;
    options.env = env;
    ProgramRun out;
    out.r = runChild(program, args, dir, options);
    out.salExists = fileExists(dir + "/" + outputName);
    if (out.salExists) out.sal = readFile(dir + "/" + outputName);
    out.files = listDir(dir);
    removeTree(dir);
    return out;
}

std::string makeTempDir(const std::string& tag)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/secdrift-" + tag + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    ::chmod(buf.data(), 0777);
    return std::string(buf.data());
}

void removeTree(const std::string& dir)
{
    ::nftw(
        dir.c_str(),
        [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> listDir(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

}  // namespace testsupport
