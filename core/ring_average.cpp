// The ring forces averaged over the body's orbit, and the secular rates
// that follow from them.
//
// The average over time is the average over the eccentric anomaly E with
// the weight dM/dE = 1 - e cos E. The integrand is periodic and analytic in
// E for a ring that does not touch the orbit, so the trapezoidal rule with N
// equally spaced points converges geometrically, its error falling like
// exp(-N sigma) with sigma the half-width of the strip of analyticity, which
// the least distance between orbit and ring sets. The rule is therefore
// adaptive: N is doubled (reusing every point) until two successive levels
// agree within the square root of the tolerance, relative to each rate's
// physical scale. The change measures the coarser level's error; the finer
// level's, returned, is of the order of its square: C exp(-2 sigma N) =
// (C exp(-sigma N))^2 / C, with C no smaller than the scale.
//
// Secular rates from the vector equations, the orbit average of Gauss's
// perturbation equations in vector form: with L = r x v and
// e = v x L / gm - r/|r|, a perturbing acceleration F changes them at
//   dL/dt = r x F,  de/dt = (F x L + v x (r x F)) / gm
// (differentiate with dv/dt = F added to the Kepler motion), and their
// averages over the orbit, L held fixed, are the secular rates:
//   dL/dt = <r x F>,  de/dt = (<F> x L + <r (v.F) - F (v.r)>) / gm.
// Neither is singular at e = 0 or i = 0.
#include "secular/rings.h"

#include "secular/crmath.h"

#include "secular/equinoctial.h"

#include <cassert>
#include <cmath>

namespace secular {

namespace {

Vector3 add(const Vector3& u, const Vector3& v)
{
    return {u.x + v.x, u.y + v.y, u.z + v.z};
}
Vector3 scaled(double s, const Vector3& u)
{
    return {s * u.x, s * u.y, s * u.z};
}
double dot(const Vector3& u, const Vector3& v)
{
    return (u.x * v.x + u.y * v.y) + u.z * v.z;
}
Vector3 cross(const Vector3& u, const Vector3& v)
{
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}
double largestComponent(const Vector3& u)
{
    return std::fmax(std::fabs(u.x), std::fmax(std::fabs(u.y), std::fabs(u.z)));
}

// A point of a Kepler orbit at the eccentric anomaly E whose cos and sin are
// given (Murray & Dermott sect. 2.4).
struct OrbitPoint {
    Vector3 r;      // position, AU
    Vector3 v;      // velocity, AU/day
    Vector3 drde;   // dr/de at fixed mean anomaly, AU
    double weight;  // dM/dE = 1 - e cos E
};

// cos and sin of the node E = 2 pi j / N of an N-point level. The nodes of
// every level up to TABLE_NODES points are nodes of the TABLE_NODES-point
// level (2 pi j / N and 2 pi (j m) / (N m) are the same double for a power
// of two m: both the product and the quotient scale exactly), so one table
// of that level serves them all, with the bits of crmath::sinCos.
constexpr int TABLE_NODES = 256;

struct NodeTable {
    crmath::SineCosine node[TABLE_NODES];
    NodeTable()
    {
        for (int j = 0; j < TABLE_NODES; ++j) {
            node[j] = crmath::sinCos((TWO_PI * j) / TABLE_NODES);
        }
    }
};

// The nodes of one N-point level: from the table, or computed beyond it.
class LevelNodes {
public:
    explicit LevelNodes(int N) : N_(N)
    {
        static const NodeTable table;
        if (N <= TABLE_NODES && TABLE_NODES % N == 0) {
            table_ = table.node;
            stride_ = TABLE_NODES / N;
        }
    }
    crmath::SineCosine operator()(int j) const
    {
        return table_ != nullptr ? table_[j * stride_] : crmath::sinCos((TWO_PI * j) / N_);
    }

private:
    const crmath::SineCosine* table_ = nullptr;
    int stride_ = 0;
    int N_;
};

// Points of a level whose ring fields are formed in one call (ringFields).
constexpr int CHUNK_NODES = 8;

OrbitPoint orbitPoint(const Ring& orbit, double sqrtGmA, const crmath::SineCosine& sc)
{
    const double cE = sc.cos, sE = sc.sin;
    const double e = orbit.e, a = orbit.a;
    const double beta = orbit.b / a;
    const double w = 1.0 - e * cE;
    OrbitPoint p;
    p.weight = w;
    p.r = add(scaled(a * (cE - e), orbit.P), scaled(orbit.b * sE, orbit.Q));
    const double vs = sqrtGmA / (a * w);  // n a^2 / r
    p.v = add(scaled(-vs * sE, orbit.P), scaled(vs * (beta * cE), orbit.Q));
    // dE/de at fixed M is sin E / (1 - e cos E) (from Kepler's equation).
    const double dEde = sE / w;
    p.drde = add(scaled(a * (-sE * dEde - 1.0), orbit.P),
                 scaled(a * (beta * cE * dEde - (e / beta) * sE), orbit.Q));
    return p;
}

// Trapezoidal sums over the body's orbit, weighted by dM/dE.
struct DriftSums {
    Vector3 F;                       // sum of w F
    Vector3 torque;                  // sum of w r x F
    Vector3 eTerm;                   // sum of w (r (v.F) - F (v.r))
    double rF = 0.0;                 // sum of w r.F
    double drdeF = 0.0;              // sum of w (dr/de).F
    double absF = 0.0;               // sum of w |F|: the scale of the force
    double radial[BODY_SLOTS] = {};  // sum of w r.g_k, g_k ring k's field per unit gm
};

RingDrift driftFromSums(const DriftSums& s, int N, const Ring& orbit, double gm)
{
    const double inv = 1.0 / N;
    const double sqrtGmA = std::sqrt(gm * orbit.a);
    const Vector3 L = scaled(sqrtGmA * (orbit.b / orbit.a), cross(orbit.P, orbit.Q));
    RingDrift d;
    d.dLdt = scaled(inv, s.torque);
    d.dedt = scaled(1.0 / gm, add(cross(scaled(inv, s.F), L), scaled(inv, s.eTerm)));
    d.dRda = (s.rF * inv) / orbit.a;
    d.dRde = s.drdeF * inv;
    for (int k = 0; k < BODY_SLOTS; ++k) {
        d.radial[k] = s.radial[k] * inv;
    }
    d.points = N;
    return d;
}

// Largest change between two levels, each rate against its physical scale:
// a|F| for the torque and dR/de, |F| sqrt(a/gm) for de/dt, |F| for dR/da.
double driftChange(const RingDrift& p, const RingDrift& q, double meanAbsF, double a, double gm)
{
    if (meanAbsF == 0.0) {
        return 0.0;
    }
    const double dL = largestComponent(add(p.dLdt, scaled(-1.0, q.dLdt))) / (a * meanAbsF);
    const double de =
        largestComponent(add(p.dedt, scaled(-1.0, q.dedt))) / (meanAbsF * std::sqrt(a / gm));
    const double da = std::fabs(p.dRda - q.dRda) / meanAbsF;
    const double dr = std::fabs(p.dRde - q.dRde) / (a * meanAbsF);
    return std::fmax(std::fmax(dL, de), std::fmax(da, dr));
}

bool finite(const RingDrift& d)
{
    return std::isfinite(d.dLdt.x + d.dLdt.y + d.dLdt.z + d.dedt.x + d.dedt.y + d.dedt.z + d.dRda +
                         d.dRde);
}

// Sum of w r.F over `count` new points of a level (the average's numerator),
// and of w |r||F| as its scale, for the potential.
struct ScalarSums {
    double value = 0.0;
    double scale = 0.0;
};

ScalarSums radialSums(const Ring& orbit, const Ring& ring, int N, int start, int stride)
{
    ScalarSums s;
    const LevelNodes nodes(N);
    for (int j0 = start; j0 < N; j0 += CHUNK_NODES * stride) {
        double w[CHUNK_NODES];
        Vector3 r[CHUNK_NODES], g[CHUNK_NODES];
        int m = 0;
        for (int j = j0; j < N && m < CHUNK_NODES; j += stride, ++m) {
            const crmath::SineCosine sc = nodes(j);
            const double cE = sc.cos, sE = sc.sin;
            w[m] = 1.0 - orbit.e * cE;
            r[m] = add(scaled(orbit.a * (cE - orbit.e), orbit.P), scaled(orbit.b * sE, orbit.Q));
        }
        ringFields(ring, r, m, g);
        for (int i = 0; i < m; ++i) {
            const Vector3 F = scaled(ring.gm, g[i]);  // ringAcceleration's product
            s.value = s.value + w[i] * dot(r[i], F);
            s.scale = s.scale + w[i] * (std::sqrt(dot(r[i], r[i])) * std::sqrt(dot(F, F)));
        }
    }
    return s;
}

// <r.F> over `orbit` due to `ring`, adaptive as above.
bool averageRadialForce(const Ring& orbit, const Ring& ring, const RingQuadrature& quad,
                        double& mean)
{
    int N = quad.firstPoints;
    ScalarSums s = radialSums(orbit, ring, N, 0, 1);
    double previous = s.value / N;
    while (N < quad.maxPoints) {
        const ScalarSums more = radialSums(orbit, ring, 2 * N, 1, 2);
        s.value = s.value + more.value;
        s.scale = s.scale + more.scale;
        N = 2 * N;
        mean = s.value / N;
        if (!std::isfinite(mean)) {
            return false;
        }
        if (std::fabs(mean - previous) <= std::sqrt(quad.tolerance) * (s.scale / N)) {
            return true;
        }
        previous = mean;
    }
    return false;
}

}  // namespace

RingDrift ringDrift(const ElementSet& body, double gm, const Ring* rings, int count,
                    const RingQuadrature& quad)
{
    return ringDrift(makeRing(body, 0.0), gm, rings, count, quad);
}

RingDrift ringDrift(const Ring& orbit, double gm, const Ring* rings, int count,
                    const RingQuadrature& quad)
{
    assert(count <= BODY_SLOTS);  // the per-ring radial sums
    const double sqrtGmA = std::sqrt(gm * orbit.a);
    DriftSums s;
    // Adds one point with its rings' fields g[k][i] per unit gm.
    auto accumulatePoint = [&](const OrbitPoint& p, const Vector3(*g)[CHUNK_NODES], int i) {
        const double w = p.weight;
        Vector3 F;
        for (int k = 0; k < count; ++k) {
            F = add(F, scaled(rings[k].gm, g[k][i]));
            s.radial[k] = s.radial[k] + w * dot(p.r, g[k][i]);
        }
        s.F = add(s.F, scaled(w, F));
        s.torque = add(s.torque, scaled(w, cross(p.r, F)));
        s.eTerm = add(s.eTerm, scaled(w, add(scaled(dot(p.v, F), p.r), scaled(-dot(p.v, p.r), F))));
        s.rF = s.rF + w * dot(p.r, F);
        s.drdeF = s.drdeF + w * dot(p.drde, F);
        s.absF = s.absF + w * std::sqrt(dot(F, F));
    };
    OrbitPoint pts[CHUNK_NODES];
    Vector3 r[CHUNK_NODES];
    Vector3 g[BODY_SLOTS][CHUNK_NODES];
    // Adds the points j = start, start + stride, ... < N of an N-point level:
    // the fields of a chunk of them are formed together, ring by ring, and
    // summed in the order of a point at a time.
    auto accumulate = [&](int N, int start, int stride) {
        const LevelNodes nodes(N);
        for (int j0 = start; j0 < N; j0 += CHUNK_NODES * stride) {
            int m = 0;
            for (int j = j0; j < N && m < CHUNK_NODES; j += stride, ++m) {
                pts[m] = orbitPoint(orbit, sqrtGmA, nodes(j));
                r[m] = pts[m].r;
            }
            for (int k = 0; k < count; ++k) {
                ringFields(rings[k], r, m, g[k]);
            }
            for (int i = 0; i < m; ++i) {
                accumulatePoint(pts[i], g, i);
            }
        }
    };
    int N = quad.firstPoints;
    accumulate(N, 0, 1);
    RingDrift previous = driftFromSums(s, N, orbit, gm);
    while (N < quad.maxPoints) {
        accumulate(2 * N, 1, 2);
        N = 2 * N;
        RingDrift d = driftFromSums(s, N, orbit, gm);
        if (!finite(d)) {
            return d;  // converged stays false
        }
        if (driftChange(d, previous, s.absF / N, orbit.a, gm) <= std::sqrt(quad.tolerance)) {
            d.converged = true;
            return d;
        }
        previous = d;
    }
    return previous;
}

namespace {

// The direct form's rates of an orbit of unit normal W, perihelion
// direction P and eccentricity e, whose angular momentum r x v has the
// size Lmag and the rate dLdt and whose eccentricity vector has the rate
// dedt (frame components, per day).
RingElementRates elementRatesOf(const Vector3& W, const Vector3& P, double e, double Lmag,
                                const Vector3& dLdt, const Vector3& dedt)
{
    // Rate of the unit normal: the part of dL/dt across L, over |L|.
    const Vector3 dW = scaled(1.0 / Lmag, add(dLdt, scaled(-dot(W, dLdt), W)));
    // p = Wx/(1 + Wz), q = -Wy/(1 + Wz) (tan(i/2) = sin i/(1 + cos i)).
    const double den = 1.0 + W.z;
    const double p = W.x / den, q = -W.y / den;
    const double dp = (dW.x * den - W.x * dW.z) / (den * den);
    const double dq = -(dW.y * den - W.y * dW.z) / (den * den);
    // k, h are the eccentricity vector's components on the equinoctial
    // frame f, g (Broucke & Cefola 1972), which moves with p and q.
    const double sden = 1.0 + p * p + q * q;
    const Vector3 f = {(1.0 - p * p + q * q) / sden, (2.0 * p * q) / sden, (-2.0 * p) / sden};
    const Vector3 g = {(2.0 * p * q) / sden, (1.0 + p * p - q * q) / sden, (2.0 * q) / sden};
    const Vector3 dfdp =
        add(scaled(1.0 / sden, {-2.0 * p, 2.0 * q, -2.0}), scaled(-2.0 * p / sden, f));
    const Vector3 dfdq =
        add(scaled(1.0 / sden, {2.0 * q, 2.0 * p, 0.0}), scaled(-2.0 * q / sden, f));
    const Vector3 dgdp =
        add(scaled(1.0 / sden, {2.0 * q, 2.0 * p, 0.0}), scaled(-2.0 * p / sden, g));
    const Vector3 dgdq =
        add(scaled(1.0 / sden, {2.0 * p, -2.0 * q, 2.0}), scaled(-2.0 * q / sden, g));
    const Vector3 ev = scaled(e, P);
    const Vector3 df = add(scaled(dp, dfdp), scaled(dq, dfdq));
    const Vector3 dg = add(scaled(dp, dgdp), scaled(dq, dgdq));
    RingElementRates r;
    r.dkdt = DAYS_PER_YEAR * (dot(dedt, f) + dot(ev, df));
    r.dhdt = DAYS_PER_YEAR * (dot(dedt, g) + dot(ev, dg));
    r.dpdt = DAYS_PER_YEAR * dp;
    r.dqdt = DAYS_PER_YEAR * dq;
    return r;
}

// The half turn about the x axis (x, y, z) -> (x, -y, -z).
Vector3 turned(const Vector3& v)
{
    return {v.x, -v.y, -v.z};
}

}  // namespace

RingElementRates ringElementRates(const ElementSet& body, double gm, const RingDrift& d)
{
    const Ring orbit = makeRing(body, 0.0);
    const double Lmag = std::sqrt(gm * body.a) * (orbit.b / orbit.a);
    return elementRatesOf(orbit.W, orbit.P, body.e, Lmag, d.dLdt, d.dedt);
}

RingElementRates ringElementRates(const ElementSet& body, double gm, const RingDrift& d,
                                  bool retrograde)
{
    if (!retrograde) {
        return ringElementRates(body, gm, d);
    }
    // The retrograde form is the direct form of the orbit turned by half a
    // turn about the x axis, with q of the opposite sign (secular/
    // equinoctial.h); every vector turns with the orbit.
    const Ring orbit = makeRing(body, 0.0);
    const double Lmag = std::sqrt(gm * body.a) * (orbit.b / orbit.a);
    RingElementRates r = elementRatesOf(turned(orbit.W), turned(orbit.P), body.e, Lmag,
                                        turned(d.dLdt), turned(d.dedt));
    r.dqdt = -r.dqdt;
    return r;
}

RateSet ringRates(const ElementSet& body, double gm, const RingDrift& d)
{
    // The classic rates from the non-singular ones; at e = 0 or i = 0, where
    // they have no limit, de/dt (di/dt) is the speed at which e (i) grows
    // and dlper/dt (dlnod/dt), the rate of an angle without meaning, is
    // not-a-number.
    const RingElementRates v = ringElementRates(body, gm, d);
    RateSet r =
        classicalRates(toEquinoctial(body), EquinoctialRates{v.dkdt, v.dhdt, v.dpdt, v.dqdt});
    // Lagrange's equation for the mean anomaly at epoch (Murray & Dermott
    // eqs. 6.145-6.150), with dR/de and dR/da at fixed mean anomaly.
    const double na2 = std::sqrt(gm * body.a);
    const double beta2 = 1.0 - body.e * body.e;
    r.dMrdt = -(d.dRde * ((beta2 / na2) / body.e)) - ((2.0 / na2) * body.a) * d.dRda;
    return r;
}

RingPotential ringPotential(const ElementSet& body, const Ring& ring, const RingQuadrature& quad)
{
    // <1/Delta> is of degree -1 in the two semi-major axes together, so
    // <1/Delta> = -a d<1/Delta>/da - a' d<1/Delta>/da' (Euler's theorem);
    // a d/da at fixed mean anomaly is <r.grad> over the body's orbit of the
    // ring's potential, and a' d/da' the same over the ring's orbit of the
    // body's. Each is a ring force: no elliptic integral of the third kind.
    const Ring orbit = makeRing(body, 1.0);
    double bodySide = 0.0, ringSide = 0.0;
    const bool ok1 = averageRadialForce(orbit, ring, quad, bodySide);
    const bool ok2 = averageRadialForce(ring, orbit, quad, ringSide);
    RingPotential r;
    r.R = -bodySide - ring.gm * ringSide;
    r.converged = ok1 && ok2;
    return r;
}

}  // namespace secular
