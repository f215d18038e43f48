// Deck checking (--check): the deck as a program understood it, one line
// per value with its name, unit and deck line, then warnings, each with its
// deck line and what to do. The deck is read by the programs' own reader
// with a trace attached (textio/deck.h); nothing is created or written.
//
// Exit status: 0 for a clean deck, EXIT_DECK_WARNINGS for a deck with
// warnings. A deck a run refuses gets its listing and the reader's warnings,
// then the run's refusal and status. A deck whose reading fails where a run
// would fail gets what was read up to there, the line where reading stopped,
// what was expected there and the likely cause, and EXIT_DECK_UNREADABLE.
#pragma once

#include <span>

#include "secular/model.h"

#include <complex>
#include <string>
#include <vector>

#include "textio/deck.h"
#include "textio/process.h"

namespace deckcheck {

inline constexpr int EXIT_DECK_WARNINGS = 4;
inline constexpr int EXIT_DECK_UNREADABLE = 5;

// Names of the values of one value read, in order: "a", "e", ...
struct ReadNames {
    std::string subject;             // "planet 2", "test body", or "" for a setting
    std::vector<std::string> names;  // one per value
    std::vector<std::string> units;  // one per value ("" for a pure number)
};

class Report {
public:
    // `names` gives one entry per traced value read, in deck order.
    Report(const char* program, const char* deckName, const textio::DeckTrace& trace,
           std::vector<ReadNames> names);

    // The deck line of value k of read r.
    int lineOf(std::size_t read, std::size_t value) const;
    // A value's full name, "planet 2 e".
    std::string nameOf(std::size_t read, std::size_t value) const;

    void warn(int line, const std::string& what, const std::string& todo);
    // Lines printed after the listing, before the warnings.
    void addSection(const std::vector<std::string>& lines);

    // The warnings the reader's trace shows: text after the last value, a '/'
    // that ended a read, a read that went on to the next line, an integer
    // written with an exponent or given by a repeat count, a number that
    // ends at a second point or a decimal comma, junk glued to a number, and
    // numbers after the deck's last read.
    void addReaderWarnings();
    // A label line that holds numbers where the planet lines end: the planet
    // count `np` (read `npRead`) does not match the planet lines.
    void checkPlanetCount(std::size_t npRead, std::size_t labelAfterPlanets);

    // Prints the listing and the warnings on standard output; exit 0 or 4.
    [[noreturn]] void finish();
    // For a deck whose reading stopped (trace.stop): the values read before,
    // the reader's warnings, then the line where reading stopped, what was
    // expected there and the likely cause; exit EXIT_DECK_UNREADABLE. The
    // planet count is read `npRead`, its planet lines are the reads after
    // it, and `labelAfterPlanets` is the label line after them (past the
    // last label when there is none).
    [[noreturn]] void finishStopped(std::size_t npRead, std::size_t labelAfterPlanets);
    // For a deck a run refuses: the listing and the reader's warnings (a
    // decimal comma that shifted a value, say), then the refusal on standard
    // error with the run's words and status.
    [[noreturn]] void finishRefused(const textio::Refusal& refusal);

private:
    void putListing() const;
    void putWarnings();
    std::vector<std::string> stopLines(std::size_t npRead, std::size_t labelAfterPlanets) const;
    std::string warningCount() const;

    std::string program_;
    std::string deckName_;
    const textio::DeckTrace& trace_;
    std::vector<ReadNames> names_;
    struct Warning {
        int line;          // deck line it is about
        std::string text;  // the whole line of the report
    };
    std::vector<Warning> warnings_;
    std::vector<std::string> sections_;
};

// --- values that read fine but are suspicious (suspicious.cpp) ---

// One orbit as the deck gives it, for the warnings.
struct Orbit {
    std::string who;    // "the test body", "planet 3"
    int line = 0;       // its deck line
    double a = 0.0;     // semi-major axis, AU
    double e = 0.0;     // eccentricity
    double i = 0.0;     // inclination, degrees
    double m = 0.0;     // mass, Msun (0 for a small body)
    double lnod = 0.0;  // longitude of the node, degrees
    double lper = 0.0;  // longitude of perihelion, degrees
};

// The orbit of an element line as read: a, e, i (degrees), and m when the
// line has a sixth value (a planet's).
Orbit orbitOf(const textio::TracedRead& read, std::string who);
// The names and units of the six values of planet line `planet` (1-based).
ReadNames planetLineNames(int planet);

// The planet count as read by read `npRead` (0 when not read, or negative),
// at most `most`: how many planet reads a deck's names are made for.
int planetCountOf(const textio::DeckTrace& trace, std::size_t npRead, int most);

// e = 0 or i = 0 for a body whose rates the default method computes: the
// perihelion and node rates divide by e and sin i. Nothing under --method
// rk4 or adaptive (`method`, as the command line names it), which step
// non-singular elements.
void warnSingularElements(Report& report, const Orbit& body, const char* program,
                          const std::string& method);
// i within a degree of 180: sin i vanishes again.
void warnRetrograde(Report& report, const Orbit& body);
// The same for a body that `program` evolves under `method` (as the command
// line names it): the default method divides by sin i, and the advice is
// rk4 or adaptive, which step the retrograde form of the elements, regular
// at 180 degrees; under those nothing is singular there and nothing is said.
void warnRetrograde(Report& report, const Orbit& body, const char* program,
                    const std::string& method);
// A section naming the extra rate terms in force and their parameters (none:
// no section, so a run without them reports as it always has).
void addTermsSection(Report& report, std::span<const secular::RateTermUse> terms);
void warnNegativeMass(Report& report, const Orbit& planet);
// Two orbits whose distance ranges [a(1-e), a(1+e)] overlap may cross,
// where the averaged interaction is singular.
void warnCrossing(Report& report, const Orbit& a, const Orbit& b);
// dt against the shortest secular period of the system's free modes
// (Laplace-Lagrange theory): `frequencies` in rad/yr. The bound and the
// error estimate are those of the method in force, "euler" or "rk4" (one
// step per record each); "adaptive" chooses its own steps and meets its
// tolerance whatever dt is, and gets no warning.
void warnLongStep(Report& report, int dtLine, double dt, const std::vector<double>& frequencies,
                  const char* whose, const std::string& method);

// --- Laplace-Lagrange frequencies (secular_periods.cpp) ---

// The free precession rate A of a massless body at `a` under fixed planets
// (Murray & Dermott eq. 7.55), rad/yr; its node regresses at -A.
double testBodyFrequency(double a, double Mcentral, const std::vector<Orbit>& planets);
// The eigenfrequencies g_k and s_k of the planets' secular matrices A and B
// (Murray & Dermott eqs. 7.9-7.12), rad/yr. Empty when the theory does not
// apply (a planet with a <= 0 or a negative mass, two equal a).
std::vector<double> systemFrequencies(double Mcentral, const std::vector<Orbit>& planets);

// The planets' secular modes in Laplace-Lagrange theory: the eigenvalues
// and eigenvectors of A (perihelia) and B (nodes) (Murray & Dermott eqs.
// 7.9-7.12), and the amplitude of each mode in each planet's signal from
// the orbits' e, i, lnod, lper (eqs. 7.41, 7.48): z_j = e exp(i lper) =
// sum_k V_jk c_k exp(i g_k t) with c = V^-1 z(0); zeta = sin(i/2)
// exp(i lnod) likewise with B, to first order in e and sin(i/2) as the
// theory is. Mode k is planet k's: the assignment of modes to planets that
// maximises the product of each planet's eigenvector component over its
// largest (secular::matchModes), so that B's zero mode (the invariable
// plane) goes to the planet it rules most.
struct LaplaceLagrangeModes {
    bool valid = false;                                 // false: as systemFrequencies' empty
    std::vector<double> g, s;                           // [k] rad/yr
    std::vector<std::vector<double>> gVector, sVector;  // [k][j] largest |component| +1
    std::vector<std::vector<std::complex<double>>> gAmplitude, sAmplitude;  // [k][j] V_jk c_k
};
LaplaceLagrangeModes laplaceLagrangeModes(double Mcentral, const std::vector<Orbit>& planets);
// The report's section of the modes: frequencies in arcsec/yr, periods,
// eigenvectors and amplitudes.
std::vector<std::string> modeSection(const LaplaceLagrangeModes& modes);

}  // namespace deckcheck
