// Reading driftbody.sal and evolucion.sal back (the layouts of driftbody
// and driftsys): each line cut into its fields by the layout's widths.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "secfreq.h"
#include "textio/record.h"

namespace secfreq {

namespace {

constexpr double DEG = 3.141592653589793238462643383279502884 / 180.0;

struct KindInfo {
    RecordKind kind;
    const char* layout;
    const char* header;  // the header line's text after its blank, or nullptr
    int timeDigits;      // significant digits of the printed time
};

constexpr KindInfo DRIFTBODY_INFO = {RecordKind::DRIFTBODY, "(E15.6,5F9.4,4E15.6,1E18.9,I3,F8.3)",
                                     "T,a,e,i,lnod,lper,de/dt,di/dt,dln/dt,dlp/dt,Rsec,enc,R/Rmax",
                                     6};
constexpr KindInfo DRIFTSYS_INFO = {RecordKind::DRIFTSYS, "(E12.5,I3,F8.5,3F9.4,E18.10)", nullptr,
                                    5};

// A field's value: E and F fields as the writer renders them (the E form
// without its letter, "0.150000+101", included), INF and NAN, and a field
// of asterisks as NaN. False for text no field holds.
bool parseField(const std::string& text, char letter, double& value)
{
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return false;
    std::string v = text.substr(b);
    if (v.find_first_not_of('*') == std::string::npos && v.size() == text.size()) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (letter == 'I') {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(v.c_str(), &end, 10);
        if (*end != '\0' || errno != 0) return false;
        value = static_cast<double>(n);
        return true;
    }
    if (v == "INF" || v == "inf")
        value = std::numeric_limits<double>::infinity();
    else if (v == "-INF" || v == "-inf")
        value = -std::numeric_limits<double>::infinity();
    else if (v == "NAN" || v == "nan" || v == "-NAN" || v == "-nan")
        value = std::numeric_limits<double>::quiet_NaN();
    else {
        // An exponent of three digits is printed without its letter.
        if (letter == 'E' && v.find('E') == std::string::npos && v.size() > 4) {
            const std::size_t s = v.find_last_of("+-");
            if (s != std::string::npos && s > 0) v.insert(s, "E");
        }
        if (v.find_first_not_of("0123456789.+-E") != std::string::npos) return false;
        char* end = nullptr;
        value = std::strtod(v.c_str(), &end);
        if (*end != '\0' || end == v.c_str()) return false;
    }
    return true;
}

struct Record {
    int line;
    std::vector<double> v;
};

bool parseRecord(const std::string& line, const textio::Layout& layout, std::vector<double>& out)
{
    out.clear();
    std::size_t at = 0;
    for (int f = 0; f < layout.count; ++f) {
        const textio::FieldDescriptor& d = layout.field[f];
        double value = 0.0;
        if (!parseField(line.substr(at, static_cast<std::size_t>(d.w)), d.letter, value))
            return false;
        out.push_back(value);
        at += static_cast<std::size_t>(d.w);
    }
    return true;
}

// The printed text of a time in the kind's field.
std::string timeText(const KindInfo& k, double t)
{
    char buf[32];
    const textio::Layout layout = textio::parseLayout(k.layout);
    const std::size_t n = textio::formatEField(layout.field[0].w, layout.field[0].d, t, buf);
    return std::string(buf, n);
}

// t0 and dt of equally spaced times printed to `digits` significant
// digits: the first time and the step rounded to those digits when they
// reproduce every printed time; otherwise the least-squares line, accepted
// when every time lies within its printed rounding of it.
bool clockOf(const KindInfo& k, const std::vector<double>& T, const std::vector<std::string>& texts,
             double& t0, double& dt)
{
    const std::size_t n = T.size();
    if (n < 2) return false;
    double sk = 0, st = 0, skk = 0, skt = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const double kj = static_cast<double>(j);
        sk += kj;
        st += T[j];
        skk += kj * kj;
        skt += kj * T[j];
    }
    const double N = static_cast<double>(n);
    dt = (N * skt - sk * st) / (N * skk - sk * sk);
    t0 = (st - dt * sk) / N;
    if (!(dt > 0.0) || !std::isfinite(dt)) return false;
    // The step to the printed digits, then the candidate clock.
    const double scale = std::pow(10.0, std::floor(std::log10(dt)) - (k.timeDigits - 1));
    const double dtRound = std::round(dt / scale) * scale;
    bool exact = true;
    for (std::size_t j = 0; j < n && exact; ++j) {
        exact = timeText(k, T[0] + static_cast<double>(j) * dtRound) == texts[j];
    }
    if (exact) {
        t0 = T[0];
        dt = dtRound;
        return true;
    }
    for (std::size_t j = 0; j < n; ++j) {
        const double t = t0 + static_cast<double>(j) * dt;
        const double ulp = std::pow(
            10.0, std::floor(std::log10(std::max(std::fabs(t), 1e-300))) + 1 - k.timeDigits);
        if (!(std::fabs(t - T[j]) <= ulp)) return false;
    }
    return true;
}

}  // namespace

std::string InputError::message() const
{
    if (line > 0) return file + ": line " + std::to_string(line) + ": " + what;
    return file + ": " + what;
}

std::vector<std::complex<double>> BodySeries::z() const
{
    std::vector<std::complex<double>> out(e.size());
    for (std::size_t k = 0; k < e.size(); ++k)
        out[k] = std::polar(e[k], lper[k] * DEG);
    return out;
}

std::vector<std::complex<double>> BodySeries::zeta() const
{
    std::vector<std::complex<double>> out(e.size());
    for (std::size_t k = 0; k < e.size(); ++k)
        out[k] = std::polar(std::sin(0.5 * i[k] * DEG), lnod[k] * DEG);
    return out;
}

bool BodySeries::finite() const
{
    for (std::size_t k = 0; k < e.size(); ++k) {
        if (!std::isfinite(e[k]) || !std::isfinite(i[k]) || !std::isfinite(lnod[k]) ||
            !std::isfinite(lper[k]))
            return false;
    }
    return true;
}

RunSeries readRun(const std::string& file, int run)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw InputError{file, 0, std::string("cannot be read: ") + std::strerror(errno)};
    std::vector<std::string> lines;
    for (std::string s; std::getline(in, s);) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
        lines.push_back(s);
    }
    // The kind from the first line that is not blank.
    const KindInfo* kind = nullptr;
    for (const std::string& s : lines) {
        if (s.find_first_not_of(' ') == std::string::npos) continue;
        for (const KindInfo* k : {&DRIFTBODY_INFO, &DRIFTSYS_INFO}) {
            const textio::Layout layout = textio::parseLayout(k->layout);
            if (s.size() == textio::recordWidth(layout) ||
                (k->header != nullptr && s == std::string(" ") + k->header))
                kind = k;
        }
        break;
    }
    if (kind == nullptr) {
        throw InputError{file, 0,
                         "holds no records of driftbody (driftbody.sal) or driftsys "
                         "(evolucion.sal)"};
    }
    const textio::Layout layout = textio::parseLayout(kind->layout);
    const std::size_t width = textio::recordWidth(layout);
    // Cut the file into run blocks (tools/secdrift_records.py reads them alike).
    std::vector<std::vector<Record>> blocks;
    std::vector<std::vector<std::string>> timeTexts;
    std::vector<double> v;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& s = lines[n];
        const int lineNo = static_cast<int>(n) + 1;
        if (s.find_first_not_of(' ') == std::string::npos) continue;
        if (kind->header != nullptr && s == std::string(" ") + kind->header) {
            blocks.emplace_back();
            timeTexts.emplace_back();
            continue;
        }
        if (s.size() != width || !parseRecord(s, layout, v)) {
            throw InputError{
                file, lineNo,
                "not a record of " +
                    std::string(kind->kind == RecordKind::DRIFTBODY ? "driftbody" : "driftsys")};
        }
        const std::string tText = s.substr(0, static_cast<std::size_t>(layout.field[0].w));
        bool opens = blocks.empty();
        if (!opens && kind->kind == RecordKind::DRIFTSYS && v[1] == 1.0) {
            // A planet 1 record continues the block when its time is the
            // block's previous step plus the block's step (its first time,
            // a run's first step being at t = dt). Each printed time is
            // within half a unit of its last digit of the true one, and so
            // is the step read from the first records: three such errors
            // bound a true continuation.
            const std::vector<Record>& b = blocks.back();
            if (!b.empty()) {
                const double t = v[0], step = b.front().v[0];
                const double expected = b.back().v[0] + step;
                const double tolerance =
                    1.5e-4 * (std::fabs(t) + std::fabs(expected) + std::fabs(step));
                opens = !(std::fabs(t - expected) <= tolerance);
            }
        }
        if (opens) {
            blocks.emplace_back();
            timeTexts.emplace_back();
        }
        blocks.back().push_back(Record{lineNo, v});
        timeTexts.back().push_back(tText);
    }
    // Blocks without records (a header alone: a run that ended at once) do not count.
    std::vector<std::size_t> used;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (!blocks[b].empty()) used.push_back(b);
    }
    if (used.empty()) throw InputError{file, 0, "holds no records"};
    if (run < 0 || run > static_cast<int>(used.size())) {
        throw InputError{
            file, 0,
            "has " + std::to_string(used.size()) + " run(s), not a run " + std::to_string(run)};
    }
    const std::size_t pick = used[run == 0 ? used.size() - 1 : static_cast<std::size_t>(run - 1)];
    const std::vector<Record>& recs = blocks[pick];
    const std::vector<std::string>& texts = timeTexts[pick];
    RunSeries out;
    out.kind = kind->kind;
    out.index = run == 0 ? static_cast<int>(used.size()) : run;
    out.count = static_cast<int>(used.size());
    out.firstLine = recs.front().line;
    out.lastLine = recs.back().line;
    std::vector<double> T;
    std::vector<std::string> Ttext;
    if (kind->kind == RecordKind::DRIFTBODY) {
        BodySeries body;
        body.name = "body";
        for (std::size_t r = 0; r < recs.size(); ++r) {
            T.push_back(recs[r].v[0]);
            Ttext.push_back(texts[r]);
            body.e.push_back(recs[r].v[2]);
            body.i.push_back(recs[r].v[3]);
            body.lnod.push_back(recs[r].v[4]);
            body.lper.push_back(recs[r].v[5]);
        }
        out.bodies.push_back(std::move(body));
    } else {
        // Steps of np records, planets 1..np in order.
        int np = 0;
        while (np < static_cast<int>(recs.size()) &&
               recs[static_cast<std::size_t>(np)].v[1] == np + 1)
            ++np;
        if (np == 0 || recs.size() % static_cast<std::size_t>(np) != 0) {
            throw InputError{file, recs.front().line,
                             "the run's records are not whole steps of planets 1, 2, ..."};
        }
        for (int p = 1; p <= np; ++p) {
            BodySeries b;
            b.name = "planet " + std::to_string(p);
            b.planet = p;
            out.bodies.push_back(std::move(b));
        }
        for (std::size_t r = 0; r < recs.size(); ++r) {
            const int p = static_cast<int>(r % static_cast<std::size_t>(np)) + 1;
            if (recs[r].v[1] != p || (p > 1 && recs[r].v[0] != recs[r - 1].v[0])) {
                throw InputError{file, recs[r].line,
                                 "expected planet " + std::to_string(p) + " of the step at T = " +
                                     texts[r - static_cast<std::size_t>(p - 1)]};
            }
            if (p == 1) {
                T.push_back(recs[r].v[0]);
                Ttext.push_back(texts[r]);
            }
            BodySeries& b = out.bodies[static_cast<std::size_t>(p - 1)];
            b.e.push_back(recs[r].v[2]);
            b.i.push_back(recs[r].v[3]);
            b.lnod.push_back(recs[r].v[4]);
            b.lper.push_back(recs[r].v[5]);
        }
    }
    out.records = T.size();
    if (out.records < 8) {
        throw InputError{file, out.firstLine,
                         "the run has " + std::to_string(out.records) +
                             " records; the analysis needs at least 8"};
    }
    if (!clockOf(*kind, T, Ttext, out.t0, out.dt)) {
        throw InputError{file, out.firstLine, "the run's records are not at equally spaced times"};
    }
    return out;
}

}  // namespace secfreq
