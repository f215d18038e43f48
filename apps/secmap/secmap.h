// secmap: pointgrad's rates over a grid of elements or over a catalogue of
// bodies, one CSV row per point, the points shared over threads (and over
// MPI ranks where built with MPI), resumable after a kill.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "point.h"
#include "secular/model.h"
#include "secular/proper.h"

namespace secmap {

inline constexpr const char* PROGRAM = "secmap";
inline constexpr int EXIT_WRITE_FAILED = 1;  // the output could not be written; the part file stays
inline constexpr int EXIT_BAD_MAP = 2;       // bad command line, map file or catalogue
inline constexpr int EXIT_REFUSED_POINTS = 3;  // the map was written, some points refused

// A map-file or catalogue error: "<file>:<line>: key '<key>': <what>".
struct MapError {
    std::string file;
    int line = 0;
    std::string key;  // TOML key path, or the catalogue column
    std::string what;
    std::string message() const;
};

// The unit of the three angle rates in the output. Degrees per year are
// pointgrad's (and secmap's by default); arcseconds per year are the unit
// of the field for the secular frequencies g and s.
enum class RateUnits { deg, arcsec };
inline constexpr double ARCSEC_PER_DEG = 3600.0;
// "deg" or "arcsec"; nullptr for another name.
const RateUnits* rateUnitsNamed(const std::string& name);

// A map of proper frequencies and elements (the [proper] table): each
// point is also a massless body evolved from its elements under one
// evolution of the planets, shared by every point, and its z and zeta
// frequency-analysed (secular/proper.h).
inline constexpr int DEFAULT_PROPER_TERMS = 6;  // as secfreq --terms and proper(terms=)
struct ProperSettings {
    bool on = false;
    double span = 0.0;         // years: the last record's time
    std::int64_t records = 0;  // records from t = 0 to span, equally spaced
    secular::IntegrationMethod method = secular::IntegrationMethod::ADAPTIVE;  // or RK4
    bool toleranceGiven = false;  // else the averaging's goal for the span
    double tolerance = 0.0;       // adaptive's error goal when given
    // The analysis's terms per signal and window order: 6 and 2 unless the
    // table says, as secfreq and the package's proper() take them.
    secular::FrequencyOptions analysis{DEFAULT_PROPER_TERMS};
    const secular::AveragingMethod* averaging = nullptr;  // the map file's, if it names one
    double dt() const { return span / static_cast<double>(records - 1); }  // years
};
inline constexpr int PROPER_VALUES = 6;  // g, s, e_p, sin i_p, dg, ds

// What every point of a proper map shares: the planets' evolution, made
// once per process from the map alone (the same bits on every rank), and
// their measured modes.
struct ProperRun {
    secular::TrackChoice choice;
    std::unique_ptr<secular::PlanetTrack> track;
    secular::TrackModes modes;
};
// The planets' evolution of a proper map under `averaging`; throws MapError
// (naming the map file) when the planets cannot be evolved.
struct MapSpec;
std::shared_ptr<const ProperRun> prepareProper(const MapSpec& spec,
                                               const secular::AveragingMethod& averaging);

// Everything a map computes, in output order.
struct MapSpec {
    std::string mapFile;
    std::string catalogueFile;         // "" for a grid
    std::vector<std::string> carried;  // catalogue columns carried to the output, by name
    std::vector<std::string>
        carriedText;             // per point: the carried fields joined by commas (catalogue)
    pointgrad::PointInput base;  // central mass and planets; the body's elements unused
    struct Body {
        double a, e, i, lnod, lper;  // AU, -, degrees, degrees, degrees
    };
    std::vector<Body> bodies;  // a catalogue's, one per point, in output order
    // The unit of didt, dlnoddt and dlperdt in the output (the command
    // line's, not the map file's): arcseconds are the core's degree rate
    // times 3600, one multiplication.
    RateUnits units = RateUnits::deg;
    // The [proper] table, and once prepared (prepareProper) the shared run.
    ProperSettings proper;
    std::shared_ptr<const ProperRun> properRun;
    // The values a row holds after the elements: 7, or 13 with [proper].
    int rowValues() const { return proper.on ? 7 + PROPER_VALUES : 7; }

    // A grid: every combination of five axes (a, e, i, lnod, lper), a
    // slowest and lper fastest. Its points are made when asked for and never
    // held, so a grid of 1e8 points costs no more memory than one of ten.
    struct Axis {
        double from = 0.0, to = 0.0;  // the first and last values, as written
        int steps = 1;
        std::vector<double> values;  // all of them when steps <= CACHED_STEPS, else none
    };
    static constexpr int CACHED_STEPS = 65536;
    bool grid = false;
    Axis axes[5];
    std::size_t gridPoints = 0;
    // Makes the map the grid of these axes (their values are gridValue's).
    void setGrid(const Axis (&gridAxes)[5]);

    std::size_t size() const { return grid ? gridPoints : bodies.size(); }
    Body body(std::size_t k) const;
    pointgrad::PointInput input(std::size_t k) const
    {
        const Body b = body(k);
        pointgrad::PointInput in = base;
        in.a = b.a;
        in.e = b.e;
        in.i = b.i;
        in.lnod = b.lnod;
        in.lper = b.lper;
        return in;
    }
};

// Reads and checks the map file (and its catalogue); throws MapError.
MapSpec readMap(const std::string& mapFile);

// Reads a catalogue: a header naming the columns (a, e, i, lnod, lper
// required), one body a line of at most MAX_CATALOGUE_LINE bytes. Fills
// spec.carried, spec.carriedText and spec.bodies. Throws MapError, or
// CatalogueUnopened when the file cannot be opened or is not a regular file
// (the map file's line names it then).
inline constexpr std::size_t MAX_CATALOGUE_LINE = 65536;  // bytes, line end excluded
struct CatalogueUnopened {
    std::string what;
};
void readCatalogue(const std::string& file, MapSpec& spec);

// The grid value k (0-based) of `from`..`to` in `steps` points, rounded to
// 15 significant digits so that a decimal grid comes out decimal.
double gridValue(double from, double to, int steps, int k);

// --------------------------------------------------------------- output

// The header line, LF included.
std::string headerLine(const MapSpec& spec);
// The start of point k's row: the carried fields and the five elements
// as pointgrad prints them (shortest round trip), with the trailing comma.
std::string rowPrefix(const MapSpec& spec, std::size_t k, const pointgrad::PointRecord& r);
// A whole row, LF included; a refused point has its values empty.
// Under RateUnits::arcsec the three angle rates are written as r's degree
// rates times ARCSEC_PER_DEG. A proper map's row ends with the six proper
// values `proper` (g, s arcsec/yr, e_p, sin i_p, dg, ds arcsec/yr).
std::string rowLine(const MapSpec& spec, std::size_t k, const pointgrad::PointRecord& r,
                    bool refused, const double* proper = nullptr);
// The elements pointgrad prints for an input (the angles there and back).
pointgrad::PointRecord printedElements(const pointgrad::PointInput& in);
// Shortest round-trip text of a double.
std::string shortest(double v);

// A fingerprint of everything that decides the file's bytes.
std::uint64_t fingerprint(const MapSpec& spec, const std::string& averaging);

// A fast hash of bytes (FNV-1a, 64 bits).
std::uint64_t fnv1a(const void* data, std::size_t n);

// The output being written: `<output>.part` holds a first line with the
// fingerprint, then the output's lines so far (partfile.cpp).
struct PartFile {
    std::string output;                  // final name
    std::string partName;                // output + ".part"
    std::string cutName;                 // output + ".part.cut": the journal of the finish
    std::uint64_t print = 0;             // the map's fingerprint
    int fd = -1;                         // open for appending, locked
    std::size_t done = 0;                // points already in it
    std::vector<std::size_t> emptyRows;  // points among those whose rows have no values
    bool cut = false;                    // its first line is cut off: it is the output but its name
};
// Opens or creates the part file, and locks it: while another secmap holds
// it, refuses at once. An output that exists must be a regular file, and the
// part file one secmap wrote (no link, no pipe). A part file of the same map
// is continued: its torn last line, if any, is cut off and each row is
// checked against its point and its seven values. A finish a kill
// interrupted is completed. Throws MapError on a foreign or damaged file.
PartFile openPart(const std::string& output, const MapSpec& spec, std::uint64_t print);
// Appends whole lines in one write.
void appendLines(const PartFile& part, const std::string& lines);
// The part file becomes the output: its first line cut off in place, then
// renamed, so the disk needs room for the output and one small chunk only.
void finishPart(PartFile& part);

// ------------------------------------------------------------- running

// How the disturbing function is averaged: pointgrad's --averaging.
// The averaging of the map's points: an entry of the core's registry.
using Averaging = const secular::AveragingMethod*;
const char* averagingName(Averaging a);  // its name, "sampled" or "rings"

// One point's outcome. Under rings a point whose orbit meets a planet's is
// refused only once evaluated: `meets` then names the planet as
// pointgrad::orbitsMeet takes it, and the record is not to be written.
// A proper map's point whose evolution failed has `meets` PROPER_COLLAPSED
// (adaptive's step collapsed) or PROPER_UNBOUND (an orbit of the evolution
// was no ellipse), the time of it in proper[0]; its row is without values.
struct PointResult {
    pointgrad::PointRecord record;
    double meets = -1.0;  // -1: computed; -2: refused before evaluation (refusalOf);
                          // -3, -4: the evolution failed; else the planet (0..14) of orbitsMeet
    double proper[PROPER_VALUES] = {};  // a proper map's g, s, e_p, sin i_p, dg, ds
    static constexpr double REFUSED_BEFORE = -2.0;
    static constexpr double PROPER_COLLAPSED = -3.0;
    static constexpr double PROPER_UNBOUND = -4.0;
    bool refused() const { return meets >= 0.0; }  // in evaluation
    bool refusedBefore() const { return meets == REFUSED_BEFORE; }
    bool evolutionFailed() const { return meets == PROPER_COLLAPSED || meets == PROPER_UNBOUND; }
    bool withoutValues() const { return refused() || refusedBefore() || evolutionFailed(); }
    // Why an evolution failed (evolutionFailed()).
    pointgrad::Refusal evolutionRefusal() const;
};
static_assert(sizeof(PointResult) == 19 * sizeof(double));

// Where a computed point goes: called on the writing thread, in order.
struct PointSink {
    virtual ~PointSink() = default;
    virtual void put(std::size_t k, const PointResult& r) = 0;
};

// The points one process computes, ascending, made as they are asked for:
// of the map's points first..end-1 in blocks of `block`, block `offset`
// and every `stride`-th after it (the last block may be short).
struct PointList {
    std::size_t first = 0, end = 0;
    std::size_t block = 1, stride = 1, offset = 0;
    std::size_t count() const;
    std::size_t at(std::size_t j) const  // the j-th point (j < count())
    {
        return first + (offset + j / block * stride) * block + j % block;
    }
};

// Computes the points of `points` over `threads` threads, each with
// its own tables, handing them to `sink` in order; a point pointgrad refuses
// before evaluating it is not computed (a zero record with REFUSED_BEFORE is
// handed on). If the sink throws, the threads
// stop after the point in hand and the exception goes on to the caller.
// When fewer threads can be started than asked (a limit on threads or on
// memory), the points go over those that could; with none, the calling
// thread computes them: the bits do not depend on it.
void computePoints(const MapSpec& spec, Averaging averaging, const PointList& points, int threads,
                   PointSink& sink);
// A proper map's point k (spec.properRun prepared): its proper values into
// r.proper, or the failure of its evolution into r.meets.
void computeProper(const MapSpec& spec, std::size_t k, PointResult& r);
// One point, on the calling thread (`tables` is used by sampled only); in
// a proper map its evolution too.
PointResult computePoint(const MapSpec& spec, Averaging averaging, std::size_t k,
                         pointgrad::Workspace* tables);

// The progress line: points done, points per second, time left.
class Progress {
public:
    Progress(bool enabled, std::size_t total, std::size_t already);
    void advance(std::size_t donePoints);  // total done so far
    void finish();

private:
    bool enabled_;
    std::size_t total_, already_;
    double start_, last_;
};

}  // namespace secmap
