// The attraction of a Gaussian ring on a point, in closed form.
//
// The ring of semi-major axis a', eccentricity e' and semi-minor axis b' is
// parametrised by its eccentric anomaly E'; its time density is
// dM'/(2 pi) = (1 - e' cos E') dE'/(2 pi). In the ring's frame (x towards
// perihelion, focus at the origin) a point R = (X, Y, Z) has
//   Delta^2 = v^T Q v,  v = (cos E', sin E', 1),  Q = M^T M,
//   M = [[-a', 0, X + a'e'], [0, -b', Y], [0, 0, Z]],
// a quadratic form on the cone v1^2 + v2^2 = v3^2 (S = diag(1, 1, -1)).
// Gauss's construction (Touma, Tremaine & Kazandjian 2009, sect. 2, here
// without softening) diagonalises Q and S together:
// Q x_k = lambda_k S x_k with S-orthonormal x_1, x_2 (spacelike) and x_3
// (timelike). On the cone u(phi) = x_1 cos phi + x_2 sin phi + x_3,
//   u^T Q u = A1 cos^2 phi + A2 sin^2 phi,  A_k = lambda_k - lambda_3 >= 0,
// and dE' = dphi / u_3. The time-weighted force integrand
//   (1 - e' cos E') (R - r') / Delta^3 dE' = (w.u) (M u) / (u^T Q u)^(3/2) dphi,
// with w = (-e', 0, 1), is a quadratic form in (cos phi, sin phi, 1) over
// the 3/2 power of a diagonal one: its cross terms integrate to zero and
// the rest are complete elliptic integrals, written here in Carlson's
// symmetric form (DLMF section 19.25):
//   integral over 0..2pi of sin^2 phi / D^3 = (4/3) R_D(0, A1, A2),
//   integral over 0..2pi of cos^2 phi / D^3 = (4/3) R_D(0, A2, A1),
// which are 4 (E - k'^2 K)/(k^2 k'^2 A1^(3/2)) and 4 (K - E)/(k^2 A1^(3/2))
// with k^2 = 1 - A2/A1, but stay accurate as k -> 0 (a circular ring seen
// from its axis), where the Legendre forms cancel.
#include "secular/rings.h"

#include "secular/crmath.h"

#include <boost/math/constants/constants.hpp>
#include <boost/math/special_functions/ellint_rd.hpp>
#include <boost/math/tools/precision.hpp>

#include <cmath>

namespace secular {

namespace {

// Carlson's R_D in double precision throughout; a point on the ring (an
// argument of 0) gives an infinity or NaN instead of an exception, which
// the average reports as no convergence.
using RdPolicy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::pole_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>,
    boost::math::policies::promote_double<false>>;

double carlsonRD(double x, double y, double z)
{
    return boost::math::ellint_rd(x, y, z, RdPolicy());
}

}  // namespace

// R_D(0, y, z) and R_D(0, z, y) together. With one argument zero both are
// complete integrals, which Carlson computes by the arithmetic-geometric
// mean of sqrt(y) and sqrt(z) (Carlson 1995, Numer. Algorithms 10, 13,
// eq. 47 with the cancellation-free form of its last factor): the mean and
// its running sum of squared differences are symmetric in y and z, so one
// iteration serves both, and only the closing factors differ. Each result
// is formed by the very operations, in the very order, of Boost.Math's
// ellint_rd on that path (its mean, its stopping rule, its closing
// expression), hence the same bits as two calls of it; where the two calls
// would stop after different numbers of steps, or another of its paths
// applies (an argument zero, equal or not finite), the two calls are made.
void carlsonRDPair(double y, double z, double& rdYZ, double& rdZY)
{
    const bool general = y > 0.0 && z > 0.0 && y != z && std::isfinite(y) && std::isfinite(z);
    const double stop = 2.7 * boost::math::tools::root_epsilon<double>();
    const double sy = std::sqrt(y), sz = std::sqrt(z);
    // The first test of the mean, as either call makes it (|sy - sz| is
    // the same double both ways; the scale differs).
    const bool stepYZ = std::fabs(sy - sz) >= stop * std::fabs(sy);
    const bool stepZY = std::fabs(sz - sy) >= stop * std::fabs(sz);
    if (!general || stepYZ != stepZY) {
        rdYZ = carlsonRD(0.0, y, z);
        rdZY = carlsonRD(0.0, z, y);
        return;
    }
    double xn = sy, yn = sz;
    double sum = 0.0, sumPow = 0.25;
    if (stepYZ) {
        // After the first step both calls hold the same two doubles:
        // (sy + sz)/2 and sqrt(sy sz) are symmetric in the operands.
        do {
            const double t = std::sqrt(xn * yn);
            xn = (xn + yn) / 2;
            yn = t;
            sumPow *= 2;
            sum += sumPow * ((xn - yn) * (xn - yn));
        } while (std::fabs(xn - yn) >= stop * std::fabs(xn));
    }
    const double RF = boost::math::constants::pi<double>() / (xn + yn);
    double ptYZ = (sy + 3 * sz) / (4 * z * (sy + sz));
    ptYZ -= sum / (z * (y - z));
    double ptZY = (sz + 3 * sy) / (4 * y * (sz + sy));
    ptZY -= sum / (y * (z - y));
    rdYZ = ptYZ * RF * 3;
    rdZY = ptZY * RF * 3;
}

namespace {

double dot(const Vector3& u, const Vector3& v)
{
    return (u.x * v.x + u.y * v.y) + u.z * v.z;
}

// Points whose fields are formed side by side (see ringFields).
constexpr int FIELD_LANES = 8;

// h(lambda) = det(Q - lambda S) / ((q11 - lambda)(q22 - lambda))
//           = lambda + q33 - q13^2/(q11 - lambda) - q23^2/(q22 - lambda)
// is concave for lambda < q22, and its smallest root lambda_3 lies in
// [-q33, 0]. One fixed-point step lambda <- -q33 + q13^2/(q11 + q33) +
// q23^2/(q22 + q33) from -q33 stays left of the root (h <= 0 there), and
// Newton's method from a point left of the root of a concave increasing
// function climbs to it monotonically, quadratically for a simple root.
// It stops after a step below 1e-11 of the scale, whose successor would
// be below rounding; at a double root (the point on the ring) convergence
// is only linear and the result is as good as the crossing allows.
//
// Each lane runs that iteration on its own form and stops where it alone
// would stop: every lane's root is the one a single form would get, bit
// for bit, whatever the other lanes hold. The lanes' iterations are
// independent chains of divisions, so the processor overlaps them.
void smallestRoots(const double* q11, const double* q22, const double* q13, const double* q23,
                   const double* q33, double* root)
{
    double a13[FIELD_LANES], a23[FIELD_LANES], scale[FIELD_LANES], lambda[FIELD_LANES];
    bool active[FIELD_LANES];
    for (int l = 0; l < FIELD_LANES; ++l) {
        a13[l] = q13[l] * q13[l];
        a23[l] = q23[l] * q23[l];
        scale[l] = q11[l] + q33[l];
        lambda[l] = (-q33[l] + a13[l] / (q11[l] + q33[l])) + a23[l] / (q22[l] + q33[l]);
        active[l] = true;
    }
    for (int it = 0; it < 100; ++it) {
        double h[FIELD_LANES], dh[FIELD_LANES], step[FIELD_LANES];
        for (int l = 0; l < FIELD_LANES; ++l) {
            const double r1 = 1.0 / (q11[l] - lambda[l]);
            const double r2 = 1.0 / (q22[l] - lambda[l]);
            const double u1 = a13[l] * r1, u2 = a23[l] * r2;
            h[l] = ((q33[l] + lambda[l]) - u1) - u2;
            dh[l] = (1.0 - u1 * r1) - u2 * r2;
            step[l] = h[l] / dh[l];
        }
        bool any = false;
        for (int l = 0; l < FIELD_LANES; ++l) {
            if (!active[l]) {
                continue;
            }
            if (!(h[l] < 0.0) || !(dh[l] > 0.0)) {
                active[l] = false;  // on the root to rounding, or at a double root
                continue;
            }
            const double next = lambda[l] - step[l];
            if (next >= 0.0) {
                lambda[l] = 0.0;  // the point lies in the ring's plane: det Q = 0
                active[l] = false;
                continue;
            }
            lambda[l] = next;
            active[l] = !(-step[l] <= 1e-11 * scale[l]);
            any = any || active[l];
        }
        if (!any) {
            break;
        }
    }
    for (int l = 0; l < FIELD_LANES; ++l) {
        root[l] = lambda[l];
    }
}

// Up to FIELD_LANES points against one ring at once (spare lanes repeat
// the first point and are not written): each lane's arithmetic is that of
// a single point, in the same order, so its bits are too.
void ringFieldLanes(const Ring& ring, const Vector3* point, int n, Vector3* out)
{
    const double a = ring.a, b = ring.b, e = ring.e;
    double X0[FIELD_LANES], Y[FIELD_LANES], Z[FIELD_LANES];
    double q11[FIELD_LANES], q22[FIELD_LANES], q13[FIELD_LANES], q23[FIELD_LANES], q33[FIELD_LANES];
    for (int l = 0; l < FIELD_LANES; ++l) {
        const Vector3& x = point[l < n ? l : 0];
        X0[l] = dot(x, ring.P) + a * e;  // from the ring's centre
        Y[l] = dot(x, ring.Q);
        Z[l] = dot(x, ring.W);
        // Q = M^T M, M = [[-a, 0, X0], [0, -b, Y], [0, 0, Z]].
        q11[l] = a * a;
        q22[l] = b * b;
        q13[l] = -a * X0[l];
        q23[l] = -b * Y[l];
        q33[l] = (X0[l] * X0[l] + Y[l] * Y[l]) + Z[l] * Z[l];
    }
    double l3[FIELD_LANES];
    smallestRoots(q11, q22, q13, q23, q33, l3);

    // Each step below is a loop over the lanes of its own, so that the
    // lanes' square roots and divisions come close together.
    double t1[FIELD_LANES], t2[FIELD_LANES], t3[FIELD_LANES];
    for (int l = 0; l < FIELD_LANES; ++l) {
        // x_3: with lambda_3 <= 0 < q22 <= q11 the first two rows of
        // (Q - lambda_3 S) x = 0 give x_3 without any degenerate case.
        const double u1 = -q13[l] / (q11[l] - l3[l]);
        const double u2 = -q23[l] / (q22[l] - l3[l]);
        const double tn = 1.0 / std::sqrt(1.0 - (u1 * u1 + u2 * u2));
        t1[l] = u1 * tn;
        t2[l] = u2 * tn;
        t3[l] = tn;  // future-pointing: u_3 > 0 on the whole cone
    }

    double d1[3][FIELD_LANES], d2[3][FIELD_LANES];
    double m1[3][FIELD_LANES], m2[3][FIELD_LANES], m3[3][FIELD_LANES];
    double h11[FIELD_LANES], h22[FIELD_LANES], h12[FIELD_LANES];
    for (int l = 0; l < FIELD_LANES; ++l) {
        // The S-orthogonal complement of x_3 through the Lorentz boost that
        // takes (0, 0, 1) to x_3: its first two columns d_1, d_2 are S-orthonormal.
        const double g = 1.0 / (1.0 + t3[l]);
        d1[0][l] = 1.0 + t1[l] * t1[l] * g;
        d1[1][l] = t1[l] * t2[l] * g;
        d1[2][l] = t1[l];
        d2[0][l] = t1[l] * t2[l] * g;
        d2[1][l] = 1.0 + t2[l] * t2[l] * g;
        d2[2][l] = t2[l];

        // M d_k, and the restricted form H_kl = (M d_k).(M d_l) - lambda_3 delta_kl,
        // which is A1 cos^2 + A2 sin^2 after a rotation.
        m1[0][l] = -a * d1[0][l] + X0[l] * d1[2][l];
        m1[1][l] = -b * d1[1][l] + Y[l] * d1[2][l];
        m1[2][l] = Z[l] * d1[2][l];
        m2[0][l] = -a * d2[0][l] + X0[l] * d2[2][l];
        m2[1][l] = -b * d2[1][l] + Y[l] * d2[2][l];
        m2[2][l] = Z[l] * d2[2][l];
        m3[0][l] = -a * t1[l] + X0[l] * t3[l];
        m3[1][l] = -b * t2[l] + Y[l] * t3[l];
        m3[2][l] = Z[l] * t3[l];
        h11[l] = ((m1[0][l] * m1[0][l] + m1[1][l] * m1[1][l]) + m1[2][l] * m1[2][l]) - l3[l];
        h22[l] = ((m2[0][l] * m2[0][l] + m2[1][l] * m2[1][l]) + m2[2][l] * m2[2][l]) - l3[l];
        h12[l] = (m1[0][l] * m2[0][l] + m1[1][l] * m2[1][l]) + m1[2][l] * m2[2][l];
    }

    // Jacobi rotation (c, s) that diagonalises [[h11, h12], [h12, h22]]:
    // x_1 = c d_1 - s d_2 with A1 = h11 - t h12, x_2 = s d_1 + c d_2 with A2 = h22 + t h12.
    // Where h12 = 0 the form is diagonal already: (c, s, t) = (1, 0, 0), and
    // the rotation formed there regardless is not used.
    double c[FIELD_LANES], s[FIELD_LANES], t[FIELD_LANES];
    for (int l = 0; l < FIELD_LANES; ++l) {
        const double tau = (h22[l] - h11[l]) / (2.0 * h12[l]);
        const double tr = (tau >= 0.0 ? 1.0 : -1.0) / (std::fabs(tau) + std::sqrt(1.0 + tau * tau));
        const double cr = 1.0 / std::sqrt(1.0 + tr * tr);
        const bool rotate = h12[l] != 0.0;
        t[l] = rotate ? tr : 0.0;
        c[l] = rotate ? cr : 1.0;
        s[l] = rotate ? tr * cr : 0.0;
    }

    double A1[FIELD_LANES], A2[FIELD_LANES];
    double w1[FIELD_LANES], w2[FIELD_LANES], w3[FIELD_LANES];
    double mx1[3][FIELD_LANES], mx2[3][FIELD_LANES];
    for (int l = 0; l < FIELD_LANES; ++l) {
        A1[l] = h11[l] - t[l] * h12[l];
        A2[l] = h22[l] + t[l] * h12[l];
        // w.x_k with w = (-e, 0, 1), and M x_k.
        w1[l] = -e * (c[l] * d1[0][l] - s[l] * d2[0][l]) + (c[l] * d1[2][l] - s[l] * d2[2][l]);
        w2[l] = -e * (s[l] * d1[0][l] + c[l] * d2[0][l]) + (s[l] * d1[2][l] + c[l] * d2[2][l]);
        w3[l] = -e * t1[l] + t3[l];
        for (int k = 0; k < 3; ++k) {
            mx1[k][l] = c[l] * m1[k][l] - s[l] * m2[k][l];
            mx2[k][l] = s[l] * m1[k][l] + c[l] * m2[k][l];
        }
    }

    // The cone integrals of cos^2, sin^2 and 1 over D^3 (see the head comment).
    double I1[FIELD_LANES], I2[FIELD_LANES];
    for (int l = 0; l < n; ++l) {
        double rd21 = 0.0, rd12 = 0.0;
        carlsonRDPair(A2[l], A1[l], rd21, rd12);
        I1[l] = (4.0 / 3.0) * rd21;
        I2[l] = (4.0 / 3.0) * rd12;
    }

    for (int l = 0; l < n; ++l) {
        const double I3 = I1[l] + I2[l];
        double f[3];
        for (int k = 0; k < 3; ++k) {
            f[k] = (w1[l] * I1[l] * mx1[k][l] + w2[l] * I2[l] * mx2[k][l]) + w3[l] * I3 * m3[k][l];
        }
        // Field = -(1/2 pi) times the integral; back to the inertial frame.
        const double scale = -1.0 / (2.0 * PI);
        const double fx = scale * f[0], fy = scale * f[1], fz = scale * f[2];
        out[l] = {(ring.P.x * fx + ring.Q.x * fy) + ring.W.x * fz,
                  (ring.P.y * fx + ring.Q.y * fy) + ring.W.y * fz,
                  (ring.P.z * fx + ring.Q.z * fy) + ring.W.z * fz};
    }
}

}  // namespace

Ring makeRing(const ElementSet& orbit, double gm)
{
    const double w = orbit.lper - orbit.lnod;
    const crmath::SineCosine wsc = crmath::sinCos(w);
    const double cw = wsc.cos, sw = wsc.sin;
    const crmath::SineCosine nsc = crmath::sinCos(orbit.lnod);
    const double cn = nsc.cos, sn = nsc.sin;
    const crmath::SineCosine isc = crmath::sinCos(orbit.i);
    const double ci = isc.cos, si = isc.sin;
    Ring r;
    // The rotation of the sampled positions (Murray & Dermott sect. 2.8).
    r.P = {cw * cn - sw * sn * ci, cw * sn + sw * cn * ci, sw * si};
    r.Q = {-sw * cn - cw * sn * ci, -sw * sn + cw * cn * ci, cw * si};
    r.W = {si * sn, -si * cn, ci};
    r.a = orbit.a;
    r.e = orbit.e;
    r.b = orbit.a * std::sqrt(1.0 - orbit.e * orbit.e);
    r.gm = gm;
    return r;
}

void ringFields(const Ring& ring, const Vector3* points, int count, Vector3* fields)
{
    for (int first = 0; first < count; first += FIELD_LANES) {
        const int n = count - first < FIELD_LANES ? count - first : FIELD_LANES;
        ringFieldLanes(ring, points + first, n, fields + first);
    }
}

Vector3 ringField(const Ring& ring, const Vector3& point)
{
    Vector3 g;
    ringFields(ring, &point, 1, &g);
    return g;
}

Vector3 ringAcceleration(const Ring& ring, const Vector3& point)
{
    const Vector3 g = ringField(ring, point);
    return {ring.gm * g.x, ring.gm * g.y, ring.gm * g.z};
}

}  // namespace secular
