#include "point.h"

#include "textio/args.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>

#include "textio/process.h"

namespace pointgrad {

using secular::DEG;

namespace {

const secular::CoreProfile& PROFILE = secular::POINTGRAD_PROFILE;

// Slot 1 and the planets as pointgrad's deck reader fills them: every angle
// with one multiplication by DEG, the body's mass zero, unused slots zero.
int fillBodies(const PointInput& in, secular::BodyTable& bodies)
{
    bodies = secular::BodyTable{};
    // The small body's mass stays 0, as pointgrad's deck reader leaves it.
    bodies.slot(1) = secular::coreElements({in.a, in.e, in.i, in.lnod, in.lper, 0.0});
    // More planets than slots is refused before any evaluation; never past the table.
    const int np = std::clamp(in.planetCount, 0, MAX_POINT_PLANETS);
    for (int k = 1; k <= np; ++k)
        bodies.slot(k + 6) = secular::coreElements(in.planets[k - 1]);
    return np + 6;  // the last perturber slot (6: none)
}

std::string describeSlot(int slot, const char* element, const char* unit)
{
    static const char* const COPY[] = {"",
                                       "the small body",
                                       "the small body's copy stepped in e",
                                       "the small body's copy stepped in i",
                                       "the small body's copy stepped in lnod",
                                       "the small body's copy stepped in lper",
                                       "the small body's copy stepped in a"};
    char out[128];
    if (slot <= 6) {
        std::snprintf(out, sizeof out, "%s of %s%s", element, COPY[slot], unit);
    } else {
        std::snprintf(out, sizeof out, "%s of planet %d%s", element, slot - 6, unit);
    }
    return out;
}

}  // namespace

Refusal refusalOf(const PointInput& input)
{
    if (input.planetCount > MAX_POINT_PLANETS) {
        return {"number of planets", static_cast<double>(input.planetCount),
                "at most 14 planets fit the body table"};
    }
    // Every slot is solved by Kepler's equation, copies included: an
    // eccentricity that reaches 1 only after its step still never converges.
    secular::BodyTable bodies;
    const int lastSlot = fillBodies(input, bodies);
    secular::makePerturbedCopies(bodies, PROFILE);
    for (int s = 1; s <= lastSlot; ++s) {
        const secular::ElementSet& o = bodies.slot(s);
        if (!secular::keplerEccentricityAdmissible(o.e)) {
            return {describeSlot(s, "eccentricity", ""), o.e, "Kepler's equation needs |e| < 1"};
        }
        if (!secular::keplerAngleAdmissible(o.lper)) {
            return {describeSlot(s, "longitude of perihelion", " (degrees)"), o.lper / DEG,
                    "at most 1e7 degrees in magnitude"};
        }
    }
    // The mean motion divides by sqrt(M) and by a^1.5: no rate can be finite.
    if (!(input.Mcentral > 0.0) || !std::isfinite(input.Mcentral)) {
        return {"central mass (solar masses)", input.Mcentral,
                "the rates need a positive, finite mass"};
    }
    if (!(input.a > 0.0) || !std::isfinite(input.a)) {
        return {"semi-major axis of the small body (AU)", input.a,
                "the rates need a positive, finite a"};
    }
    // An extra term that cannot act on the body (a pericentre inside the
    // central body's radius; a divisor too small for the second order), as
    // the programs refuse it.
    if (!input.terms.empty()) {
        std::vector<secular::ElementSet> planets;
        for (int p = 0; p < input.planetCount; ++p) {
            planets.push_back(secular::coreElements(input.planets[p]));
        }
        if (auto why = textio::termRefusal(input.terms, bodyElements(input), input.Mcentral, false,
                                           "the small body", planets)) {
            return *why;
        }
    }
    return {};
}

std::unique_ptr<Workspace> makeWorkspace()
{
    return std::make_unique<Workspace>();
}

PointRecord pointRecord(const secular::ElementSet& body, const secular::RateSet& rates, double Rsec,
                        double ratio)
{
    PointRecord r;
    r.a = body.a;
    r.e = body.e;
    r.i = body.i / DEG;
    r.lnod = body.lnod / DEG;
    r.lper = body.lper / DEG;
    r.dedt = rates.dedt;
    r.didt = rates.didt;
    r.dlnoddt = rates.dlnoddt;
    r.dlperdt = rates.dlperdt;
    r.dMrdt = rates.dMrdt;
    r.Rsec = Rsec;
    r.ratio = ratio;
    return r;
}

secular::RateSet ratesWithTerms(const PointInput& input, const secular::ElementSet& body,
                                secular::RateSet rates)
{
    if (input.terms.empty()) return rates;
    std::vector<secular::ElementSet> planets;
    for (int p = 0; p < input.planetCount; ++p) {
        planets.push_back(secular::coreElements(input.planets[p]));
    }
    secular::addRateTerms(input.terms, secular::termBody(body, input.Mcentral, false, planets),
                          rates);
    return rates;
}

PointRecord evaluatePointAs(const secular::AveragingMethod& averaging, const PointInput& input,
                            Workspace* work, const secular::Execution& how, Refusal& meets)
{
    const secular::ElementSet body = bodyElements(input);
    // More planets than slots is refused before any evaluation; never past the table.
    const int np = std::clamp(input.planetCount, 0, MAX_POINT_PLANETS);
    secular::ElementSet planets[MAX_POINT_PLANETS];
    for (int k = 0; k < np; ++k) {
        planets[k] = secular::coreElements(input.planets[k]);
    }
    const secular::BodyEvaluation r = averaging.point(
        body, std::span<const secular::ElementSet>(planets, static_cast<std::size_t>(np)),
        input.Mcentral, work, how);
    meets = r.converged ? Refusal{} : orbitsMeet(r.meets);
    const double ratio =
        averaging.pairs ? r.Rsec / r.Rmax : std::numeric_limits<double>::quiet_NaN();
    return pointRecord(body, ratesWithTerms(input, body, r.rates), r.Rsec, ratio);
}

PointRecord evaluatePoint(const PointInput& input, Workspace& work, const secular::Execution& how)
{
    Refusal none;
    return evaluatePointAs(secular::defaultAveraging(), input, &work, how, none);
}

PointRecord evaluatePointRings(const PointInput& input, Refusal& meets)
{
    return evaluatePointAs(*secular::averagingNamed("rings"), input, nullptr, onCallingThread(),
                           meets);
}

Refusal orbitsMeet(int planet)
{
    return {"the planet whose orbit the small body's meets", static_cast<double>(planet),
            "the rings need orbits that keep apart; --averaging sampled averages any orbits"};
}

}  // namespace pointgrad
