// What the two evolutions of the Python package share: the checks of the
// arguments the programs take from their command line and deck, the stop
// between steps on Ctrl-C, and the pool of worker threads.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "secular/integration.h"
#include "secular/model.h"

namespace secdrift_py {

// Thrown by a sink between two steps once Ctrl-C has set the stop flag;
// runReleased then raises KeyboardInterrupt.
struct StopRequested {};

// How a run advances, checked as the programs' --method, --averaging and
// --tolerance check it (ValueError otherwise): a method and an averaging
// of the core's registries; a tolerance only with a method that takes one,
// positive and finite.
struct EvolveChoice {
    secular::IntegrationMethod method = secular::IntegrationMethod::EULER;
    const secular::IntegratorEntry* entry = nullptr;
    const secular::AveragingMethod* averaging = &secular::defaultAveraging();
    bool toleranceGiven = false;
    double tolerance = 0.0;  // as given
};
// The averaging of that name in the core's registry; ValueError otherwise.
const secular::AveragingMethod& averagingArgument(const std::string& name);

EvolveChoice evolveChoice(const std::string& method, const std::string& averaging,
                          bool toleranceGiven, double tolerance);

// The extra rate terms of the programs' --gr, --j2, ... options, given as
// (option name, values) pairs in the options' own units (the package's
// keyword arguments, secdrift._args.term_options); ValueError for a name or
// a count of values the core's table does not have.
using TermArguments = std::vector<std::pair<std::string, std::vector<double>>>;
std::vector<secular::RateTermUse> termsArgument(const TermArguments& given);
// ValueError in the programs' refusal words when a term cannot act on the
// orbit (radians) of `bodyName`.
void refuseTermsFor(std::span<const secular::RateTermUse> terms, const secular::ElementSet& orbit,
                    double centralMass, bool massive, const std::string& bodyName);

// nsteps as a deck holds it (a 32-bit count, not negative): ValueError otherwise.
std::int32_t stepCount(long long nsteps);

// A value no deck can hold (NaN, an infinity), in the form of the programs'
// refusals: "<what> is <value>; <program> reads finite numbers only".
std::string notFinite(const char* program, const std::string& what, double v);

// The first value of the planets (n rows of a, e, i, lnod, lper, m), dt and
// the central mass, in the order the deck readers read them, that no deck
// can hold: its notFinite text, or empty. More than maxPlanets planets are
// refused for their count, right after it is read: empty then.
std::string planetsNotFinite(const char* program, const double* planets, int n, int maxPlanets,
                             double dt, double Mcentral);

// The core's pool of worker threads, started once with a thread for every
// CPU this process may run on (at most secular::MAX_WORKER_THREADS), its
// threads with SIGINT and SIGTERM blocked: they never take the
// interpreter's signals. No signal handler is installed.
void startPool();

}  // namespace secdrift_py
