#include "spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace reliability {

namespace {

int anonymousFile(const char* tag)
{
    std::string pattern = std::string("/tmp/reliability-") + tag + "-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::unlink(pattern.c_str());
    return fd;
}

std::string slurp(int fd)
{
    std::string s;
    char buf[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return s;
        s.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
}

// The caught-signal mask of a process, from /proc; 0 when it cannot be read.
unsigned long long caughtSignals(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 16);
    }
    return 0;
}

char processState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = all.rfind(')');
    if (close == std::string::npos || close + 2 >= all.size()) return '?';
    return all[close + 2];
}

}  // namespace

Spawned::Spawned(const std::string& program, const std::string& dir, const SpawnOptions& options,
                 const std::vector<std::string>& args)
    : copy_(testsupport::copyForDroppedRoot(program, options.dropRoot))
{
    const std::string& path = copy_ ? copy_->path() : program;
    outFd_ = anonymousFile("out");
    errFd_ = anonymousFile("err");
    int stall[2] = {-1, -1};
    if (options.stallStdout) {
        if (::pipe2(stall, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        ::fcntl(stall[1], F_SETPIPE_SZ, 4096);  // the smallest pipe: it stalls sooner
    }
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(options.stallStdout ? stall[1] : outFd_, 1);
        ::dup2(options.stallStdout && options.stallStderrToo ? stall[1] : errFd_, 2);
        if (options.closeStdout) ::close(1);
        if (options.closeStderr) ::close(2);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGXFSZ})
            sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (options.fileSizeLimit >= 0) {
            const rlimit lim{static_cast<rlim_t>(options.fileSizeLimit),
                             static_cast<rlim_t>(options.fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(124);
        }
        if (options.coreDumps) {
            rlimit core{};
            if (::getrlimit(RLIMIT_CORE, &core) != 0) ::_exit(123);
            core.rlim_cur = core.rlim_max;
            if (::setrlimit(RLIMIT_CORE, &core) != 0) ::_exit(123);
        }
        if (options.noLeakCheck) {
            const char* asan = std::getenv("ASAN_OPTIONS");
            const std::string value = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
            ::setenv("ASAN_OPTIONS", value.c_str(), 1);
        }
        if (options.dropRoot) testsupport::dropRootInChild();
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    if (options.stallStdout) {
        ::close(stall[1]);
        stallFd_ = stall[0];
    }
}

Spawned::~Spawned()
{
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
    if (stallFd_ >= 0) ::close(stallFd_);
}

bool Spawned::running() const
{
    if (reaped_) return false;
    const char s = processState(pid_);
    return s != 'Z' && s != 'X' && s != '?';
}

bool Spawned::waitForHandlers(std::chrono::milliseconds limit)
{
    const unsigned long long wanted = (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!running()) return true;
        if ((caughtSignals(pid_) & wanted) == wanted) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

void Spawned::signal(int sig) const
{
    if (!reaped_) ::kill(pid_, sig);
}

Ended Spawned::finish(std::chrono::milliseconds limit)
{
    Ended e;
    int status = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t r = ::wait4(pid_, &status, WNOHANG, &usage);
        if (r == pid_) break;
        if (r < 0 && errno != EINTR) throw std::runtime_error("wait4 failed");
        if (std::chrono::steady_clock::now() >= deadline) {
            e.hung = true;
            ::kill(pid_, SIGKILL);
            while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    reaped_ = true;
    e.out = slurp(outFd_);
    e.err = slurp(errFd_);
    if (WIFEXITED(status)) e.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    if (WIFSIGNALED(status)) e.coreDumped = WCOREDUMP(status);
    e.maxRssKb = usage.ru_maxrss;
    return e;
}

Ended runToEnd(const std::string& program, const std::string& dir, std::chrono::milliseconds limit,
               const SpawnOptions& options, const std::vector<std::string>& args)
{
    Spawned child(program, dir, options, args);
    return child.finish(limit);
}

std::uint64_t seedFromEnvironment(const char* name)
{
    if (const char* s = std::getenv(name)) return std::strtoull(s, nullptr, 10);
    return static_cast<std::uint64_t>(std::random_device{}()) << 32 | std::random_device{}();
}

int stepsLasting(std::chrono::milliseconds target,
                 std::chrono::steady_clock::duration calibrationTime, int calibrationSteps,
                 int most)
{
    const double perStep =
        std::chrono::duration<double>(calibrationTime).count() / calibrationSteps;
    return std::clamp(static_cast<int>(std::chrono::duration<double>(target).count() / perStep),
                      100, most);
}

}  // namespace reliability
