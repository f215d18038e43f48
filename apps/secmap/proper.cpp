// A proper map's points: the planets evolved once per process (a function
// of the map alone, so every rank and thread reads the same track), each
// point then a massless body under them, its proper elements the free
// terms of its z and zeta (secular/proper.h).
#include <cmath>
#include <new>
#include <stdexcept>

#include "secmap.h"
#include "textio/process.h"

namespace secmap {

std::shared_ptr<const ProperRun> prepareProper(const MapSpec& spec,
                                               const secular::AveragingMethod& averaging)
{
    const ProperSettings& p = spec.proper;
    auto run = std::make_shared<ProperRun>();
    const double dt = p.dt();
    // The track reaches one record past the last, whose time is summed.
    const double span = static_cast<double>(p.records) * dt;
    run->choice = secular::TrackChoice{
        &averaging, p.method,
        p.method == secular::IntegrationMethod::SYMPLECTIC
            ? (p.toleranceGiven ? p.tolerance : secular::DEFAULT_SYMPLECTIC_TOLERANCE)
            : secular::toleranceInForce(averaging, p.toleranceGiven, p.tolerance, span),
        spec.base.terms};
    std::vector<secular::ElementSet> planets;
    for (int k = 0; k < spec.base.planetCount; ++k) {
        const pointgrad::PlanetElements& q = spec.base.planets[k];
        planets.push_back(secular::coreElements({q.a, q.e, q.i, q.lnod, q.lper, q.m}));
    }
    secular::Execution alone{};
    alone.threading = secular::Threading::CALLING_THREAD;
    alone.threads = 1;
    const std::string where = "the planets' evolution over the [proper] span: ";
    const double knot = secular::trackKnotSpacing(dt);
    try {
        run->track = std::make_unique<secular::PlanetTrack>(planets, spec.base.Mcentral,
                                                            run->choice, span, knot, alone);
    } catch (const secular::StepCollapse& c) {
        throw MapError{spec.mapFile, 0, "proper", where + textio::collapsedStep(c.t).text()};
    } catch (const secular::RunawayStep& c) {
        throw MapError{spec.mapFile, 0, "proper", where + textio::runawayStep(c.t).text()};
    } catch (const secular::UnconvergedSolve& c) {
        throw MapError{spec.mapFile, 0, "proper", where + textio::unconvergedSolve(c.t).text()};
    } catch (const std::exception& e) {
        // bad_alloc, or length_error past the largest vector.
        if (dynamic_cast<const std::bad_alloc*>(&e) == nullptr &&
            dynamic_cast<const std::length_error*>(&e) == nullptr)
            throw;
        // The track keeps the planets every `knot` years: a span of ages
        // needs more memory than a machine has.
        throw MapError{spec.mapFile, 0, "proper.span",
                       where + "no memory for its " + shortest(std::ceil(span / knot)) +
                           " knots (every " + shortest(knot) + " years); give a shorter span"};
    }
    if (!run->track->converged()) {
        throw MapError{spec.mapFile, 0, "proper",
                       where +
                           "their orbits came to meet under the rings; --averaging sampled "
                           "averages any orbits"};
    }
    run->modes = secular::measureTrackModes(*run->track, dt, p.records, p.analysis);
    return run;
}

// A point's proper values into r.proper, or its failure into r.meets.
void computeProper(const MapSpec& spec, std::size_t k, PointResult& r)
{
    const ProperRun& run = *spec.properRun;
    const MapSpec::Body b = spec.body(k);
    secular::Execution alone{};
    alone.threading = secular::Threading::CALLING_THREAD;
    alone.threads = 1;
    try {
        const secular::ProperElements p = secular::properUnderTrack(
            *run.track, run.choice, secular::coreElements({b.a, b.e, b.i, b.lnod, b.lper, 0.0}),
            spec.proper.dt(), spec.proper.records, run.modes, spec.proper.analysis, alone);
        const double arcsec = secular::ARCSEC_PER_RADIAN;
        r.proper[0] = p.g * arcsec;
        r.proper[1] = p.s * arcsec;
        r.proper[2] = p.e;
        r.proper[3] = p.sini;
        r.proper[4] = p.dg * arcsec;
        r.proper[5] = p.ds * arcsec;
    } catch (const secular::StepCollapse& c) {
        r.meets = PointResult::PROPER_COLLAPSED;
        r.proper[0] = c.t;
    } catch (const secular::NotBound& u) {
        r.meets = PointResult::PROPER_UNBOUND;
        r.proper[0] = u.t;
    } catch (const secular::RunawayStep& u) {
        // rk4's step, or the symplectic solve, left the orbits after u.t:
        // the evolution is no longer one of bound orbits.
        r.meets = PointResult::PROPER_UNBOUND;
        r.proper[0] = u.t;
    } catch (const secular::UnconvergedSolve& u) {
        r.meets = PointResult::PROPER_UNBOUND;
        r.proper[0] = u.t;
    }
}

pointgrad::Refusal PointResult::evolutionRefusal() const
{
    if (meets == PROPER_COLLAPSED) return textio::collapsedStep(proper[0]);
    return {"the time (years) at which the body's evolution left the bound orbits", proper[0],
            "a proper map needs every record an ellipse (under the rings, an orbit that comes "
            "to meet a planet's leaves them)"};
}

}  // namespace secmap
