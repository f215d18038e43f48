// driftbody: the secular evolution of one massless small body under up to
// 15 planets whose orbits never change, by explicit Euler steps, with a
// flag for sampled points of the body's orbit that come within a planet's
// Hill radius of that planet's orbit.
//
// Body table slots: 1 the test body, 2..5 its stepped copies, 6..np+5 the
// planets in deck order (planet p in slot p + 5).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "secular/core.h"
#include "secular/integration.h"
#include "secular/model.h"
#include "textio/deck.h"
#include "textio/process.h"
#include "textio/record_sink.h"

namespace driftbody {

inline constexpr const char* PROGRAM = "driftbody";
inline constexpr const char* DECK_NAME = "driftbody.ent";
inline constexpr const char* OUTPUT_NAME = "driftbody.sal";
inline constexpr const char* RECORD_LAYOUT = "(E15.6,5F9.4,4E15.6,1E18.9,I3,F8.3)";
// The header line is one free-form write of these two texts.
inline constexpr const char* HEADER_FIRST = "T,a,e,i,lnod,lper,de/dt,di/dt,dln/dt,dlp/dt";
inline constexpr const char* HEADER_SECOND = ",Rsec,enc,R/Rmax";

inline constexpr int FIRST_PLANET_SLOT = secular::DRIFTBODY_PROFILE.firstPerturber();  // 6
// Planets take slots 6..20 of the body table.
inline constexpr int MAX_PLANETS = secular::BODY_SLOTS - (FIRST_PLANET_SLOT - 1);  // 15

// Slot of planet number p (1-based, deck order).
constexpr int planetSlot(int p)
{
    return p + (FIRST_PLANET_SLOT - 1);
}

// What the deck fixes for the whole run.
struct RunSettings {
    std::int32_t np = 0;      // planets as read (0 or less: none)
    double dt = 0.0;          // time step, years
    std::int32_t nsteps = 0;  // number of steps (0 or less: none)
    double Mcentral = 0.0;    // mass of the central star, Msun

    // Planets actually present: a negative np counts as none.
    int planets() const { return np > 0 ? np : 0; }
    int lastPlanetSlot() const { return planetSlot(planets()); }
};

// The core's working tables (secular/core.h), owned by the run: bodies in
// the slots above, with rhill of the planet slots; the planets sampled
// once at set-up, slots 1..5 every step; rs = S(c, p), c = 1..5, p = 6..np+5.
using CoreTables = secular::CoreTables;

// One step's record: the elements at T and the rates at those elements.
struct StepRecord {
    double T = 0.0;                    // years
    double a = 0.0, e = 0.0, i = 0.0;  // AU, -, degrees
    double lnod = 0.0, lper = 0.0;     // degrees
    secular::RateSet rates;            // /yr and deg/yr
    double Rsec = 0.0;                 // AU^2/day^2
    std::int32_t enc = 0;              // planet of the last close approach, 0 = none
    double pullRatio = 0.0;            // Rsec/Rmax
};

// Where the time loop stands between two steps: with the body, everything
// the next step and the next record need.
struct LoopState {
    std::int64_t step = 0;     // steps completed
    double T = 0.0;            // time of the last completed step, years (-dt before the first)
    secular::RateSet rates{};  // the last step's rates, applied by the next step
    StepRecord last{};         // the last step's record, written during the next step's sums
    bool written = true;       // whether `last` is on file already (nothing before step 1)
};

struct BodyRun;
struct MethodLoop;  // integrate.h

// Where an evolution puts what it shows, step by step: the program's sink
// writes the console's time lines, "driftbody.sal" and the checkpoint
// (ProgramSink, output.cpp); a library's sink keeps the values. The loops
// call it in the program's order, so the program's bytes are those of a
// loop that writes for itself.
class RunSink {
public:
    virtual ~RunSink() = default;
    // The loop starts, `first` of its `total` steps done already.
    virtual void start(std::int64_t first, std::int64_t total) = 0;
    // The time line of the step at T (years), before that step's record.
    // timeLine and record may run while the worker threads sum: they must
    // not throw and touch nothing but the sink's own output.
    virtual void timeLine(double T) = 0;
    // One step's record, steps in order.
    virtual void record(const StepRecord& r) = 0;
    // A step is complete, with the state a run continued from here needs
    // (the classic loops' or the method loop's). May throw to end the run
    // between steps.
    virtual void stepDone(const BodyRun& run) = 0;
    virtual void stepDone(const MethodLoop& loop) = 0;
    // Every record is out.
    virtual void finish() = 0;
};

// How a run advances (its --method, --averaging and --tolerance).
struct RunChoice {
    secular::IntegrationMethod method = secular::IntegrationMethod::EULER;
    // How the rates are averaged (secular/model.h's registry).
    const secular::AveragingMethod* averaging = &secular::defaultAveraging();
    double tolerance = 0.0;  // adaptive's error goal in force (secular::toleranceInForce)
    std::vector<secular::RateTermUse> terms;  // extra rate terms, added in this order
    // The planets evolve under their mutual rates (rk4 or adaptive only),
    // the test body under them; false: they keep the deck's orbits.
    bool evolvingPlanets = false;
};

// Everything a run keeps.
struct BodyRun {
    // The test body as the run advances it, in the deck's degrees for the
    // whole run (i is never folded into [0, 180]); slot 1 receives its core
    // elements at every step. Its mass stays 0.
    secular::DegreeElements body;
    RunSettings settings;
    CoreTables core;
    secular::Execution execution;  // how every averaging of the run is carried out
    LoopState loop;                // set by startBodyLoop or a resumed checkpoint
};

// What one evaluation at the elements of slot 1 gives.
struct BodyRates {
    double Rsec = 0.0;       // averaged disturbing function of slot 1, AU^2/day^2
    double Rmax = 0.0;       // largest GAUSS_K2*m/d over all five test slots, AU^2/day^2
    std::int32_t enc = 0;    // planet of the last close approach in loop order, 0 = none
    secular::RateSet rates;  // dedt (/yr), didt, dlnoddt, dlperdt (deg/yr)
};

// Reads "driftbody.ent": the test body in degrees, the planet slots (their
// core elements) and the run settings.
// More than MAX_PLANETS planets is refused right after np is read; a planet
// orbit Kepler's equation cannot be solved for is refused once the deck is
// closed, and so is a run whose rates could only be non-finite
// (ratelessBody). Either way nothing has been written. `trace`, when given,
// watches the reads for --check; a refusal is then thrown, for the check to
// report the deck before it.
void readBodyDeck(secular::BodyTable& bodies, secular::DegreeElements& body, RunSettings& settings,
                  textio::DeckTrace* trace = nullptr);

// With nsteps >= 1, the refusal of a central mass or a test-body a that is
// not positive and finite, and of a test body with |e| >= 1 or e not finite
// at the start: every rate of such a run would be non-finite. (An evolution
// that reaches e >= 1 later is carried on and recorded.) None otherwise.
std::optional<textio::Refusal> ratelessBody(const secular::DegreeElements& test,
                                            const RunSettings& settings);

// --check: reads the deck as readBodyDeck does and prints it as read with
// its warnings, whose step advice fits `method` ("euler", "rk4",
// "adaptive"); exit 0 clean, 4 warnings. A deck a run refuses gets the
// run's refusal after the listing, one whose reading fails the line where it
// stopped, what was due there and the likely cause (exit 5).
// `reportUnder` (--check --report): a last section of the test body's
// conserved quantities at the deck's start under that averaging (and the
// planets' own when `evolvingPlanets`); null: none.
[[noreturn]] void checkBodyDeck(secular::BodyTable& bodies, secular::DegreeElements& body,
                                RunSettings& settings, const std::string& method,
                                std::span<const secular::RateTermUse> terms = {},
                                const secular::AveragingMethod* reportUnder = nullptr,
                                bool evolvingPlanets = false);

// Hill radii of the planet slots, then each planet sampled once in mean
// longitude with N = 100; the samples serve every step.
void preparePlanets(CoreTables& core, const RunSettings& settings);

// A run given as values instead of a deck: the test body and np planets
// (a AU, e, i, lnod, lper degrees; planet m in solar masses) as a deck
// writes them, dt (years), nsteps and Mcentral (solar masses). Fills what
// readBodyDeck fills and prepares the planets (preparePlanets); or gives the
// refusal readBodyDeck would end the run with, in its order, and the run is
// not to be used. The values must be finite. The loops are not started.
std::optional<textio::Refusal> setUpBodyRun(BodyRun& run, const secular::DegreeElements& body,
                                            const secular::DegreeElements* planets, int np,
                                            double dt, std::int32_t nsteps, double Mcentral);

// A run set up afresh (setUpBodyRun, or a deck and preparePlanets) from its
// start: both loops started, then evolveBodyAs into `sink`. Orbits that
// come to meet under the rings throw textio::Refusal.
void evolveFreshBody(BodyRun& run, const RunChoice& choice, RunSink& sink);

// Opens "driftbody.sal" for appending and writes the header line through
// `file`, the run's record sink, whose ledger counts it. The file stays
// open for the whole run.
void openBodyOutput(textio::FixedColumnSink& file);

// The loop state before step 1: T = -dt, zero rates, no record pending.
void startBodyLoop(BodyRun& run);

// --- the checkpoint "driftbody.ckp" (checkpoint.cpp) ---
inline constexpr const char* CHECKPOINT_NAME = "driftbody.ckp";
// The run's evolving state, bit for bit, as checkpoint words: the body, T,
// the rates, whether the last record is written, and that record.
inline constexpr int CHECKPOINT_WORDS = 24;
void packBodyRun(const BodyRun& run, std::uint64_t* words);
// False when `count` is not the layout's.
bool unpackBodyRun(BodyRun& run, const std::uint64_t* words, int count);
// The state after run.loop.step steps to the checkpoint (the file written
// when its interval has passed, or at once when `now`).
void publishBodyRun(const BodyRun& run, bool now = false);

// The one-shot normalisation of a step, each test made once in this order:
// i < 0, e < 0, then lnod and lper each brought back by at most one turn,
// the upper test first and inclusive: exactly 360 becomes 0. (driftsys's
// normaliseElements tests the lower bound first and keeps exactly 360.)
void normaliseBody(secular::DegreeElements& body);

// The classic loop's advance of a step: x = (rate*dt) + x with the rates of
// the previous step (the last printed digits of the elements depend on this
// grouping), then normaliseBody. dt in years.
void advanceEuler(secular::DegreeElements& body, const secular::RateSet& rates, double dt);

// Rsec, Rmax, enc and the four rates at the elements slot 1 holds. Remakes
// slots 2..5 and the samples of slots 1..5; never changes a planet. Run as
// `how` says: its caller work, when given, runs once on this thread while
// the worker threads sum (evolveBody writes the previous step's record and
// this step's time line then), and must touch nothing but the output.
BodyRates testBodyRates(CoreTables& core, const RunSettings& settings,
                        const secular::Execution& how = {});

// The classic Euler loop, the same for every averaging: nsteps steps, one
// time line and one record each, into `sink`; each step's rates are the
// classical rates of `averaged` at the body's elements with `terms` added.
// A recorded orbit that meets a planet's throws textio::Refusal
// (refuseMeeting), before its record.
// Under an averaging whose rates without meaning are not-a-numbers, an
// angle whose rate was one at the last record stays where it was.
void evolveBody(BodyRun& run, const secular::AveragingMethod& averaging,
                secular::FixedPlanetRates& averaged, std::span<const secular::RateTermUse> terms,
                RunSink& sink);

// Throws the refusal of a run whose test body's orbit meets planet
// `planet`'s (1-based; 0 when no planet is named), up to whoever reports it
// (the program: refuseDeck).
[[noreturn]] void refuseMeeting(int planet);

// The planets of the run (their core elements), which never move.
std::vector<secular::ElementSet> fixedPlanets(const BodyRun& run);
// The extra terms added to `rates`, the averaged rates at the body's
// elements (run.body), through the core's seam; none: no change.
void addBodyTerms(const BodyRun& run, std::span<const secular::RateTermUse> terms,
                  secular::RateSet& rates);

// The program's sink: the time lines on the console (those of steps whose
// records a resumed run finds on file already left out) and the records
// appended to the open "driftbody.sal"; at the end the file closed. The
// checkpoint and the progress line are observers beside it.
// One step's record, as the fields of RECORD_LAYOUT, into `sink`: the
// programs' fixed-column file and the Python package's arrays alike.
void commitStepRecord(textio::RecordSink& sink, const StepRecord& r);

class ProgramSink : public RunSink {
public:
    // Where the records go: the output file, which --resume continues.
    textio::FixedColumnSink& records() { return file_; }
    void start(std::int64_t first, std::int64_t total) override;
    void timeLine(double T) override;
    void record(const StepRecord& r) override;
    void stepDone(const BodyRun& run) override;
    void stepDone(const MethodLoop& loop) override;
    void finish() override;

private:
    textio::FixedColumnSink file_{OUTPUT_NAME};
};

// Beside the program's sink: the checkpoint, which publishes each completed
// step's state and is removed once every record is out.
class CheckpointObserver : public RunSink {
public:
    void start(std::int64_t, std::int64_t) override {}
    void timeLine(double) override {}
    void record(const StepRecord&) override {}
    void stepDone(const BodyRun& run) override;
    void stepDone(const MethodLoop& loop) override;
    void finish() override;
};

// Beside the program's sink: the progress line on a terminal.
class ProgressObserver : public RunSink {
public:
    void start(std::int64_t first, std::int64_t total) override;
    void timeLine(double) override {}
    void record(const StepRecord&) override {}
    void stepDone(const BodyRun& run) override;
    void stepDone(const MethodLoop& loop) override;
    void finish() override {}
};

// Beside the program's sink under --report: the run's first and last
// records (a resumed run: the first it gives), whose elements and Rsec
// the report's quantities come from.
class ReportObserver : public RunSink {
public:
    void start(std::int64_t, std::int64_t) override {}
    void timeLine(double) override {}
    void record(const StepRecord& r) override;
    void stepDone(const BodyRun&) override {}
    void stepDone(const MethodLoop&) override {}
    void finish() override {}
    bool seen() const { return seen_; }
    const StepRecord& first() const { return first_; }
    const StepRecord& last() const { return last_; }

private:
    bool seen_ = false;
    StepRecord first_, last_;
};

// --report at a run's end (report.cpp), on standard error: the test body's
// energy E and angular momentum h (secular/invariants.h) at the first and
// the last record and which of them the run conserves; under evolving
// planets also the planets' L, AMD and H at those times (`planetsAtEnd`,
// the planets at the last record; unused under fixed planets).
void reportBodyRun(const BodyRun& run, const RunChoice& choice, const ReportObserver& records,
                   std::span<const secular::ElementSet> planetsAtEnd);

// A run's sink and its observers, each told everything, in the order given.
class RunSinks : public RunSink {
public:
    explicit RunSinks(std::vector<RunSink*> all) : all_(std::move(all)) {}
    void start(std::int64_t first, std::int64_t total) override;
    void timeLine(double T) override;
    void record(const StepRecord& r) override;
    void stepDone(const BodyRun& run) override;
    void stepDone(const MethodLoop& loop) override;
    void finish() override;

private:
    std::vector<RunSink*> all_;
};

}  // namespace driftbody
