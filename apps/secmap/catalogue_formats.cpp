// Catalogues as the field publishes them: the Minor Planet Center's MPCORB
// fixed columns and AstDyS's one-line Orbital Element Files (OEF 2.0). Each
// gives a, e, i, Omega and omega (J2000 ecliptic); the longitude of
// perihelion is formed as varpi = Omega + omega. The mean anomaly and the
// epoch are read past: a secular rate does not depend on them. And the
// synthetic proper-element tables (Knezevic & Milani 2000, 2003), whose
// proper frequencies g and s are carried beside the rates for comparison.
#include <cmath>
#include <string>
#include <vector>

#include "catalogue.h"

namespace secmap {

namespace {

// A header line of MPCORB.DAT's preamble ends with a line of dashes; a file
// that has none within its first lines starts with records at once.
constexpr int MPCORB_HEADER_LINES = 200;
constexpr std::size_t MPCORB_RECORD = 103;  // through the semi-major axis

// The MPCORB fields read (columns 1-based and inclusive, as the MPC's
// "Export Format for Minor-Planet Orbits" gives them).
struct Field {
    const char* name;
    std::size_t first, last;
};
constexpr Field MPC_DESIGNATION = {"designation", 1, 7};
constexpr Field MPC_ARGP = {"argp", 38, 46};
constexpr Field MPC_LNOD = {"lnod", 49, 57};
constexpr Field MPC_I = {"i", 60, 68};
constexpr Field MPC_E = {"e", 71, 79};
constexpr Field MPC_A = {"a", 93, 103};
constexpr Field MPC_NAME = {"name", 167, 194};  // the readable designation

std::string columns(const std::string& line, const Field& f)
{
    if (line.size() < f.first) return "";
    return trimmed(line.substr(f.first - 1, f.last - f.first + 1));
}

bool dashes(const std::string& line)
{
    return line.rfind("-----", 0) == 0;
}

double fieldNumber(const std::string& file, int line, const std::string& text, const char* name)
{
    double v = 0.0;
    if (!catalogueNumber(text, v)) {
        throw MapError{file, line, name, "'" + text + "' is not a finite number"};
    }
    return v;
}

}  // namespace

void readMpcorb(const std::string& file, MapSpec& spec)
{
    // Where the records start: after the preamble's dashes, if there are any.
    int skip = 0;
    {
        LineReader probe(file);
        std::string line;
        while (probe.lineNumber() < MPCORB_HEADER_LINES && probe.next(line)) {
            if (dashes(line)) {
                skip = probe.lineNumber();
                break;
            }
        }
    }
    spec.carried = {"designation", "name"};
    LineReader in(file);
    std::string line;
    while (in.next(line)) {
        const int n = in.lineNumber();
        if (n <= skip || trimmed(line).empty()) continue;  // sections are parted by blank lines
        if (line.size() < MPCORB_RECORD) {
            throw MapError{file, n, "",
                           std::to_string(line.size()) +
                               " characters, where an MPCORB record has its semi-major axis in "
                               "columns 93-103"};
        }
        const double a = fieldNumber(file, n, columns(line, MPC_A), MPC_A.name);
        const double e = fieldNumber(file, n, columns(line, MPC_E), MPC_E.name);
        const double i = fieldNumber(file, n, columns(line, MPC_I), MPC_I.name);
        const double lnod = fieldNumber(file, n, columns(line, MPC_LNOD), MPC_LNOD.name);
        const double argp = fieldNumber(file, n, columns(line, MPC_ARGP), MPC_ARGP.name);
        spec.bodies.push_back({a, e, i, lnod, longitudeOfPerihelion(lnod, argp)});
        spec.carriedText.push_back(carriedField(columns(line, MPC_DESIGNATION)) + "," +
                                   carriedField(columns(line, MPC_NAME)));
    }
    if (spec.bodies.empty()) throw MapError{file, 1, "", "the catalogue holds no MPCORB record"};
}

namespace {

// The header's `key = value ! comment` lines, up to END_OF_HEADER.
struct OefHeader {
    std::string rectype = "1L";  // one line per orbit
    std::string elem = "KEP";    // Keplerian: a e i Omega omega M
    int rectypeLine = 1, elemLine = 1;
};

std::string headerValue(const std::string& line)
{
    std::string v = line.substr(line.find('=') + 1);
    const std::size_t bang = v.find('!');
    if (bang != std::string::npos) v.erase(bang);
    v = trimmed(v);
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') v = v.substr(1, v.size() - 2);
    return trimmed(v);
}

// The words of a record: blank-separated, a name in single quotes kept whole.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> w;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(" \t", at)) != std::string::npos) {
        std::size_t end;
        if (line[at] == '\'') {
            end = line.find('\'', at + 1);
            end = end == std::string::npos ? line.size() : end + 1;
        } else {
            end = line.find_first_of(" \t", at);
            if (end == std::string::npos) end = line.size();
        }
        w.push_back(line.substr(at, end - at));
        at = end;
    }
    return w;
}

constexpr double DEG_PER_RAD = 57.295779513082321;

}  // namespace

void readOef(const std::string& file, MapSpec& spec)
{
    LineReader in(file);
    std::string line;
    OefHeader header;
    bool ended = false;
    while (!ended && in.next(line)) {
        const std::string t = trimmed(line);
        if (t == "END_OF_HEADER") {
            ended = true;
        } else if (t.rfind("rectype", 0) == 0 && t.find('=') != std::string::npos) {
            header.rectype = headerValue(t);
            header.rectypeLine = in.lineNumber();
        } else if (t.rfind("elem", 0) == 0 && t.find('=') != std::string::npos) {
            header.elem = headerValue(t);
            header.elemLine = in.lineNumber();
        }
    }
    if (!ended) {
        throw MapError{file, in.lineNumber(), "",
                       "no END_OF_HEADER line: not an OEF file (AstDyS's .cat files have one)"};
    }
    if (header.rectype != "1L") {
        throw MapError{
            file, header.rectypeLine, "rectype",
            "'" + header.rectype + "' records; a catalogue has one line per orbit, rectype = '1L'"};
    }
    if (header.elem != "KEP" && header.elem != "EQU") {
        throw MapError{file, header.elemLine, "elem",
                       "'" + header.elem +
                           "' elements; KEP (Keplerian) and EQU (equinoctial) "
                           "are read"};
    }
    const bool equinoctial = header.elem == "EQU";
    spec.carried = {"name"};
    // Name, epoch (MJD), six elements, then H, G and more, which are not read.
    static const char* const KEP[6] = {"a", "e", "i", "lnod", "argp", "M"};
    static const char* const EQU[6] = {"a", "h", "k", "p", "q", "lambda"};
    while (in.next(line)) {
        const int n = in.lineNumber();
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == '!') continue;
        const std::vector<std::string> w = words(t);
        if (w.size() < 8) {
            throw MapError{file, n, "",
                           std::to_string(w.size()) +
                               " fields, where an OEF record has a name, an epoch and six "
                               "elements"};
        }
        double v[6];
        for (int k = 0; k < 6; ++k) {
            v[k] = fieldNumber(file, n, w[2 + k], equinoctial ? EQU[k] : KEP[k]);
        }
        double a = v[0], e, i, lnod, lper;
        if (equinoctial) {
            // h = e sin varpi, k = e cos varpi, p = tan(i/2) sin Omega,
            // q = tan(i/2) cos Omega (Broucke & Cefola 1972, the elements of
            // the OEF's EQU records).
            e = std::hypot(v[1], v[2]);
            i = 2.0 * std::atan(std::hypot(v[3], v[4])) * DEG_PER_RAD;
            lnod = std::atan2(v[3], v[4]) * DEG_PER_RAD;
            lper = std::atan2(v[1], v[2]) * DEG_PER_RAD;
            if (lnod < 0.0) lnod += 360.0;
            if (lper < 0.0) lper += 360.0;
        } else {
            e = v[1];
            i = v[2];
            lnod = v[3];
            lper = longitudeOfPerihelion(v[3], v[4]);
        }
        std::string name = w[0];
        if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'')
            name = trimmed(name.substr(1, name.size() - 2));
        spec.bodies.push_back({a, e, i, lnod, lper});
        spec.carriedText.push_back(carriedField(name));
    }
    if (spec.bodies.empty()) throw MapError{file, 1, "", "the catalogue holds no OEF record"};
}

void readProper(const std::string& file, MapSpec& spec)
{
    // Name, H, proper a (AU), e, sin i, n (deg/yr), g and s (arcsec/yr),
    // then the Lyapunov time and more, not read. The tables give no proper
    // angles: the node and the perihelion are set to 0.
    LineReader in(file);
    std::string line;
    spec.carried = {"name", "g_proper_arcsec_per_yr", "s_proper_arcsec_per_yr"};
    static const char* const NAMES[8] = {"name", "H", "a", "e", "sini", "n", "g", "s"};
    while (in.next(line)) {
        const int n = in.lineNumber();
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == '%' || t[0] == '!' || t[0] == '#') continue;  // headers
        const std::vector<std::string> w = words(t);
        if (w.size() < 8) {
            throw MapError{file, n, "",
                           std::to_string(w.size()) +
                               " fields, where a proper-element record has a name, H, a, e, "
                               "sin i, n, g and s"};
        }
        double v[8];
        for (int k = 2; k < 8; ++k)
            v[k] = fieldNumber(file, n, w[k], NAMES[k]);
        if (!(std::fabs(v[4]) <= 1.0)) {
            throw MapError{file, n, "sini", "'" + w[4] + "' is not the sine of an inclination"};
        }
        spec.bodies.push_back({v[2], v[3], std::asin(v[4]) * DEG_PER_RAD, 0.0, 0.0});
        spec.carriedText.push_back(carriedField(w[0]) + "," + w[6] + "," + w[7]);
    }
    if (spec.bodies.empty()) {
        throw MapError{file, 1, "", "the catalogue holds no proper-element record"};
    }
}

}  // namespace secmap
