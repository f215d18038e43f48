// The command line of the programs. They take their whole input from the
// deck, so without arguments a program runs exactly as it always has. The
// arguments every tool answers are --help and --version; a program may also
// offer opt-in run options (deck checking, the integration method, the
// averaging method, resuming), each of which leaves the default run alone
// when it is not given. Anything else is a usage error rather than being
// ignored, so a user who types `driftbody mydeck.ent` learns at once that
// the deck name is fixed instead of watching the program read a different
// file.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "secular/model.h"
#include "textio/process.h"

namespace textio {

// Run options a program may offer, combined with |.
enum Offer : unsigned {
    OFFER_NONE = 0,
    OFFER_CHECK = 1u << 0,       // --check
    OFFER_METHOD = 1u << 1,      // --method NAME, --tolerance X
    OFFER_AVERAGING = 1u << 2,   // --averaging NAME
    OFFER_RESUME = 1u << 3,      // --resume
    OFFER_TERMS = 1u << 4,       // --gr, --j2, --j4, --radius, --pole: the rate terms' options
    OFFER_PLANETS = 1u << 5,     // --planets fixed|evolving: whether a test body's planets move
    OFFER_REPORT = 1u << 6,      // --report: the conserved quantities at a run's start and end
    OFFER_OSCULATING = 1u << 7,  // --osculating, --longitudes: the deck's elements as osculating
};

// The smallest --tolerance accepted: secular::MIN_TOLERANCE, the least
// error goal one adaptive step can meet in doubles (secular/integration.h
// gives the reasoning; the programs check that the two agree).
inline constexpr double MIN_TOLERANCE = 1e-15;

// What the command line asked for. The defaults are the run without
// arguments.
struct CommandLine {
    bool check = false;            // --check: read the deck, report it, create and write nothing
    std::string method = "euler";  // --method: euler | rk4 | adaptive
    bool toleranceGiven = false;   // --tolerance was given
    double tolerance = 0.0;        // --tolerance X: the adaptive method's error goal (> 0, finite)
    std::string averaging = "sampled";  // --averaging: sampled | rings
    bool resume = false;                // --resume: continue this folder's run from its checkpoint
    // The extra rate terms the options put in force, in the registry's order.
    std::vector<secular::RateTermUse> terms;
    // --planets evolving: the planets evolve under their mutual rates and
    // the test body under them; false (fixed, the default): they never move.
    bool evolvingPlanets = false;
    // --report: the total angular momentum, the AMD and the secular energy
    // at the run's start and end on standard error.
    bool report = false;
    // --osculating: the deck's elements are heliocentric osculating ones at
    // its epoch, turned into mean elements before the run; `longitudes`
    // (--longitudes L1,L2,...) are the planets' mean longitudes there, in
    // degrees, in deck order (required with --osculating, which the
    // short-period terms need).
    bool osculating = false;
    std::vector<double> longitudes;
};

// Names the program and its files for the usage text, and the run options
// it offers.
struct ProgramInfo {
    const char* program;     // "driftbody"
    const char* deckName;    // "driftbody.ent"
    const char* outputName;  // "driftbody.sal"
    unsigned offers;         // Offer bits
};

// With no argument it returns the defaults and nothing changes.
//   --help     a short usage on standard output (the deck it reads, the file
//              it appends to, the options offered, where the manual is),
//              exit status 0;
//   --version  "<program> (secdrift) <version> <commit>", then the licence
//              ("License: BSD-3-Clause") on a line of its own, exit status 0;
//   an offered option: recorded (a value may follow as the next argument or
//              after "="; given twice, the last one holds);
//   anything else, an option not offered, or a bad or missing value:
//              one line on standard error, exit status EXIT_USAGE (2):
//              "<program>: unknown argument '<arg>'; try '<program> --help'"
//              "<program>: <option> needs a value; try '<program> --help'"
//              "<program>: <option> takes <allowed>, not '<value>'; try '<program> --help'"
// Every argument is checked before any is acted on, so an unknown one is
// reported even after --help; --help and --version act before any run
// option, and among those two the first decides. --tolerance is accepted
// only together with --method adaptive, and from MIN_TOLERANCE up:
//              "<program>: --tolerance <value> is below 1e-15, the smallest error
//              goal doubles can meet; try '<program> --help'"
// Lines end in CR LF like everything the programs write.
CommandLine handleCommandLine(int argc, char** argv, const ProgramInfo& info);

// ------------------------------------------- a command line of its own
// A program whose command line is more than the deck programs' (secmap: a
// map file, an output, a thread count) reads it one argument at a time with
// the same rules: an option's value follows as the next argument or after
// "="; a missing value or one not allowed is a UsageError whose text is the
// message handleCommandLine gives. The program prints it in its own way.
struct UsageError {
    std::string what;  // "--threads needs a value" (no program name, no line end)
};

class ArgumentReader {
public:
    ArgumentReader(int argc, char** argv) : argc_(argc), argv_(argv) {}
    // Moves to the next argument; false once there is none.
    bool next();
    const std::string& argument() const { return arg_; }
    // Whether the argument is the option `name`, alone or as "name=VALUE".
    bool is(const char* name);
    // The value of the option `is` last matched. Throws UsageError.
    std::string value();
    // Whether the argument is spelt as an option ("-x", "--x"), not "-" or a name.
    bool looksLikeOption() const { return arg_.size() > 1 && arg_[0] == '-'; }

private:
    int argc_;
    char** argv_;
    int at_ = 0;
    std::string arg_;
    const char* matched_ = nullptr;  // the option `is` matched
    bool inline_ = false;            // its value was given after '='
    std::string inlineValue_;
};

// `value` when it is one of `allowed`; otherwise a UsageError
// "<option> takes <allowedText>, not '<value>'".
std::string oneOf(const char* option, const std::string& value,
                  std::initializer_list<const char*> allowed, const char* allowedText);

// The averaging method named `value` in the core's registry; otherwise a
// UsageError "<option> takes sampled or rings, not '<value>'" (the
// registry's names).
const secular::AveragingMethod& averagingArgument(const char* option, const std::string& value);

// The values of a rate term's option from its text: none for a switch, one
// number, or two as "X,Y" (in the option's own units). False when the text
// is not that.
bool termValues(const secular::TermOption& option, const std::string& text, double* values);

// Why a rate term in force cannot act on the orbit (radians) of `bodyName`,
// e.g. a pericentre inside the central body's radius, as the programs refuse
// a deck's values ("<what> of <bodyName> is <value>; <allowed>"); none when
// every term admits it.
// `others`: the massive bodies besides it (radians), for the terms of pairs.
std::optional<Refusal> termRefusal(std::span<const secular::RateTermUse> terms,
                                   const secular::ElementSet& orbit, double centralMass,
                                   bool massive, const std::string& bodyName,
                                   std::span<const secular::ElementSet> others = {});

// The run's method as a checkpoint names it, with the terms' fingerprint
// after a '+' when any is in force ("rk4,rings+0123456789ab").
std::string methodWithTerms(const std::string& method, std::span<const secular::RateTermUse> terms);

// The method name a checkpoint holds for a run, as methodWithTerms, with
// --osculating and its longitudes folded into the fingerprint when given,
// which then starts with 'o' (a resumed run must convert the deck the same
// way); without --osculating exactly methodWithTerms.
std::string methodWithTermsAndStart(const std::string& method,
                                    std::span<const secular::RateTermUse> terms,
                                    const CommandLine& line);

// The same for a program that offers no run option.
void handleCommandLine(int argc, char** argv, const char* program, const char* deckName,
                       const char* outputName);

}  // namespace textio
