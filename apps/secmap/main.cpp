// secmap MAPFILE: pointgrad's record for every point of a map, as CSV.
// Map, catalogue and output are checked before anything is computed; a
// killed run started again with the same command goes on where it stopped.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ranks.h"
#include "secular/core.h"
#include "secular/model.h"
#include "textio/args.h"

#ifndef SECDRIFT_VERSION
#define SECDRIFT_VERSION "unknown"
#define SECDRIFT_COMMIT "unknown"
#endif

namespace {

using namespace secmap;

const char* const USAGE =
    "usage: secmap [--output FILE] [--threads N] [--averaging sampled|rings]\n"
    "              [--units deg|arcsec] MAPFILE\n"
    "       secmap --help | --version\n";

const char* const HELP =
    "\n"
    "Computes pointgrad's secular rates at every point of a map: a grid of the\n"
    "small body's elements or a catalogue of bodies, under up to 14 planets.\n"
    "MAPFILE is TOML:\n"
    "  central_mass = 1.0                      # solar masses\n"
    "  planets = [ [a, e, i, lnod, lper, m], ... ]   # AU, degrees, solar masses\n"
    "  [body]                                  # a grid: a slowest, lper fastest\n"
    "  a = { from = 1.8, to = 2.6, steps = 81 }\n"
    "  e = 0.1\n"
    "  i = { from = 0, to = 30, steps = 61 }\n"
    "  lnod = 0\n"
    "  lper = 0\n"
    "or, instead of [body], bodies = \"FILE.csv\": a catalogue with columns a, e, i,\n"
    "lnod, lper (other columns are carried to the output); or a catalogue in\n"
    "the field's layouts:\n"
    "  [bodies]\n"
    "  file = \"sbdb.csv\"\n"
    "  format = \"csv\"                         # or mpcorb, oef (AstDyS), proper\n"
    "  columns = { lnod = \"om\", argp = \"w\" }  # csv: lper = lnod + argp is formed\n"
    "and, for a map of proper elements, a [proper] table:\n"
    "  [proper]                                # optional: a map of proper elements\n"
    "  span = 2e6                              # years of evolution of each point\n"
    "  records = 2001                          # records over it, t = 0 to span\n"
    "  method = \"adaptive\"                    # or rk4 or symplectic; tolerance =\n"
    "                                         # adaptive's goal or the symplectic solve's\n"
    "  planets = \"evolving\"                   # the planets evolve, once for every point\n"
    "  averaging = \"rings\"                    # optional: the whole map's averaging\n"
    "  terms = 6                               # optional: terms per signal; window = 2\n"
    "With [proper] each point is also a massless body evolved from its elements\n"
    "under the evolving planets, and six columns follow the rates: its proper\n"
    "g_arcsec_per_yr, s_arcsec_per_yr, e_proper, sini_proper (the largest terms of\n"
    "z = e exp(i lper) and zeta = sin(i/2) exp(i lnod) that are not at a mode\n"
    "of the planets, measured from their evolution), and dg, ds (arcsec/yr:\n"
    "the difference from the analysis of either half of the span).\n"
    "\n"
    "Writes MAPFILE's name with .csv (never an input file): a header naming the\n"
    "columns and units, then one row per point, every number the very double\n"
    "pointgrad computes, in shortest round-trip form. A run that is stopped\n"
    "leaves FILE.part; the same command goes on from there.\n"
    "\n"
    "  --output FILE     write FILE instead\n"
    "  --threads N       threads per process, at most 64 (default: every CPU it may\n"
    "                    use; SECDRIFT_THREADS is read when this is not given)\n"
    "  --averaging NAME  the averaging method, as pointgrad's --averaging: sampled\n"
    "                    (the default) or rings (Gauss's rings: a point whose orbit\n"
    "                    meets a planet's is refused, its row without values)\n"
    "  --units UNIT      the angle rates didt, dlnoddt, dlperdt in deg (per year, the\n"
    "                    default) or arcsec (per year: the columns are then named\n"
    "                    *_arcsec_per_yr, each value the degree rate times 3600)\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Under mpirun or srun (when built with MPI) the points are shared over the\n"
    "ranks and rank 0 writes the same file as one process does.\n"
    "Exit status: 0 done; 2 bad command line, map file or catalogue (nothing\n"
    "written); 3 done, but some points were refused (their rows have no values).\n"
    "See secmap(1).\n";

// Under MPI every rank reads the command line; rank 0 alone answers it,
// and every rank leaves through MPI's end, so the job ends cleanly.
bool g_speaks = true;
Ranks* g_ranks = nullptr;

[[noreturn]] void leave(int status)
{
    std::fflush(stdout);
    if (g_ranks != nullptr) g_ranks->finish();
    std::exit(status);
}

[[noreturn]] void usageError(const std::string& what)
{
    if (g_speaks) std::fprintf(stderr, "%s: %s; try 'secmap --help'\n", PROGRAM, what.c_str());
    leave(EXIT_BAD_MAP);
}

struct Options {
    std::string mapFile, output;
    Averaging averaging = &secular::defaultAveraging();
    RateUnits units = RateUnits::deg;
    int threads = 0;
    bool averagingGiven = false;
};

Options parse(int argc, char** argv)
{
    Options o;
    bool threadsGiven = false;
    textio::ArgumentReader args(argc, argv);
    try {
        while (args.next()) {
            const std::string& arg = args.argument();
            if (arg == "--help") {
                if (g_speaks) std::fputs(USAGE, stdout);
                if (g_speaks) std::fputs(HELP, stdout);
                leave(0);
            }
            if (arg == "--version") {
                if (g_speaks)
                    std::printf("secmap (secdrift) %s %s%s\nLicense: BSD-3-Clause\n",
                                SECDRIFT_VERSION, SECDRIFT_COMMIT,
                                builtWithMpi() ? " with MPI" : "");
                leave(0);
            }
            if (args.is("--output")) {
                o.output = args.value();
                if (o.output.empty()) usageError("--output needs a file name");
            } else if (args.is("--threads")) {
                const std::string value = args.value();
                char* end = nullptr;
                const long n = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || n < 0 || n > 4096) {
                    usageError("--threads takes a whole number from 0 (every CPU) to 4096, not '" +
                               value + "'");
                }
                o.threads = static_cast<int>(n);
                threadsGiven = true;
            } else if (args.is("--averaging")) {
                // The names of the core's registry.
                const secular::AveragingMethod& chosen =
                    textio::averagingArgument("--averaging", args.value());
                o.averaging = &chosen;
                o.averagingGiven = true;
            } else if (args.is("--units")) {
                const std::string value = args.value();
                const RateUnits* named = rateUnitsNamed(value);
                if (named == nullptr)
                    usageError("--units takes deg or arcsec, not '" + value + "'");
                o.units = *named;
            } else if (args.looksLikeOption()) {
                usageError("unknown argument '" + arg + "'");
            } else {
                if (!o.mapFile.empty()) usageError("one map file only, not '" + arg + "' too");
                o.mapFile = arg;
            }
        }
    } catch (const textio::UsageError& e) {
        usageError(e.what);
    }
    if (o.mapFile.empty()) usageError("no map file given");
    // SECDRIFT_THREADS as every program reads it: unset, 0 or unreadable
    // for every CPU.
    if (!threadsGiven) o.threads = secular::runOptionsFromEnvironment().threads;
    if (o.threads == 0) o.threads = secular::availableCores();
    // Each thread holds its own tables (2.3 MB) and a point in flight; past
    // the pool's capacity more threads only cost memory.
    o.threads = std::min(o.threads, secular::MAX_WORKER_THREADS);
    return o;
}

std::string defaultOutput(const std::string& mapFile)
{
    const std::size_t slash = mapFile.rfind('/');
    const std::size_t dot = mapFile.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
        return mapFile.substr(0, dot) + ".csv";
    }
    return mapFile + ".csv";
}

bool sameFile(const std::string& x, const std::string& y)
{
    if (x == y) return true;
    struct stat a {
    }, b{};
    return ::stat(x.c_str(), &a) == 0 && ::stat(y.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// No file secmap writes may be one it reads.
void refuseOverwritingInputs(const MapSpec& spec, const std::string& output)
{
    for (const std::string& written : {output, output + ".part", output + ".part.cut"}) {
        for (const std::string& input : {spec.mapFile, spec.catalogueFile}) {
            if (!input.empty() && sameFile(written, input)) {
                throw MapError{spec.mapFile, 0, "",
                               "writing " + written + " would overwrite the input " + input +
                                   "; give another --output"};
            }
        }
    }
}

// The rows without values, named on standard error by rank 0: the first
// ten reasons, then how many there were in all. Each is named, in row
// order, when its row is written (or, on a restart, kept): whether a point
// is refused is found as it is computed, so that a map of any size starts
// at once and holds no table of its points.
class Refusals final : public RefusalReport {
public:
    Refusals(const MapSpec& spec, bool speaks) : spec_(spec), speaks_(speaks) {}
    void rowWithoutValues(std::size_t k, const PointResult& r) override
    {
        if (r.refusedBefore()) {
            name(k, pointgrad::refusalOf(spec_.input(k)));
        } else if (r.evolutionFailed()) {
            name(k, r.evolutionRefusal());
        } else {
            name(k, pointgrad::orbitsMeet(static_cast<int>(r.meets)));
        }
    }
    // The end of a run that finished.
    void finish() const { summary(); }
    std::size_t count() const { return count_; }

private:
    void name(std::size_t k, const pointgrad::Refusal& why)
    {
        if (speaks_ && count_ < 10) {
            std::fprintf(stderr, "%s: row %zu not computed: %s\n", PROGRAM, k + 1,
                         why.text().c_str());
        }
        ++count_;
    }
    void summary() const
    {
        if (speaks_ && count_ > 0) {
            std::fprintf(stderr, "%s: %zu of %zu points refused; their rows have no values\n",
                         PROGRAM, count_, spec_.size());
        }
    }
    const MapSpec& spec_;
    bool speaks_;
    std::size_t count_ = 0;
};

// A kept row without values must be a refused point's: one refused before
// evaluation, or under rings one whose orbit meets a planet's, or in a
// proper map one whose evolution failed (evaluated again, alone, for its
// reason; its row is kept as it is).
void checkKeptEmptyRows(const MapSpec& spec, Averaging averaging, const PartFile& part,
                        Refusals& report)
{
    for (std::size_t k : part.emptyRows) {
        PointResult r;
        if (pointgrad::refusalOf(spec.input(k)).refused()) {
            r.meets = PointResult::REFUSED_BEFORE;
        } else if (!averaging->meetingKnownUpFront || spec.proper.on) {
            r = computePoint(spec, averaging, k, nullptr);
        }
        if (!r.withoutValues()) {
            throw MapError{
                part.partName, static_cast<int>(k) + 3, "",
                "this row has no values but its point has; remove the file to start again"};
        }
        report.rowWithoutValues(k, r);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Past a file-size limit (ulimit -f) a write fails with EFBIG and the run
    // ends with "File too large", its part file kept, instead of the signal
    // killing it; as for the drift programs.
    std::signal(SIGXFSZ, SIG_IGN);
    std::unique_ptr<Ranks> ranks = startRanks(argc, argv);
    const bool root = ranks->rank() == 0;
    g_speaks = root;
    g_ranks = ranks.get();
    const Options opt = parse(argc, argv);
    secular::initConstants();

    // Every rank reads the map; rank 0 alone speaks and writes.
    MapSpec spec;
    Averaging averaging = opt.averaging;
    std::string failure;
    try {
        spec = readMap(opt.mapFile);
        spec.units = opt.units;
        // A proper map may name its averaging (its evolution's cost decides
        // it); a command line that names another contradicts it.
        if (spec.proper.averaging != nullptr) {
            if (opt.averagingGiven && opt.averaging != spec.proper.averaging) {
                throw MapError{opt.mapFile, 0, "proper.averaging",
                               std::string("the map is averaged by ") +
                                   spec.proper.averaging->name + ", not by --averaging " +
                                   opt.averaging->name + "; give one of them"};
            }
            averaging = spec.proper.averaging;
        }
        // Every rank evolves the planets itself, from the map alone: the
        // same track, bit for bit, on every rank.
        if (spec.proper.on) spec.properRun = prepareProper(spec, *averaging);
    } catch (const MapError& e) {
        failure = e.message();
    }
    // Rank 0 names a bad map once; another rank speaks only when the map read
    // well on rank 0 but not on its own node.
    const bool rootRead = ranks->broadcast(failure.empty() ? 1 : 0) == 1;
    if (!ranks->allOk(failure.empty())) {
        if (root && !failure.empty()) std::fprintf(stderr, "%s: %s\n", PROGRAM, failure.c_str());
        if (!root && rootRead && !failure.empty()) {
            std::fprintf(stderr, "%s: rank %d: %s\n", PROGRAM, ranks->rank(), failure.c_str());
        }
        ranks->finish();
        return EXIT_BAD_MAP;
    }
    const std::string output = opt.output.empty() ? defaultOutput(opt.mapFile) : opt.output;
    Refusals report(spec, root);

    PartFile part;
    unsigned long long done = 0;
    if (root) {
        try {
            refuseOverwritingInputs(spec, output);
            part = openPart(output, spec, fingerprint(spec, averagingName(averaging)));
            done = part.done;
        } catch (const MapError& e) {
            failure = e.message();
            std::fprintf(stderr, "%s: %s\n", PROGRAM, failure.c_str());
        }
    }
    if (!ranks->allOk(failure.empty())) {
        ranks->finish();
        return EXIT_BAD_MAP;
    }
    if (root) {
        try {
            checkKeptEmptyRows(spec, averaging, part, report);
        } catch (const MapError& e) {
            failure = e.message();
            std::fprintf(stderr, "%s: %s\n", PROGRAM, failure.c_str());
        }
    }
    if (!ranks->allOk(failure.empty())) {
        ranks->finish();
        return EXIT_BAD_MAP;
    }
    done = ranks->broadcast(done);

    Progress progress(root && ::isatty(STDERR_FILENO) == 1, spec.size(), done);
    try {
        runMap(spec, averaging, done, opt.threads, *ranks, root ? &part : nullptr, &progress,
               root ? &report : nullptr);
        if (root) {
            progress.finish();
            finishPart(part);
        }
        report.finish();
    } catch (const MapError& e) {
        progress.finish();
        std::fprintf(stderr, "%s: %s\n", PROGRAM, e.message().c_str());
        ranks->abort(EXIT_WRITE_FAILED);
    } catch (const std::exception& e) {
        progress.finish();
        std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
        ranks->abort(EXIT_WRITE_FAILED);
    }
    // Only rank 0 saw the refusals found in evaluation; it speaks for the job.
    const bool anyRefused = ranks->broadcast(report.count() > 0 ? 1 : 0) == 1;
    ranks->finish();
    return anyRefused ? EXIT_REFUSED_POINTS : 0;
}
