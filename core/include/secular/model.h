// secular/model.h: one secular model for every program, and the tables of
// its interchangeable parts.
//
//   - AveragingMethod: how the disturbing function is averaged (the sampled
//     pair sums, Gauss's rings). One registry, read by the command line,
//     secmap, --check and the Python package alike.
//   - IntegratorEntry: how the elements are carried from record to record
//     (the classic Euler loop, rk4, adaptive). One registry likewise.
//   - RateTerm: an extra secular term (relativity, the central body's
//     oblateness, terms of second order in the masses) added to the
//     averaged rates at one seam, addRateTerms, whatever the averaging and
//     the integrator, on the classical elements and on the equinoctial
//     state alike.
//   - SecularModel: the value that gathers a run's physics: the central
//     mass and its gm, the massive bodies (evolving or fixed), the massless
//     bodies, the averaging and the extra terms.
//
// Units as in secular/core.h: AU, solar masses, days and radians inside,
// rates per year (classical angle rates in degrees per year). A `gm` is
// always a gravitational parameter GAUSS_K2 * mass in AU^3/day^2; a `mass`
// is always in solar masses. The two are never passed for each other.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "secular/core.h"
#include "secular/equinoctial.h"
#include "secular/integration.h"

namespace secular {

// ------------------------------------------------------ averaging methods

// One body's averaged rates at one state, and what its records show.
struct BodyEvaluation {
    RateSet rates;             // classical: de/dt per year, angles deg/yr (dMrdt 0)
    EquinoctialRates state{};  // dk/dt, dh/dt, dp/dt, dq/dt per year (equinoctial only)
    double Rsec = 0.0;         // averaged disturbing function, AU^2/day^2
    double Rmax = 0.0;         // largest single pair term, AU^2/day^2 (NaN: no pairs)
    std::int32_t enc = 0;      // perturber of the last close approach (1-based), 0 = none
    bool converged = true;     // false: an orbit meets a perturber's; the rates are not to be used
    int meets = 0;             // then the first perturber (1-based) found meeting, 0 if none named
};

// The averaged rates of a body of no mass under massive bodies whose orbits
// never change (driftbody's test body under its planets), made by an
// averaging for one run. The same body gives the same bits every time, on
// any thread count.
class FixedPlanetRates {
public:
    virtual ~FixedPlanetRates() = default;
    // At `body` (a AU, angles radians; its m is not used): the classical
    // rates the classic Euler loop applies, with Rsec, Rmax and enc, run as
    // `how` says. how.meanwhile, when given, runs exactly once on this
    // thread before the results are in (first, where no worker sums).
    virtual BodyEvaluation classical(const ElementSet& body, const Execution& how) = 0;
    // At x: the rates of k, h, p, q that the methods integrate, with the
    // Rsec, Rmax and enc a record at x shows; x and the rates in the
    // retrograde form where `retrograde` (secular/equinoctial.h).
    virtual BodyEvaluation equinoctial(const Equinoctial& x, const Execution& how,
                                       bool retrograde = false) = 0;
    // At x: the rates of k, h, p, q alone, for a stage no record reads: the
    // same bits of `state` as equinoctial(), and `converged` from the rates'
    // own average; Rsec, Rmax, enc and meets may be left unformed. By
    // default equinoctial() itself.
    virtual BodyEvaluation equinoctialRates(const Equinoctial& x, const Execution& how,
                                            bool retrograde = false)
    {
        return equinoctial(x, how, retrograde);
    }
};

// The tables one point evaluation works in (about 330 KB): one per thread,
// kept from point to point. A sample depends only on its own orbit, so a
// point under the very planets of the last one, bit for bit, samples only
// the body and its copies.
struct PointTables {
    CoreTables core;
    ElementSet sampledPlanets[BODY_SLOTS];  // whose samples `core` holds (slots 7 on)
    int sampledPlanetCount = -1;            // their count; -1: none
};

// The averaged rates of a system of massive bodies, each under all the
// others (driftsys's planets), made by an averaging for one run. Body p
// (1-based) feels the others in cyclic order after it; its Kepler orbit has
// the central mass and its own. out[p - 1] for each body; the same bodies
// give the same bits every time, on any thread count.
class MutualRates {
public:
    virtual ~MutualRates() = default;
    // Body p's state is in the retrograde form where retrograde[p - 1]
    // (secular/equinoctial.h), for equinoctial() and potentials(); empty:
    // every body in the direct form. The caller sets it.
    std::vector<char> retrograde;
    bool retrogradeBody(int p) const
    {
        return static_cast<std::size_t>(p - 1) < retrograde.size() && retrograde[p - 1] != 0;
    }
    // At `bodies` (a AU, angles radians, m Msun): every body's classical
    // rates and Rsec, as the classic Euler loop applies them, run as `how`
    // says. how.meanwhile, when given, runs exactly once on this thread
    // before the results are in (first, where no worker sums).
    virtual void classical(std::span<const ElementSet> bodies, BodyEvaluation* out,
                           const Execution& how) = 0;
    // At the state x (STATE_PER_BODY doubles a body; a and m those the
    // model was made with): every body's rates of k, h, p, q and Rsec.
    virtual void equinoctial(const State& x, BodyEvaluation* out, const Execution& how) = 0;
    // Whether potentials() forms a record's Rsec for less than equinoctial().
    virtual bool formsPotentialsAlone() const { return false; }
    // The Rsec of bodies from..n at x alone into out[p - 1] (Rsec and
    // converged; the rates untouched). By default equinoctial()'s.
    virtual void potentials(const State& x, int from, BodyEvaluation* out, const Execution& how);
};

// One way of averaging the disturbing function over the orbits. The
// programs, secmap and the Python package ask an entry what they need to
// know of it; none of them compares its name.
struct AveragingMethod {
    const char* name;  // as --averaging and averaging= spell it: "sampled", "rings"
    // Whether the records' enc and Rsec/Rmax come from sampled pairs (a
    // close pair inside a Hill radius, the largest single pair term);
    // false: the average has no pairs, enc is 0 and Rsec/Rmax not computed (NaN).
    bool pairs;
    // Whether a rate without meaning (lper's at e = 0, lnod's at i = 0) is
    // a not-a-number, the record showing it so; the classic Euler loop then
    // keeps that angle where it was rather than carry the not-a-number on.
    bool undefinedRatesAreNaN;
    // Whether a body's orbit that meets a planet's is known before the
    // average is taken (refused up front); false: only the average finds
    // it, and the body is refused then.
    bool meetingKnownUpFront;
    // How ADAPTIVE meets the record times of one body under fixed planets,
    // and of a system of bodies (secular/integration.h).
    RecordTimes bodyRecords;
    RecordTimes systemRecords;
    // ADAPTIVE's error goal when none is given, for a run of `span` years.
    double (*defaultTolerance)(double span);
    // The rates of a test body under `planets` (a AU, angles radians, m
    // Msun; never changing) about a central mass M (Msun).
    std::unique_ptr<FixedPlanetRates> (*fixedPlanets)(std::span<const ElementSet> planets,
                                                      double centralMass);
    // pointgrad's values of a small body of no mass at `body` (a AU, angles
    // radians) under `planets` (radians, m Msun) about a central mass M
    // (Msun): its five rates (dMrdt in radians per day), Rsec and Rmax, run
    // as `how` says, in `tables` (null when pointTables is false).
    BodyEvaluation (*point)(const ElementSet& body, std::span<const ElementSet> planets,
                            double centralMass, PointTables* tables, const Execution& how);
    bool pointTables;  // whether point() works in tables of the caller's
    // The rates of a system of `bodies` (a AU, angles radians, m Msun; a
    // and m are kept for the equinoctial state) about a central mass M (Msun).
    std::unique_ptr<MutualRates> (*mutual)(std::span<const ElementSet> bodies, double centralMass);
};

inline constexpr const char* DEFAULT_AVERAGING = "sampled";

// Every averaging method, the default first.
std::span<const AveragingMethod* const> averagingMethods();
// The method of that name, or nullptr.
const AveragingMethod* averagingNamed(std::string_view name);
// The default (sampled) method.
const AveragingMethod& defaultAveraging();
// The names joined, e.g. averagingNameList("|", "|") = "sampled|rings" and
// averagingNameList(", ", " or ") = "sampled or rings".
std::string averagingNameList(const char* separator, const char* lastSeparator);

// The error goal a run of `span` years under ADAPTIVE works to: `tolerance`
// when given, else the averaging's default.
double toleranceInForce(const AveragingMethod& averaging, bool given, double tolerance,
                        double span);

// --------------------------------------------------------- integrators

struct IntegratorEntry {
    const char* name;          // as --method and method= spell it
    IntegrationMethod method;  // the stepper behind it
    bool takesTolerance;       // whether --tolerance applies
    // The goal of the method's own when none is given (its implicit
    // solve's); 0: the averaging's error goal for the run's span.
    double ownTolerance = 0.0;
};

// Every integrator, the default (the classic Euler loop) first.
std::span<const IntegratorEntry> integrators();
// The entry of that name, or nullptr.
const IntegratorEntry* integratorNamed(std::string_view name);
// As averagingNameList.
std::string integratorNameList(const char* separator, const char* lastSeparator);
// The names of the entries that take --tolerance, joined likewise.
std::string toleranceMethodList(const char* separator, const char* lastSeparator);
// The goal a run of `span` years under `method` works to: `tolerance` when
// given, else the method's own default, else the averaging's.
double toleranceInForce(const IntegratorEntry& method, const AveragingMethod& averaging, bool given,
                        double tolerance, double span);

// ------------------------------------------------------ extra rate terms
//
// A rate term adds its own secular rates to the averaged ones of a body.
// It is told the body as the averaged rates saw it, and adds into `rates`,
// which the seam starts at -0.0 in every field (the additive identity:
// a term that adds nothing changes no bit of the averaged rates). Its
// contribution is then added to the averaged rates field by field, term
// after term in the model's order: rates = (averaged + term1) + term2 ...
// (the last printed digits depend on that order).
//
// Both forms must describe the same motion: `classical` is what the Euler
// loops and the records take, `equinoctial` what rk4, adaptive and later
// methods integrate. A term must be a pure function of its arguments (the
// same bits on any thread).

inline constexpr int MAX_TERM_PARAMETERS = 8;

// The body a term acts on.
struct TermBody {
    ElementSet orbit;          // a AU, e, i, lnod, lper radians, m Msun (0: massless)
    Equinoctial state;         // the same orbit's a (AU), k, h, p, q
    double mass = 0.0;         // the body's own mass, Msun (0 for a massless body)
    double gm = 0.0;           // GAUSS_K2 * (centralMass + mass): its Kepler orbit's, AU^3/day^2
    double centralMass = 0.0;  // the central body's mass M, Msun
    double centralGm = 0.0;    // GAUSS_K2 * M, AU^3/day^2
    // The other massive bodies at the same moment (radians, m Msun), for
    // terms that depend on them (second order in the masses); none for a
    // term of the central body alone.
    std::span<const ElementSet> others;
};

// An option that switches a term on or sets its parameters, spelt the same
// way everywhere: `--NAME` on the command line, `NAME` in secmap's [terms]
// table, `NAME=` in the Python package. Giving any of a term's options puts
// the term in force; parameters not given keep their default of 0.
struct TermOption {
    const char* name;     // "gr", "j2", "radius", "pole"
    const char* metavar;  // the value as --help names it ("J2", "I,LNOD"); "" for a switch
    const char* help;     // one line for --help
    int parameter;        // the first parameter it sets; -1 for a switch
    int count;            // values it takes: 0 (a switch), 1, or 2 (given as "X,Y")
    bool degrees;         // its values are given in degrees and kept in radians
};

// Why a body cannot carry a term: "<what> is <value>; <allowed>", as the
// programs' refusals say (the program names the body in `what`).
struct TermRefusal {
    std::string what;     // e.g. "pericentre distance a(1 - e)"
    double value = 0.0;   // its value
    std::string allowed;  // e.g. "it must lie outside the central body's radius, 0.0004 AU"
    bool ofBody = true;   // `what` is the body's own (the program then names the body)
};

struct RateTerm {
    const char* name;     // as the term is named in the manual and in --check
    const char* summary;  // one line for --help
    int parameterCount;   // 0..MAX_TERM_PARAMETERS
    // Each parameter's name with its unit, e.g. "j2", "radius (AU)".
    const char* const* parameterNames;
    // Adds the term's classical rates: de/dt per year, di/dt, dlnod/dt and
    // dlper/dt in degrees per year, dMrdt in radians per day.
    void (*classical)(const TermBody& body, const double* parameters, RateSet& rates);
    // Adds the term's rates of k, h, p, q, per year.
    void (*equinoctial)(const TermBody& body, const double* parameters, EquinoctialRates& rates);
    // The options users set it with (none: the term is not offered to them).
    const TermOption* options = nullptr;
    int optionCount = 0;
    // Whether `body` may carry the term with these parameters; false with the
    // reason in `why`. Null: every body may.
    bool (*admits)(const TermBody& body, const double* parameters, TermRefusal& why) = nullptr;
    // Derives, once per run, values the term keeps after its parameterCount
    // parameters (up to MAX_TERM_PARAMETERS) from them, so that no rate
    // evaluation forms them again. Null: none.
    void (*prepare)(double* parameters) = nullptr;
    // What the equinoctial form reads of its body besides the state, gm and
    // the central body: false lets the seam skip forming the classical
    // elements (the orbit keeps only a and m) and the other bodies.
    bool equinoctialUsesOrbit = true;
    bool usesOthers = true;
    // The term's orbit-averaged potential <Phi> per unit mass of the body
    // (AU^2/day^2), its share of the secular energy (secular/invariants.h).
    // Null: not known, and the reported energy leaves the term out.
    double (*potential)(const TermBody& body, const double* parameters) = nullptr;
};

// A term as a model uses it: the entry and its parameters' values.
struct RateTermUse {
    const RateTerm* term = nullptr;
    double parameters[MAX_TERM_PARAMETERS] = {};
};

// Every rate term a user may choose.
std::span<const RateTerm* const> rateTerms();
// The term of that name, or nullptr.
const RateTerm* rateTermNamed(std::string_view name);

// The option of that name among every term's, with its term; nullptr if none.
const TermOption* termOptionNamed(std::string_view name, const RateTerm** term = nullptr);

// Collects options into the terms they put in force, in the registry's
// order (not the options'), so that the same options give the same bits
// whatever order they were given in.
class TermChoice {
public:
    // Records `values` (count of them, in the option's units) for the
    // option; given twice, the last holds.
    void set(const TermOption& option, const RateTerm& term, const double* values);
    bool empty() const { return given_.empty(); }
    std::vector<RateTermUse> uses() const;

private:
    struct Given {
        const RateTerm* term;
        const TermOption* option;
        double values[2];
    };
    std::vector<Given> given_;
};

// One line per term in force, for --check and the manual's worked cases:
// "gr" or "oblateness: j2 = 0.001, j4 = 0, radius (AU) = 4e-05, ...".
std::vector<std::string> describeTerms(std::span<const RateTermUse> terms);
// A short fingerprint of the terms in force (name and every parameter's
// bits), "" for none: what a checkpoint keeps so that a run resumed without
// the same terms is refused.
std::string termsFingerprint(std::span<const RateTermUse> terms);
// The first term in force that `body` may not carry, with the reason; true
// when every term admits it.
bool termsAdmit(std::span<const RateTermUse> terms, const TermBody& body, TermRefusal& why);

// The seam: the extra terms added to a body's averaged rates. With no term
// the rates are left as they are, bit for bit.
void addRateTerms(std::span<const RateTermUse> terms, const TermBody& body, RateSet& rates);
void addRateTerms(std::span<const RateTermUse> terms, const TermBody& body,
                  EquinoctialRates& rates);

// The body a term sees: `orbit` in radians (its m the body's mass, Msun)
// about a central mass M (Msun); `massive`: whether the body's own mass
// enters its Kepler orbit (a planet of a system) or not (a test body).
TermBody termBody(const ElementSet& orbit, double centralMass, bool massive,
                  std::span<const ElementSet> others = {});
TermBody termBody(const Equinoctial& state, double m, double centralMass, bool massive,
                  std::span<const ElementSet> others = {});

// ---------------------------------------------------------- the model

struct MassiveBody {
    ElementSet orbit;      // a AU, e, angles radians, m Msun
    bool evolving = true;  // false: its orbit stays as given (driftbody's planets)
};

struct SecularModel {
    double mass = 0.0;                           // the central body's mass M, Msun
    double gm = 0.0;                             // GAUSS_K2 * M, AU^3/day^2
    std::vector<MassiveBody> massive;            // planets, in deck order
    std::vector<ElementSet> massless;            // test bodies (their m is 0), radians
    const AveragingMethod* averaging = nullptr;  // never null once made (makeModel)
    std::vector<RateTermUse> terms;              // added in this order
};

// A model about a central mass M (Msun): gm = GAUSS_K2 * M, the default
// averaging, no body and no term.
SecularModel makeModel(double centralMass);

// The equinoctial rate model of a state with the extra terms added: wraps
// the averaged rates of `averaged` for a state of STATE_PER_BODY doubles per
// body, body b with semi-major axis a[b] (AU) and mass m[b] (Msun), whose
// own mass enters its Kepler orbit when `massive`; `fixed`: the massive
// bodies outside the state (planets that do not evolve), which a term sees
// among the others. With no term it forwards every call unchanged.
class TermedRateModel : public RateModel {
public:
    TermedRateModel(RateModel& averaged, std::span<const RateTermUse> terms, double centralMass,
                    std::vector<double> a, std::vector<double> m, bool massive,
                    std::vector<ElementSet> fixed = {});
    void rates(const State& x, State& dxdt) override;

private:
    RateModel& averaged_;
    std::vector<RateTermUse> terms_;
    double centralMass_;
    std::vector<double> a_, m_;
    bool massive_;
    std::vector<ElementSet> fixed_;
};

}  // namespace secular
