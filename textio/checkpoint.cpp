// The checkpoint file: its text, its atomic replacement, and the run's
// published state that the main loop and the ending-signal handler write.
//
// Everything from formatCheckpoint to writeCheckpointFile may run inside a
// signal handler: fixed buffers, hand-made number text, no stdio and no
// allocation.
//
// The lock is a POSIX record lock (fcntl F_SETLK), not flock: F_GETLK names
// the process that holds it. Such a lock is let go when the process closes
// any descriptor of the file, so this file opens the run's checkpoint only
// through the one descriptor that holds it.
#include "textio/checkpoint.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include "textio/continuation.h"
#include "textio/process.h"

namespace textio {
namespace {

constexpr const char* MAGIC = "secdrift checkpoint";
constexpr int WORDS_PER_LINE = 4;
// The longest text: the fixed lines and 17 characters a word.
constexpr std::size_t TEXT_CAPACITY = 1024 + 17 * static_cast<std::size_t>(CHECKPOINT_MAX_WORDS);

// A fixed text builder that remembers whether anything did not fit.
struct Out {
    char* buf;
    std::size_t cap;
    std::size_t len = 0;
    bool full = false;
    void add(const char* s, std::size_t n)
    {
        if (len + n > cap) {
            full = true;
            return;
        }
        std::memcpy(buf + len, s, n);
        len += n;
    }
    void add(const char* s) { add(s, std::strlen(s)); }
    void addUnsigned(std::uint64_t v)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        char text[24];
        for (int k = 0; k < n; ++k)
            text[k] = digits[n - 1 - k];
        add(text, static_cast<std::size_t>(n));
    }
    void addHex(std::uint64_t v)
    {
        static const char HEX[] = "0123456789abcdef";
        char text[16];
        for (int k = 15; k >= 0; --k) {
            text[k] = HEX[v & 0xF];
            v >>= 4;
        }
        add(text, 16);
    }
    void addBytes(const unsigned char* b, std::size_t n)
    {
        static const char HEX[] = "0123456789abcdef";
        for (std::size_t k = 0; k < n; ++k) {
            const char pair[2] = {HEX[b[k] >> 4], HEX[b[k] & 0xF]};
            add(pair, 2);
        }
    }
    void endLine() { add("\r\n", 2); }
};

void sha256(const char* data, std::size_t n, unsigned char digest[DIGEST_SIZE])
{
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, n, reinterpret_cast<const std::uint8_t*>(data));
    sha256_digest(&ctx, DIGEST_SIZE, digest);
}

// --- the parser: one line at a time, every field exactly as written ---

struct Reader {
    const char* p;
    const char* end;
    // The next line without its CR LF; false at the end or without CR LF.
    bool line(const char*& start, std::size_t& n)
    {
        const char* q = p;
        while (q < end && *q != '\n')
            ++q;
        if (q == end || q == p || q[-1] != '\r') return false;
        start = p;
        n = static_cast<std::size_t>(q - 1 - p);
        p = q + 1;
        return true;
    }
};

bool takeWord(const char*& s, const char* end, const char*& w, std::size_t& n)
{
    if (s < end && *s == ' ') ++s;
    w = s;
    while (s < end && *s != ' ')
        ++s;
    n = static_cast<std::size_t>(s - w);
    return n > 0;
}

bool parseUnsigned(const char* w, std::size_t n, std::uint64_t& v)
{
    if (n == 0 || n > 19) return false;
    v = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (w[k] < '0' || w[k] > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(w[k] - '0');
    }
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool parseHex(const char* w, std::size_t n, std::uint64_t& v)
{
    if (n != 16) return false;
    v = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const int d = hexDigit(w[k]);
        if (d < 0) return false;
        v = v << 4 | static_cast<std::uint64_t>(d);
    }
    return true;
}

bool parseBytes(const char* w, std::size_t n, unsigned char* out, std::size_t count)
{
    if (n != 2 * count) return false;
    for (std::size_t k = 0; k < count; ++k) {
        const int hi = hexDigit(w[2 * k]);
        const int lo = hexDigit(w[2 * k + 1]);
        if (hi < 0 || lo < 0) return false;
        out[k] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return true;
}

// "<key> <fields...>": the fields after the key, or false when the key differs.
bool keyed(const char* s, std::size_t n, const char* key, const char*& rest, const char*& end)
{
    const std::size_t k = std::strlen(key);
    if (n < k + 2 || std::memcmp(s, key, k) != 0 || s[k] != ' ') return false;
    rest = s + k;
    end = s + n;
    return true;
}

bool copyName(const char* w, std::size_t n, char* out)
{
    if (n == 0 || n >= CHECKPOINT_NAME_CAPACITY) return false;
    for (std::size_t k = 0; k < n; ++k) {
        if (w[k] <= ' ' || w[k] > '~') return false;
    }
    std::memcpy(out, w, n);
    out[n] = '\0';
    return true;
}

// --- the lock ---

// Locks the whole of `fd` for writing, without waiting: LOCKED when this
// process holds it, HELD when another does, and NO_LOCKS where the file
// system keeps none (some network and user-space ones), where a run goes
// on without, as it did before it locked anything.
enum class Lock { LOCKED, HELD, NO_LOCKS };
Lock lockWhole(int fd)
{
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 0;
    if (::fcntl(fd, F_SETLK, &l) == 0) return Lock::LOCKED;
    return errno == EACCES || errno == EAGAIN ? Lock::HELD : Lock::NO_LOCKS;
}

// The process that holds a lock on `fd`'s file, 0 when none does.
long lockHolder(int fd)
{
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 0;
    if (::fcntl(fd, F_GETLK, &l) != 0 || l.l_type == F_UNLCK) return 0;
    return static_cast<long>(l.l_pid);
}

// The descriptor that holds the lock of the run's checkpoint, -1 while the
// run holds none.
volatile int g_lockFd = -1;

// --- the run's published state ---

char g_fileName[256] = {};
char g_outputName[256] = {};
bool g_armed = false;
const OutputLedger* g_ledger = nullptr;  // the records' sink's, while armed
CheckpointRun g_run;
// Two states: the main loop fills the one not published and then flips
// g_published, so a handler that interrupts it always finds a whole state.
Checkpoint g_state[2];
sha256_ctx g_outputHash[2];  // the output's digest so far, with each state: finished when written
volatile std::sig_atomic_t g_published = -1;
volatile std::sig_atomic_t g_retired = 0;
char g_text[TEXT_CAPACITY];  // the main loop's and the handler's text (never both: see below)
double g_interval = CHECKPOINT_SECONDS;
timespec g_lastWrite{};

double secondsSince(const timespec& t)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - t.tv_sec) +
           1e-9 * static_cast<double>(now.tv_nsec - t.tv_nsec);
}

bool replaceCheckpoint(const char* fileName, const Checkpoint& c, int* held);

// The published state to its file. While a resumed run still meets lines
// already on file it writes nothing: its checkpoint is the one it started
// from, and a run refused for a mismatch must leave it as it was.
void writePublished()
{
    if (!g_armed || g_retired != 0 || g_published < 0 || g_ledger->continuing()) return;
    // The records the checkpoint counts reach the disk first, so that after
    // a lost power supply the output file holds at least what it says.
    const int out =
        ::open(g_outputName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a pipe must not wait
    if (out >= 0) {
        ::fsync(out);
        ::close(out);
    }
    Checkpoint& c = g_state[g_published];
    sha256_ctx hash = g_outputHash[g_published];
    sha256_digest(&hash, DIGEST_SIZE, c.state.outputDigest);
    c.state.hasOutputDigest = true;
    int held = g_lockFd;
    if (replaceCheckpoint(g_fileName, c, &held)) g_lockFd = held;
}

}  // namespace

std::uint64_t wordOf(double v)
{
    std::uint64_t w;
    std::memcpy(&w, &v, sizeof w);
    return w;
}

double doubleOf(std::uint64_t w)
{
    double v;
    std::memcpy(&v, &w, sizeof v);
    return v;
}

bool digestFile(const char* name, unsigned char digest[DIGEST_SIZE])
{
    // Only a regular file can be read again: a named pipe would wait for a
    // writer (and give other bytes).
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    sha256_ctx ctx;
    sha256_init(&ctx);
    static char buf[64 * 1024];
    bool ok = true;
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) ok = false;
        if (r <= 0) break;
        sha256_update(&ctx, static_cast<std::size_t>(r),
                      reinterpret_cast<const std::uint8_t*>(buf));
    }
    ::close(fd);
    sha256_digest(&ctx, DIGEST_SIZE, digest);
    return ok;
}

bool formatCheckpoint(const Checkpoint& c, char* buf, std::size_t capacity, std::size_t* length)
{
    Out o{buf, capacity};
    const CheckpointRun& r = c.run;
    const CheckpointState& s = c.state;
    if (s.count < 0 || s.count > CHECKPOINT_MAX_WORDS || s.step < 0) return false;
    o.add(MAGIC);
    o.add(" ");
    o.addUnsigned(s.hasOutputDigest ? CHECKPOINT_VERSION : 1);
    o.endLine();
    o.add("program ");
    o.add(r.program);
    o.endLine();
    o.add("deck-sha256 ");
    o.addBytes(r.deckDigest, DIGEST_SIZE);
    o.endLine();
    o.add("method ");
    o.add(r.method);
    o.add(" ");
    o.addHex(wordOf(r.tolerance));
    o.endLine();
    o.add("output ");
    o.addUnsigned(r.outputOffset);
    o.add(" ");
    o.addUnsigned(s.outputEnd);
    o.add(" ");
    o.addUnsigned(s.outputLines);
    o.endLine();
    if (s.hasOutputDigest) {
        o.add("output-sha256 ");
        o.addBytes(s.outputDigest, DIGEST_SIZE);
        o.endLine();
    }
    o.add("step ");
    o.addUnsigned(static_cast<std::uint64_t>(s.step));
    o.endLine();
    o.add("words ");
    o.addUnsigned(static_cast<std::uint64_t>(s.count));
    o.endLine();
    for (int k = 0; k < s.count; ++k) {
        if (k % WORDS_PER_LINE != 0) o.add(" ");
        o.addHex(s.word[k]);
        if (k % WORDS_PER_LINE == WORDS_PER_LINE - 1 || k == s.count - 1) o.endLine();
    }
    unsigned char digest[DIGEST_SIZE];
    sha256(buf, o.full ? 0 : o.len, digest);
    o.add("sha256 ");
    o.addBytes(digest, DIGEST_SIZE);
    o.endLine();
    *length = o.len;
    return !o.full;
}

bool parseCheckpoint(const char* text, std::size_t length, Checkpoint& out, std::string& why)
{
    out = Checkpoint{};
    Reader rd{text, text + length};
    const char* s;
    std::size_t n;
    const char* f;
    const char* fe;
    const char* w;
    std::size_t wn;
    std::uint64_t v = 0;

    // The checksum first: a damaged file says nothing else worth reading.
    const char* sumLine = nullptr;
    {
        Reader scan{text, text + length};
        const char* last = nullptr;
        while (scan.p < scan.end) {
            const char* ls;
            std::size_t ln;
            if (!scan.line(ls, ln)) {
                why = "it ends inside a line";
                return false;
            }
            last = ls;
        }
        sumLine = last;
    }
    unsigned char want[DIGEST_SIZE];
    unsigned char got[DIGEST_SIZE];
    if (sumLine == nullptr || static_cast<std::size_t>(text + length - sumLine) != 7 + 64 + 2 ||
        std::memcmp(sumLine, "sha256 ", 7) != 0 ||
        !parseBytes(sumLine + 7, 64, want, DIGEST_SIZE)) {
        why = "its checksum line is missing";
        return false;
    }
    sha256(text, static_cast<std::size_t>(sumLine - text), got);
    if (std::memcmp(want, got, DIGEST_SIZE) != 0) {
        why = "its checksum does not match its contents";
        return false;
    }

    // Version 1 lacks the output's digest; the rest is the same.
    const std::string magic = std::string(MAGIC) + " ";
    const bool read = rd.line(s, n);
    const std::string first = read ? std::string(s, n) : std::string();
    if (first == magic + std::to_string(CHECKPOINT_VERSION)) {
        out.state.hasOutputDigest = true;
    } else if (first != magic + "1") {
        why = "it is not a version 1 or " + std::to_string(CHECKPOINT_VERSION) + " checkpoint";
        return false;
    }
    bool ok = rd.line(s, n) && keyed(s, n, "program", f, fe) && takeWord(f, fe, w, wn) &&
              copyName(w, wn, out.run.program) && f == fe;
    ok = ok && rd.line(s, n) && keyed(s, n, "deck-sha256", f, fe) && takeWord(f, fe, w, wn) &&
         parseBytes(w, wn, out.run.deckDigest, DIGEST_SIZE) && f == fe;
    ok = ok && rd.line(s, n) && keyed(s, n, "method", f, fe) && takeWord(f, fe, w, wn) &&
         copyName(w, wn, out.run.method) && takeWord(f, fe, w, wn) && parseHex(w, wn, v) && f == fe;
    out.run.tolerance = doubleOf(v);
    std::uint64_t end = 0;
    std::uint64_t lines = 0;
    ok = ok && rd.line(s, n) && keyed(s, n, "output", f, fe) && takeWord(f, fe, w, wn) &&
         parseUnsigned(w, wn, out.run.outputOffset) && takeWord(f, fe, w, wn) &&
         parseUnsigned(w, wn, end) && takeWord(f, fe, w, wn) && parseUnsigned(w, wn, lines) &&
         f == fe && end >= out.run.outputOffset;
    out.state.outputEnd = end;
    out.state.outputLines = lines;
    if (out.state.hasOutputDigest) {
        ok = ok && rd.line(s, n) && keyed(s, n, "output-sha256", f, fe) && takeWord(f, fe, w, wn) &&
             parseBytes(w, wn, out.state.outputDigest, DIGEST_SIZE) && f == fe;
    }
    std::uint64_t step = 0;
    ok = ok && rd.line(s, n) && keyed(s, n, "step", f, fe) && takeWord(f, fe, w, wn) &&
         parseUnsigned(w, wn, step) && f == fe && step <= static_cast<std::uint64_t>(INT64_MAX);
    out.state.step = static_cast<std::int64_t>(step);
    std::uint64_t count = 0;
    ok = ok && rd.line(s, n) && keyed(s, n, "words", f, fe) && takeWord(f, fe, w, wn) &&
         parseUnsigned(w, wn, count) && f == fe && count <= CHECKPOINT_MAX_WORDS;
    if (!ok) {
        why = "its fields are not as a checkpoint writes them";
        return false;
    }
    out.state.count = static_cast<int>(count);
    for (int k = 0; k < out.state.count;) {
        if (!rd.line(s, n)) {
            why = "it holds fewer words than it says";
            return false;
        }
        f = s;
        fe = s + n;
        for (int j = 0; j < WORDS_PER_LINE && k < out.state.count; ++j, ++k) {
            if (!takeWord(f, fe, w, wn) || !parseHex(w, wn, out.state.word[k])) {
                why = "a word is not 16 hexadecimal digits";
                return false;
            }
        }
        if (f != fe) {
            why = "a line holds more words than it should";
            return false;
        }
    }
    if (rd.p != sumLine) {
        why = "it holds more lines than it says";
        return false;
    }
    return true;
}

namespace {

// Writes `c` to `fileName` atomically. With `held`, the new file is locked
// before it is renamed into place and kept open in *held, the descriptor
// that was there (the old file's lock) closed only once the new one is in
// place; without, nothing is kept open.
bool replaceCheckpoint(const char* fileName, const Checkpoint& c, int* held)
{
    std::size_t length = 0;
    if (!formatCheckpoint(c, g_text, sizeof g_text, &length)) return false;

    // "<name>.<pid>.tmp": two runs in one folder never share a temporary file.
    char tmp[sizeof g_fileName + 32];
    Out name{tmp, sizeof tmp - 1};
    name.add(fileName);
    name.add(".");
    name.addUnsigned(static_cast<std::uint64_t>(::getpid()));
    name.add(".tmp");
    if (name.full) return false;
    tmp[name.len] = '\0';

    // A file of that name can only be left by a killed writer whose process
    // id came round again: replace it, and never write through a link.
    ::unlink(tmp);
    const int fd = ::open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (held != nullptr) lockWhole(fd);  // a new file: only a file system without locks refuses
    bool ok = writeWhole(fd, g_text, length);
    ok = ok && ::fsync(fd) == 0;
    if (held == nullptr) ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp, fileName) == 0;
    if (!ok) {
        ::unlink(tmp);
        if (held != nullptr) ::close(fd);
        return false;
    }
    if (held != nullptr) {
        if (*held >= 0) ::close(*held);  // the old file, replaced: its lock goes with it
        *held = fd;
    }
    // The rename itself reaches the disk only with the folder.
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace

bool writeCheckpointFile(const char* fileName, const Checkpoint& c)
{
    return replaceCheckpoint(fileName, c, nullptr);
}

int takeCheckpointFile(const char* fileName, Checkpoint& out, std::string& why, long& holder)
{
    // Open, lock, and make sure the locked file is still the one of that
    // name: its run may have renamed a newer one into place meanwhile. A
    // run ended a moment ago (a kill just sent) may still hold it: wait for
    // it two seconds at most.
    holder = 0;
    int fd = -1;
    for (int tries = 0;; ++tries) {
        fd = ::open(fileName, O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) return 0;
            why = std::string("it cannot be opened for its lock: ") + std::strerror(errno);
            return -1;
        }
        const Lock lock = lockWhole(fd);
        if (lock == Lock::NO_LOCKS) break;
        if (lock == Lock::LOCKED) {
            struct stat held {};
            struct stat named {};
            if (::fstat(fd, &held) == 0 && ::stat(fileName, &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                break;
            }
        } else {
            holder = lockHolder(fd);
        }
        ::close(fd);
        if (tries == 40) {
            if (holder == 0) {
                why = "its lock cannot be taken";
                return -1;
            }
            return -2;
        }
        ::usleep(50000);
    }
    std::string text;
    char buf[16 * 1024];
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            why = std::string("it cannot be read: ") + std::strerror(errno);
            ::close(fd);
            return -1;
        }
        if (r == 0) break;
        text.append(buf, static_cast<std::size_t>(r));
        if (text.size() > TEXT_CAPACITY) {
            ::close(fd);
            why = "it is longer than any checkpoint";
            return -1;
        }
    }
    if (!parseCheckpoint(text.data(), text.size(), out, why)) {
        ::close(fd);
        return -1;
    }
    if (g_lockFd >= 0) ::close(g_lockFd);
    g_lockFd = fd;  // held until this run's own first checkpoint replaces the file
    return 1;
}

void armCheckpoints(const char* fileName, const char* outputName, const CheckpointRun& run,
                    const OutputLedger& ledger)
{
    for (auto [from, to] : {std::pair{fileName, g_fileName}, std::pair{outputName, g_outputName}}) {
        std::size_t n = std::strlen(from);
        if (n >= sizeof g_fileName) n = sizeof g_fileName - 1;
        std::memcpy(to, from, n);
        to[n] = '\0';
    }
    g_run = run;
    g_ledger = &ledger;
    g_interval = CHECKPOINT_SECONDS;
    if (const char* text = std::getenv("SECDRIFT_CHECKPOINT_SECONDS")) {
        char* end = nullptr;
        const double x = std::strtod(text, &end);
        if (end != text && *end == '\0' && x >= 0.0 && x < 1e9) g_interval = x;
    }
    clock_gettime(CLOCK_MONOTONIC, &g_lastWrite);
    g_published = -1;
    g_retired = 0;
    g_armed = true;
    setEndingHook(writePublished);
}

void publishCheckpoint(std::int64_t step, const std::uint64_t* words, int count)
{
    if (!g_armed) return;
    const int next = g_published == 0 ? 1 : 0;
    Checkpoint& c = g_state[next];
    c.run = g_run;
    c.state.step = step;
    c.state.outputEnd = g_run.outputOffset + g_ledger->bytes();
    c.state.outputLines = g_ledger->lines();
    g_outputHash[next] = *g_ledger->hash();
    c.state.count = count < CHECKPOINT_MAX_WORDS ? count : CHECKPOINT_MAX_WORDS;
    std::memcpy(c.state.word, words,
                sizeof(std::uint64_t) * static_cast<std::size_t>(c.state.count));
    std::atomic_signal_fence(
        std::memory_order_seq_cst);  // the state is whole before it is published
    g_published = next;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (secondsSince(g_lastWrite) >= g_interval) writeCheckpointNow();
}

void writeCheckpointNow()
{
    // The handler writes the same text buffer: hold the ending signals back
    // until this write is whole.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ending, &before);
    writePublished();
    clock_gettime(CLOCK_MONOTONIC, &g_lastWrite);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void retireCheckpoint()
{
    if (!g_armed) return;
    g_retired = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    ::unlink(g_fileName);
    g_armed = false;
    if (g_lockFd >= 0) ::close(g_lockFd);  // only once no file of that name is left to lock
    g_lockFd = -1;
}

}  // namespace textio
