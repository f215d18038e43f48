// The resume ledger of an output file and the expected lines of a resumed run.
#include "textio/continuation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include "textio/process.h"

namespace textio {
namespace {

// The hash of the run's bytes counted in a ledger.
struct RunningHash {
    sha256_ctx ctx;
    RunningHash() { sha256_init(&ctx); }
    void add(const char* data, std::size_t n)
    {
        sha256_update(&ctx, n, reinterpret_cast<const std::uint8_t*>(data));
    }
    void addLine(const char* text, std::size_t len)
    {
        add(text, len);
        add("\r\n", 2);
    }
};

}  // namespace

struct OutputLedger::State {
    std::uint64_t lines = 0;
    std::uint64_t bytes = 0;
    RunningHash hash;
    // The bytes already on file past the checkpoint, and how far the
    // resumed run has met them.
    std::string expected;
    std::size_t met = 0;
    std::uint64_t expectedLines = 0;  // whole lines of `expected` not yet met
    const char* program = "";

    [[noreturn]] void refuseContinuation() const
    {
        std::string line =
            std::string(program) +
            ": cannot resume: the records after the checkpoint in the output file are "
            "not the ones this run computes (was the file changed, or written by another "
            "run?); nothing was written\r\n";
        closeAll();
        const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
        (void)ignored;
        ::_exit(EXIT_REFUSED);
    }
};

OutputLedger::OutputLedger() : state_(std::make_unique<State>()) {}

OutputLedger::~OutputLedger() = default;

std::uint64_t OutputLedger::lines() const
{
    return state_->lines;
}

std::uint64_t OutputLedger::bytes() const
{
    return state_->bytes;
}

const sha256_ctx* OutputLedger::hash() const
{
    return &state_->hash.ctx;
}

std::uint64_t fileSizeOrZero(const char* name)
{
    struct stat st {};
    if (::stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

void OutputLedger::setProgram(const char* program)
{
    state_->program = program;
}

bool OutputLedger::continueFrom(const char* name, std::uint64_t offset, std::uint64_t end,
                                std::uint64_t lines, const unsigned char* digest, std::string& why)
{
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a pipe must not wait
    if (fd < 0) {
        why =
            std::string("the output file \"") + name + "\" cannot be read: " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) < end) {
        ::close(fd);
        why = std::string("the output file \"") + name +
              "\" is shorter than when the checkpoint was written";
        return false;
    }
    // Read from the run's first byte: its lines up to the checkpoint, then the rest.
    std::uint64_t at = offset;
    std::uint64_t counted = 0;
    char last = '\n';
    std::string tail;
    RunningHash hash;
    static char buf[64 * 1024];
    bool ok = true;
    while (ok) {
        const ssize_t r = ::pread(fd, buf, sizeof buf, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) ok = false;
        if (r <= 0) break;
        const std::size_t got = static_cast<std::size_t>(r);
        std::size_t before = 0;  // bytes of this block before `end`
        if (at < end) before = end - at < got ? static_cast<std::size_t>(end - at) : got;
        for (std::size_t k = 0; k < before; ++k)
            counted += buf[k] == '\n' ? 1 : 0;
        hash.add(buf, before);
        if (before > 0) last = buf[before - 1];
        tail.append(buf + before, got - before);
        at += got;
    }
    ::close(fd);
    if (!ok) {
        why = std::string("the output file \"") + name + "\" cannot be read";
        return false;
    }
    if (counted != lines || (end > offset && last != '\n')) {
        why = std::string("the output file \"") + name +
              "\" does not hold the run's records as the checkpoint left them";
        return false;
    }
    if (digest != nullptr) {
        sha256_ctx copy = hash.ctx;
        unsigned char got[32];
        sha256_digest(&copy, sizeof got, got);
        if (std::memcmp(got, digest, sizeof got) != 0) {
            why = std::string("the output file \"") + name +
                  "\" does not hold the run's records as the checkpoint left them: they were "
                  "changed before the checkpoint (their digest differs)";
            return false;
        }
    }
    State& s = *state_;
    s.hash = hash;
    s.expected = tail;
    s.met = 0;
    s.expectedLines = 0;
    for (const char c : tail)
        s.expectedLines += c == '\n' ? 1 : 0;
    s.lines = lines;
    s.bytes = end - offset;
    return true;
}

std::uint64_t OutputLedger::expectedLinesLeft() const
{
    return state_->expectedLines;
}

bool OutputLedger::continuing() const
{
    return state_->met < state_->expected.size();
}

std::size_t OutputLedger::take(const char* text, std::size_t len)
{
    State& s = *state_;
    if (s.met >= s.expected.size()) return 0;
    // The line as it would be written, compared with what is on file.
    const std::size_t left = s.expected.size() - s.met;
    const std::size_t whole = len + 2;
    const std::size_t have = left < whole ? left : whole;
    const char* on = s.expected.data() + s.met;
    const std::size_t textPart = have < len ? have : len;
    bool same = std::memcmp(on, text, textPart) == 0;
    if (have > len) same = same && on[len] == '\r';
    if (have > len + 1) same = same && on[len + 1] == '\n';
    // A whole line must end where the expected one ends (have == whole
    // leaves the next expected line right after); a torn one is all that is
    // left on file.
    if (!same) s.refuseContinuation();
    s.met += have;
    if (have == whole) {
        s.hash.addLine(text, len);
        --s.expectedLines;
        s.lines += 1;
        s.bytes += whole;
    }
    return have;
}

void OutputLedger::count(const char* text, std::size_t len)
{
    State& s = *state_;
    s.hash.addLine(text, len);
    s.lines += 1;
    s.bytes += len + 2;
}

}  // namespace textio
