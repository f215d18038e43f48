#include "textio/args.h"

#include <bit>
#include <cctype>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "secular/model.h"
#include "textio/process.h"

// The build passes both from the project version and `git describe` at
// configure time; a build outside a checkout still names itself.
#ifndef SECDRIFT_VERSION
#define SECDRIFT_VERSION "unknown"
#endif
#ifndef SECDRIFT_COMMIT
#define SECDRIFT_COMMIT "unknown"
#endif

namespace textio {

namespace {

// The usage line names every option the program offers.
std::string usageLine(const ProgramInfo& info)
{
    std::string s = std::string("Usage: ") + info.program;
    if (info.offers == OFFER_NONE) return s + " [--help | --version]";
    if (info.offers & OFFER_CHECK) s += " [--check]";
    if (info.offers & OFFER_METHOD) {
        s += " [--method " + secular::integratorNameList("|", "|") + " [--tolerance X]]";
    }
    if (info.offers & OFFER_AVERAGING) {
        s += " [--averaging " + secular::averagingNameList("|", "|") + "]";
    }
    if (info.offers & OFFER_TERMS) {
        // From the registry, so a new term's options are in the synopsis too.
        for (const secular::RateTerm* t : secular::rateTerms()) {
            for (int k = 0; k < t->optionCount; ++k) {
                const secular::TermOption& o = t->options[k];
                s += std::string(" [--") + o.name;
                if (o.metavar[0] != '\0') s += std::string(" ") + o.metavar;
                s += "]";
            }
        }
    }
    if (info.offers & OFFER_PLANETS) s += " [--planets fixed|evolving]";
    if (info.offers & OFFER_REPORT) s += " [--report]";
    if (info.offers & OFFER_OSCULATING) s += " [--osculating --longitudes L1,L2,...]";
    if (info.offers & OFFER_RESUME) s += " [--resume]";
    return s + "\r\n       " + info.program + " --help | --version";
}

// The usage is the program's whole interface in a screen: what it reads,
// what it appends to, that it asks nothing, the run options it offers, and
// where the full layout lives.
void printHelp(const ProgramInfo& info)
{
    std::printf(
        "%s\r\n"
        "\r\n"
        "Reads the deck \"%s\" from the current directory, appends its records\r\n"
        "to \"%s\" there (created when absent, never truncated) and ends.\r\n",
        usageLine(info).c_str(), info.deckName, info.outputName);
    if (info.offers == OFFER_NONE) {
        std::printf(
            "It takes no other argument and asks nothing; the deck is the whole input.\r\n");
    } else {
        std::printf(
            "It asks nothing; the deck is the whole input. Without options it runs as it\r\n"
            "always has; each option below is opt-in.\r\n");
    }
    std::printf(
        "\r\n"
        "  --help     show this text and exit\r\n"
        "  --version  show the version and the commit it was built from, and exit\r\n");
    if (info.offers & OFFER_CHECK) {
        std::printf(
            "  --check    read the deck, print it as understood and any warnings, and exit\r\n"
            "             without creating or writing a file (status 0 clean, 4 warnings,\r\n"
            "             3 refused as a run refuses it, 5 reading stopped where a run\r\n"
            "             fails: the line, what was due there and the likely cause)\r\n");
        if (info.offers & OFFER_METHOD) {
            std::printf("             Its advice fits the --method given with it.\r\n");
        }
    }
    if (info.offers & OFFER_METHOD) {
        std::printf("  --method %s\r\n", secular::integratorNameList("|", "|").c_str());
        std::printf(
            "             how the elements are advanced from record to record:\r\n"
            "             euler     the classic run (default): explicit Euler in e, i,\r\n"
            "                       node, perihelion; first order, one rate evaluation\r\n"
            "                       per step; its error grows with dt and with the run's\r\n"
            "                       length (1e-3 in e over 1 Myr at dt = 10 yr), and it\r\n"
            "                       cannot start from e = 0 or i = 0\r\n"
            "             rk4       classical Runge-Kutta in the non-singular elements\r\n"
            "                       k, h, p, q; fourth order, four evaluations per step,\r\n"
            "                       each costing two classic ones; for a fixed dt up to\r\n"
            "                       ~1/50 of the shortest secular period (1000 yr for\r\n"
            "                       the giant planets)\r\n"
            "             adaptive  Dormand-Prince 5(4) in k, h, p, q with error\r\n"
            "                       control, stepping exactly to each record; six\r\n"
            "                       evaluations per step; for long runs at any dt\r\n"
            "             symplectic  a symplectic splitting in Poincare's canonical\r\n"
            "                       pairs, one step of dt per record: the Laplace-Lagrange\r\n"
            "                       part exactly, the rest by the implicit midpoint rule;\r\n"
            "                       the angular momentum deficit and the energy stay\r\n"
            "                       bounded over any span (Gyr runs); dt up to ~1/20 of\r\n"
            "                       the shortest secular period (2000 yr for the giants)\r\n"
            "  --tolerance X\r\n"
            "             error goal of --method adaptive: the most one internal step\r\n"
            "             may add to any of k, h, p, q (default 1e-9, at least 1e-15);\r\n"
            "             of --method symplectic: the implicit solve's, the last\r\n"
            "             iteration's change in (xi, eta, X, Y)/sqrt(Lambda) (default 1e-14)\r\n");
    }
    if (info.offers & OFFER_AVERAGING) {
        std::printf("  --averaging %s\r\n", secular::averagingNameList("|", "|").c_str());
        std::printf(
            "             how the disturbing function is averaged (default sampled, the\r\n"
            "             classic pair sums); rings: Gauss's rings, exact and cheaper, for\r\n"
            "             orbits that keep apart (orbits that meet are refused)\r\n");
        if (info.offers & OFFER_METHOD) {
            std::printf(
                "             under rings, --method adaptive keeps its own step size and\r\n"
                "             interpolates the records; its default --tolerance is 2e-6 for\r\n"
                "             runs up to 1 Myr, tightened as (1 Myr / run length)^2 beyond\r\n");
        }
    }
    if (info.offers & OFFER_TERMS) {
        std::printf("  extra rate terms, added to every body's averaged rates:\r\n");
        for (const secular::RateTerm* t : secular::rateTerms()) {
            for (int k = 0; k < t->optionCount; ++k) {
                const secular::TermOption& o = t->options[k];
                std::string flag = std::string("--") + o.name;
                if (o.metavar[0] != '\0') flag += std::string(" ") + o.metavar;
                std::printf("  %-16s %s\r\n", flag.c_str(), o.help);
            }
        }
    }
    if (info.offers & OFFER_PLANETS) {
        std::printf(
            "  --planets fixed|evolving\r\n"
            "             fixed (default): the planets keep the deck's orbits; evolving:\r\n"
            "             they evolve under their mutual secular rates as driftsys evolves\r\n"
            "             them (the same averaging, method and terms; --method rk4,\r\n"
            "             adaptive or symplectic), and the test body under them (not with\r\n"
            "             --resume)\r\n");
    }
    if (info.offers & OFFER_REPORT) {
        if (info.offers & OFFER_PLANETS) {
            std::printf(
                "  --report   at the end of the run, on standard error, the test body's\r\n"
                "             secular energy and angular momentum at its first and last\r\n"
                "             records, their relative changes and which are conserved\r\n"
                "             (with --planets evolving also the planets' total angular\r\n"
                "             momentum, AMD and energy); with --check, those of the deck's\r\n"
                "             start. The records do not change\r\n");
        } else {
            std::printf(
                "  --report   at the start and at the end of the run, the total angular\r\n"
                "             momentum, the angular momentum deficit and the secular energy\r\n"
                "             (the averaged interaction) on standard error, with their\r\n"
                "             relative changes; with --check, those of the deck's start.\r\n"
                "             The records do not change\r\n");
        }
    }
    if (info.offers & OFFER_OSCULATING) {
        std::printf(
            "  --osculating\r\n"
            "             read the deck's elements as heliocentric osculating elements\r\n"
            "             at its epoch (as N-body codes and catalogues give them) and\r\n"
            "             turn them into the mean elements the run evolves, by the\r\n"
            "             first-order short-period terms of each pair; the records are\r\n"
            "             mean elements, their first the converted deck. Needs\r\n"
            "  --longitudes L1,L2,...\r\n"
            "             every planet's osculating mean longitude at the deck's epoch,\r\n"
            "             degrees, in deck order (the short-period terms depend on them)\r\n");
    }
    if (info.offers & OFFER_RESUME) {
        std::printf(
            "  --resume   continue this folder's interrupted run from its checkpoint\r\n"
            "             \"%s.ckp\" (kept while a run goes on, removed when it ends), to\r\n"
            "             the very bytes of an uninterrupted run; give the run's other options\r\n"
            "             again. Refused while another run goes on from the checkpoint, or\r\n"
            "             when the output before it is not as the checkpoint left it\r\n"
            "When standard error is a terminal, a progress line is kept up to date there.\r\n",
            info.program);
    }
    std::printf(
        "\r\n"
        "Deck layout, record columns, messages and exit statuses: `man %s`\r\n"
        "or README.md in the secdrift sources. Plots: `secplot %s`.\r\n",
        info.program, info.outputName);
}

[[noreturn]] void usageError(const ProgramInfo& info, const std::string& what)
{
    std::fprintf(stderr, "%s: %s; try '%s --help'\r\n", info.program, what.c_str(), info.program);
    std::fflush(stderr);
    std::exit(EXIT_USAGE);
}

// "--name" or "--name=value" against an option name; sets *inlineValue to
// the text after '=' when present.
bool matches(const char* arg, const char* name, const char** inlineValue)
{
    const std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0) return false;
    if (arg[n] == '\0') {
        *inlineValue = nullptr;
        return true;
    }
    if (arg[n] == '=') {
        *inlineValue = arg + n + 1;
        return true;
    }
    return false;
}

// A value-taking option's value: after '=' or the next argument.
std::string takeValue(const ProgramInfo& info, int argc, char** argv, int& k, const char* name,
                      const char* inlineValue)
{
    if (inlineValue != nullptr) return inlineValue;
    if (k + 1 >= argc) usageError(info, std::string(name) + " needs a value");
    return argv[++k];
}

// "L1,L2,...": one or more finite numbers, nothing else between them.
bool longitudeList(const std::string& text, std::vector<double>& out)
{
    out.clear();
    const char* p = text.c_str();
    for (;;) {
        if (*p == '\0' || std::isspace(static_cast<unsigned char>(*p))) return false;
        char* end = nullptr;
        const double x = std::strtod(p, &end);
        if (end == p || !std::isfinite(x)) return false;
        out.push_back(x);
        p = end;
        if (*p == '\0') return true;
        if (*p != ',') return false;
        ++p;
    }
}

std::string termValueText(const secular::TermOption& option)
{
    if (option.count == 2) return "two numbers as X,Y";
    return "a finite number";
}

// One of the rate terms' options (--gr, --j2 J2, ...), recorded in `terms`;
// false when the argument is none of them.
bool termArgument(const ProgramInfo& info, int argc, char** argv, int& k,
                  secular::TermChoice& terms)
{
    const char* arg = argv[k];
    if (std::strncmp(arg, "--", 2) != 0) return false;
    const std::string body = arg + 2;
    const std::string name = body.substr(0, body.find('='));
    const secular::RateTerm* term = nullptr;
    const secular::TermOption* option = secular::termOptionNamed(name, &term);
    if (option == nullptr) return false;
    const std::string flag = "--" + name;
    const char* inlineValue = nullptr;
    matches(arg, flag.c_str(), &inlineValue);
    double values[2] = {0.0, 0.0};
    if (option->count == 0) {
        if (inlineValue != nullptr) usageError(info, flag + " takes no value");
    } else {
        const std::string text = takeValue(info, argc, argv, k, flag.c_str(), inlineValue);
        if (!termValues(*option, text, values)) {
            usageError(info, flag + " takes " + termValueText(*option) + ", not '" + text + "'");
        }
    }
    terms.set(*option, *term, values);
    return true;
}

}  // namespace

bool ArgumentReader::next()
{
    matched_ = nullptr;
    inline_ = false;
    if (at_ + 1 >= argc_) return false;
    arg_ = argv_[++at_];
    return true;
}

bool ArgumentReader::is(const char* name)
{
    const char* inlineValue = nullptr;
    if (!matches(arg_.c_str(), name, &inlineValue)) return false;
    matched_ = name;
    inline_ = inlineValue != nullptr;
    if (inline_) inlineValue_ = inlineValue;
    return true;
}

std::string ArgumentReader::value()
{
    if (inline_) return inlineValue_;
    if (at_ + 1 >= argc_) throw UsageError{std::string(matched_) + " needs a value"};
    // The value is taken whatever it looks like ("--output -x.csv").
    arg_ = argv_[++at_];
    return arg_;
}

std::string oneOf(const char* option, const std::string& value,
                  std::initializer_list<const char*> allowed, const char* allowedText)
{
    for (const char* a : allowed) {
        if (value == a) return value;
    }
    throw UsageError{std::string(option) + " takes " + allowedText + ", not '" + value + "'"};
}

const secular::AveragingMethod& averagingArgument(const char* option, const std::string& value)
{
    const secular::AveragingMethod* chosen = secular::averagingNamed(value);
    if (chosen == nullptr) {
        throw UsageError{std::string(option) + " takes " +
                         secular::averagingNameList(", ", " or ") + ", not '" + value + "'"};
    }
    return *chosen;
}

bool termValues(const secular::TermOption& option, const std::string& text, double* values)
{
    if (option.count == 0) return text.empty();
    const char* p = text.c_str();
    for (int k = 0; k < option.count; ++k) {
        char* end = nullptr;
        // No leading blank, sign doubled or other text: strtod alone would
        // take " 1" and "+-1"'s tail apart from what a user meant.
        if (*p == '\0' || std::isspace(static_cast<unsigned char>(*p))) return false;
        const double x = std::strtod(p, &end);
        if (end == p || !std::isfinite(x)) return false;
        values[k] = x;
        p = end;
        if (k + 1 < option.count) {
            if (*p != ',') return false;
            ++p;
        }
    }
    return *p == '\0';
}

CommandLine handleCommandLine(int argc, char** argv, const ProgramInfo& info)
{
    CommandLine line;
    secular::TermChoice terms;
    bool longitudesGiven = false;
    if (argc <= 1) return line;
    const char* answer = nullptr;  // the first of --help / --version
    for (int k = 1; k < argc; ++k) {
        const char* arg = argv[k];
        const char* inlineValue = nullptr;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0) {
            if (answer == nullptr) answer = arg;
        } else if ((info.offers & OFFER_CHECK) && std::strcmp(arg, "--check") == 0) {
            line.check = true;
        } else if ((info.offers & OFFER_REPORT) && std::strcmp(arg, "--report") == 0) {
            line.report = true;
        } else if ((info.offers & OFFER_OSCULATING) && std::strcmp(arg, "--osculating") == 0) {
            line.osculating = true;
        } else if ((info.offers & OFFER_OSCULATING) && matches(arg, "--longitudes", &inlineValue)) {
            const std::string text = takeValue(info, argc, argv, k, "--longitudes", inlineValue);
            if (!longitudeList(text, line.longitudes)) {
                usageError(info,
                           "--longitudes takes finite numbers of degrees as L1,L2,..., not '" +
                               text + "'");
            }
            longitudesGiven = true;
        } else if ((info.offers & OFFER_RESUME) && std::strcmp(arg, "--resume") == 0) {
            line.resume = true;
        } else if ((info.offers & OFFER_METHOD) && matches(arg, "--method", &inlineValue)) {
            // The names of the core's registry.
            line.method = takeValue(info, argc, argv, k, "--method", inlineValue);
            if (secular::integratorNamed(line.method) == nullptr) {
                usageError(info, "--method takes " + secular::integratorNameList(", ", " or ") +
                                     ", not '" + line.method + "'");
            }
        } else if ((info.offers & OFFER_METHOD) && matches(arg, "--tolerance", &inlineValue)) {
            const std::string text = takeValue(info, argc, argv, k, "--tolerance", inlineValue);
            char* end = nullptr;
            const double x = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !std::isfinite(x) || !(x > 0.0)) {
                usageError(info, "--tolerance takes a positive number, not '" + text + "'");
            }
            if (x < MIN_TOLERANCE) {
                char least[32];
                std::snprintf(least, sizeof least, "%g", MIN_TOLERANCE);
                usageError(info, "--tolerance " + text + " is below " + least +
                                     ", the smallest error goal doubles can meet");
            }
            line.toleranceGiven = true;
            line.tolerance = x;
        } else if ((info.offers & OFFER_AVERAGING) && matches(arg, "--averaging", &inlineValue)) {
            line.averaging = takeValue(info, argc, argv, k, "--averaging", inlineValue);
            if (secular::averagingNamed(line.averaging) == nullptr) {
                usageError(info, "--averaging takes " + secular::averagingNameList(", ", " or ") +
                                     ", not '" + line.averaging + "'");
            }
        } else if ((info.offers & OFFER_PLANETS) && matches(arg, "--planets", &inlineValue)) {
            const std::string value = takeValue(info, argc, argv, k, "--planets", inlineValue);
            if (value != "fixed" && value != "evolving") {
                usageError(info, "--planets takes fixed or evolving, not '" + value + "'");
            }
            line.evolvingPlanets = value == "evolving";
        } else if ((info.offers & OFFER_TERMS) && termArgument(info, argc, argv, k, terms)) {
            // recorded in `terms`
        } else {
            usageError(info, std::string("unknown argument '") + arg + "'");
        }
    }
    line.terms = terms.uses();
    if (answer != nullptr) {
        if (std::strcmp(answer, "--help") == 0) {
            printHelp(info);
        } else {
            // The first line is the one scripts have always parsed; the
            // licence follows on a line of its own.
            std::printf("%s (secdrift) %s %s\r\nLicense: BSD-3-Clause\r\n", info.program,
                        SECDRIFT_VERSION, SECDRIFT_COMMIT);
        }
        std::fflush(stdout);
        std::exit(0);
    }
    if (line.toleranceGiven && !secular::integratorNamed(line.method)->takesTolerance) {
        usageError(info,
                   "--tolerance goes with --method " + secular::toleranceMethodList(", ", " or "));
    }
    // The planets' evolution is integrated once with the run's method, which
    // must be one that steps a state of its own; its track is not kept in
    // the checkpoint, so such a run starts afresh rather than resuming.
    if (line.evolvingPlanets && line.method == "euler") {
        usageError(info, "--planets evolving goes with --method rk4 or adaptive (or symplectic)");
    }
    // The short-period terms that separate osculating from mean elements
    // turn with the mean longitudes, which a deck does not hold.
    if (line.osculating && !longitudesGiven) {
        usageError(info,
                   "--osculating needs --longitudes L1,L2,..., each planet's mean longitude at "
                   "the deck's epoch in degrees");
    }
    if (longitudesGiven && !line.osculating)
        usageError(info, "--longitudes goes with --osculating");
    if (line.evolvingPlanets && line.resume) {
        usageError(info, "--planets evolving runs are not resumed; run them afresh");
    }
    return line;
}

void handleCommandLine(int argc, char** argv, const char* program, const char* deckName,
                       const char* outputName)
{
    handleCommandLine(argc, argv, ProgramInfo{program, deckName, outputName, OFFER_NONE});
}

std::optional<Refusal> termRefusal(std::span<const secular::RateTermUse> terms,
                                   const secular::ElementSet& orbit, double centralMass,
                                   bool massive, const std::string& bodyName,
                                   std::span<const secular::ElementSet> others)
{
    secular::TermRefusal why;
    if (terms.empty() ||
        secular::termsAdmit(terms, secular::termBody(orbit, centralMass, massive, others), why)) {
        return std::nullopt;
    }
    return Refusal{why.ofBody ? why.what + " of " + bodyName : why.what, why.value, why.allowed};
}

std::string methodWithTerms(const std::string& method, std::span<const secular::RateTermUse> terms)
{
    if (terms.empty()) return method;
    // 12 of the fingerprint's 16 digits keep the longest name,
    // "adaptive,rings+" and the digits, within a checkpoint's 31 characters.
    return method + "+" + secular::termsFingerprint(terms).substr(0, 12);
}

std::string methodWithTermsAndStart(const std::string& method,
                                    std::span<const secular::RateTermUse> terms,
                                    const CommandLine& line)
{
    if (!line.osculating) return methodWithTerms(method, terms);
    // FNV-1a over the terms' fingerprint, the word "osculating" and each
    // longitude's bits, after an 'o' that no terms' fingerprint (hex digits)
    // starts with, so that a refused resume can say what differs: 'o' and
    // 11 digits keep the name within a checkpoint's 31 characters, as
    // methodWithTerms's 12 do.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 0x100000001b3ULL;
    };
    for (const char c : secular::termsFingerprint(terms) + "osculating")
        mix(static_cast<unsigned char>(c));
    for (const double L : line.longitudes) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(L);
        for (int b = 0; b < 8; ++b)
            mix(static_cast<unsigned char>(bits >> (8 * b)));
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return method + "+o" + std::string(text).substr(0, 11);
}

}  // namespace textio
