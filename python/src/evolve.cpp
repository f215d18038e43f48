// The argument checks and the thread pool of the Python package's
// evolutions (evolve.h).
#include "evolve.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "secular/core.h"
#include "textio/args.h"

namespace py = pybind11;

namespace secdrift_py {

const secular::AveragingMethod& averagingArgument(const std::string& name)
{
    const secular::AveragingMethod* a = secular::averagingNamed(name);
    if (a == nullptr) {
        throw py::value_error("averaging: expected one of " +
                              secular::averagingNameList(", ", ", ") + ", got '" + name + "'");
    }
    return *a;
}

std::vector<secular::RateTermUse> termsArgument(const TermArguments& given)
{
    secular::TermChoice choice;
    for (const auto& [name, values] : given) {
        const secular::RateTerm* term = nullptr;
        const secular::TermOption* option = secular::termOptionNamed(name, &term);
        if (option == nullptr) throw py::value_error(name + ": not an extra rate term's option");
        if (static_cast<int>(values.size()) != option->count) {
            throw py::value_error(name + ": expected " + std::to_string(option->count) +
                                  " value(s), got " + std::to_string(values.size()));
        }
        for (double v : values) {
            if (!std::isfinite(v)) throw py::value_error(name + ": expected finite numbers");
        }
        choice.set(*option, *term, values.data());
    }
    return choice.uses();
}

void refuseTermsFor(std::span<const secular::RateTermUse> terms, const secular::ElementSet& orbit,
                    double centralMass, bool massive, const std::string& bodyName)
{
    if (auto why = textio::termRefusal(terms, orbit, centralMass, massive, bodyName)) {
        throw py::value_error(why->text());
    }
}

EvolveChoice evolveChoice(const std::string& method, const std::string& averaging,
                          bool toleranceGiven, double tolerance)
{
    EvolveChoice c;
    const secular::IntegratorEntry* entry = secular::integratorNamed(method);
    if (entry == nullptr) {
        throw py::value_error("method: expected one of " + secular::integratorNameList(", ", ", ") +
                              ", got '" + method + "'");
    }
    c.method = entry->method;
    c.entry = entry;
    c.averaging = &averagingArgument(averaging);
    if (toleranceGiven) {
        if (!entry->takesTolerance) {
            throw py::value_error(
                "tolerance: goes with method=\"adaptive\" or \"symplectic\" only");
        }
        if (!std::isfinite(tolerance) || !(tolerance > 0.0)) {
            char number[64];
            std::snprintf(number, sizeof number, "%.17g", tolerance);
            throw py::value_error(std::string("tolerance: takes a positive number, not ") + number);
        }
        if (tolerance < secular::MIN_TOLERANCE) {
            char number[64], least[64];
            std::snprintf(number, sizeof number, "%.17g", tolerance);
            std::snprintf(least, sizeof least, "%g", secular::MIN_TOLERANCE);
            throw py::value_error(std::string("tolerance: ") + number + " is below " + least +
                                  ", the smallest error goal doubles can meet");
        }
    }
    c.toleranceGiven = toleranceGiven;
    c.tolerance = tolerance;
    return c;
}

std::int32_t stepCount(long long nsteps)
{
    if (nsteps < 0 || nsteps > INT32_MAX) {
        throw py::value_error("nsteps: expected 0 to 2147483647 steps, got " +
                              std::to_string(nsteps));
    }
    return static_cast<std::int32_t>(nsteps);
}

std::string notFinite(const char* program, const std::string& what, double v)
{
    char number[64];
    std::snprintf(number, sizeof number, "%.17g", v);
    return what + " is " + number + "; " + program + " reads finite numbers only";
}

std::string planetsNotFinite(const char* program, const double* planets, int n, int maxPlanets,
                             double dt, double Mcentral)
{
    static const char* const PLANET[] = {"a", "e", "i", "lnod", "lper", "m"};
    if (n > maxPlanets) return {};
    for (int p = 0; p < n; ++p) {
        for (int c = 0; c < 6; ++c) {
            const double v = planets[p * 6 + c];
            if (!std::isfinite(v)) {
                return notFinite(program,
                                 std::string(PLANET[c]) + " of planet " + std::to_string(p + 1), v);
            }
        }
    }
    if (!std::isfinite(dt)) return notFinite(program, "dt (years)", dt);
    if (!std::isfinite(Mcentral))
        return notFinite(program, "central mass (solar masses)", Mcentral);
    return {};
}

void startPool()
{
    // Later calls change nothing: the pool is made once per process.
    secular::startWorkers(0);
}

}  // namespace secdrift_py
