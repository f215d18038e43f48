// The part file: the output being written, kept safe from kills, from
// another run of the same map, from links planted beside it, and from a
// disk that holds the output and little more.
//
// While a map runs, <output>.part holds a fingerprint line and then the
// output's lines so far, each row written whole. A restarted run keeps the
// rows that are exactly what secmap writes and computes the rest.
//
// A finished part file becomes the output without a copy: its fingerprint
// line is cut off in place, by moving the rest of the file down, and the
// file is renamed to the output. The move goes a chunk at a time, each
// chunk first written to a small journal, <output>.part.cut, so a run killed
// in the middle of the move is finished by the next one: the space needed
// is the output's plus one chunk.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "secmap.h"
#include "textio/process.h"

namespace secmap {

namespace {

[[noreturn]] void systemFailure(const std::string& what, const std::string& file)
{
    throw MapError{file, 0, "", what + ": " + std::strerror(errno)};
}

std::string firstLine(std::uint64_t print)
{
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(print));
    return std::string("# secmap part file ") + hex + "\n";
}

void writeAll(int fd, const std::string& bytes, const std::string& file)
{
    if (!textio::writeWhole(fd, bytes.data(), bytes.size())) systemFailure("cannot write", file);
}

// Up to n bytes at `at`, fewer only at the end of the file.
std::size_t readAt(int fd, char* into, std::size_t n, off_t at, const std::string& file)
{
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, into + got, n - got, at + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) systemFailure("cannot read", file);
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

void writeAt(int fd, const char* data, std::size_t n, off_t at, const std::string& file)
{
    std::size_t put = 0;
    while (put < n) {
        const ssize_t w = ::pwrite(fd, data + put, n - put, at + static_cast<off_t>(put));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) systemFailure("cannot write", file);
        put += static_cast<std::size_t>(w);
    }
}

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// The output is written by renaming a finished part file onto it: over a
// device, a pipe or a link that would put a plain file in its place (as
// root, over /dev/null too), and over a folder it fails only at the end.
// So an output that exists must be a regular file, known before computing.
void checkOutput(const std::string& output)
{
    struct stat st {};
    if (::lstat(output.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        systemFailure("cannot look at the output", output);
    }
    if (S_ISREG(st.st_mode)) return;
    throw MapError{output, 0, "",
                   std::string("the output is ") + kindOf(st.st_mode) +
                       "; secmap writes a regular file, which it replaces whole when the map is "
                       "done: give a file name"};
}

// The journal of the cut: a 64-byte trailer, then the chunk it names.
struct Journal {
    static constexpr std::uint64_t MAGIC = 0x3130747563706d73ull;  // "smpcut01"
    std::uint64_t magic = MAGIC;
    std::uint64_t print = 0;      // the map's fingerprint
    std::uint64_t size = 0;       // the part file's size before the cut, bytes
    std::uint64_t cut = 0;        // the first line's length, bytes
    std::uint64_t at = 0;         // the chunk's place after the move
    std::uint64_t length = 0;     // its length
    std::uint64_t chunkHash = 0;  // fnv1a of the chunk
    std::uint64_t selfHash = 0;   // fnv1a of the seven words above
    std::uint64_t expectedSelf() const { return fnv1a(this, 7 * sizeof(std::uint64_t)); }
};
static_assert(sizeof(Journal) == 64);

// The journal's chunk: 4 MiB, halved when a nearly full disk will not take it.
constexpr std::size_t CHUNK = std::size_t{1} << 22;
constexpr std::size_t SMALLEST_CHUNK = 4096;

// Moves bytes [from.at + cut, size) of the part file down by `cut`, from
// chunk `from` on (a fresh cut starts at 0 with no chunk), then truncates
// it. `journal` is open on the journal file.
void moveDown(const PartFile& part, int journal, const std::string& journalName, Journal j)
{
    const std::uint64_t end = j.size - j.cut;  // the output's size
    std::string chunk;
    std::size_t room = CHUNK;
    for (std::uint64_t at = j.at + j.length; at < end;) {
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(room, end - at));
        chunk.resize(length);
        if (readAt(part.fd, chunk.data(), length, static_cast<off_t>(at + j.cut), part.partName) !=
            length) {
            errno = EIO;
            systemFailure("cannot read", part.partName);
        }
        Journal next = j;
        next.at = at;
        next.length = length;
        next.chunkHash = fnv1a(chunk.data(), length);
        next.selfHash = next.expectedSelf();
        // The chunk and then its trailer, on the disk before the part file
        // is touched: a kill at any moment leaves either this chunk's
        // journal whole, or the last one's trailer and the part file as that
        // chunk left it.
        const ssize_t w = ::pwrite(journal, chunk.data(), length, sizeof(Journal));
        if (w != static_cast<ssize_t>(length)) {
            // A disk (or a file-size limit) with no room for the chunk: a smaller one.
            if (w >= 0) errno = ENOSPC;
            if ((errno == ENOSPC || errno == EFBIG) && room > SMALLEST_CHUNK) {
                room /= 2;
                continue;
            }
            systemFailure("cannot write", journalName);
        }
        if (::fdatasync(journal) != 0) systemFailure("cannot write", journalName);
        writeAt(journal, reinterpret_cast<const char*>(&next), sizeof next, 0, journalName);
        if (::fdatasync(journal) != 0) systemFailure("cannot write", journalName);
        writeAt(part.fd, chunk.data(), length, static_cast<off_t>(at), part.partName);
        if (::fdatasync(part.fd) != 0) systemFailure("cannot write", part.partName);
        j = next;
        at += length;
    }
    if (::ftruncate(part.fd, static_cast<off_t>(end)) != 0 || ::fsync(part.fd) != 0)
        systemFailure("cannot cut the first line off", part.partName);
}

// A part file is ours to write only when it is a regular file of one name:
// a symbolic link or a hard link planted as the part file would have the
// map written into whatever it names, a pipe would hang the read.
int openPartFile(const std::string& name, const std::string& cutName)
{
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        throw MapError{name, 0, "",
                       std::string("the part file is ") + kindOf(st.st_mode) +
                           ", not one secmap wrote; remove it to start again"};
    }
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        // A new part file: a journal beside it is a finished run's leftover.
        if (::unlink(cutName.c_str()) != 0 && errno != ENOENT)
            systemFailure("cannot remove", cutName);
    } else if (errno == EEXIST) {
        fd = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0 && errno == ELOOP) {
        throw MapError{name, 0, "",
                       "the part file is a symbolic link, not one secmap wrote; remove it to start "
                       "again"};
    }
    if (fd < 0) systemFailure("cannot open", name);
    if (::fstat(fd, &st) != 0) systemFailure("cannot open", name);
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1) {
        ::close(fd);
        throw MapError{name, 0, "",
                       std::string("the part file is ") +
                           (S_ISREG(st.st_mode) ? "a file with another name too (a hard link)"
                                                : kindOf(st.st_mode)) +
                           ", not one secmap wrote; remove it to start again"};
    }
    // Appends from here on (the cut clears it again).
    if (::fcntl(fd, F_SETFL, O_APPEND) != 0) systemFailure("cannot open", name);
    return fd;
}

// Whether `fd` is still the file named `name` (another run may have
// finished it, renaming it to the output, between the open and the lock).
bool stillNamed(int fd, const std::string& name)
{
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::lstat(name.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// The journal of a cut under way, when there is one for this part file;
// a journal that never named a chunk is removed (the part file is then as
// the run left it).
bool unfinishedCut(const PartFile& part, std::uint64_t print, Journal& j)
{
    struct stat st {};
    if (::lstat(part.cutName.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        throw MapError{part.cutName, 0, "",
                       std::string("the journal is ") + kindOf(st.st_mode) +
                           ", not one secmap wrote; remove it"};
    }
    const int fd = ::open(part.cutName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) systemFailure("cannot open", part.cutName);
    const std::size_t got = readAt(fd, reinterpret_cast<char*>(&j), sizeof j, 0, part.cutName);
    ::close(fd);
    if (got < sizeof j || j.magic != Journal::MAGIC || j.selfHash != j.expectedSelf()) {
        // The trailer is written before the part file is touched: none, none yet.
        if (got < sizeof j || j.magic != Journal::MAGIC) {
            if (::unlink(part.cutName.c_str()) != 0) systemFailure("cannot remove", part.cutName);
            return false;
        }
        throw MapError{part.cutName, 0, "",
                       "the journal of an interrupted finish is damaged; remove it and " +
                           part.partName + " to start again"};
    }
    // A journal beside a part file of another size is one a finished run
    // left (killed between its rename and the journal's removal).
    struct stat now {};
    if (::fstat(part.fd, &now) != 0) systemFailure("cannot read", part.partName);
    const std::uint64_t size = static_cast<std::uint64_t>(now.st_size);
    if (size != j.size && size != j.size - j.cut) {
        if (::unlink(part.cutName.c_str()) != 0) systemFailure("cannot remove", part.cutName);
        return false;
    }
    if (j.print != print) {
        throw MapError{part.cutName, 0, "",
                       "the journal was left by another map's finish; remove it and " +
                           part.partName + " to start again"};
    }
    return true;
}

// Finishes a cut a kill interrupted: the chunk in the journal is written
// again when it is whole (its move may have been torn); else the chunk the
// trailer names was moved whole before the next was begun. Then the rest.
void finishCut(const PartFile& part, Journal j)
{
    const int fd = ::open(part.cutName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) systemFailure("cannot open", part.cutName);
    std::string chunk(static_cast<std::size_t>(j.length), '\0');
    const std::size_t got = readAt(fd, chunk.data(), chunk.size(), sizeof(Journal), part.cutName);
    if (::fcntl(part.fd, F_SETFL, 0) != 0) systemFailure("cannot open", part.partName);
    if (got == chunk.size() && fnv1a(chunk.data(), chunk.size()) == j.chunkHash) {
        writeAt(part.fd, chunk.data(), chunk.size(), static_cast<off_t>(j.at), part.partName);
        if (::fdatasync(part.fd) != 0) systemFailure("cannot write", part.partName);
    }
    moveDown(part, fd, part.cutName, j);
    ::close(fd);
}

// One kept row: the map's point k with its elements as secmap writes them,
// then its values (seven, thirteen in a proper map) that are all empty (a refused point) or all numbers in
// the very form secmap writes (shortest round trip, inf and nan included).
// The column whose field is not, or "" when the row is whole.
const char* const VALUE_COLUMNS[7 + PROPER_VALUES] = {"dedt_per_yr",
                                                      "didt_deg_per_yr",
                                                      "dlnoddt_deg_per_yr",
                                                      "dlperdt_deg_per_yr",
                                                      "dMrdt_rad_per_day",
                                                      "Rsec_AU2_per_day2",
                                                      "ratio",
                                                      "g_arcsec_per_yr",
                                                      "s_arcsec_per_yr",
                                                      "e_proper",
                                                      "sini_proper",
                                                      "dg",
                                                      "ds"};

std::string badValue(const std::string& values, int columns, bool& empty)
{
    std::array<std::string, 8 + PROPER_VALUES> f;
    std::size_t count = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = values.find(',', from);
        if (count < f.size()) f[count] = values.substr(from, comma - from);
        ++count;
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (count != static_cast<std::size_t>(columns)) {
        return std::to_string(count) + " values where a row has " + std::to_string(columns);
    }
    empty = values == std::string(static_cast<std::size_t>(columns - 1), ',');
    if (empty) return "";
    for (int c = 0; c < columns; ++c) {
        double v = 0.0;
        const char* b = f[c].data();
        const char* e = b + f[c].size();
        const auto r = std::from_chars(b, e, v);
        if (f[c].empty() || r.ec != std::errc() || r.ptr != e || shortest(v) != f[c]) {
            return std::string(VALUE_COLUMNS[c]) + " is '" + f[c] +
                   "', not a number as secmap writes it";
        }
    }
    return "";
}

}  // namespace

PartFile openPart(const std::string& output, const MapSpec& spec, std::uint64_t print)
{
    checkOutput(output);
    PartFile part;
    part.output = output;
    part.partName = output + ".part";
    part.cutName = output + ".part.cut";
    part.print = print;
    const std::string& name = part.partName;
    // Another run of this map holds the lock for as long as it runs; a
    // second one stops at once and touches nothing. A run that ended, even
    // by SIGKILL, has let go of it.
    for (int tries = 0;; ++tries) {
        part.fd = openPartFile(name, part.cutName);
        if (::flock(part.fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(part.fd);
            if (why == EWOULDBLOCK) {
                throw MapError{name, 0, "",
                               "another secmap is writing this map; wait for it to end"};
            }
            errno = why;
            systemFailure("cannot lock", name);
        }
        if (stillNamed(part.fd, name)) break;
        ::close(part.fd);
        if (tries == 10) throw MapError{name, 0, "", "another secmap keeps replacing this file"};
    }

    const std::string head = firstLine(print) + headerLine(spec);
    Journal j;
    std::string have;  // the part file as an uninterrupted run would have it
    if (unfinishedCut(part, print, j)) {
        // Every row was in; the first line is cut off already, or in part.
        finishCut(part, j);
        part.cut = true;
        have = firstLine(print);
    }
    struct stat st {};
    if (::fstat(part.fd, &st) != 0) systemFailure("cannot read", name);
    const std::size_t size = static_cast<std::size_t>(st.st_size);

    // The head first: the fingerprint line and the header.
    std::string start(std::min(size, head.size() - have.size()), '\0');
    readAt(part.fd, start.data(), start.size(), 0, name);
    have += start;
    std::size_t keep = 0;  // bytes of the file (as it is on disk) kept
    if (have.size() < head.size()) {
        if (have.compare(0, have.size(), head, 0, have.size()) != 0) {
            throw MapError{name, 1, "", "not a part file of this map; remove it to start again"};
        }
    } else {
        if (have.compare(0, head.size(), head) != 0) {
            throw MapError{name, 1, "",
                           "the part file was begun for another map (or planets, or averaging); "
                           "remove it to start again"};
        }
        // The rows, a megabyte at a time: what a kill can leave is a prefix
        // of the file an uninterrupted run writes, so whole lines are kept
        // and a torn last one is cut off.
        const std::size_t offset = head.size() - (part.cut ? firstLine(print).size() : 0);
        keep = offset;
        std::string buffer;
        std::size_t bufferAt = offset;  // the file offset of buffer[0]
        std::string chunk(1 << 20, '\0');
        int lineNo = 3;
        for (;;) {
            std::size_t eol = buffer.find('\n', keep - bufferAt);
            if (eol == std::string::npos) {
                buffer.erase(0, keep - bufferAt);
                bufferAt = keep;
                const std::size_t got = readAt(part.fd, chunk.data(), chunk.size(),
                                               static_cast<off_t>(bufferAt + buffer.size()), name);
                if (got == 0) break;  // a torn line, or none
                buffer.append(chunk, 0, got);
                continue;
            }
            const std::string line = buffer.substr(keep - bufferAt, eol - (keep - bufferAt));
            const std::size_t k = part.done;
            const std::string prefix = k < spec.size()
                                           ? rowPrefix(spec, k, printedElements(spec.input(k)))
                                           : std::string();
            if (k >= spec.size() || line.compare(0, prefix.size(), prefix) != 0) {
                throw MapError{
                    name, lineNo, "",
                    "this row is not the map's next point; remove the file to start again"};
            }
            bool empty = false;
            const std::string bad = badValue(line.substr(prefix.size()), spec.rowValues(), empty);
            if (!bad.empty()) {
                throw MapError{name, lineNo, "",
                               "this row's " + bad + "; remove the file to start again"};
            }
            if (empty) part.emptyRows.push_back(k);
            keep = bufferAt + eol + 1;
            ++part.done;
            ++lineNo;
        }
    }
    if (part.cut) {
        if (keep < size || part.done != spec.size()) {
            throw MapError{name, 0, "",
                           "the finished part file does not hold every row; remove it and " +
                               part.cutName + " to start again"};
        }
        return part;
    }
    if (keep < size && ::ftruncate(part.fd, static_cast<off_t>(keep)) != 0) {
        systemFailure("cannot cut the torn last line off", name);
    }
    if (keep == 0) {
        if (::ftruncate(part.fd, 0) != 0) systemFailure("cannot truncate", name);
        writeAll(part.fd, head, name);
    } else if (keep < head.size()) {
        writeAll(part.fd, head.substr(keep), name);
    }
    return part;
}

void appendLines(const PartFile& part, const std::string& lines)
{
    writeAll(part.fd, lines, part.partName);
}

void finishPart(PartFile& part)
{
    if (!part.cut) {
        struct stat st {};
        if (::fstat(part.fd, &st) != 0) systemFailure("cannot read", part.partName);
        char line[64];
        const std::size_t got = readAt(part.fd, line, sizeof line, 0, part.partName);
        const char* eol = static_cast<const char*>(std::memchr(line, '\n', got));
        if (eol == nullptr) {
            errno = EIO;
            systemFailure("cannot read", part.partName);
        }
        const int journal =
            ::open(part.cutName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (journal < 0) systemFailure("cannot create", part.cutName);
        // pwrite honours its offset only without O_APPEND.
        if (::fcntl(part.fd, F_SETFL, 0) != 0) systemFailure("cannot write", part.partName);
        Journal j;
        j.print = part.print;
        j.size = static_cast<std::uint64_t>(st.st_size);
        j.cut = static_cast<std::uint64_t>(eol - line + 1);
        moveDown(part, journal, part.cutName, j);
        ::close(journal);
        part.cut = true;
    }
    if (::rename(part.partName.c_str(), part.output.c_str()) != 0) {
        systemFailure("cannot rename to " + part.output, part.partName);
    }
    // A kill here leaves the journal of a finished cut and no part file: the
    // next run removes it and starts the map again.
    if (::unlink(part.cutName.c_str()) != 0 && errno != ENOENT)
        systemFailure("cannot remove", part.cutName);
    ::close(part.fd);
    part.fd = -1;
}

}  // namespace secmap
