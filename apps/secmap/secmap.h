// secmap: pointgrad's rates over a grid of elements or over a catalogue of
// bodies, one CSV row per point, the points shared over threads (and over
// MPI ranks where built with MPI), resumable after a kill.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "point.h"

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
    std::vector<Body> bodies;  // one per point, in output order

    std::size_t size() const { return bodies.size(); }
    pointgrad::PointInput input(std::size_t k) const
    {
        pointgrad::PointInput in = base;
        in.a = bodies[k].a;
        in.e = bodies[k].e;
        in.i = bodies[k].i;
        in.lnod = bodies[k].lnod;
        in.lper = bodies[k].lper;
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
// A whole row, LF included; a refused point has the seven values empty.
std::string rowLine(const MapSpec& spec, std::size_t k, const pointgrad::PointRecord& r,
                    bool refused);
// The elements pointgrad prints for an input (the angles there and back).
pointgrad::PointRecord printedElements(const pointgrad::PointInput& in);
// Shortest round-trip text of a double.
std::string shortest(double v);

// A fingerprint of everything that decides the file's bytes.
std::uint64_t fingerprint(const MapSpec& spec, const std::string& averaging);

// The output being written: `<output>.part` holds a first line with the
// fingerprint, then the output's lines so far.
struct PartFile {
    std::string output;                  // final name
    std::string partName;                // output + ".part"
    int fd = -1;                         // open for appending, locked
    std::size_t done = 0;                // points already in it
    std::vector<std::size_t> emptyRows;  // points among those whose rows have no values
};
// Opens or creates the part file. A part file of the same map is continued:
// its torn last line, if any, is cut off and its rows are checked against
// the points. Throws MapError (key "output") on a foreign or damaged file.
PartFile openPart(const std::string& output, const MapSpec& spec, std::uint64_t print);
// Appends whole lines in one write.
void appendLines(const PartFile& part, const std::string& lines);
// The part file without its first line becomes the output, atomically.
void finishPart(PartFile& part);

// ------------------------------------------------------------- running

// How the disturbing function is averaged: pointgrad's --averaging.
enum class Averaging { SAMPLED, RINGS };
const char* averagingName(Averaging a);  // "sampled", "rings"

// One point's outcome. Under rings a point whose orbit meets a planet's is
// refused only once evaluated: `meets` then names the planet as
// pointgrad::orbitsMeet takes it, and the record is not to be written.
struct PointResult {
    pointgrad::PointRecord record;
    double meets = -1.0;  // -1: computed; else the planet (0..14) of orbitsMeet
    bool refused() const { return meets >= 0.0; }
};
static_assert(sizeof(PointResult) == 13 * sizeof(double));

// Where a computed point goes: called on the writing thread, in order.
struct PointSink {
    virtual ~PointSink() = default;
    virtual void put(std::size_t k, const PointResult& r) = 0;
};

// Computes points `indices` (ascending) over `threads` threads, each with
// its own tables, handing them to `sink` in order; refused[k] points are not
// computed (a zero record is handed on). If the sink throws, the threads
// stop after the point in hand and the exception goes on to the caller.
// When fewer threads can be started than asked (a limit on threads or on
// memory), the points go over those that could; with none, the calling
// thread computes them: the bits do not depend on it.
void computePoints(const MapSpec& spec, Averaging averaging,
                   const std::vector<std::size_t>& indices, const std::vector<char>& refused,
                   int threads, PointSink& sink);
// One point, on the calling thread (`tables` is used by sampled only).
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
