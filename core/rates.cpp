// Stepped copies of slot 1, forward-difference partials of the averaged
// disturbing function, and Lagrange's planetary equations for the rates.
#include "secular/core.h"

#include <cmath>

#include "secular/crmath.h"

namespace secular {

void makePerturbedCopies(BodyTable& bodies, const CoreProfile& profile)
{
    const ElementSet base = bodies.slot(1);
    for (int c = 2; c <= profile.C; ++c) {
        bodies.slot(c) = base;  // a full copy; the copies' masses are never read
    }
    bodies.slot(2).e = base.e + profile.stepE;
    bodies.slot(3).i = base.i + profile.stepI;
    bodies.slot(4).lnod = base.lnod + profile.stepLnod;
    bodies.slot(5).lper = base.lper + profile.stepLper;
    if (profile.C >= 6) {
        bodies.slot(6).a = base.a + profile.stepA;
    }
}

RsecPartials elementPartials(const RsecMatrix& rs, int firstPerturber, int lastPerturber,
                             const CoreProfile& profile)
{
    RsecPartials d;
    d.dRde = 0.0;
    d.dRdi = 0.0;
    d.dRdlnod = 0.0;
    d.dRdlper = 0.0;
    d.dRda = 0.0;
    // The difference is taken per perturber and the rounded quotients are
    // summed in slot order; differencing two Rsec totals would give other
    // last bits. The divisor is the nominal step.
    for (int p = firstPerturber; p <= lastPerturber; ++p) {
        const double base = rs(1, p);
        d.dRde = d.dRde + (rs(2, p) - base) / profile.stepE;
        d.dRdi = d.dRdi + (rs(3, p) - base) / profile.stepI;
        d.dRdlnod = d.dRdlnod + (rs(4, p) - base) / profile.stepLnod;
        d.dRdlper = d.dRdlper + (rs(5, p) - base) / profile.stepLper;
        if (profile.formsMeanAnomalyRate) {
            d.dRda = d.dRda + (rs(6, p) - base) / profile.stepA;
        }
    }
    return d;
}

RateSet secularRates(const ElementSet& slot1, const RsecPartials& d, double Mcentral,
                     const CoreProfile& profile)
{
    const double a = slot1.a;
    const double e = slot1.e;
    const double i = slot1.i;
    const double deg = DEG;

    // n*a^2 = k*sqrt(M*a); driftsys adds the planet's own mass, sum first.
    const double mass = profile.addsOwnMass ? (Mcentral + slot1.m) : Mcentral;
    const double na2 = std::sqrt(mass * a) * GAUSS_K;
    const double beta = std::sqrt(1.0 - e * e);
    const double q = beta / na2;
    const double h = i * 0.5;
    const double qe = q / e;  // formed once, used by dedt and dlperdt
    const double sinI = crmath::sin(i);
    const double tanH = crmath::tan(h);

    // Lagrange's equations for a disturbing function free of the mean
    // longitude (Murray & Dermott, eqs. 6.145-6.150), each grouping as the records
    // have always been computed: their last digits depend on it.
    RateSet out;
    out.dedt = -(DAYS_PER_YEAR * (d.dRdlper * qe));
    out.didt = -((DAYS_PER_YEAR * ((((d.dRdlnod / sinI) + tanH * d.dRdlper) / beta) / na2)) / deg);
    out.dlnoddt = (DAYS_PER_YEAR * (((d.dRdi / sinI) / beta) / na2)) / deg;
    out.dlperdt = (DAYS_PER_YEAR * (d.dRde * qe + ((tanH * d.dRdi) / beta) / na2)) / deg;
    out.dMrdt = 0.0;
    if (profile.formsMeanAnomalyRate) {
        // 1 - e^2 as beta*beta; per day, no conversion.
        out.dMrdt = -(d.dRde * (((beta * beta) / na2) / e)) - (((2.0 / na2) * a) * d.dRda);
    }
    return out;
}

Evaluation evaluateSecular(BodyTable& bodies, OrbitSamples& samples, RsecMatrix& rs,
                           const CoreProfile& profile, int lastPerturber, double Mcentral,
                           Sampling sampling, const Execution& how)
{
    makePerturbedCopies(bodies, profile);
    // Each slot's samples depend only on that slot, so they may be formed on
    // several threads, in the same job as the pair sums: the same doubles as
    // sampleOrbit on each slot first.
    const int first = profile.firstPerturber();
    Evaluation ev;
    ev.averaging = averageDisturbingFunction(bodies, samples, profile, profile.C, first,
                                             lastPerturber, rs, how, sampling);
    ev.partials = elementPartials(rs, first, lastPerturber, profile);
    ev.rates = secularRates(bodies.slot(1), ev.partials, Mcentral, profile);
    return ev;
}

}  // namespace secular
