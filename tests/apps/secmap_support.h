// Small maps and whole secmap runs for the secmap tests.
#pragma once

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "child.h"
#include "point_text.h"

namespace secmaptest {

// Jupiter and Saturn: two planets keep a point to a few milliseconds.
inline const char* const PLANETS =
    "planets = [\n"
    "  [5.20288700, 0.04838624, 1.30439695, 100.47390909, 14.72847983, 9.54792e-04],\n"
    "  [9.53667594, 0.05386179, 2.48599187, 113.66242448, 92.59887831, 2.85886e-04],\n"
    "]\n";

inline void giants(pointgrad::PointInput& in)
{
    pointtext::eightPlanets(in);
    in.planets[0] = in.planets[4];
    in.planets[1] = in.planets[5];
    in.planetCount = 2;
}

// A grid map: `body` is the [body] table's lines.
inline std::string gridMap(const std::string& body)
{
    return std::string("central_mass = 1.0\n") + PLANETS + "[body]\n" + body;
}

inline testsupport::ChildResult runSecmap(const std::string& dir, std::vector<std::string> args)
{
    return testsupport::runChild(SECMAP_BIN, args, dir);
}

#ifdef MPIRUN_BIN
// secmap with `args` on `ranks` MPI ranks in `dir`. The MPI library's own
// allocations and lock order are not secmap's to judge.
inline testsupport::ChildResult runSecmapRanks(const std::string& dir, const std::string& ranks,
                                               const std::vector<std::string>& args)
{
    testsupport::ChildOptions mpi;
    mpi.env = {"ASAN_OPTIONS=detect_leaks=0",
               "TSAN_OPTIONS=detect_deadlocks=0:halt_on_error=1:exitcode=66"};
    std::vector<std::string> all{"--allow-run-as-root", "--oversubscribe", "-np", ranks,
                                 SECMAP_BIN};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::runChild(MPIRUN_BIN, all, dir, mpi);
}
#endif

// secmap started in `dir` with `args`, standard error to /dev/null.
inline pid_t startSecmap(const std::string& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> all{SECMAP_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        if (std::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(126);
        ::execv(SECMAP_BIN, argv.data());
        ::_exit(127);
    }
    return pid;
}

// The whole lines (LF-ended) in a file; 0 when there is no such file.
inline std::size_t wholeLines(const std::string& path)
{
    std::size_t n = 0;
    for (char c : testsupport::readFile(path))
        n += c == '\n';
    return n;
}

// secmap started as startSecmap does and ended by `sig` once `file` holds
// `lines` whole lines: true when the signal came in that state, false when
// the run ended first (the caller starts again). With SIGSTOP the run is
// left stopped, its pid in *stopped, for the caller to continue.
inline bool signalOnceLinesAreIn(const std::string& dir, const std::vector<std::string>& args,
                                 const std::string& file, std::size_t lines, int sig = SIGKILL,
                                 pid_t* stopped = nullptr)
{
    const pid_t pid = startSecmap(dir, args);
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;  // ended first
        if (wholeLines(dir + "/" + file) >= lines) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, sig);
    if (sig == SIGSTOP) {
        ::waitpid(pid, &status, WUNTRACED);
        if (WIFSTOPPED(status)) {
            *stopped = pid;
            return true;
        }
        return false;
    }
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

inline std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> f(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            f.emplace_back();
        } else {
            f.back() += c;
        }
    }
    return f;
}

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t eol = text.find('\n', at);
        out.push_back(text.substr(at, eol - at));
        at = eol + 1;
    }
    return out;
}

inline double number(const std::string& s)
{
    double v = 0.0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// The twelve values at the end of a row, as pointgrad's record.
inline pointgrad::PointRecord recordOf(const std::vector<std::string>& f)
{
    const std::size_t o = f.size() - 12;
    pointgrad::PointRecord r;
    double* v[12] = {&r.a,    &r.e,       &r.i,       &r.lnod,  &r.lper, &r.dedt,
                     &r.didt, &r.dlnoddt, &r.dlperdt, &r.dMrdt, &r.Rsec, &r.ratio};
    for (int j = 0; j < 12; ++j)
        *v[j] = number(f[o + j]);
    return r;
}

}  // namespace secmaptest
