// secfreq FILE: the leading terms of the secular signals of the bodies in a
// driftbody.sal or an evolucion.sal, by Laskar's frequency analysis; with
// --proper a body's proper elements, with --modes a system's measured modes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "secfreq.h"
#include "secular/frequency.h"
#include "secular/proper.h"

#ifndef SECDRIFT_VERSION
#define SECDRIFT_VERSION "unknown"
#define SECDRIFT_COMMIT "unknown"
#endif

namespace {

using namespace secfreq;
using secular::ARCSEC_PER_RADIAN;
using secular::FrequencyTerm;

constexpr double RAD_TO_DEG = 180.0 / 3.141592653589793238462643383279502884;

const char* const USAGE =
    "usage: secfreq [--terms N] [--window P] [--run K] FILE\n"
    "       secfreq --proper [--modes-from FILE2] [--mode-tolerance X] [options] driftbody.sal\n"
    "       secfreq --modes [options] evolucion.sal\n"
    "       secfreq --help | --version\n";

const char* const HELP =
    "\n"
    "Frequency analysis (Laskar's method) of the records of driftbody\n"
    "(driftbody.sal) or driftsys (evolucion.sal), any method or averaging: for\n"
    "every body the leading terms of z = e exp(i lper) and zeta = sin(i/2)\n"
    "exp(i lnod), each a exp(i (nu t + phase)) with nu in arcsec/yr, the phase in\n"
    "degrees at t = 0, and its error estimate (the largest difference from the\n"
    "analyses of either half of the run).\n"
    "\n"
    "  --terms N            terms per signal (default 6)\n"
    "  --window P           order of the Hann window, 0 (none) to 8 (default 2)\n"
    "  --run K              the K-th run appended to FILE (default: the last)\n"
    "  --proper             the body's proper elements: g and e_p (the largest term\n"
    "                       of z not at a mode of the planets), s and sin i_p (of\n"
    "                       zeta), and the forced terms at the planets' modes\n"
    "  --modes-from FILE2   the planets' modes for --proper: an evolucion.sal (its\n"
    "                       modes measured as --modes does) or the output of\n"
    "                       secfreq --modes; without it the planets are fixed, as\n"
    "                       driftbody keeps them, and their one mode is 0\n"
    "  --mode-tolerance X   arcsec/yr: a term this close to a mode is forced\n"
    "                       (default: the run's resolution, 360*3600/span)\n"
    "  --modes              FILE is an evolucion.sal: the measured modes g_k, s_k,\n"
    "                       one per planet, and each mode's term in every planet\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Exit status: 0 done; 2 bad command line or a file that cannot be analysed\n"
    "(nothing printed); 3 printed, but a signal with fields of asterisks or NaN\n"
    "was left out. See secfreq(1).\n";

[[noreturn]] void usageError(const std::string& what)
{
    std::fprintf(stderr, "%s: %s; try 'secfreq --help'\n", PROGRAM, what.c_str());
    std::exit(EXIT_BAD_INPUT);
}

[[noreturn]] void inputError(const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", PROGRAM, what.c_str());
    std::exit(EXIT_BAD_INPUT);
}

struct Options {
    std::string file, modesFrom;
    int terms = 6;
    int window = secular::DEFAULT_WINDOW_ORDER;
    int run = 0;
    bool proper = false, modes = false;
    double modeTolerance = 0.0;  // arcsec/yr; 0: the resolution
};

int wholeNumber(const std::string& name, const std::string& value, int lo, int hi)
{
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || n < lo || n > hi) {
        usageError(name + " takes a whole number from " + std::to_string(lo) + " to " +
                   std::to_string(hi) + ", not '" + value + "'");
    }
    return static_cast<int>(n);
}

Options parse(int argc, char** argv)
{
    Options o;
    // Every argument is checked before --help or --version acts, as the
    // other programs do.
    bool help = false, version = false;
    for (int k = 1; k < argc; ++k) {
        std::string arg = argv[k], name = arg, value;
        const std::size_t eq = arg.find('=');
        if (eq != std::string::npos && arg.rfind("--", 0) == 0) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const bool takesValue = name == "--terms" || name == "--window" || name == "--run" ||
                                name == "--modes-from" || name == "--mode-tolerance";
        if (takesValue && eq == std::string::npos) {
            if (k + 1 >= argc) usageError(name + " needs a value");
            value = argv[++k];
        } else if (!takesValue && eq != std::string::npos && arg.rfind("--", 0) == 0) {
            usageError("unknown argument '" + arg + "'");
        }
        if (name == "--help") {
            help = help || !version;
        } else if (name == "--version") {
            version = version || !help;
        } else if (name == "--proper") {
            o.proper = true;
        } else if (name == "--modes") {
            o.modes = true;
        } else if (name == "--terms") {
            o.terms = wholeNumber(name, value, 1, 100);
        } else if (name == "--window") {
            o.window = wholeNumber(name, value, 0, 8);
        } else if (name == "--run") {
            o.run = wholeNumber(name, value, 1, 1000000);
        } else if (name == "--modes-from") {
            if (value.empty()) usageError("--modes-from needs a file name");
            o.modesFrom = value;
        } else if (name == "--mode-tolerance") {
            char* end = nullptr;
            o.modeTolerance = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(o.modeTolerance > 0.0) ||
                !std::isfinite(o.modeTolerance))
                usageError("--mode-tolerance takes a number of arcsec/yr above 0, not '" + value +
                           "'");
        } else if (arg.size() > 1 && arg[0] == '-') {
            usageError("unknown argument '" + arg + "'");
        } else {
            if (!o.file.empty()) usageError("one file only, not '" + arg + "' too");
            o.file = arg;
        }
    }
    if (help) {
        std::fputs(USAGE, stdout);
        std::fputs(HELP, stdout);
        std::exit(0);
    }
    if (version) {
        std::printf("secfreq (secdrift) %s %s\nLicense: BSD-3-Clause\n", SECDRIFT_VERSION,
                    SECDRIFT_COMMIT);
        std::exit(0);
    }
    if (o.file.empty()) usageError("no file given");
    if (o.proper && o.modes) usageError("--proper and --modes are two different analyses");
    if (!o.proper && (!o.modesFrom.empty() || o.modeTolerance > 0.0))
        usageError("--modes-from and --mode-tolerance go with --proper");
    return o;
}

secular::FrequencyOptions analysisOptions(const Options& o)
{
    secular::FrequencyOptions f;
    f.terms = o.terms;
    f.windowOrder = o.window;
    return f;
}

// The phase in degrees in [0, 360).
double phaseDegrees(double radians)
{
    double d = radians * RAD_TO_DEG;
    if (d < 0.0) d += 360.0;
    return d >= 360.0 ? d - 360.0 : d;
}

void printRunLine(const char* what, const Options& o, const RunSeries& run)
{
    std::printf(
        "# secfreq%s %s: run %d of %d (lines %d-%d), %zu records from t = %.10g yr every "
        "%.10g yr (span %.10g yr), Hann window p = %d\n",
        what, o.file.c_str(), run.index, run.count, run.firstLine, run.lastLine, run.records,
        run.t0, run.dt, run.dt * static_cast<double>(run.records - 1), o.window);
}

const char* const TERM_COLUMNS =
    "frequency_arcsec_per_yr       amplitude   phase_deg  dfreq_arcsec_per_yr  damplitude";

void printTerm(const FrequencyTerm& t)
{
    std::printf("%23.10f  %14.8e  %10.5f  %19.3e  %10.3e", t.frequency * ARCSEC_PER_RADIAN,
                t.modulus, phaseDegrees(t.phase), t.frequencyError * ARCSEC_PER_RADIAN,
                t.modulusError);
}

// One planet's or body's analysis of both signals.
struct Analysed {
    bool ok = false;
    std::vector<FrequencyTerm> z, zeta;
};

Analysed analyse(const RunSeries& run, const BodySeries& b, const secular::FrequencyOptions& f)
{
    Analysed a;
    if (!b.finite()) return a;
    const auto z = b.z(), zeta = b.zeta();
    a.z = secular::analyseFrequencies(run.t0, run.dt, z, f);
    a.zeta = secular::analyseFrequencies(run.t0, run.dt, zeta, f);
    a.ok = true;
    return a;
}

std::string token(const BodySeries& b)
{
    return b.planet == 0 ? std::string("body") : "p" + std::to_string(b.planet);
}

int printTerms(const Options& o, const RunSeries& run)
{
    printRunLine("", o, run);
    std::printf(
        "# z = e exp(i lper), zeta = sin(i/2) exp(i lnod); each term a exp(i (nu t + "
        "phase)); d*: the largest difference from the analysis of either half\n");
    std::printf("# who  signal  term  %s\n", TERM_COLUMNS);
    int status = 0;
    for (const BodySeries& b : run.bodies) {
        const Analysed a = analyse(run, b, analysisOptions(o));
        if (!a.ok) {
            std::fprintf(stderr, "%s: %s: %s has fields of asterisks or NaN; not analysed\n",
                         PROGRAM, o.file.c_str(), b.name.c_str());
            status = EXIT_NOT_ANALYSED;
            continue;
        }
        for (const auto* signal : {&a.z, &a.zeta}) {
            int k = 0;
            for (const FrequencyTerm& t : *signal) {
                std::printf("%-5s  %-6s  %4d  ", token(b).c_str(), signal == &a.z ? "z" : "zeta",
                            ++k);
                printTerm(t);
                std::printf("\n");
            }
        }
    }
    return status;
}

// The measured modes of a system's run: g from the planets' z, s from their zeta.
struct SystemModes {
    std::vector<secular::MeasuredMode> g, s;
    std::vector<Analysed> planets;
    bool ok = true;
};

SystemModes measure(const RunSeries& run, const secular::FrequencyOptions& f)
{
    SystemModes m;
    std::vector<std::vector<FrequencyTerm>> z, zeta;
    for (const BodySeries& b : run.bodies) {
        m.planets.push_back(analyse(run, b, f));
        if (!m.planets.back().ok) m.ok = false;
        z.push_back(m.planets.back().z);
        zeta.push_back(m.planets.back().zeta);
    }
    const double resolution = secular::frequencyResolution(run.dt, run.records);
    m.g = secular::matchModes(z, resolution);
    m.s = secular::matchModes(zeta, resolution);
    return m;
}

int printModes(const Options& o, const RunSeries& run)
{
    if (run.kind != RecordKind::DRIFTSYS) {
        inputError(o.file + ": --modes reads a system's evolucion.sal, not a driftbody.sal");
    }
    const SystemModes m = measure(run, analysisOptions(o));
    if (!m.ok) {
        inputError(o.file +
                   ": a planet has fields of asterisks or NaN; its modes cannot be "
                   "measured");
    }
    printRunLine(" --modes", o, run);
    std::printf(
        "# mode k: the largest term of planet k's z (g) or zeta (s) not taken by another "
        "planet; then its term in every planet's signal (- where none within the "
        "resolution)\n");
    std::printf("# mode  planet  %s\n", TERM_COLUMNS);
    const double resolution = secular::frequencyResolution(run.dt, run.records);
    for (const auto* modes : {&m.g, &m.s}) {
        const char letter = modes == &m.g ? 'g' : 's';
        for (const secular::MeasuredMode& mode : *modes) {
            std::printf("%c%-4d  %6d  ", letter, mode.planet + 1, mode.planet + 1);
            printTerm(mode.term);
            std::printf("\n");
        }
    }
    std::printf("# each mode in each planet's signal\n");
    std::printf("# mode  planet  %s\n", TERM_COLUMNS);
    for (const auto* modes : {&m.g, &m.s}) {
        const char letter = modes == &m.g ? 'g' : 's';
        for (const secular::MeasuredMode& mode : *modes) {
            for (std::size_t p = 0; p < m.planets.size(); ++p) {
                const auto& terms = modes == &m.g ? m.planets[p].z : m.planets[p].zeta;
                const FrequencyTerm* best = nullptr;
                for (const FrequencyTerm& t : terms) {
                    const double d = std::fabs(t.frequency - mode.term.frequency);
                    if (d <= resolution &&
                        (best == nullptr || d < std::fabs(best->frequency - mode.term.frequency)))
                        best = &t;
                }
                std::printf("%c%-4d  %6zu  ", letter, mode.planet + 1, p + 1);
                if (best != nullptr) {
                    printTerm(*best);
                } else {
                    std::printf("%23s  %14s  %10s  %19s  %10s", "-", "-", "-", "-", "-");
                }
                std::printf("\n");
            }
        }
    }
    return 0;
}

// The planets' modes for --proper, arcsec/yr, with their names.
struct PlanetModes {
    std::vector<std::string> gName, sName;
    std::vector<double> g, s;  // rad/yr
    std::string source;
};

// A modes table as printed by --modes: its first block of lines "gK K freq ..." / "sK K freq ...".
bool readModesTable(const std::string& file, PlanetModes& out)
{
    std::ifstream in(file);
    if (!in) return false;
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("# each mode", 0) == 0) break;  // the second table repeats the modes
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string name, planet, freq;
        if (!(words >> name >> planet >> freq)) return false;
        if (name.size() < 2 || (name[0] != 'g' && name[0] != 's')) return false;
        char* end = nullptr;
        const double f = std::strtod(freq.c_str(), &end);
        if (*end != '\0') return false;
        (name[0] == 'g' ? out.gName : out.sName).push_back(name);
        (name[0] == 'g' ? out.g : out.s).push_back(f / ARCSEC_PER_RADIAN);
        any = true;
    }
    return any;
}

PlanetModes planetModes(const Options& o)
{
    PlanetModes pm;
    if (o.modesFrom.empty()) {
        pm.gName = pm.sName = {"fixed"};
        pm.g = pm.s = {0.0};
        pm.source = "the planets fixed (their one mode: 0)";
        return pm;
    }
    try {
        const RunSeries sys = readRun(o.modesFrom, 0);
        if (sys.kind != RecordKind::DRIFTSYS) {
            inputError(o.modesFrom +
                       ": --modes-from takes an evolucion.sal or a modes table, "
                       "not a driftbody.sal");
        }
        const SystemModes m = measure(sys, analysisOptions(o));
        if (!m.ok) inputError(o.modesFrom + ": a planet has fields of asterisks or NaN");
        for (const auto* modes : {&m.g, &m.s}) {
            for (const secular::MeasuredMode& mode : *modes) {
                const std::string name =
                    std::string(modes == &m.g ? "g" : "s") + std::to_string(mode.planet + 1);
                (modes == &m.g ? pm.gName : pm.sName).push_back(name);
                (modes == &m.g ? pm.g : pm.s).push_back(mode.term.frequency);
            }
        }
        pm.source = "measured from " + o.modesFrom;
        return pm;
    } catch (const InputError& err) {
        if (readModesTable(o.modesFrom, pm)) {
            pm.source = "read from " + o.modesFrom;
            return pm;
        }
        inputError(err.message() + "; nor is it a modes table of secfreq --modes");
    }
}

int printProper(const Options& o, const RunSeries& run)
{
    if (run.kind != RecordKind::DRIFTBODY) {
        inputError(o.file +
                   ": --proper reads a body's driftbody.sal; for an evolucion.sal see "
                   "--modes");
    }
    const PlanetModes pm = planetModes(o);
    const BodySeries& b = run.bodies.front();
    const Analysed a = analyse(run, b, analysisOptions(o));
    if (!a.ok) inputError(o.file + ": the body has fields of asterisks or NaN");
    const double tolerance = o.modeTolerance > 0.0
                                 ? o.modeTolerance / ARCSEC_PER_RADIAN
                                 : secular::frequencyResolution(run.dt, run.records);
    const secular::ProperElements pe = secular::properElements(a.z, a.zeta, pm.g, pm.s, tolerance);
    const secular::ProperTerms& pz = pe.z;
    const secular::ProperTerms& ps = pe.zeta;
    printRunLine(" --proper", o, run);
    std::printf("# planets' modes: %s; a term within %.6g arcsec/yr of one is forced\n",
                pm.source.c_str(), tolerance * ARCSEC_PER_RADIAN);
    std::printf("# quantity                   value      error\n");
    const double g = pe.g * ARCSEC_PER_RADIAN;
    const double dg = pe.dg * ARCSEC_PER_RADIAN;
    const double s = pe.s * ARCSEC_PER_RADIAN;
    const double ds = pe.ds * ARCSEC_PER_RADIAN;
    const double sini = pe.sini;
    const double dsini = pe.dsini;
    std::printf("g_arcsec_per_yr   %17.10f  %9.3e\n", g, dg);
    std::printf("e_proper          %17.10f  %9.3e\n", pe.e, pe.de);
    std::printf("s_arcsec_per_yr   %17.10f  %9.3e\n", s, ds);
    std::printf("sini_proper       %17.10f  %9.3e\n", sini, dsini);
    std::printf("# forced terms: the largest term of z (zeta) at each mode of the planets\n");
    std::printf("# signal  mode   %s\n", TERM_COLUMNS);
    for (const auto* p : {&pz, &ps}) {
        const auto& names = p == &pz ? pm.gName : pm.sName;
        for (std::size_t k = 0; k < names.size(); ++k) {
            std::printf("%-6s  %-5s  ", p == &pz ? "z" : "zeta", names[k].c_str());
            if (p->forcedFound[k]) {
                printTerm(p->forced[k]);
            } else {
                std::printf("%23s  %14s  %10s  %19s  %10s", "-", "-", "-", "-", "-");
            }
            std::printf("\n");
        }
    }
    int status = 0;
    if (!pz.found || !ps.found) {
        std::fprintf(stderr,
                     "%s: %s: every term of the body's %s is at a mode of the planets; "
                     "no proper value\n",
                     PROGRAM, o.file.c_str(), !pz.found ? "z" : "zeta");
        status = EXIT_NOT_ANALYSED;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    try {
        const RunSeries run = readRun(o.file, o.run);
        if (o.modes) return printModes(o, run);
        if (o.proper) return printProper(o, run);
        return printTerms(o, run);
    } catch (const InputError& err) {
        inputError(err.message());
    } catch (const std::exception& err) {
        inputError(o.file + ": " + err.what());
    }
}
