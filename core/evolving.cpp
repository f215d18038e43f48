// Massless bodies under evolving planets: the planets' track, integrated
// once and interpolated, and the body rates that read it.
#include "secular/evolving.h"

#include "secular/constants.h"
#include "secular/symplectic.h"

#include <cmath>
#include <stdexcept>

namespace secular {

namespace {

constexpr double UNPHYSICAL_RATE = 1e6;  // per year, as the programs' rate models
constexpr double LONGEST_KNOT = 250.0;   // years

// The planets' mutual averaged rates with the extra terms, as driftsys
// integrates them: a stage whose orbits meet gets rates no step accepts.
class SystemModel : public RateModel {
public:
    SystemModel(MutualRates& mutual, int np, const Execution& how)
        : mutual_(mutual), np_(np), at_(static_cast<std::size_t>(np)), how_(how)
    {}
    void rates(const State& x, State& dxdt) override
    {
        mutual_.equinoctial(x, at_.data(), how_);
        bool converged = true;
        for (int p = 0; p < np_; ++p)
            converged = converged && at_[p].converged;
        for (int p = 0; p < np_; ++p) {
            const EquinoctialRates& r = at_[p].state;
            const int o = STATE_PER_BODY * p;
            dxdt[o] = converged ? r.dkdt : UNPHYSICAL_RATE;
            dxdt[o + 1] = converged ? r.dhdt : UNPHYSICAL_RATE;
            dxdt[o + 2] = converged ? r.dpdt : UNPHYSICAL_RATE;
            dxdt[o + 3] = converged ? r.dqdt : UNPHYSICAL_RATE;
        }
    }

private:
    MutualRates& mutual_;
    int np_;
    std::vector<BodyEvaluation> at_;
    Execution how_;
};

}  // namespace

double trackKnotSpacing(double recordStep)
{
    const double step = std::fabs(recordStep);
    if (!(step > 0.0) || !std::isfinite(step)) return LONGEST_KNOT;
    const double pieces = std::ceil(step / LONGEST_KNOT);
    return step / pieces;
}

PlanetTrack::PlanetTrack(std::span<const ElementSet> planets, double centralMass,
                         const TrackChoice& choice, double span, double knot, const Execution& how)
    : np_(static_cast<int>(planets.size())), centralMass_(centralMass), span_(span)
{
    if (np_ > BODY_SLOTS) {
        throw std::invalid_argument("a track holds at most BODY_SLOTS planets");
    }
    if (choice.method == IntegrationMethod::EULER) {
        throw std::invalid_argument("evolving planets need rk4 or adaptive");
    }
    if (!(knot > 0.0) || !std::isfinite(knot) || !std::isfinite(span)) {
        throw std::invalid_argument("a track's knots must be a positive distance apart");
    }
    knot_ = span < 0.0 ? -knot : knot;
    intervals_ = static_cast<std::int64_t>(std::ceil(std::fabs(span) / knot));
    const std::size_t n = static_cast<std::size_t>(STATE_PER_BODY * np_);
    State x(n), dxdt(n);
    for (int p = 0; p < np_; ++p) {
        const Equinoctial eq = toEquinoctial(planets[p]);
        a_.push_back(planets[p].a);
        m_.push_back(planets[p].m);
        const int o = STATE_PER_BODY * p;
        x[o] = eq.k;
        x[o + 1] = eq.h;
        x[o + 2] = eq.p;
        x[o + 3] = eq.q;
    }
    x_.reserve(n * static_cast<std::size_t>(intervals_ + 1));
    dxdt_.reserve(x_.capacity());
    if (np_ == 0) {
        return;
    }
    std::unique_ptr<MutualRates> mutual = choice.averaging->mutual(planets, centralMass);
    SystemModel averaged(*mutual, np_, how);
    TermedRateModel model(averaged, choice.terms, centralMass, a_, m_, true);
    model.rates(x, dxdt);
    Integrator integrator(choice.method, choice.tolerance, choice.averaging->systemRecords);
    // Under the symplectic method each planet's Poincare pairs, with the
    // Kepler orbit of its own mass about the central one, as driftsys's.
    std::vector<double> Lambda;
    for (int p = 0; p < np_; ++p) {
        Lambda.push_back(poincareLambda(m_[p], GAUSS_K2 * (centralMass + m_[p]), a_[p]));
    }
    integrator.setCanonical(Lambda, false);
    x_.insert(x_.end(), x.begin(), x.end());
    dxdt_.insert(dxdt_.end(), dxdt.begin(), dxdt.end());
    for (std::int64_t j = 1; j <= intervals_; ++j) {
        // Knot j at j * knot: a product, so that no knot's time carries the
        // rounding of those before it.
        const double t0 = static_cast<double>(j - 1) * knot_;
        const double t1 = static_cast<double>(j) * knot_;
        integrator.advance(model, x, dxdt, t0, t1);
        // The knot's own rates are those at its state; orbits that meet
        // there give rates no secular motion has.
        if (std::isnan(dxdt[0])) model.rates(x, dxdt);
        converged_ = converged_ && dxdt[0] != UNPHYSICAL_RATE;
        x_.insert(x_.end(), x.begin(), x.end());
        dxdt_.insert(dxdt_.end(), dxdt.begin(), dxdt.end());
    }
}

void PlanetTrack::stateAt(double t, double* x) const
{
    const std::size_t n = static_cast<std::size_t>(STATE_PER_BODY * np_);
    if (n == 0) return;
    // The interval about t and the place in it, s in [0, 1].
    double u = t / knot_;
    if (!(u > 0.0)) u = 0.0;
    const double last = static_cast<double>(intervals_);
    if (u > last) u = last;
    std::int64_t j = static_cast<std::int64_t>(std::floor(u));
    if (j >= intervals_) j = intervals_ - 1;
    if (j < 0) j = 0;
    const double t0 = static_cast<double>(j) * knot_;
    const double h = static_cast<double>(j + 1) * knot_ - t0;
    double s = (t - t0) / h;
    if (s < 0.0) s = 0.0;
    if (s > 1.0) s = 1.0;
    // The cubic Hermite basis (Hairer, Norsett & Wanner II.6).
    const double s2 = s * s;
    const double s3 = s2 * s;
    const double h00 = 2.0 * s3 - 3.0 * s2 + 1.0;
    const double h10 = s3 - 2.0 * s2 + s;
    const double h01 = -2.0 * s3 + 3.0 * s2;
    const double h11 = s3 - s2;
    const double* x0 = x_.data() + n * static_cast<std::size_t>(j);
    const double* x1 = x0 + n;
    const double* d0 = dxdt_.data() + n * static_cast<std::size_t>(j);
    const double* d1 = d0 + n;
    for (std::size_t k = 0; k < n; ++k) {
        x[k] = h00 * x0[k] + h * (h10 * d0[k]) + h01 * x1[k] + h * (h11 * d1[k]);
    }
}

void PlanetTrack::at(double t, ElementSet* out) const
{
    double x[STATE_PER_BODY * BODY_SLOTS];
    stateAt(t, x);
    for (int p = 0; p < np_; ++p) {
        const int o = STATE_PER_BODY * p;
        out[p] = toClassical(Equinoctial{a_[p], x[o], x[o + 1], x[o + 2], x[o + 3]}, m_[p]);
    }
}

TrackedBodyRates::TrackedBodyRates(const PlanetTrack& track, const AveragingMethod& averaging,
                                   std::span<const RateTermUse> terms, double a,
                                   const Execution& how)
    : track_(track),
      averaging_(averaging),
      terms_(terms.begin(), terms.end()),
      a_(a),
      how_(how),
      planets_(static_cast<std::size_t>(track.planets()))
{}

void TrackedBodyRates::rates(const State& x, State& dxdt)
{
    track_.at(x[STATE_PER_BODY], planets_.data());
    const std::unique_ptr<FixedPlanetRates> fixed =
        averaging_.fixedPlanets(planets_, track_.centralMass());
    const Equinoctial state{a_, x[0], x[1], x[2], x[3]};
    BodyEvaluation r =
        ratesOnly_ ? fixed->equinoctialRates(state, how_) : fixed->equinoctial(state, how_);
    if (r.converged) {
        const TermBody body = termBody(state, 0.0, track_.centralMass(), false, planets_);
        addRateTerms(terms_, body, r.state);
        dxdt[0] = r.state.dkdt;
        dxdt[1] = r.state.dhdt;
        dxdt[2] = r.state.dpdt;
        dxdt[3] = r.state.dqdt;
        r.rates = classicalRates(state, r.state);
    } else {
        dxdt[0] = dxdt[1] = dxdt[2] = dxdt[3] = UNPHYSICAL_RATE;
    }
    dxdt[STATE_PER_BODY] = 1.0;
    last_ = r;
    lastState_ = x;
    lastFull_ = !ratesOnly_;
}

void TrackedBodyRates::evaluateAt(const State& x)
{
    if (x != lastState_ || !lastFull_) {
        const bool ratesOnly = ratesOnly_;
        ratesOnly_ = false;
        State dxdt(x.size());
        rates(x, dxdt);
        ratesOnly_ = ratesOnly;
    }
}

double trackBodyLambda(const PlanetTrack& track, double a)
{
    return poincareLambda(0.0, GAUSS_K2 * track.centralMass(), a);
}

void evolveUnderTrack(const PlanetTrack& track, const TrackChoice& choice, const ElementSet& body,
                      double dt, std::int64_t records,
                      const std::function<void(const TrackedRecord&)>& out, const Execution& how,
                      bool elementsOnly)
{
    TrackedBodyRates model(track, *choice.averaging, choice.terms, body.a, how);
    const Equinoctial start = toEquinoctial(body);
    State x{start.k, start.h, start.p, start.q, 0.0};
    State dxdt(x.size());
    // Interpolated records that need no rates take none (the state is the
    // same continuous extension's either way).
    const RecordTimes times = choice.averaging->bodyRecords;
    const bool bare = elementsOnly && times != RecordTimes::STEP_TO;
    Integrator integrator(choice.method, choice.tolerance,
                          bare ? RecordTimes::INTERPOLATE_STATE : times);
    // Under the symplectic method the body's pairs per unit mass about the
    // central mass, the planets forcing it; its time is carried beside them.
    integrator.setCanonical({trackBodyLambda(track, body.a)}, track.planets() > 0);
    ElementSet el = body;
    el.m = 0.0;
    double t = 0.0;
    for (std::int64_t k = 0; k < records; ++k) {
        if (k == 0) {
            model.rates(x, dxdt);
            model.setRatesOnly(bare);
        } else {
            const double t0 = t;
            t = t + dt;  // repeated addition, as the programs' loops
            integrator.advance(model, x, dxdt, t0, t);
            // The stages' sums of dt/dt = 1 may miss t by a rounding: the
            // record is at t itself, its rates taken there.
            if (bare) {
                x[STATE_PER_BODY] = t;
            } else {
                if (x[STATE_PER_BODY] != t) {
                    x[STATE_PER_BODY] = t;
                    model.rates(x, dxdt);
                }
                model.evaluateAt(x);
            }
        }
        const Equinoctial now{body.a, x[0], x[1], x[2], x[3]};
        el = toClassical(now, el);
        TrackedRecord r;
        r.t = t;
        r.orbit = el;
        if (!bare || k == 0) {
            r.evaluation = model.last();
            r.state = r.evaluation.state;
            r.rates = r.evaluation.rates;
        }
        out(r);
    }
}

}  // namespace secular
