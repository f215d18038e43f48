// Non-singular elements: conversions, Lagrange's equations in them, and the
// central-difference stencil that turns the sampled averaging into their
// partials.
#include "secular/equinoctial.h"

#include <cmath>
#include <limits>

#include "secular/crmath.h"

namespace secular {

// The angles go through the correctly rounded functions, so that the
// higher-order methods' records are the same on every processor and C
// library, like the default method's.
Equinoctial toEquinoctial(const ElementSet& el)
{
    const double t = crmath::tan(el.i * 0.5);
    const crmath::SineCosine per = crmath::sinCos(el.lper);
    const crmath::SineCosine nod = crmath::sinCos(el.lnod);
    return Equinoctial{el.a, el.e * per.cos, el.e * per.sin, t * nod.sin, t * nod.cos};
}

ElementSet toClassical(const Equinoctial& x, const ElementSet& previous)
{
    ElementSet el = previous;
    el.a = x.a;
    el.e = crmath::hypot(x.k, x.h);
    if (el.e > 0.0) {
        el.lper = crmath::atan2(x.h, x.k);
    }
    const double t = crmath::hypot(x.p, x.q);
    el.i = 2.0 * crmath::atan(t);
    if (t > 0.0) {
        el.lnod = crmath::atan2(x.p, x.q);
    }
    return el;
}

ElementSet toClassical(const Equinoctial& x, double m)
{
    ElementSet zero;
    zero.m = m;
    return toClassical(x, zero);
}

RateSet classicalRates(const Equinoctial& x, const EquinoctialRates& r)
{
    // e^2 = k^2 + h^2 and lper = atan2(h, k), differentiated; likewise
    // T = tan(i/2) = |(p, q)| with di/dT = 2/(1 + T^2) and lnod = atan2(p, q).
    RateSet out;
    const double e = crmath::hypot(x.k, x.h);
    if (e > 0.0) {
        out.dedt = (x.k * r.dkdt + x.h * r.dhdt) / e;
        out.dlperdt = ((x.k * r.dhdt - x.h * r.dkdt) / (e * e)) / DEG;
    } else {
        // e grows at the speed of the eccentricity vector; lper has no
        // meaning, nor has its rate.
        out.dedt = crmath::hypot(r.dkdt, r.dhdt);
        out.dlperdt = std::numeric_limits<double>::quiet_NaN();
    }
    const double t = crmath::hypot(x.p, x.q);
    if (t > 0.0) {
        const double dtdt = (x.p * r.dpdt + x.q * r.dqdt) / t;
        out.didt = ((2.0 * dtdt) / (1.0 + t * t)) / DEG;
        out.dlnoddt = ((x.q * r.dpdt - x.p * r.dqdt) / (t * t)) / DEG;
    } else {
        out.didt = (2.0 * crmath::hypot(r.dpdt, r.dqdt)) / DEG;
        out.dlnoddt = std::numeric_limits<double>::quiet_NaN();
    }
    out.dMrdt = 0.0;
    return out;
}

EquinoctialRates lagrangeRates(const Equinoctial& x, const EquinoctialPartials& d, double mass)
{
    // Lagrange's equations for a disturbing function R free of the mean
    // longitude (Murray & Dermott 1999, eqs. 6.145-6.150, with dR/dlambda = 0):
    //   de/dt    = -(G/(na^2 e)) dR/dlper
    //   dlper/dt =  (G/(na^2 e)) dR/de + tan(i/2)/(na^2 G) dR/di
    //   dlnod/dt =  dR/di / (na^2 G sin i)
    //   di/dt    = -tan(i/2)/(na^2 G) dR/dlper - dR/dlnod / (na^2 G sin i)
    // with G = sqrt(1 - e^2). By the chain rule, dR/de = (k R_k + h R_h)/e,
    // dR/dlper = k R_h - h R_k, dR/di = (1 + T^2)/(2T) (p R_p + q R_q) and
    // dR/dlnod = q R_p - p R_q (T = tan(i/2)), and every 1/e and 1/sin i
    // cancels. With chi = (1 + p^2 + q^2)/2:
    //   dk/dt = -(G/na^2) R_h - h chi (p R_p + q R_q) / (na^2 G)
    //   dh/dt =  (G/na^2) R_k + k chi (p R_p + q R_q) / (na^2 G)
    //   dp/dt =  chi (chi R_q + p (h R_k - k R_h)) / (na^2 G)
    //   dq/dt =  chi (-chi R_p + q (h R_k - k R_h)) / (na^2 G)
    // the equinoctial form of Broucke & Cefola (1972, Celest. Mech. 5, 303)
    // for a secular R. At small e and i they reduce to the Laplace-Lagrange
    // system dh/dt = R_k/na^2, dk/dt = -R_h/na^2 (Murray & Dermott ch. 7),
    // with R_p, R_q four times theirs since T ~ i/2 where their p, q ~ i.
    const double na2 = std::sqrt(mass * x.a) * GAUSS_K;  // AU^2/day
    const double G = std::sqrt((1.0 - x.k * x.k) - x.h * x.h);
    const double chi = ((1.0 + x.p * x.p) + x.q * x.q) * 0.5;
    const double tilt = x.p * d.dRdp + x.q * d.dRdq;  // T dR/dT
    const double turn = x.h * d.dRdk - x.k * d.dRdh;  // -dR/dlper
    const double inPlane = G / na2;                   // day/AU^2
    const double outOfPlane = chi / (na2 * G);        // day/AU^2

    EquinoctialRates r;
    r.dkdt = DAYS_PER_YEAR * (-(inPlane * d.dRdh) - (x.h * tilt) * outOfPlane);
    r.dhdt = DAYS_PER_YEAR * ((inPlane * d.dRdk) + (x.k * tilt) * outOfPlane);
    r.dpdt = DAYS_PER_YEAR * (outOfPlane * (chi * d.dRdq + x.p * turn));
    r.dqdt = DAYS_PER_YEAR * (outOfPlane * (x.q * turn - chi * d.dRdp));
    return r;
}

void angularMomentum(const Equinoctial& x, double m, double mass, double L[3])
{
    const double G = std::sqrt((1.0 - x.k * x.k) - x.h * x.h);
    const double size = m * (std::sqrt(mass * x.a) * GAUSS_K) * G;
    const double t2 = x.p * x.p + x.q * x.q;
    const double scale = size / (1.0 + t2);
    L[0] = scale * (2.0 * x.p);
    L[1] = scale * (-2.0 * x.q);
    L[2] = scale * (1.0 - t2);
}

EquinoctialStencil makeStencil(const Equinoctial& x, double m)
{
    return makeStencil(x, m, false);
}

EquinoctialStencil makeStencil(const Equinoctial& x, double m, bool retrograde)
{
    // NOTE: central, not forward, differences. The sampled average is a
    // smooth function of the elements, so a central difference is accurate
    // to step^2 instead of step, and its errors are symmetric: they are what
    // limits the conservation of the total angular momentum, which the exact
    // flow of any rotation-invariant average keeps. The step balances that
    // truncation against the rounding noise of the averaged sums, which a
    // difference amplifies as 1/step. Measured on Jupiter and Saturn over
    // 1 Myr with tight time steps (bench/methods/measure), the angular
    // momentum drifts by 1.4e-9 of itself at step 2^-15, 8e-11 at 2^-17 and
    // 2^-18, and 2.6e-10 at 2^-20, where the noise also makes the adaptive
    // controller reject steps at a goal of 1e-12. Forward differences would
    // cost four stepped orbits instead of eight but leave errors of order
    // step itself.
    const double s = EQUINOCTIAL_STEP;
    EquinoctialStencil st;
    st.eccentricity[0] = toClassical(x, m, retrograde);
    st.inclination[0] = st.eccentricity[0];

    const double kPlus = x.k + s, kMinus = x.k - s;
    const double hPlus = x.h + s, hMinus = x.h - s;
    const double pPlus = x.p + s, pMinus = x.p - s;
    const double qPlus = x.q + s, qMinus = x.q - s;
    st.spanK = kPlus - kMinus;
    st.spanH = hPlus - hMinus;
    st.spanP = pPlus - pMinus;
    st.spanQ = qPlus - qMinus;

    // Each stepped orbit: x with one element moved, in the slots the
    // header lists.
    const struct {
        double Equinoctial::*element;
        double value;
        ElementSet* slot;
    } stepped[] = {
        {&Equinoctial::k, kPlus, &st.eccentricity[1]},
        {&Equinoctial::k, kMinus, &st.eccentricity[2]},
        {&Equinoctial::h, hPlus, &st.eccentricity[3]},
        {&Equinoctial::h, hMinus, &st.eccentricity[4]},
        {&Equinoctial::p, pPlus, &st.inclination[1]},
        {&Equinoctial::p, pMinus, &st.inclination[2]},
        {&Equinoctial::q, qPlus, &st.inclination[3]},
        {&Equinoctial::q, qMinus, &st.inclination[4]},
    };
    for (const auto& one : stepped) {
        Equinoctial y = x;
        y.*one.element = one.value;
        *one.slot = toClassical(y, m, retrograde);
    }
    return st;
}

EquinoctialPartials stencilPartials(const RsecMatrix& ecc, const RsecMatrix& inc,
                                    int firstPerturber, int lastPerturber,
                                    const EquinoctialStencil& st)
{
    // One rounded quotient per perturber, summed in slot order from 0: the
    // last bits of the rates depend on that order.
    EquinoctialPartials d;
    for (int p = firstPerturber; p <= lastPerturber; ++p) {
        d.dRdk = d.dRdk + (ecc(2, p) - ecc(3, p)) / st.spanK;
        d.dRdh = d.dRdh + (ecc(4, p) - ecc(5, p)) / st.spanH;
        d.dRdp = d.dRdp + (inc(2, p) - inc(3, p)) / st.spanP;
        d.dRdq = d.dRdq + (inc(4, p) - inc(5, p)) / st.spanQ;
    }
    return d;
}

double degreesInTurn(double w)
{
    double v = w / DEG;
    if (v < 0.0) {
        v = v + 360.0;
    }
    return v + 0.0;
}

void showInDegrees(DegreeElements& shown, const ElementSet& el, const ElementSet& previous)
{
    shown.e = el.e;
    shown.i = el.i / DEG;
    shown.lnod = el.lnod == previous.lnod ? reducedDegrees(shown.lnod) : degreesInTurn(el.lnod);
    shown.lper = el.lper == previous.lper ? reducedDegrees(shown.lper) : degreesInTurn(el.lper);
}

double reducedDegrees(double v)
{
    double r = std::fmod(v, 360.0);
    if (r < 0.0) {
        r = r + 360.0;
    }
    return r + 0.0;
}

// ------------------------------------------------ the retrograde form

bool retrogradeOrbit(const ElementSet& el)
{
    // The inclination as toEquinoctial reads it: |i| folded into 0..pi.
    double i = std::fmod(std::fabs(el.i), TWO_PI);
    if (i > PI) {
        i = TWO_PI - i;
    }
    return i > 0.5 * PI;
}

Equinoctial toEquinoctial(const ElementSet& el, bool retrograde)
{
    if (!retrograde) {
        return toEquinoctial(el);
    }
    // The orbit as toEquinoctial reads it, with e >= 0 and i in 0..pi: a
    // negative e turns lper by half a turn; a negative i, or one above pi,
    // is folded with the node turned by half a turn (tan(i/2) < 0 there).
    double e = el.e, lper = el.lper, lnod = el.lnod;
    if (e < 0.0) {
        e = -e;
        lper = lper + PI;
    }
    double i = std::fmod(el.i, TWO_PI);
    if (i < 0.0) {
        i = i + TWO_PI;
    }
    if (i > PI) {
        i = TWO_PI - i;
        lnod = lnod + PI;
    }
    // cot(i/2) = tan((pi - i)/2): regular up to i = pi.
    const double t = crmath::tan((PI - i) * 0.5);
    const crmath::SineCosine arg = crmath::sinCos(lper - 2.0 * lnod);  // w - lnod
    const crmath::SineCosine nod = crmath::sinCos(lnod);
    return Equinoctial{el.a, e * arg.cos, e * arg.sin, t * nod.sin, t * nod.cos};
}

namespace {

// An angle brought into (-pi, pi], as atan2 gives them.
double turnAngle(double w)
{
    double v = std::fmod(w, TWO_PI);
    if (v > PI) {
        v = v - TWO_PI;
    } else if (v <= -PI) {
        v = v + TWO_PI;
    }
    return v;
}

}  // namespace

ElementSet toClassical(const Equinoctial& x, const ElementSet& previous, bool retrograde)
{
    if (!retrograde) {
        return toClassical(x, previous);
    }
    // T = cot(i/2) = |(p, q)|, lnod = atan2(p, q), w - lnod = atan2(h, k),
    // lper = lnod + w = (w - lnod) + 2 lnod.
    ElementSet el = previous;
    el.a = x.a;
    const double t = crmath::hypot(x.p, x.q);
    el.i = PI - 2.0 * crmath::atan(t);
    if (t > 0.0) {
        el.lnod = crmath::atan2(x.p, x.q);
    }
    el.e = crmath::hypot(x.k, x.h);
    if (el.e > 0.0) {
        el.lper = turnAngle(crmath::atan2(x.h, x.k) + 2.0 * el.lnod);
    }
    return el;
}

ElementSet toClassical(const Equinoctial& x, double m, bool retrograde)
{
    ElementSet zero;
    zero.m = m;
    return toClassical(x, zero, retrograde);
}

RateSet classicalRates(const Equinoctial& x, const EquinoctialRates& r, bool retrograde)
{
    if (!retrograde) {
        return classicalRates(x, r);
    }
    // d(w - lnod)/dt from (k, h) as dlper/dt in the direct form, dlnod/dt
    // from (p, q) as there; dlper/dt = d(w - lnod)/dt + 2 dlnod/dt. With
    // T = cot(i/2), di/dT = -2/(1 + T^2).
    RateSet out;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double e = crmath::hypot(x.k, x.h);
    double dargdt = nan;  // d(w - lnod)/dt, degrees per year
    if (e > 0.0) {
        out.dedt = (x.k * r.dkdt + x.h * r.dhdt) / e;
        dargdt = ((x.k * r.dhdt - x.h * r.dkdt) / (e * e)) / DEG;
    } else {
        out.dedt = crmath::hypot(r.dkdt, r.dhdt);
    }
    const double t = crmath::hypot(x.p, x.q);
    if (t > 0.0) {
        const double dtdt = (x.p * r.dpdt + x.q * r.dqdt) / t;
        out.didt = -((2.0 * dtdt) / (1.0 + t * t)) / DEG;
        out.dlnoddt = ((x.q * r.dpdt - x.p * r.dqdt) / (t * t)) / DEG;
    } else {
        out.didt = -(2.0 * crmath::hypot(r.dpdt, r.dqdt)) / DEG;
        out.dlnoddt = nan;
    }
    out.dlperdt = dargdt + 2.0 * out.dlnoddt;
    out.dMrdt = 0.0;
    return out;
}

EquinoctialRates lagrangeRates(const Equinoctial& x, const EquinoctialPartials& d, double mass,
                               bool retrograde)
{
    if (!retrograde) {
        return lagrangeRates(x, d, mass);
    }
    // The orbit turned by half a turn about the x axis has the direct
    // elements (k, h, p, -q); the turn is a rotation, under which the
    // equations of motion keep their form, and the disturbing function of
    // the turned orbit is R read through it, so Lagrange's equations of the
    // direct form hold there with the partials (R_k, R_h, R_p, -R_q).
    const Equinoctial turned{x.a, x.k, x.h, x.p, -x.q};
    EquinoctialPartials dt = d;
    dt.dRdq = -d.dRdq;
    EquinoctialRates r = lagrangeRates(turned, dt, mass);
    r.dqdt = -r.dqdt;
    return r;
}

void angularMomentum(const Equinoctial& x, double m, double mass, double L[3], bool retrograde)
{
    if (!retrograde) {
        angularMomentum(x, m, mass, L);
        return;
    }
    // The turned orbit's momentum (direct form at (k, h, p, -q)) turned
    // back: (Lx, -Ly, -Lz).
    angularMomentum(Equinoctial{x.a, x.k, x.h, x.p, -x.q}, m, mass, L);
    L[1] = -L[1];
    L[2] = -L[2];
}

}  // namespace secular
