// The central body's own secular precession: general relativity and the
// zonal harmonics J2 and J4, on vector elements and on the classical ones.
// See secular/precession.h for the potentials and their sources.
#include "secular/precession.h"

#include <cmath>

#include "secular/crmath.h"

namespace secular {

namespace {

struct Vec {
    double x, y, z;
};

Vec operator+(Vec a, Vec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(double s, Vec a)
{
    return {s * a.x, s * a.y, s * a.z};
}
double dot(Vec a, Vec b)
{
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}
Vec cross(Vec a, Vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec load(const double v[3])
{
    return {v[0], v[1], v[2]};
}
void store(Vec a, double v[3])
{
    v[0] = a.x;
    v[1] = a.y;
    v[2] = a.z;
}

// The equinoctial frame of Broucke & Cefola (1972) for the prograde set:
// f and g span the orbit plane, w is its normal.
struct Frame {
    double D;  // 1 + p^2 + q^2
    Vec f, g, w;
};

Frame frameOf(const Equinoctial& x)
{
    const double p = x.p;
    const double q = x.q;
    Frame fr;
    fr.D = (1.0 + p * p) + q * q;
    const double s = 1.0 / fr.D;
    fr.f = s * Vec{(1.0 - p * p) + q * q, 2.0 * p * q, -2.0 * p};
    fr.g = s * Vec{2.0 * p * q, (1.0 + p * p) - q * q, 2.0 * q};
    fr.w = s * Vec{2.0 * p, -2.0 * q, (1.0 - p * p) - q * q};
    return fr;
}

// Milankovitch's equations (Tremaine, Touma & Namouni 2009, eqs. 7-8) for
// a potential given by its gradients, per year.
VectorRates milankovitch(Vec j, Vec e, Vec gradJ, Vec gradE, double a, double gmOrbit)
{
    const double scale = DAYS_PER_YEAR / std::sqrt(gmOrbit * a);  // year^-1 per (AU^2/day^2)
    VectorRates r;
    store(-scale * (cross(j, gradJ) + cross(e, gradE)), r.djdt);
    store(-scale * (cross(j, gradE) + cross(e, gradJ)), r.dedt);
    return r;
}

}  // namespace

Oblateness oblatenessAbout(double j2, double j4, double radius, double poleI, double poleLnod)
{
    Oblateness b;
    b.j2 = j2;
    b.j4 = j4;
    b.radius = radius;
    const crmath::SineCosine inc = crmath::sinCos(poleI);
    const crmath::SineCosine nod = crmath::sinCos(poleLnod);
    b.pole[0] = inc.sin * nod.sin;
    b.pole[1] = -(inc.sin * nod.cos);
    b.pole[2] = inc.cos;
    b.poleIsReferenceNormal = b.pole[0] == 0.0 && b.pole[1] == 0.0 && b.pole[2] == 1.0;
    return b;
}

VectorElements vectorElements(const Equinoctial& x)
{
    const Frame fr = frameOf(x);
    const double G = std::sqrt((1.0 - x.k * x.k) - x.h * x.h);
    VectorElements v;
    store(G * fr.w, v.j);
    store(x.k * fr.f + x.h * fr.g, v.e);
    return v;
}

EquinoctialRates equinoctialRatesOf(const Equinoctial& x, const VectorRates& r)
{
    const Frame fr = frameOf(x);
    const Vec jdot = load(r.djdt);
    const Vec edot = load(r.dedt);
    const Vec e = x.k * fr.f + x.h * fr.g;
    const double G = std::sqrt((1.0 - x.k * x.k) - x.h * x.h);

    // The normal turns at (dj/dt - (w.dj/dt) w)/G. With p = w_x/(1 + w_z),
    // q = -w_y/(1 + w_z) and 1 + w_z = 2/D:
    const Vec wdot = (1.0 / G) * (jdot - dot(fr.w, jdot) * fr.w);
    const double half = fr.D * 0.5;  // 1/(1 + w_z)
    const double dpdt = half * (wdot.x - (x.p * wdot.z));
    const double dqdt = -(half * (wdot.y + (x.q * wdot.z)));

    // k = e.f and h = e.g, with df/dp = (F_p - 2p f)/D and so on for the
    // unnormalised F = D f, G = D g.
    const double p = x.p;
    const double q = x.q;
    const Vec fp = (1.0 / fr.D) * (Vec{-2.0 * p, 2.0 * q, -2.0} - (2.0 * p) * fr.f);
    const Vec fq = (1.0 / fr.D) * (Vec{2.0 * q, 2.0 * p, 0.0} - (2.0 * q) * fr.f);
    const Vec gp = (1.0 / fr.D) * (Vec{2.0 * q, 2.0 * p, 0.0} - (2.0 * p) * fr.g);
    const Vec gq = (1.0 / fr.D) * (Vec{2.0 * p, -2.0 * q, 2.0} - (2.0 * q) * fr.g);

    EquinoctialRates out;
    out.dkdt = dot(edot, fr.f) + dot(e, dpdt * fp + dqdt * fq);
    out.dhdt = dot(edot, fr.g) + dot(e, dpdt * gp + dqdt * gq);
    out.dpdt = dpdt;
    out.dqdt = dqdt;
    return out;
}

RateSet classicalRatesOf(const Equinoctial& x, const VectorRates& r)
{
    const EquinoctialRates q = equinoctialRatesOf(x, r);
    RateSet out = classicalRates(x, q);
    // classicalRates reports a speed of growth where an angle has no
    // meaning; a term's own rate of that angle is undefined there.
    if (!(crmath::hypot(x.k, x.h) > 0.0)) {
        out.dlperdt = std::nan("");
    }
    if (!(crmath::hypot(x.p, x.q) > 0.0)) {
        out.dlnoddt = std::nan("");
    }
    return out;
}

// ----------------------------------------------------- general relativity

double relativityPrecession(double a, double e, double gm)
{
    const double c2 = SPEED_OF_LIGHT_AU_PER_DAY * SPEED_OF_LIGHT_AU_PER_DAY;
    const double perDay =
        (3.0 * (gm * std::sqrt(gm))) / ((c2 * (a * a * std::sqrt(a))) * (1.0 - e * e));
    return DAYS_PER_YEAR * perDay;
}

VectorRates relativityVectorRates(const VectorElements& v, double a, double gm)
{
    const Vec j = load(v.j);
    const Vec e = load(v.e);
    const double jj = dot(j, j);  // 1 - e^2
    const double rate = relativityPrecession(a, std::sqrt(1.0 - jj), gm);
    // de/dt = rate * (j/|j|) x e: the pericentre turns about the normal.
    VectorRates r;
    store((rate / std::sqrt(jj)) * cross(j, e), r.dedt);
    return r;
}

EquinoctialRates relativityRates(const Equinoctial& x, double gm)
{
    const double e2 = x.k * x.k + x.h * x.h;
    const double rate = relativityPrecession(x.a, std::sqrt(e2), gm);
    EquinoctialRates out;
    out.dkdt = -(rate * x.h);
    out.dhdt = rate * x.k;
    out.dpdt = 0.0;
    out.dqdt = 0.0;
    return out;
}

double relativityPotential(double a, double e, double gm)
{
    const double c2 = SPEED_OF_LIGHT_AU_PER_DAY * SPEED_OF_LIGHT_AU_PER_DAY;
    return -(3.0 * gm * gm) / ((c2 * (a * a)) * std::sqrt(1.0 - e * e));
}

RateSet relativityRates(const ElementSet& el, double gm)
{
    RateSet out;
    out.dlperdt = relativityPrecession(el.a, el.e, gm) / DEG;
    return out;
}

// ------------------------------------------------------------- oblateness

bool pericentreOutside(double a, double e, double radius)
{
    return a * (1.0 - e) > radius;
}

double oblatenessPotential(double a, double e, double i, double w, double gmCentral,
                           const Oblateness& body)
{
    const double s = crmath::sin(i);
    const double S = s * s;
    const double eta2 = 1.0 - e * e;
    const double eta = std::sqrt(eta2);
    const double R2 = body.radius * body.radius;
    const double phi2 =
        ((gmCentral * body.j2 * R2) / (4.0 * a * a * a)) * (3.0 * S - 2.0) / (eta2 * eta);
    const double P = (0.375 - 1.875 * S) + 1.640625 * (S * S);
    const double Q = 1.40625 - 1.640625 * S;
    const double N = P * (1.0 + 1.5 * (e * e)) + ((e * e) * S) * crmath::cos(2.0 * w) * Q;
    const double phi4 =
        ((gmCentral * body.j4 * (R2 * R2)) / (a * a * a * a * a)) * N / (eta2 * eta2 * eta2 * eta);
    return phi2 + phi4;
}

VectorRates oblatenessVectorRates(const VectorElements& v, double a, double gmOrbit,
                                  double gmCentral, const Oblateness& body)
{
    const Vec j = load(v.j);
    const Vec e = load(v.e);
    const Vec s = load(body.pole);
    const double g = dot(j, j);      // 1 - e^2
    const double u = dot(j, s);      // sqrt(1 - e^2) cos i
    const double sigma = dot(e, s);  // e sin w sin i
    const double R2 = body.radius * body.radius;

    // Phi extended off the surface j.j + e.e = 1 through e^2 = 1 - g: the
    // Casimirs of the vector elements' bracket make any extension give the
    // same motion (Tremaine, Touma & Namouni 2009, sec. 2).
    double dPhidg = 0.0;  // AU^2/day^2
    double dPhidu = 0.0;
    double dPhids = 0.0;

    if (body.j2 != 0.0) {
        // Phi_2 = K2 (1 - 3u^2/g) g^(-3/2)
        const double K2 = (gmCentral * body.j2 * R2) / (4.0 * a * a * a);
        const double g32 = g * std::sqrt(g);
        dPhidg +=
            K2 * ((3.0 * u * u) / (g * g * g32) - (1.5 * (1.0 - (3.0 * u * u) / g)) / (g * g32));
        dPhidu += K2 * ((-6.0 * u) / (g * g32));
    }
    if (body.j4 != 0.0) {
        // Phi_4 = K4 N g^(-7/2), N = P(S)(5/2 - 3g/2) + ((1 - g)S - 2 sigma^2) Q(S)
        // with S = sin^2 i = 1 - u^2/g.
        const double K4 = (gmCentral * body.j4 * (R2 * R2)) / (a * a * a * a * a);
        const double S = 1.0 - (u * u) / g;
        const double P = (0.375 - 1.875 * S) + 1.640625 * (S * S);
        const double dP = -1.875 + 3.28125 * S;
        const double Q = 1.40625 - 1.640625 * S;
        const double dQ = -1.640625;
        const double ecc2 = 1.0 - g;
        const double tilt = ecc2 * S - 2.0 * (sigma * sigma);
        const double N = P * (2.5 - 1.5 * g) + tilt * Q;
        const double dNdS = (dP * (2.5 - 1.5 * g) + ecc2 * Q) + tilt * dQ;
        const double dNdg = -1.5 * P - S * Q;
        const double g72 = g * g * g * std::sqrt(g);
        dPhidg += K4 * ((dNdg + dNdS * ((u * u) / (g * g))) / g72 - (3.5 * N) / (g72 * g));
        dPhidu += K4 * ((dNdS * ((-2.0 * u) / g)) / g72);
        dPhids += K4 * ((-4.0 * sigma * Q) / g72);
    }
    const Vec gradJ = (2.0 * dPhidg) * j + dPhidu * s;
    const Vec gradE = dPhids * s;
    return milankovitch(j, e, gradJ, gradE, a, gmOrbit);
}

EquinoctialRates oblatenessRates(const Equinoctial& x, double gmOrbit, double gmCentral,
                                 const Oblateness& body)
{
    return equinoctialRatesOf(
        x, oblatenessVectorRates(vectorElements(x), x.a, gmOrbit, gmCentral, body));
}

RateSet oblatenessRates(const ElementSet& el, double gmOrbit, double gmCentral,
                        const Oblateness& body)
{
    if (!body.poleIsReferenceNormal) {
        const Equinoctial x = toEquinoctial(el);
        return classicalRatesOf(
            x, oblatenessVectorRates(vectorElements(x), x.a, gmOrbit, gmCentral, body));
    }
    // The equator is the reference plane: Lagrange's equations (Murray &
    // Dermott eqs. 6.145-6.150) on R = -<Phi> in closed form, every 1/e and
    // 1/sin i cancelled, so the rates hold at e = 0, i = 0 and i = 180 deg.
    const double a = el.a;
    const double e = el.e;
    const crmath::SineCosine inc = crmath::sinCos(el.i);
    const double c = inc.cos;
    const double S = inc.sin * inc.sin;
    const double eta2 = 1.0 - e * e;
    const double eta = std::sqrt(eta2);
    const double n = std::sqrt(gmOrbit / (a * a * a));  // radians per day
    const double L = 1.0 / (n * a * a);                 // 1/(n a^2), day/AU^2
    const double R2 = body.radius * body.radius;

    double dRde_e = 0.0;  // (dR/de)/e
    double dRdS = 0.0;    // dR/d(sin^2 i)
    double dRdw_e = 0.0;  // (dR/dw)/e
    double dRdw_s = 0.0;  // (dR/dw)/sin i
    if (body.j2 != 0.0) {
        // R_2 = -A (3S - 2) eta^-3, A = gmC J2 R^2 / (4 a^3)
        const double A = (gmCentral * body.j2 * R2) / (4.0 * a * a * a);
        const double eta3 = eta2 * eta;
        dRde_e += -(A * (3.0 * S - 2.0) * 3.0) / (eta3 * eta2);
        dRdS += -(3.0 * A) / eta3;
    }
    if (body.j4 != 0.0) {
        // R_4 = -B N eta^-7, N = P(S)(1 + 3e^2/2) + e^2 S cos 2w Q(S)
        const double B = (gmCentral * body.j4 * (R2 * R2)) / (a * a * a * a * a);
        const crmath::SineCosine two = crmath::sinCos(2.0 * (el.lper - el.lnod));
        const double P = (0.375 - 1.875 * S) + 1.640625 * (S * S);
        const double dP = -1.875 + 3.28125 * S;
        const double Q = 1.40625 - 1.640625 * S;
        const double dQ = -1.640625;
        const double N = P * (1.0 + 1.5 * (e * e)) + ((e * e) * S) * two.cos * Q;
        const double eta7 = eta2 * eta2 * eta2 * eta;
        dRde_e += -B * ((3.0 * P + 2.0 * S * two.cos * Q) / eta7 + (7.0 * N) / (eta7 * eta2));
        dRdS += -(B / eta7) * (dP * (1.0 + 1.5 * (e * e)) + (e * e) * two.cos * (Q + S * dQ));
        // dR/dw = 2 B eta^-7 e^2 S sin 2w Q
        dRdw_e += (2.0 * B / eta7) * e * S * two.sin * Q;
        dRdw_s += (2.0 * B / eta7) * (e * e) * inc.sin * two.sin * Q;
    }
    RateSet out;
    out.dedt = DAYS_PER_YEAR * (-(eta * L) * dRdw_e);
    out.dlperdt =
        (DAYS_PER_YEAR * ((eta * L) * dRde_e + (L / eta) * (2.0 * c * (1.0 - c)) * dRdS)) / DEG;
    out.dlnoddt = (DAYS_PER_YEAR * ((2.0 * c * L / eta) * dRdS)) / DEG;
    out.didt = (DAYS_PER_YEAR * ((c * L / eta) * dRdw_s)) / DEG;
    return out;
}

}  // namespace secular
