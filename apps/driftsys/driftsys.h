// driftsys: the secular evolution of up to 16 planets that perturb each
// other, by synchronous explicit Euler steps. Each step prints its time,
// appends one record per planet to "evolucion.sal", and only then computes
// every planet's rates from that one snapshot of the system.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>
#include <vector>

#include "secular/core.h"
#include "secular/integration.h"
#include "secular/model.h"
#include "textio/deck.h"
#include "textio/process.h"
#include "textio/record_sink.h"

namespace driftsys {

inline constexpr const char* PROGRAM = "driftsys";
inline constexpr const char* DECK_NAME = "driftsys.ent";
inline constexpr const char* OUTPUT_NAME = "evolucion.sal";
inline constexpr const char* RECORD_LAYOUT = "(E12.5,I3,F8.5,3F9.4,E18.10)";
// Planet p's call fills slot 1, four copies and np - 1 perturbers: np + 4
// slots out of the 20 of a BodyTable.
inline constexpr int MAX_PLANETS = secular::BODY_SLOTS - 4;
inline constexpr int TABLE_ENTRIES = secular::BODY_SLOTS;  // planet and rate tables

// The planets in deck order, p = 1..np. Unlike a BodyTable slot, the angles
// stay in degrees for the whole run; they become radians only when a planet
// is copied into a working slot (secular::coreElements).
struct PlanetTable {
    int np = 0;  // planets in use (0 or less: none)
    secular::DegreeElements& planet(int p)
    {
        assert(p >= 1 && p <= TABLE_ENTRIES);
        return entry_[p - 1];
    }
    const secular::DegreeElements& planet(int p) const
    {
        assert(p >= 1 && p <= TABLE_ENTRIES);
        return entry_[p - 1];
    }

private:
    secular::DegreeElements entry_[TABLE_ENTRIES] = {};  // a and m never change
};

struct RunSettings {
    double dt = 0.0;          // time step, years
    std::int32_t nsteps = 0;  // number of steps
    double Mcentral = 0.0;    // mass of the central star, Msun
};

// The core's working tables (secular/core.h), for one plain averaging.
using CoreTables = secular::CoreTables;

// The tables of a whole step evaluated at once (secular/core.h). About
// 1.3 MB: give this static storage.
using StepTables = secular::MutualStepTables;
static_assert(MAX_PLANETS <= secular::MAX_MUTUAL_BODIES);

struct SystemRun;
struct MethodLoop;  // integrate.h

// Where an evolution puts what it shows, step by step: the program's sink
// writes the console's time lines, "evolucion.sal" and the checkpoint
// (ProgramSink); a library's sink keeps the values. The loops call it in
// the program's order, so the program's bytes are those of a loop that
// writes for itself.
class RunSink {
public:
    virtual ~RunSink() = default;
    // The loop starts, `first` of its `total` steps done already.
    virtual void start(std::int64_t first, std::int64_t total) = 0;
    // The time line of the step at t (years), before that step's records.
    // timeLine and records may run while the worker threads sum: they must
    // not throw and touch nothing but the sink's own output.
    virtual void timeLine(double t) = 0;
    // One step's records: every planet of the table at clock t, each with
    // the last field lastRsec (AU^2/day^2).
    virtual void records(const PlanetTable& planets, double t, double lastRsec) = 0;
    // Whether the sink wants every planet's own Rsec at the elements of
    // each step's records; if so everyRsec hands them over, Rsec[p - 1]
    // (AU^2/day^2) for p = 1..np, after the records of the step (under
    // Euler once the step's rates are known, lastRsec of the next step
    // being Rsec[np - 1]).
    virtual bool wantsEveryRsec() const { return false; }
    virtual void everyRsec(const double* /*Rsec*/, int /*np*/) {}
    // A step is complete, with the state a run continued from here needs
    // (the classic loops' or the method loop's). May throw to end the run
    // between steps.
    virtual void stepDone(const SystemRun& run) = 0;
    virtual void stepDone(const SystemRun& run, const MethodLoop& loop) = 0;
    // Every record is out.
    virtual void finish() = 0;
};

// The program's sink: the time lines on the console (those of steps whose
// records a resumed run finds on file already left out) and
// writeStepRecords. The checkpoint and the progress line are observers
// beside it.
class ProgramSink : public RunSink {
public:
    explicit ProgramSink(int np) : np_(np) {}
    void start(std::int64_t first, std::int64_t total) override;
    void timeLine(double t) override;
    void records(const PlanetTable& planets, double t, double lastRsec) override;
    void stepDone(const SystemRun& run) override;
    void stepDone(const SystemRun& run, const MethodLoop& loop) override;
    void finish() override;
    // Where the records go: the output file, which --resume continues.
    textio::FixedColumnSink& records() { return file_; }

private:
    int np_;  // planets in use (0 or less: none)
    textio::FixedColumnSink file_{OUTPUT_NAME};
};

// Beside the program's sink: the checkpoint, which publishes each completed
// step's state and is removed once every record is out.
class CheckpointObserver : public RunSink {
public:
    void start(std::int64_t, std::int64_t) override {}
    void timeLine(double) override {}
    void records(const PlanetTable&, double, double) override {}
    void stepDone(const SystemRun& run) override;
    void stepDone(const SystemRun& run, const MethodLoop& loop) override;
    void finish() override;
};

// Beside the program's sink: the progress line on a terminal.
class ProgressObserver : public RunSink {
public:
    void start(std::int64_t first, std::int64_t total) override;
    void timeLine(double) override {}
    void records(const PlanetTable&, double, double) override {}
    void stepDone(const SystemRun& run) override;
    void stepDone(const SystemRun& run, const MethodLoop& loop) override;
    void finish() override {}
};

// A run's sink and its observers, each told everything, in the order given;
// every planet's Rsec is formed when any of them wants it.
class RunSinks : public RunSink {
public:
    explicit RunSinks(std::vector<RunSink*> all) : all_(std::move(all)) {}
    void start(std::int64_t first, std::int64_t total) override;
    void timeLine(double t) override;
    void records(const PlanetTable& planets, double t, double lastRsec) override;
    bool wantsEveryRsec() const override;
    void everyRsec(const double* Rsec, int np) override;
    void stepDone(const SystemRun& run) override;
    void stepDone(const SystemRun& run, const MethodLoop& loop) override;
    void finish() override;

private:
    std::vector<RunSink*> all_;
};

// How a run advances (its --method, --averaging and --tolerance).
struct RunChoice {
    secular::IntegrationMethod method = secular::IntegrationMethod::EULER;
    // How the rates are averaged (secular/model.h's registry).
    const secular::AveragingMethod* averaging = &secular::defaultAveraging();
    double tolerance = 0.0;  // adaptive's error goal in force (secular::toleranceInForce)
    std::vector<secular::RateTermUse> terms;  // extra rate terms, added in this order
};

// Everything a run keeps between steps.
struct SystemRun {
    PlanetTable planets;
    RunSettings settings;
    secular::RateSet rates[TABLE_ENTRIES] =
        {};                        // rates[p - 1]: planet p's rates of the previous step
    double t = 0.0;                // clock, years
    double lastRsec = 0.0;         // last planet's Rsec of the previous step, AU^2/day^2
    std::int64_t stepsDone = 0;    // steps completed
    secular::Execution execution;  // how every step's averagings are carried out
};

// One planet's classic rates and Rsec at one step.
struct MutualResult {
    secular::RateSet rates;  // dedt (/yr), didt, dlnoddt, dlperdt (deg/yr)
    double Rsec = 0.0;       // due to all the other planets, AU^2/day^2
};

// Reads "driftsys.ent" into the planet table and the run settings. A deck of
// more than MAX_PLANETS planets is refused right after np is read, and one
// whose rates could only be non-finite once it is closed (ratelessSystem).
// `trace`, when given, watches the reads for --check; a refusal is then
// thrown, for the check to report the deck before it.
void readSystemDeck(PlanetTable& planets, RunSettings& settings,
                    textio::DeckTrace* trace = nullptr);

// The first planet, in deck order, that an extra rate term cannot act on
// (a pericentre inside the central body's radius, a divisor too small for
// the second order), with the others it sees: the refusal a run and --check
// both give. None when every term admits every planet.
std::optional<textio::Refusal> termRefusalOfPlanets(const PlanetTable& planets,
                                                    const RunSettings& settings,
                                                    std::span<const secular::RateTermUse> terms);

// --osculating: the deck's planets, read as heliocentric osculating
// elements at its epoch with the mean longitudes `longitudes` (degrees, deck
// order), replaced by their mean elements (osculating.cpp). The refusal of a
// count of longitudes that is not the deck's planets', a planet without a
// positive mass, a pair too near a commensurability for the conversion's
// small divisors, or mean elements no run can take; none once converted.
std::optional<textio::Refusal> meanFromOsculatingDeck(PlanetTable& planets,
                                                      const RunSettings& settings,
                                                      std::span<const double> longitudes);

// With nsteps >= 1 and a planet to compute, the refusal of a planet a or a
// central mass that is not positive and finite: every rate would be
// non-finite. None otherwise.
std::optional<textio::Refusal> ratelessSystem(const PlanetTable& planets,
                                              const RunSettings& settings);

// A run given as values instead of a deck: np planets (a AU, e, i, lnod,
// lper degrees, m solar masses) as a deck writes them, dt (years), nsteps
// and Mcentral (solar masses). Fills what readSystemDeck fills and sets the
// rates, the clock and lastRsec to zero as main does; or gives the refusal
// readSystemDeck would end the run with, in its order, and the run is not
// to be used. The values must be finite. The loops are not started.
std::optional<textio::Refusal> setUpSystemRun(SystemRun& run,
                                              const secular::DegreeElements* planets, int np,
                                              double dt, std::int32_t nsteps, double Mcentral);

// --check: reads the deck as readSystemDeck does and prints it as read with
// its warnings, whose step advice fits `method` ("euler", "rk4",
// "adaptive"); exit 0 clean, 4 warnings. A deck a run refuses gets the
// run's refusal after the listing, one whose reading fails the line where it
// stopped, what was due there and the likely cause (exit 5).
// `reportUnder` (--check --report): a last section of the conserved
// quantities at the deck's start under that averaging; null: none. With
// `osculatingLongitudes` (--osculating) the planets are converted to mean
// elements as a run converts them, refused alike, and listed.
[[noreturn]] void checkSystemDeck(PlanetTable& planets, RunSettings& settings,
                                  const std::string& method,
                                  std::span<const secular::RateTermUse> terms = {},
                                  const secular::AveragingMethod* reportUnder = nullptr,
                                  const std::vector<double>* osculatingLongitudes = nullptr);

// The six strict one-shot tests that put a planet's degree values right:
// non-negative i and e, lnod and lper moved by at most one turn, the lower
// bound tested first: exactly 0 and exactly 360 stay. (driftbody's
// normaliseBody tests the upper bound first and turns 360 into 0.)
void normaliseElements(secular::DegreeElements& planet);

// One record per planet at clock t with last field lastRsec, into `sink`:
// the program's fixed-column file (ProgramSink opens "evolucion.sal" for
// them and closes it again) and the Python package's arrays alike.
void commitStepRecords(textio::RecordSink& sink, const PlanetTable& planets, double t,
                       double lastRsec);

// Every planet p = 1..np's rates and Rsec into out[p - 1], each planet
// sampled once for the whole step (the same bits as one plain averaging per
// planet, tests/support/mutual_rates.h),
// run as `how` says: its caller work, when given, runs once on this thread
// while the worker threads sum, and may read the planet table at most.
void stepRates(const PlanetTable& planets, double Mcentral, StepTables& tables, MutualResult* out,
               const secular::Execution& how = {});

// The classic loop's synchronous Euler advance: every planet moves by dt
// with the rates of the same earlier snapshot, run.rates, and is then
// normalised.
void advanceEuler(SystemRun& run);

// The end of a classic step: the rates of all[p - 1] with `terms` added
// (the core's seam, at the planets' elements now in the table) become
// run.rates for the next step, planet np's Rsec its lastRsec, every
// planet's Rsec goes to the sink when everyRsec, and the step counts as
// done.
void adoptStepRates(SystemRun& run, std::int64_t step, const MutualResult* all,
                    std::span<const secular::RateTermUse> terms, RunSink& sink, bool everyRsec);

// Every planet's core elements (radians), p = 1..np in order.
std::vector<secular::ElementSet> planetElements(const PlanetTable& planets);

// The classic Euler loop, the same for every averaging: the steps after
// run.stepsDone up to settings.nsteps on the run state, into `sink`, the
// rates being the classical ones of `averaged` (made by `averaging`) at
// each step's elements with `terms` added. Its caller work (the step's time
// line and records) may read the planet table at most. Orbits that meet
// throw textio::Refusal, after the step's records; under an averaging whose
// rates without meaning are not-a-numbers, such an angle stays where it is.
void evolveSystem(SystemRun& run, const secular::AveragingMethod& averaging,
                  secular::MutualRates& averaged, std::span<const secular::RateTermUse> terms,
                  RunSink& sink);

// A run set up afresh (setUpSystemRun, or a deck and main's zero rates and
// clock) from its start: the rate model and the method loop started as
// `choice` needs, then the evolution into `sink`. Orbits that come to meet
// under the rings throw textio::Refusal.
void evolveFreshSystem(SystemRun& run, const RunChoice& choice, RunSink& sink);

// --- the checkpoint "driftsys.ckp" (checkpoint.cpp) ---
inline constexpr const char* CHECKPOINT_NAME = "driftsys.ckp";
// The run's evolving state, bit for bit, as checkpoint words: the clock,
// lastRsec, then each planet's e, i, lnod, lper and its four rates.
int checkpointWords(const SystemRun& run);
void packSystemRun(const SystemRun& run, std::uint64_t* words);
// False when `count` is not the layout's for the deck's planets.
bool unpackSystemRun(SystemRun& run, const std::uint64_t* words, int count);
// The state after run.stepsDone steps to the checkpoint (the file written when
// its interval has passed, or at once when `now`).
void publishSystemRun(const SystemRun& run, bool now = false);

}  // namespace driftsys
