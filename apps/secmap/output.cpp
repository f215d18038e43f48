// The output file: a header naming columns and units, one row per point in
// shortest round-trip numbers, written through a part file that a killed
// run continues and a finished run turns into the output in one rename.
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "secmap.h"
#include "textio/process.h"

namespace secmap {

std::string shortest(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

pointgrad::PointRecord printedElements(const pointgrad::PointInput& in)
{
    using secular::DEG;
    const secular::ElementSet core =
        secular::coreElements({in.a, in.e, in.i, in.lnod, in.lper, 0.0});
    pointgrad::PointRecord r;
    r.a = core.a;
    r.e = core.e;
    r.i = core.i / DEG;
    r.lnod = core.lnod / DEG;
    r.lper = core.lper / DEG;
    return r;
}

std::string headerLine(const MapSpec& spec)
{
    std::string h;
    for (const std::string& c : spec.carried)
        h += c + ",";
    return h +
           "a_AU,e,i_deg,lnod_deg,lper_deg,dedt_per_yr,didt_deg_per_yr,dlnoddt_deg_per_yr,"
           "dlperdt_deg_per_yr,dMrdt_rad_per_day,Rsec_AU2_per_day2,ratio\n";
}

std::string rowPrefix(const MapSpec& spec, std::size_t k, const pointgrad::PointRecord& r)
{
    std::string s;
    if (!spec.carried.empty()) s = spec.carriedText[k] + ",";
    for (double v : {r.a, r.e, r.i, r.lnod, r.lper})
        s += shortest(v) + ",";
    return s;
}

std::string rowLine(const MapSpec& spec, std::size_t k, const pointgrad::PointRecord& r,
                    bool refused)
{
    std::string s = rowPrefix(spec, k, r);
    if (refused) return s + ",,,,,,\n";
    s += shortest(r.dedt) + "," + shortest(r.didt) + "," + shortest(r.dlnoddt) + "," +
         shortest(r.dlperdt) + "," + shortest(r.dMrdt) + "," + shortest(r.Rsec) + "," +
         shortest(r.ratio) + "\n";
    return s;
}

namespace {

struct Fnv {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (std::size_t k = 0; k < n; ++k)
            h = (h ^ b[k]) * 1099511628211ull;
    }
    void text(const std::string& s) { bytes(s.data(), s.size() + 1); }
    void number(double v) { bytes(&v, sizeof v); }
};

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

std::string readAll(int fd, const std::string& file)
{
    std::string s;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) systemFailure("cannot read", file);
        if (n == 0) return s;
        s.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::uint64_t fingerprint(const MapSpec& spec, const std::string& averaging)
{
    Fnv f;
    f.text("secmap map 1");
    f.text(averaging);
    f.text(headerLine(spec));
    f.number(spec.base.Mcentral);
    f.bytes(&spec.base.planetCount, sizeof spec.base.planetCount);
    for (int k = 0; k < spec.base.planetCount; ++k) {
        const pointgrad::PlanetElements& p = spec.base.planets[k];
        for (double v : {p.a, p.e, p.i, p.lnod, p.lper, p.m})
            f.number(v);
    }
    for (std::size_t k = 0; k < spec.size(); ++k) {
        const MapSpec::Body& b = spec.bodies[k];
        for (double v : {b.a, b.e, b.i, b.lnod, b.lper})
            f.number(v);
        if (!spec.carried.empty()) f.text(spec.carriedText[k]);
    }
    return f.h;
}

PartFile openPart(const std::string& output, const MapSpec& spec, std::uint64_t print)
{
    PartFile part;
    part.output = output;
    part.partName = output + ".part";
    const std::string& name = part.partName;
    part.fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (part.fd < 0) systemFailure("cannot open", name);
    // A run killed a moment ago may still be letting go of its lock: wait
    // for it a few seconds before taking the file for another run's.
    for (int tries = 0; ::flock(part.fd, LOCK_EX | LOCK_NB) != 0; ++tries) {
        if (tries == 100) throw MapError{name, 0, "", "another secmap is writing this map"};
        ::usleep(50000);
    }
    const std::string have = readAll(part.fd, name);
    const std::string head = firstLine(print) + headerLine(spec);
    // What a kill can leave is a prefix of the file an uninterrupted run
    // writes: keep its whole lines and cut a torn last one off.
    std::size_t keep = 0;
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
        keep = head.size();
        int lineNo = 3;
        while (keep < have.size()) {
            const std::size_t eol = have.find('\n', keep);
            if (eol == std::string::npos) break;  // torn
            const std::size_t k = part.done;
            const std::string prefix = k < spec.size()
                                           ? rowPrefix(spec, k, printedElements(spec.input(k)))
                                           : std::string();
            std::size_t commas = 0;
            for (std::size_t c = keep + prefix.size(); c < eol; ++c)
                commas += have[c] == ',';
            if (k >= spec.size() || have.compare(keep, prefix.size(), prefix) != 0 || commas != 6) {
                throw MapError{
                    name, lineNo, "",
                    "this row is not the map's next point; remove the file to start again"};
            }
            if (eol - (keep + prefix.size()) == 6) part.emptyRows.push_back(k);  // ",,,,,,"
            keep = eol + 1;
            ++part.done;
            ++lineNo;
        }
    }
    if (keep < have.size() && ::ftruncate(part.fd, static_cast<off_t>(keep)) != 0) {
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
    const std::string newName = part.output + ".new";
    const int fd = ::open(newName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) systemFailure("cannot create", newName);
    // Everything after the first line, a chunk at a time.
    std::string chunk(1 << 20, '\0');
    off_t at = 0;
    bool firstLine = true;
    for (;;) {
        const ssize_t n = ::pread(part.fd, chunk.data(), chunk.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) systemFailure("cannot read", part.partName);
        if (n == 0) break;
        at += n;
        std::size_t from = 0;
        if (firstLine) {
            const std::size_t eol = chunk.find('\n');
            if (eol >= static_cast<std::size_t>(n)) continue;  // the first line goes on
            from = eol + 1;
            firstLine = false;
        }
        writeAll(fd, chunk.substr(from, static_cast<std::size_t>(n) - from), newName);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) systemFailure("cannot write", newName);
    if (::rename(newName.c_str(), part.output.c_str()) != 0) {
        systemFailure("cannot rename to " + part.output, newName);
    }
    // A kill here leaves a finished part file: the next run finds every point
    // in it and finishes again, to the same bytes.
    if (::unlink(part.partName.c_str()) != 0) systemFailure("cannot remove", part.partName);
    ::close(part.fd);
    part.fd = -1;
}

}  // namespace secmap
