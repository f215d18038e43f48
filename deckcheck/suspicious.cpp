// Values a deck may legally hold but that a user rarely means: the
// singularities of the default method's rates, negative masses, orbits that
// may cross, and a step too long for the system's secular periods.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "deckcheck/check.h"

namespace deckcheck {

namespace {

constexpr double NEAR_RETROGRADE_DEG = 1.0;  // i within this of 180 degrees
// Steps per shortest secular period below which dt is called long. The
// Euler steps are first order: over one period of the fastest free mode
// (frequency g) they err by the order of g*dt, in phase and in amplitude,
// so 100 steps per period leave errors of several per cent per period
// (measured on the giant planets: 11% in Saturn's smallest e).
constexpr double MIN_STEPS_PER_PERIOD = 100.0;
// The same for rk4, one classical Runge-Kutta step per record. On an
// oscillation of frequency g its stability polynomial 1 + z + z^2/2 + z^3/6
// + z^4/24 (z = i g dt) is off in phase by (g dt)^5/120 per step and in
// modulus by (g dt)^6/144 (Hairer, Norsett & Wanner, Solving ODEs I,
// sec. II.1), so over the 2 pi/(g dt) steps of a period the error is of the
// order of 2 pi (g dt)^4/120 of the oscillation: below 1% from 10 steps per
// period on (0.8% at 10).
constexpr double MIN_RK4_STEPS_PER_PERIOD = 10.0;
// The symplectic method at 10 steps a period (5000 yr for the giants)
// keeps e within ~1e-5 and i within ~0.003 degrees of the converged
// solution over 1 Myr (docs/manual/symplectic.md).
constexpr double MIN_SYMPLECTIC_STEPS_PER_PERIOD = 10.0;
constexpr double TWO_PI = 6.283185307179586;

std::string number(const char* format, double x)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, x);
    return buf;
}

}  // namespace

Orbit orbitOf(const textio::TracedRead& read, std::string who)
{
    Orbit o;
    o.who = std::move(who);
    o.line = read.values[0].line;
    o.a = read.values[0].value;
    o.e = read.values[1].value;
    o.i = read.values[2].value;
    o.m = read.values.size() > 5 ? read.values[5].value : 0.0;
    return o;
}

ReadNames planetLineNames(int planet)
{
    return {"planet " + std::to_string(planet),
            {"a", "e", "i", "lnod", "lper", "m"},
            {"AU", "", "deg", "deg", "deg", "Msun"}};
}

int planetCountOf(const textio::DeckTrace& trace, std::size_t npRead, int most)
{
    if (npRead >= trace.reads.size()) return 0;
    const textio::TracedStop& stop = trace.stop;
    if (stop.line != 0 && !stop.inLabel && npRead + 1 == trace.reads.size()) return 0;
    const double np = trace.reads[npRead].values.at(0).value;
    if (!(np > 0.0)) return 0;
    return np < most ? static_cast<int>(np) : most;
}

void warnSingularElements(Report& report, const Orbit& body, const char* program,
                          const std::string& method)
{
    if (method != "euler") return;  // rk4 and adaptive step non-singular elements
    const std::string todo = std::string("the default method divides by it; run ") + program +
                             " --method rk4 or --method adaptive, which step non-singular elements,"
                             " or start from a small non-zero value";
    if (body.e == 0.0) report.warn(body.line, "e of " + body.who + " is 0", todo);
    if (body.i == 0.0) {
        report.warn(body.line, "i of " + body.who + " is 0 (sin i = 0)", todo);
    }
}

void warnRetrograde(Report& report, const Orbit& body)
{
    const double folded = std::fmod(std::fabs(body.i), 360.0);
    if (std::fabs(folded - 180.0) < NEAR_RETROGRADE_DEG) {
        report.warn(body.line,
                    "i of " + body.who + " is " + number("%.6g", body.i) +
                        " deg, within 1 deg of 180, where sin i vanishes and the node "
                        "and perihelion rates diverge",
                    "check the inclination; the rates there are unreliable");
    }
}

void warnRetrograde(Report& report, const Orbit& body, const char* program,
                    const std::string& method)
{
    if (method != "euler") return;  // the retrograde form is regular at 180 degrees
    const double folded = std::fmod(std::fabs(body.i), 360.0);
    if (std::fabs(folded - 180.0) < NEAR_RETROGRADE_DEG) {
        report.warn(body.line,
                    "i of " + body.who + " is " + number("%.6g", body.i) +
                        " deg, within 1 deg of 180, where sin i vanishes and the node "
                        "and perihelion rates diverge",
                    std::string("the default method divides by it; run ") + program +
                        " --method rk4 or --method adaptive, which step the retrograde form of "
                        "the elements, regular at 180 degrees");
    }
}

void warnNegativeMass(Report& report, const Orbit& planet)
{
    if (planet.m < 0.0) {
        report.warn(
            planet.line,
            "the mass of " + planet.who + " is negative, " + number("%.6g", planet.m) + " Msun",
            "give the mass in solar masses, positive (Jupiter is 9.548e-4)");
    }
}

void warnCrossing(Report& report, const Orbit& a, const Orbit& b)
{
    const double qa = a.a * (1.0 - std::fabs(a.e)), Qa = a.a * (1.0 + std::fabs(a.e));
    const double qb = b.a * (1.0 - std::fabs(b.e)), Qb = b.a * (1.0 + std::fabs(b.e));
    if (!(qa < Qb && qb < Qa)) return;
    report.warn(a.line,
                "the orbits of " + a.who + " (" + number("%.4g", qa) + " to " + number("%.4g", Qa) +
                    " AU from the star) and " + b.who + " (line " + std::to_string(b.line) + ", " +
                    number("%.4g", qb) + " to " + number("%.4g", Qb) + " AU) overlap and may cross",
                "where orbits cross the averaged interaction is singular: check a and e, and "
                "trust no rate near a crossing");
}

void warnLongStep(Report& report, int dtLine, double dt, const std::vector<double>& frequencies,
                  const char* whose, const std::string& method)
{
    if (method == "adaptive") return;  // its steps are its own; dt only spaces the records
    double g = 0.0;
    for (double f : frequencies) {
        if (std::isfinite(f) && std::fabs(f) > g) g = std::fabs(f);
    }
    if (!(g > 0.0) || !std::isfinite(dt)) return;
    const double period = TWO_PI / g;  // years
    const double steps = period / std::fabs(dt);
    const double gdt = g * std::fabs(dt);
    if (method == "symplectic") {
        // The Laplace-Lagrange part is carried exactly at any dt; the
        // splitting errs in the rest by the order of (g*dt)^2 times its
        // share of the rates, which stays small while a step is a small
        // part of the fastest period.
        if (steps >= MIN_SYMPLECTIC_STEPS_PER_PERIOD) return;
        report.warn(
            dtLine,
            "dt = " + number("%.6g", dt) + " yr is long against the shortest secular period of " +
                whose + ", about " + number("%.3g", period) +
                " yr (Laplace-Lagrange theory, from the deck's orbits): " + number("%.3g", steps) +
                " steps per period, and the symplectic steps (one per record) resolve "
                "the nonlinear part of the motion poorly",
            "take dt at most " + number("%.3g", period / MIN_SYMPLECTIC_STEPS_PER_PERIOD) +
                " yr, or use --method adaptive");
        return;
    }
    if (method == "rk4") {
        if (steps >= MIN_RK4_STEPS_PER_PERIOD) return;
        report.warn(
            dtLine,
            "dt = " + number("%.6g", dt) +
                " yr is long against the shortest secular "
                "period of " +
                whose + ", about " + number("%.3g", period) +
                " yr (Laplace-Lagrange theory, from the deck's orbits): " + number("%.3g", steps) +
                " steps per period, and the rk4 steps (one per record) err by the "
                "order of 2 pi (g*dt)^4/120 = " +
                number("%.2g", 100.0 * TWO_PI * gdt * gdt * gdt * gdt / 120.0) +
                "% of the oscillation per period",
            "take dt at most " + number("%.3g", period / MIN_RK4_STEPS_PER_PERIOD) +
                " yr, or use --method adaptive");
        return;
    }
    if (steps >= MIN_STEPS_PER_PERIOD) return;
    const double error = gdt;
    report.warn(
        dtLine,
        "dt = " + number("%.6g", dt) +
            " yr is long against the shortest secular "
            "period of " +
            whose + ", about " + number("%.3g", period) +
            " yr (Laplace-Lagrange theory, from the deck's orbits): " + number("%.3g", steps) +
            " steps per period, and the default Euler "
            "steps err by the order of g*dt = " +
            number("%.2g", 100.0 * error) + "% of the oscillation per period",
        "take dt at most " + number("%.3g", period / MIN_STEPS_PER_PERIOD) +
            " yr, or use --method adaptive");
}

}  // namespace deckcheck
