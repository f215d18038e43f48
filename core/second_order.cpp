// The second order in the masses: each pair's harmonics by a 2-D discrete
// Fourier transform on a grid of the two Kepler orbits, the Lie-series
// secular Hamiltonian <H2> from them, and the rates it adds.
// Derivation and sources: docs/manual/second-order.md.
#include "secular/second_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include <Eigen/Core>

#include "secular/constants.h"

namespace secular {

namespace {

using Complex = std::complex<double>;

// Canonical heliocentric (Poincare) variables of one body (Laskar &
// Robutel 1995, Celest. Mech. 62, 193; Morbidelli 2002, sec. 1.9.2):
//   Lambda = m sqrt(gm a),  Gamma = Lambda (1 - sqrt(1 - e^2)),
//   Z = Lambda sqrt(1 - e^2) (1 - cos i),
// conjugate to lambda, gamma = -lper, z = -lnod; the slow pairs in
// Cartesian form, coordinate first,
//   Q1 = sqrt(2 Gamma) sin(gamma), P1 = sqrt(2 Gamma) cos(gamma),
// and likewise (Q2, P2) from (z, Z), regular at e = 0 and i = 0.
// For a massless body m is taken as 1 (everything per unit mass).
struct Canonical {
    double gm;    // AU^3/day^2
    double m;     // Msun (1 for a massless body)
    double v[5];  // Lambda, Q1, P1, Q2, P2 (Msun AU^2/day; square roots thereof)
};

constexpr int LAMBDA = 0;

Canonical canonicalOf(const ElementSet& el, double m, double gm)
{
    Canonical c{gm, m, {}};
    const double lambda = m * std::sqrt(gm * el.a);
    const double e2 = el.e * el.e;
    const double rootG = std::sqrt(1.0 - e2);
    // 1 - sqrt(1 - e^2) and 1 - cos i without cancellation at small e, i.
    const double gamma = lambda * (e2 / (1.0 + rootG));
    const double s = std::sin(0.5 * el.i);
    const double z = lambda * rootG * (2.0 * s * s);
    c.v[LAMBDA] = lambda;
    c.v[1] = -std::sqrt(2.0 * gamma) * std::sin(el.lper);
    c.v[2] = std::sqrt(2.0 * gamma) * std::cos(el.lper);
    c.v[3] = -std::sqrt(2.0 * z) * std::sin(el.lnod);
    c.v[4] = std::sqrt(2.0 * z) * std::cos(el.lnod);
    return c;
}

struct Orbit {
    double a, e, i, lnod, lper;
};

Orbit orbitOf(const Canonical& c)
{
    const double lambda = c.v[LAMBDA];
    const double root = lambda / c.m;
    Orbit o;
    o.a = root * root / c.gm;
    const double gamma = 0.5 * (c.v[1] * c.v[1] + c.v[2] * c.v[2]);
    const double oneMinusG = gamma / lambda;  // 1 - sqrt(1 - e^2)
    const double G = 1.0 - oneMinusG;
    o.e = std::sqrt(oneMinusG * (1.0 + G));
    o.lper = std::atan2(-c.v[1], c.v[2]);
    const double z = 0.5 * (c.v[3] * c.v[3] + c.v[4] * c.v[4]);
    // 1 - cos i = 2 sin^2(i/2) = Z / (Lambda G)
    o.i = 2.0 * std::asin(std::sqrt(0.5 * z / (lambda * G)));
    o.lnod = std::atan2(-c.v[3], c.v[4]);
    return o;
}

// ---------------------------------------------- Taylor arithmetic
//
// The samples' derivatives in the five canonical variables (Lambda, Q1,
// P1, Q2, P2) are carried through the Kepler orbit by forward-mode
// differentiation (Griewank & Walther 2008, Evaluating Derivatives, ch. 3
// and 13): each number keeps its value, its gradient and, for the body
// whose rates are formed, its Hessian, exact to rounding. The rates need
// second derivatives of the positions (the slow-variable derivatives of
// the harmonics' own derivatives), which differencing would have to take
// of differences.
constexpr int VARS = 5;
constexpr int HESSIAN = VARS * (VARS + 1) / 2;

// The Hessian's upper triangle, row by row: (0,0), (0,1), ..., (4,4).
constexpr int hessianIndex(int i, int j)
{
    return i <= j ? i * VARS - i * (i - 1) / 2 + (j - i) : hessianIndex(j, i);
}

template <int H>  // H = HESSIAN: with second derivatives; 0: first alone
struct Jet {
    double v = 0.0;
    std::array<double, VARS> g{};
    std::array<double, H> h{};
};

template <int H>
Jet<H> constant(double x)
{
    Jet<H> r;
    r.v = x;
    return r;
}

template <int H>
Jet<H> variable(double x, int which)
{
    Jet<H> r = constant<H>(x);
    r.g[which] = 1.0;
    return r;
}

// f(u) from f, f' and f'' at u.
template <int H>
Jet<H> chain(const Jet<H>& u, double f0, double f1, double f2)
{
    Jet<H> r;
    r.v = f0;
    for (int i = 0; i < VARS; ++i)
        r.g[i] = f1 * u.g[i];
    if constexpr (H > 0) {
        int n = 0;
        for (int i = 0; i < VARS; ++i) {
            for (int j = i; j < VARS; ++j, ++n)
                r.h[n] = f1 * u.h[n] + f2 * (u.g[i] * u.g[j]);
        }
    }
    return r;
}

template <int H>
Jet<H> operator+(const Jet<H>& a, const Jet<H>& b)
{
    Jet<H> r;
    r.v = a.v + b.v;
    for (int i = 0; i < VARS; ++i)
        r.g[i] = a.g[i] + b.g[i];
    for (int n = 0; n < H; ++n)
        r.h[n] = a.h[n] + b.h[n];
    return r;
}

template <int H>
Jet<H> operator-(const Jet<H>& a, const Jet<H>& b)
{
    Jet<H> r;
    r.v = a.v - b.v;
    for (int i = 0; i < VARS; ++i)
        r.g[i] = a.g[i] - b.g[i];
    for (int n = 0; n < H; ++n)
        r.h[n] = a.h[n] - b.h[n];
    return r;
}

template <int H>
Jet<H> operator-(const Jet<H>& a)
{
    return chain(a, -a.v, -1.0, 0.0);
}

template <int H>
Jet<H> operator*(double s, const Jet<H>& a)
{
    return chain(a, s * a.v, s, 0.0);
}

template <int H>
Jet<H> operator+(double s, const Jet<H>& a)
{
    Jet<H> r = a;
    r.v = s + a.v;
    return r;
}

template <int H>
Jet<H> operator*(const Jet<H>& a, const Jet<H>& b)
{
    Jet<H> r;
    r.v = a.v * b.v;
    for (int i = 0; i < VARS; ++i)
        r.g[i] = a.v * b.g[i] + a.g[i] * b.v;
    if constexpr (H > 0) {
        int n = 0;
        for (int i = 0; i < VARS; ++i) {
            for (int j = i; j < VARS; ++j, ++n) {
                r.h[n] = (a.v * b.h[n] + a.h[n] * b.v) + (a.g[i] * b.g[j] + a.g[j] * b.g[i]);
            }
        }
    }
    return r;
}

template <int H>
Jet<H> reciprocal(const Jet<H>& u)
{
    const double r = 1.0 / u.v;
    return chain(u, r, -r * r, 2.0 * r * r * r);
}

template <int H>
Jet<H> root(const Jet<H>& u)
{
    const double s = std::sqrt(u.v);
    return chain(u, s, 0.5 / s, -0.25 / (s * s * s));
}

template <int H>
Jet<H> sine(const Jet<H>& u)
{
    const double s = std::sin(u.v), c = std::cos(u.v);
    return chain(u, s, c, -s);
}

template <int H>
Jet<H> cosine(const Jet<H>& u)
{
    const double s = std::sin(u.v), c = std::cos(u.v);
    return chain(u, c, -s, -c);
}

// One member's samples on the grid: positions and velocities (6 per
// point, x, y, z, vx, vy, vz), their derivatives in Lambda, Q1, P1, Q2, P2
// ([var][6 N]) and, for the body whose rates are formed, their second
// derivatives ([hessianIndex][6 N]).
struct MemberSamples {
    Canonical c;
    std::vector<double> s, d, hs;
};

// The Kepler orbit at the N mean longitudes lambda_j = 2 pi j/N in the
// equinoctial frame (Broucke & Cefola 1972, Celest. Mech. 5, 303: the
// eccentric longitude F of F - k sin F + h cos F = lambda, and the position
// and velocity in the frame (f, g) of the orbit plane), every quantity
// written in the canonical variables so that it stays regular at e = 0 and
// i = 0:
//   a = (Lambda/m)^2/gm,  n = gm^2 m^3/Lambda^3,  sqrt(1 - e^2) = G/Lambda
//   with G = Lambda - (Q1^2 + P1^2)/2,
//   k = e cos(lper) = P1 sqrt((1 + G/Lambda)/(2 Lambda)),  h = e sin(lper) = -Q1 (same),
//   sin(i/2) (sin lnod, cos lnod) = (-Q2, P2)/(2 sqrt(G)),
// and the frame from those (s_p, s_q) and cos(i/2) = c:
//   f = (1 - 2 s_p^2, 2 s_p s_q, -2 s_p c),  g = (2 s_p s_q, 1 - 2 s_q^2, 2 s_q c).
template <int H>
void sampleMember(MemberSamples& out, int N)
{
    using T = Jet<H>;
    const Canonical& c = out.c;
    const T L = variable<H>(c.v[0], 0), Q1 = variable<H>(c.v[1], 1);
    const T P1 = variable<H>(c.v[2], 2), Q2 = variable<H>(c.v[3], 3);
    const T P2 = variable<H>(c.v[4], 4);
    const T invL = reciprocal(L);
    const T root2 = (1.0 / c.m) * L;
    const T a = (1.0 / c.gm) * (root2 * root2);
    const T n = (c.gm * c.gm * c.m * c.m * c.m) * (invL * invL * invL);
    const T G = L - 0.5 * (Q1 * Q1 + P1 * P1);  // Lambda sqrt(1 - e^2)
    const T rho = G * invL;                     // sqrt(1 - e^2)
    const T fac = root(0.5 * ((1.0 + rho) * invL));
    const T k = P1 * fac, h = -(Q1 * fac);
    const T beta = reciprocal(1.0 + rho);
    const T half = reciprocal(2.0 * root(G));
    const T sp = -(Q2 * half), sq = P2 * half;
    const T ch = root(1.0 + (-(sp * sp + sq * sq)));
    const T f[3] = {1.0 + (-2.0 * (sp * sp)), 2.0 * (sp * sq), -2.0 * (sp * ch)};
    const T g[3] = {2.0 * (sp * sq), 1.0 + (-2.0 * (sq * sq)), 2.0 * (sq * ch)};
    const T hk = beta * (h * k);
    const T ah = 1.0 + (-(beta * (h * h))), ak = 1.0 + (-(beta * (k * k)));
    const T an = a * n;
    const std::size_t plane = 6 * static_cast<std::size_t>(N);
    out.s.assign(plane, 0.0);
    out.d.assign(VARS * plane, 0.0);
    if constexpr (H > 0) out.hs.assign(HESSIAN * plane, 0.0);
    for (int j = 0; j < N; ++j) {
        const double lambda = 2.0 * PI * j / N;
        // F in plain arithmetic by Newton's method, then Newton steps in the
        // Taylor numbers: each doubles the order of the derivatives that
        // are right, so one gives the gradient and two the Hessian.
        double F = lambda + k.v * std::sin(lambda) - h.v * std::cos(lambda);
        for (int it = 0; it < 50; ++it) {
            const double sF = std::sin(F), cF = std::cos(F);
            const double step = (F - k.v * sF + h.v * cF - lambda) / (1.0 - k.v * cF - h.v * sF);
            F -= step;
            if (std::fabs(step) < 1e-15) break;
        }
        T Fj = constant<H>(F);
        for (int pass = 0; pass < (H > 0 ? 2 : 1); ++pass) {
            const T sF = sine(Fj), cF = cosine(Fj);
            const T residual = Fj - k * sF + h * cF + constant<H>(-lambda);
            Fj = Fj - residual * reciprocal(1.0 + (-(k * cF + h * sF)));
        }
        const T sF = sine(Fj), cF = cosine(Fj);
        const T X = a * (ah * cF + hk * sF - k);
        const T Y = a * (ak * sF + hk * cF - h);
        const T speed = an * reciprocal(1.0 + (-(k * cF + h * sF)));
        const T VX = speed * (hk * cF - ah * sF);
        const T VY = speed * (ak * cF - hk * sF);
        for (int comp = 0; comp < 6; ++comp) {
            const T value =
                comp < 3 ? X * f[comp] + Y * g[comp] : VX * f[comp - 3] + VY * g[comp - 3];
            const std::size_t at = 6 * static_cast<std::size_t>(j) + comp;
            out.s[at] = value.v;
            for (int var = 0; var < VARS; ++var)
                out.d[var * plane + at] = value.g[var];
            if constexpr (H > 0) {
                for (int n2 = 0; n2 < HESSIAN; ++n2)
                    out.hs[n2 * plane + at] = value.h[n2];
            }
        }
    }
}

// The harmonics of one pair: for each function (H1, then dH1/dv of the
// differentiated variables, five per differentiated body: body first),
// h_k for k1 = 0..K and k2 = -K..K.
struct Harmonics {
    int K = 0;
    int functions = 0;
    std::vector<Complex> h;  // [f][k1][k2 + K]
    Complex at(int f, int k1, int k2) const
    {
        if (k1 < 0) return std::conj(at(f, -k1, -k2));
        return h[(static_cast<std::size_t>(f) * (K + 1) + k1) * (2 * K + 1) + (k2 + K)];
    }
};

// derivatives: the gradient; second: the Hessian too.
// Into m, keeping its storage.
void sampleInto(MemberSamples& m, const Canonical& c, int N, bool derivatives, bool second)
{
    m.c = c;
    if (second) {
        sampleMember<HESSIAN>(m, N);
    } else {
        sampleMember<0>(m, N);
        m.hs.clear();
        if (!derivatives) m.d.clear();
    }
}

MemberSamples memberSamples(const Canonical& c, int N, bool derivatives, bool second = false)
{
    MemberSamples m{c, {}, {}, {}};
    sampleInto(m, c, N, derivatives, second);
    return m;
}
// The twiddles [C S] of the grid, C(j, k) = cos(2 pi k j/N) and S(j, k) =
// sin(2 pi k j/N) for k = 0..K side by side (N x 2(K + 1)).
Eigen::MatrixXd twiddles(int N, int K)
{
    std::vector<double> cosTurn(N), sinTurn(N);  // of 2 pi r/N, r = 0..N-1
    for (int r = 0; r < N; ++r) {
        cosTurn[r] = std::cos(2.0 * PI * r / N);
        sinTurn[r] = std::sin(2.0 * PI * r / N);
    }
    Eigen::MatrixXd CS(N, 2 * (K + 1));
    for (int k = 0; k <= K; ++k) {
        for (int j = 0; j < N; ++j) {
            CS(j, k) = cosTurn[(k * j) % N];
            CS(j, K + 1 + k) = sinTurn[(k * j) % N];
        }
    }
    return CS;
}

// The transform h_k = (1/N^2) sum f exp(-i (k1 lambda_a + k2 lambda_b)) of
// F functions on the grid (f[fn][a][b]), one dimension after the other as
// real matrix products with the twiddles, every function in one product
// per dimension: over b, c = f C and s = f S (row a: the k2 >= 0
// coefficients c - i s, and c + i s for -k2); over a, with A = C'c,
// B = S's, E = S'c, D = C's,
//   h(k1, k2)  = (A - B) - i (E + D),  h(k1, -k2) = (A + B) + i (D - E).
// The transforms' twiddles and products, kept by each thread from one pair
// to the next (the same sizes every time: no allocation after the first).
struct TransformWork {
    int N = -1, K = -1;
    Eigen::MatrixXd CS, X, Z, M, V, W;
};

TransformWork& transformWork(int N, int K)
{
    thread_local TransformWork w;
    if (w.N != N || w.K != K) {
        w.CS = twiddles(N, K);
        w.N = N;
        w.K = K;
    }
    return w;
}

void transformInto(Harmonics& out, const std::vector<double>& f, int F, int N, int K)
{
    TransformWork& work = transformWork(N, K);
    const Eigen::MatrixXd& CS = work.CS;
    const int K1 = K + 1;
    using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    // Over b: rows (function, a), columns [c s] by k2.
    const Eigen::Map<const RowMajor> all(f.data(), static_cast<Eigen::Index>(F) * N, N);
    Eigen::MatrixXd& X = work.X;
    X.noalias() = all * CS;
    // The same numbers as N rows a by columns (k2 part, function): over a.
    const Eigen::Map<const Eigen::MatrixXd> byA(X.data(), N, static_cast<Eigen::Index>(2 * K1) * F);
    Eigen::MatrixXd& Z = work.Z;
    Z.noalias() = CS.transpose() * byA;
    out.K = K;
    out.functions = F;
    out.h.assign(static_cast<std::size_t>(F) * K1 * (2 * K + 1), Complex(0.0, 0.0));
    const double norm = 1.0 / (static_cast<double>(N) * N);
    for (int fn = 0; fn < F; ++fn) {
        for (int k1 = 0; k1 <= K; ++k1) {
            Complex* row = &out.h[(static_cast<std::size_t>(fn) * K1 + k1) * (2 * K + 1)];
            for (int k2 = 0; k2 <= K; ++k2) {
                const Eigen::Index cc = static_cast<Eigen::Index>(k2) * F + fn;
                const Eigen::Index cs = static_cast<Eigen::Index>(K1 + k2) * F + fn;
                const double A = Z(k1, cc), B = Z(K1 + k1, cs);
                const double E = Z(K1 + k1, cc), D = Z(k1, cs);
                row[K + k2] = norm * Complex(A - B, -(E + D));
                row[K - k2] = norm * Complex(A + B, D - E);
            }
        }
    }
}

// The transform's adjoint: the grid functions
//   w_f(a, b) = (1/N^2) Re sum_k G_f(k) exp(-i (k1 lambda_a + k2 lambda_b))
// over the half plane of k that G holds (Harmonics layout; G(0, k2 <= 0)
// zero), so that sum_k Re(G_f(k) dh_k) = sum_ab w_f(a, b) df(a, b) for
// any change df of the function and dh_k of its harmonics. With
// c = cos and s = sin of k1 lambda_a and of k2 lambda_b, and the pair
// +-k2 folded together,
//   Re(G exp(-i..)) + Re(G' exp(-i..)) = c1 c2 (Re G + Re G') + c1 s2 (Im G - Im G')
//                                      + s1 c2 (Im G + Im G') + s1 s2 (Re G' - Re G)
// for G at (k1, k2) and G' at (k1, -k2): w_f = [C S] M_f [C S]' with M_f
// the 2(K + 1) square of those sums, every function in one product per
// dimension. The result (the thread's, until its next transform) is laid
// out [b][f][a].
const Eigen::MatrixXd& adjointTransformed(const Harmonics& G, int N)
{
    const int K = G.K, K1 = K + 1, F = G.functions;
    TransformWork& work = transformWork(N, K);
    const Eigen::MatrixXd& CS = work.CS;
    const double norm = 1.0 / (static_cast<double>(N) * N);
    // Rows: the a part (C rows k1, then S rows); columns (b part, function).
    Eigen::MatrixXd& M = work.M;
    M.setZero(2 * K1, static_cast<Eigen::Index>(2 * K1) * F);
    for (int fn = 0; fn < F; ++fn) {
        for (int k1 = 0; k1 <= K; ++k1) {
            for (int k2 = 0; k2 <= K; ++k2) {
                const Complex g = G.at(fn, k1, k2);
                const Complex gm = k2 == 0 ? Complex(0.0, 0.0) : G.at(fn, k1, -k2);
                const Eigen::Index cc = static_cast<Eigen::Index>(k2) * F + fn;
                const Eigen::Index cs = static_cast<Eigen::Index>(K1 + k2) * F + fn;
                M(k1, cc) = norm * (g.real() + gm.real());
                M(k1, cs) = norm * (g.imag() - gm.imag());
                M(K1 + k1, cc) = norm * (g.imag() + gm.imag());
                M(K1 + k1, cs) = norm * (gm.real() - g.real());
            }
        }
    }
    // Over a: rows a, columns (b part, function).
    Eigen::MatrixXd& V = work.V;
    V.noalias() = CS * M;
    // The same numbers as rows (function, a) by the b part: over b.
    const Eigen::Map<const Eigen::MatrixXd> byB(V.data(), static_cast<Eigen::Index>(F) * N, 2 * K1);
    work.W.noalias() = byB * CS.transpose();
    return work.W;
}

void checkGrid(const SecondOrderGrid& grid)
{
    if (grid.harmonics < 1 || grid.points < 2 * grid.harmonics + 1) {
        throw std::invalid_argument("second order: the grid needs points >= 2 harmonics + 1");
    }
}

// meanOnly: h_0 of each function alone (the grid's means), no transform.
// distances, when given: 1/|r - r'| of every point pair, [a][b].
void harmonicsInto(Harmonics& out, const MemberSamples& MA, const MemberSamples& MB,
                   bool differentiateB, double centralMass, const SecondOrderGrid& grid,
                   bool derivatives, bool meanOnly, std::vector<double>* distances)
{
    checkGrid(grid);
    const int N = grid.points, K = grid.harmonics;
    const int perBody = derivatives ? 5 : 0;
    const int nb = derivatives ? (differentiateB ? 2 : 1) : 0;
    const int F = 1 + perBody * nb;
    const Canonical& A = MA.c;
    const Canonical& B = MB.c;
    const std::vector<double>& sA = MA.s;
    const std::vector<double>& sB = MB.s;
    const std::vector<double>& dA = MA.d;
    const std::vector<double>& dB = MB.d;
    // The interaction and its derivatives on the grid.
    const double gmm = GAUSS_K2 * A.m * B.m;  // G m m', Msun AU^3/day^2
    const double mm = A.m * B.m / centralMass;
    thread_local std::vector<double> f;
    f.assign(static_cast<std::size_t>(F) * N * N, 0.0);
    if (distances != nullptr) distances->resize(static_cast<std::size_t>(N) * N);
    for (int a = 0; a < N; ++a) {
        const double* ra = &sA[6 * a];
        for (int b = 0; b < N; ++b) {
            const double* rb = &sB[6 * b];
            const double dx = ra[0] - rb[0], dy = ra[1] - rb[1], dz = ra[2] - rb[2];
            const double inv = 1.0 / std::sqrt(dx * dx + dy * dy + dz * dz);
            const double vv = ra[3] * rb[3] + ra[4] * rb[4] + ra[5] * rb[5];
            const std::size_t cell = static_cast<std::size_t>(a) * N + b;
            if (distances != nullptr) (*distances)[cell] = inv;
            f[cell] = -gmm * inv + mm * vv;
            if (!derivatives) continue;
            // dH1/dr = G m m' (r - r')/|r - r'|^3, dH1/dv = m m' v'/M, and
            // the same with the signs and roles of the other member.
            const double g3 = gmm * inv * inv * inv;
            const double gr[3] = {g3 * dx, g3 * dy, g3 * dz};
            for (int var = 0; var < 5; ++var) {
                const double* d = &dA[var * 6 * N + 6 * a];
                const double s = (gr[0] * d[0] + gr[1] * d[1] + gr[2] * d[2]) +
                                 mm * (rb[3] * d[3] + rb[4] * d[4] + rb[5] * d[5]);
                f[static_cast<std::size_t>(1 + var) * N * N + cell] = s;
            }
            if (!differentiateB) continue;
            for (int var = 0; var < 5; ++var) {
                const double* d = &dB[var * 6 * N + 6 * b];
                const double s = -(gr[0] * d[0] + gr[1] * d[1] + gr[2] * d[2]) +
                                 mm * (ra[3] * d[3] + ra[4] * d[4] + ra[5] * d[5]);
                f[static_cast<std::size_t>(6 + var) * N * N + cell] = s;
            }
        }
    }
    if (meanOnly) {
        out.K = 0;
        out.functions = F;
        out.h.assign(static_cast<std::size_t>(F), Complex(0.0, 0.0));
        for (int fn = 0; fn < F; ++fn) {
            double sum = 0.0;
            for (int c = 0; c < N * N; ++c)
                sum += f[static_cast<std::size_t>(fn) * N * N + c];
            out.h[fn] = Complex(sum / (static_cast<double>(N) * N), 0.0);
        }
        return;
    }
    transformInto(out, f, F, N, K);
}

Harmonics pairHarmonics(const MemberSamples& MA, const MemberSamples& MB, bool differentiateB,
                        double centralMass, const SecondOrderGrid& grid, bool derivatives,
                        bool meanOnly = false)
{
    Harmonics out;
    harmonicsInto(out, MA, MB, differentiateB, centralMass, grid, derivatives, meanOnly, nullptr);
    return out;
}

double meanMotion(const Canonical& c)
{
    const double a = orbitOf(c).a;
    return std::sqrt(c.gm / (a * a * a));  // rad/day
}

// <H2> from the harmonics: the half plane k1 > 0, and k1 = 0 with k2 > 0,
// each harmonic counted for itself and its opposite (equal contributions).
// n1, n2: the mean motions of the divisors (rad/day).
double energyOf(const Harmonics& H, const Canonical& A, const Canonical& B, bool massiveB,
                double n1, double n2)
{
    const int K = H.K;
    // dn/dLambda = -3 n / Lambda (n = gm^2 m^3 / Lambda^3), of the Kepler n.
    const double d1 = -3.0 * meanMotion(A) / A.v[LAMBDA];
    const double d2 = massiveB ? -3.0 * meanMotion(B) / B.v[LAMBDA] : 0.0;
    double sum = 0.0;
    for (int k1 = 0; k1 <= K; ++k1) {
        for (int k2 = (k1 == 0 ? 1 : -K); k2 <= K; ++k2) {
            const double D = k1 * n1 + k2 * n2;
            const Complex h = H.at(0, k1, k2);
            const double size2 = std::norm(h);
            double t = (k1 * k1 * d1 + k2 * k2 * d2) * size2 / (D * D);
            // d|h|^2/dLambda = 2 Re(conj(h) dh/dLambda)
            double dLam = k1 * 2.0 * std::real(std::conj(h) * H.at(1 + LAMBDA, k1, k2));
            double bracket = std::imag(H.at(2, k1, k2) * std::conj(H.at(3, k1, k2))) +
                             std::imag(H.at(4, k1, k2) * std::conj(H.at(5, k1, k2)));
            if (massiveB) {
                dLam += k2 * 2.0 * std::real(std::conj(h) * H.at(6 + LAMBDA, k1, k2));
                bracket += std::imag(H.at(7, k1, k2) * std::conj(H.at(8, k1, k2))) +
                           std::imag(H.at(9, k1, k2) * std::conj(H.at(10, k1, k2)));
            }
            t -= dLam / D;
            t -= 2.0 * bracket / D;
            sum += t;
        }
    }
    return sum;
}

Canonical memberCanonical(const PairMember& p)
{
    return canonicalOf(p.orbit, p.mass > 0.0 ? p.mass : 1.0, p.gm);
}

// The mean longitudes' rates of the first-order secular system,
// n_j + d<H1>/dLambda_j summed over j's pairs (at fixed slow variables):
// the frequencies the harmonics turn at once the first order is averaged,
// and so the divisors (see the manual). members[0] is the body, the rest
// massive; a massless body (massive false) shifts no one else.
std::vector<double> divisorMeanMotions(const std::vector<MemberSamples>& members, bool massive,
                                       double centralMass, const SecondOrderGrid& grid)
{
    const std::size_t n = members.size();
    std::vector<double> out(n);
    for (std::size_t j = 0; j < n; ++j)
        out[j] = meanMotion(members[j].c);
    if (!grid.secularMeanMotions) return out;
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t c = j + 1; c < n; ++c) {
            const bool both = j > 0 || massive;
            const Harmonics H =
                pairHarmonics(members[j], members[c], both, centralMass, grid, true, true);
            out[j] += std::real(H.at(1 + LAMBDA, 0, 0));
            if (both) out[c] += std::real(H.at(6 + LAMBDA, 0, 0));
        }
    }
    return out;
}

// ------------------------------------------- the rates by the chain rule
//
// <H2> of a pair is a sum over k of quadratic forms in the harmonics of the
// F functions (energyOf), at divisors and n' that do not move with the slow
// variables. Its change under any change of the samples is therefore
//   d<H2> = sum_k Re sum_f G_f(k) dh_f(k)
// with the weights G below, and through the transform's adjoint
//   d<H2> = sum_ab sum_f w_f(a, b) df(a, b),
// so one transform of the F functions and one of their weights give the
// energy's derivative in every slow variable of both members: the grid
// functions' changes follow from the samples' by the chain rule through
// the interaction (its gradient and Hessian in the positions), and the
// samples' from the Taylor arithmetic above. Per member this leaves
//   d<H2> = sum_a L(a) . ds(a) + sum_a sum_v M_v(a) . d(ds/dv)(a),
// the loads L and M that the pairs' energies put on its samples.

// The weights G_f(k) of each function's harmonics in d<H2>, over the half
// plane that energyOf sums: with T_f = h_f(k), D = k.n and beta as there,
//   G_0 = 2 beta conj(T_0)/D^2 - 2 k1 conj(T_1)/D - 2 k2 conj(T_6)/D,
//   G_1 = -2 k1 conj(T_0)/D,  G_6 = -2 k2 conj(T_0)/D,
//   G_Q = 2i conj(T_P)/D,  G_P = -2i conj(T_Q)/D   for each slow pair (Q, P),
// from d|T|^2 = 2 Re(conj(T) dT) and d Im(T_Q conj T_P) =
// Re(-i conj(T_P) dT_Q) + Re(i conj(T_Q) dT_P).
void energyWeightsInto(Harmonics& G, const Harmonics& H, const Canonical& A, const Canonical& B,
                       bool massiveB, double n1, double n2)
{
    const int K = H.K;
    G.K = K;
    G.functions = H.functions;
    G.h.assign(H.h.size(), Complex(0.0, 0.0));
    const double d1 = -3.0 * meanMotion(A) / A.v[LAMBDA];
    const double d2 = massiveB ? -3.0 * meanMotion(B) / B.v[LAMBDA] : 0.0;
    auto at = [&](int f, int k1, int k2) -> Complex& {
        return G.h[(static_cast<std::size_t>(f) * (K + 1) + k1) * (2 * K + 1) + (k2 + K)];
    };
    for (int k1 = 0; k1 <= K; ++k1) {
        for (int k2 = (k1 == 0 ? 1 : -K); k2 <= K; ++k2) {
            const double D = k1 * n1 + k2 * n2;
            const double beta = k1 * k1 * d1 + k2 * k2 * d2;
            const Complex t0 = std::conj(H.at(0, k1, k2));
            const Complex turn(0.0, 2.0 / D);
            Complex g0 = (2.0 * beta / (D * D)) * t0 - (2.0 * k1 / D) * std::conj(H.at(1, k1, k2));
            at(1, k1, k2) = (-2.0 * k1 / D) * t0;
            at(2, k1, k2) = turn * std::conj(H.at(3, k1, k2));
            at(3, k1, k2) = -turn * std::conj(H.at(2, k1, k2));
            at(4, k1, k2) = turn * std::conj(H.at(5, k1, k2));
            at(5, k1, k2) = -turn * std::conj(H.at(4, k1, k2));
            if (massiveB) {
                g0 -= (2.0 * k2 / D) * std::conj(H.at(6, k1, k2));
                at(6, k1, k2) = (-2.0 * k2 / D) * t0;
                at(7, k1, k2) = turn * std::conj(H.at(8, k1, k2));
                at(8, k1, k2) = -turn * std::conj(H.at(7, k1, k2));
                at(9, k1, k2) = turn * std::conj(H.at(10, k1, k2));
                at(10, k1, k2) = -turn * std::conj(H.at(9, k1, k2));
            }
            at(0, k1, k2) = g0;
        }
    }
}

// The loads a pair's energy puts on its members' samples: L (6 per point)
// on the positions and velocities, M (five times 6 per point, [v][6 N]) on
// their derivatives in the canonical variables.
struct Loads {
    std::vector<double> L, M;
    // Zero, for N points (keeping the storage).
    void clear(int N)
    {
        L.assign(6 * static_cast<std::size_t>(N), 0.0);
        M.assign(VARS * L.size(), 0.0);
    }
};

// With H1 = phi(r - r') + mu v.v', phi(d) = -G m m'/|d|, mu = m m'/M, and
// the functions f_0 = H1, f_v = dH1/dv of each member,
//   df_0 = grad phi . (dr - dr') + mu (v' . dv + v . dv'),
//   df_v = (dr/dv)' Hphi (dr - dr') + grad phi . d(dr/dv) + mu (v' . d(dv/dv) + dv/dv . dv'),
// and the same for the other member with the signs of d = r - r' turned,
// Hphi = G m m' (I - 3 d d'/|d|^2)/|d|^3. W: the adjoint weights [b][f][a].
void addLoads(const MemberSamples& MA, const MemberSamples& MB, bool both, double centralMass,
              int N, const double* W, const std::vector<double>& distances, Loads& la, Loads* lb)
{
    const int F = both ? 1 + 2 * VARS : 1 + VARS;
    const double gmm = GAUSS_K2 * MA.c.m * MB.c.m;
    const double mu = MA.c.m * MB.c.m / centralMass;
    const std::size_t plane = 6 * static_cast<std::size_t>(N);
    const double* sA = MA.s.data();
    const double* sB = MB.s.data();
    const double* dA = MA.d.data();
    const double* dB = MB.d.data();
    for (int b = 0; b < N; ++b) {
        const double* rb = sB + 6 * b;
        double lbR[3] = {0.0, 0.0, 0.0}, lbU[3] = {0.0, 0.0, 0.0};
        double mbR[VARS][3] = {}, mbU[VARS][3] = {};
        const double* wb = W + static_cast<std::size_t>(b) * F * N;
        for (int a = 0; a < N; ++a) {
            const double* ra = sA + 6 * a;
            const double w0 = wb[a];
            double wA[VARS], wB[VARS] = {};
            for (int v = 0; v < VARS; ++v)
                wA[v] = wb[(1 + v) * N + a];
            if (both) {
                for (int v = 0; v < VARS; ++v)
                    wB[v] = wb[(1 + VARS + v) * N + a];
            }
            const double dx[3] = {ra[0] - rb[0], ra[1] - rb[1], ra[2] - rb[2]};
            const double inv = distances[static_cast<std::size_t>(a) * N + b];
            const double g3 = gmm * inv * inv * inv;
            double y[3];
            for (int c = 0; c < 3; ++c) {
                double s = 0.0;
                for (int v = 0; v < VARS; ++v)
                    s += wA[v] * dA[v * plane + 6 * a + c];
                if (both) {
                    for (int v = 0; v < VARS; ++v)
                        s -= wB[v] * dB[v * plane + 6 * b + c];
                }
                y[c] = s;
            }
            const double t = 3.0 * (dx[0] * y[0] + dx[1] * y[1] + dx[2] * y[2]) * (inv * inv);
            for (int c = 0; c < 3; ++c) {
                const double grad = g3 * dx[c];
                const double z = w0 * grad + g3 * (y[c] - t * dx[c]);
                la.L[6 * a + c] += z;
                lbR[c] -= z;
                double uA = w0 * rb[3 + c];
                for (int v = 0; v < VARS; ++v) {
                    la.M[v * plane + 6 * a + c] += wA[v] * grad;
                    la.M[v * plane + 6 * a + 3 + c] += mu * (wA[v] * rb[3 + c]);
                }
                if (both) {
                    double uB = w0 * ra[3 + c];
                    for (int v = 0; v < VARS; ++v) {
                        uA += wB[v] * dB[v * plane + 6 * b + 3 + c];
                        uB += wA[v] * dA[v * plane + 6 * a + 3 + c];
                        mbR[v][c] -= wB[v] * grad;
                        mbU[v][c] += mu * (wB[v] * ra[3 + c]);
                    }
                    lbU[c] += mu * uB;
                }
                la.L[6 * a + 3 + c] += mu * uA;
            }
        }
        if (lb == nullptr) continue;
        for (int c = 0; c < 3; ++c) {
            lb->L[6 * b + c] += lbR[c];
            lb->L[6 * b + 3 + c] += lbU[c];
            for (int v = 0; v < VARS; ++v) {
                lb->M[v * plane + 6 * b + c] += mbR[v][c];
                lb->M[v * plane + 6 * b + 3 + c] += mbU[v][c];
            }
        }
    }
}

// d<H2>/dw of a member's loads for its slow variables w = Q1, P1, Q2, P2:
// sum_a L . ds/dw + sum_v M_v . d^2 s/dv dw.
std::array<double, 4> slowGradient(const MemberSamples& m, const Loads& loads)
{
    const std::size_t plane = m.s.size();
    std::array<double, 4> out{};
    for (int w = 1; w < VARS; ++w) {
        double sum = 0.0;
        for (std::size_t j = 0; j < plane; ++j)
            sum += loads.L[j] * m.d[w * plane + j];
        for (int v = 0; v < VARS; ++v) {
            const double* hs = m.hs.data() + hessianIndex(v, w) * plane;
            const double* M = loads.M.data() + v * plane;
            for (std::size_t j = 0; j < plane; ++j)
                sum += M[j] * hs[j];
        }
        out[w - 1] = sum;
    }
    return out;
}

// d(Q1, P1, Q2, P2)/d(k, h, p, q) at fixed a (so fixed Lambda), from the
// slow pairs of canonicalOf written in the equinoctial elements:
//   (Q1, P1) = sqrt(2 Lambda/(1 + G)) (-h, k),        G = sqrt(1 - k^2 - h^2),
//   (Q2, P2) = 2 sqrt(Lambda G/(1 + t^2)) (-p, q),    t^2 = p^2 + q^2 = tan^2(i/2).
std::array<std::array<double, 4>, 4> slowJacobian(const ElementSet& el, double Lambda)
{
    const double k = el.e * std::cos(el.lper), h = el.e * std::sin(el.lper);
    const double t = std::tan(0.5 * el.i);
    const double p = t * std::sin(el.lnod), q = t * std::cos(el.lnod);
    const double G = std::sqrt((1.0 - el.e) * (1.0 + el.e));
    const double c1 = std::sqrt(2.0 * Lambda / (1.0 + G));
    const double c2 = c1 / (4.0 * G * (1.0 + G));  // dc1/d(e^2)
    const double t2 = p * p + q * q;
    const double dd = 2.0 * std::sqrt(Lambda * G / (1.0 + t2));
    const double u = dd / (1.0 + t2);     // -2 d(dd)/d(t^2)
    const double v = dd / (2.0 * G * G);  // -2 d(dd)/d(e^2)
    return {{{-2.0 * h * k * c2, -c1 - 2.0 * h * h * c2, 0.0, 0.0},
             {c1 + 2.0 * k * k * c2, 2.0 * h * k * c2, 0.0, 0.0},
             {p * v * k, p * v * h, -dd + p * p * u, p * q * u},
             {-q * v * k, -q * v * h, -p * q * u, dd - q * q * u}}};
}

// dR/d(k, h, p, q) of R = -(sum of the member's pairs' <H2>)/m.
EquinoctialPartials memberPartials(const MemberSamples& m, const Loads& loads, const ElementSet& el)
{
    const std::array<double, 4> dw = slowGradient(m, loads);
    const std::array<std::array<double, 4>, 4> J = slowJacobian(el, m.c.v[LAMBDA]);
    double dx[4];
    for (int x = 0; x < 4; ++x) {
        double s = 0.0;
        for (int w = 0; w < 4; ++w)
            s += dw[w] * J[w][x];
        dx[x] = -s / m.c.m;
    }
    return {dx[0], dx[1], dx[2], dx[3]};
}

// The energy weights' loads of one pair at the divisors' mean motions.
void pairLoads(const MemberSamples& A, const MemberSamples& B, const Harmonics& H,
               const std::vector<double>& distances, bool both, double centralMass,
               const SecondOrderGrid& grid, double n1, double n2, Loads& la, Loads* lb)
{
    thread_local Harmonics G;
    energyWeightsInto(G, H, A.c, B.c, both, n1, n2);
    addLoads(A, B, both, centralMass, grid.points, adjointTransformed(G, grid.points).data(),
             distances, la, lb);
}

// What the rates of one system or test body work in, kept by each thread
// (the same sizes from one evaluation to the next).
struct RatesWork {
    std::vector<MemberSamples> samples;
    std::vector<Harmonics> H;
    std::vector<std::vector<double>> distances;
    std::vector<Loads> loads;
    void size(std::size_t members, std::size_t pairs, int N)
    {
        samples.resize(members);
        H.resize(pairs);
        distances.resize(pairs);
        loads.resize(members);
        for (Loads& l : loads)
            l.clear(N);
    }
};

RatesWork& ratesWork()
{
    thread_local RatesWork w;
    return w;
}

// A member of a system as the cache keys it: its orbit and gm, bit for bit.
struct Member {
    ElementSet orbit;
    double gm;
};

void appendBits(std::vector<std::uint64_t>& key, double x)
{
    key.push_back(std::bit_cast<std::uint64_t>(x));
}

void appendMember(std::vector<std::uint64_t>& key, const Member& m)
{
    for (double x : {m.orbit.a, m.orbit.e, m.orbit.i, m.orbit.lnod, m.orbit.lper, m.orbit.m, m.gm})
        appendBits(key, x);
}

std::vector<std::uint64_t> keyOf(double centralMass, const SecondOrderGrid& grid,
                                 std::span<const Member> members)
{
    std::vector<std::uint64_t> key;
    appendBits(key, centralMass);
    key.push_back(static_cast<std::uint64_t>(grid.harmonics));
    key.push_back(static_cast<std::uint64_t>(grid.points));
    key.push_back(grid.secularMeanMotions ? 1 : 0);
    for (const Member& m : members)
        appendMember(key, m);
    return key;
}

// Every massive member's partials at once: each pair's harmonics and loads
// serve both its members. `members` in the order that fixes the sums.
std::vector<EquinoctialPartials> systemPartials(std::span<const Member> members, double centralMass,
                                                const SecondOrderGrid& grid)
{
    const std::size_t n = members.size();
    const int N = grid.points;
    RatesWork& work = ratesWork();
    work.size(n, n * (n - 1) / 2, N);
    for (std::size_t j = 0; j < n; ++j) {
        const Member& m = members[j];
        sampleInto(work.samples[j], canonicalOf(m.orbit, m.orbit.m, m.gm), N, true, true);
    }
    const std::vector<MemberSamples>& samples = work.samples;
    std::vector<double> nu(n);
    for (std::size_t j = 0; j < n; ++j)
        nu[j] = meanMotion(samples[j].c);
    std::size_t pair = 0;  // pairs (j, c), j < c, in order
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t c = j + 1; c < n; ++c, ++pair) {
            Harmonics& H = work.H[pair];
            harmonicsInto(H, samples[j], samples[c], true, centralMass, grid, true, false,
                          &work.distances[pair]);
            if (grid.secularMeanMotions) {
                nu[j] += std::real(H.at(1 + LAMBDA, 0, 0));
                nu[c] += std::real(H.at(1 + VARS + LAMBDA, 0, 0));
            }
        }
    }
    pair = 0;
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t c = j + 1; c < n; ++c, ++pair) {
            pairLoads(samples[j], samples[c], work.H[pair], work.distances[pair], true, centralMass,
                      grid, nu[j], nu[c], work.loads[j], &work.loads[c]);
        }
    }
    std::vector<EquinoctialPartials> out;
    for (std::size_t j = 0; j < n; ++j)
        out.push_back(memberPartials(samples[j], work.loads[j], members[j].orbit));
    return out;
}

// The grid's means of dH1/dLambda of each member of a pair (rad/day, the
// shifts of their mean motions), the two functions alone; the same sums,
// in the same order, as those functions' means in harmonicsInto.
std::array<double, 2> lambdaMeans(const MemberSamples& MA, const MemberSamples& MB,
                                  double centralMass, int N)
{
    const double gmm = GAUSS_K2 * MA.c.m * MB.c.m;
    const double mm = MA.c.m * MB.c.m / centralMass;
    const double* dA = MA.d.data() + LAMBDA * MA.s.size();
    const double* dB = MB.d.data() + LAMBDA * MB.s.size();
    double sumA = 0.0, sumB = 0.0;
    for (int a = 0; a < N; ++a) {
        const double* ra = &MA.s[6 * a];
        const double* da = dA + 6 * a;
        for (int b = 0; b < N; ++b) {
            const double* rb = &MB.s[6 * b];
            const double* db = dB + 6 * b;
            const double dx = ra[0] - rb[0], dy = ra[1] - rb[1], dz = ra[2] - rb[2];
            const double inv = 1.0 / std::sqrt(dx * dx + dy * dy + dz * dz);
            const double g3 = gmm * inv * inv * inv;
            const double gr[3] = {g3 * dx, g3 * dy, g3 * dz};
            sumA += (gr[0] * da[0] + gr[1] * da[1] + gr[2] * da[2]) +
                    mm * (rb[3] * da[3] + rb[4] * da[4] + rb[5] * da[5]);
            sumB += -(gr[0] * db[0] + gr[1] * db[1] + gr[2] * db[2]) +
                    mm * (ra[3] * db[3] + ra[4] * db[4] + ra[5] * db[5]);
        }
    }
    const double cells = static_cast<double>(N) * N;
    return {sumA / cells, sumB / cells};
}

// The massive members' samples and divisors' mean motions, for the test
// bodies that ride them.
struct Planets {
    std::vector<MemberSamples> samples;
    std::vector<double> nu;
};

Planets planetsOf(std::span<const Member> members, double centralMass, const SecondOrderGrid& grid)
{
    Planets p;
    const int N = grid.points;
    for (const Member& m : members) {
        p.samples.push_back(memberSamples(canonicalOf(m.orbit, m.orbit.m, m.gm), N, true));
        p.nu.push_back(meanMotion(p.samples.back().c));
    }
    if (!grid.secularMeanMotions) return p;
    const std::size_t n = members.size();
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t c = j + 1; c < n; ++c) {
            const std::array<double, 2> shift =
                lambdaMeans(p.samples[j], p.samples[c], centralMass, N);
            p.nu[j] += shift[0];
            p.nu[c] += shift[1];
        }
    }
    return p;
}

// The last system and the last set of planets this thread worked out, by
// their exact bits: the bodies of one rate evaluation ask in turn, and the
// pairs' work is then done once for all of them. The values are a function
// of the key alone, so the bits do not depend on who asked first.
struct Remembered {
    std::vector<std::uint64_t> systemKey;
    std::vector<Member> systemMembers;
    std::vector<EquinoctialPartials> systemPartials;
    std::vector<std::uint64_t> planetsKey;
    Planets planets;
};

Remembered& remembered()
{
    thread_local Remembered r;
    return r;
}

bool sameMember(const Member& x, const Member& y)
{
    std::vector<std::uint64_t> a, b;
    appendMember(a, x);
    appendMember(b, y);
    return a == b;
}

// The members of a system in one order whatever body asks: by their bits.
bool memberBefore(const Member& x, const Member& y)
{
    std::vector<std::uint64_t> a, b;
    appendMember(a, x);
    appendMember(b, y);
    return a < b;
}

EquinoctialPartials massivePartials(const ElementSet& orbit, double gm, double centralMass,
                                    std::span<const ElementSet> others, const SecondOrderGrid& grid)
{
    std::vector<Member> members{{orbit, gm}};
    for (const ElementSet& o : others)
        members.push_back({o, GAUSS_K2 * (centralMass + o.m)});
    const Member self = members.front();
    std::sort(members.begin(), members.end(), memberBefore);
    Remembered& r = remembered();
    std::vector<std::uint64_t> key = keyOf(centralMass, grid, members);
    if (key != r.systemKey) {
        r.systemPartials = systemPartials(members, centralMass, grid);
        r.systemMembers = members;
        r.systemKey = std::move(key);
    }
    for (std::size_t j = 0; j < members.size(); ++j) {
        if (sameMember(r.systemMembers[j], self)) return r.systemPartials[j];
    }
    return {};
}

EquinoctialPartials testBodyPartials(const ElementSet& orbit, double gm, double centralMass,
                                     std::span<const ElementSet> others,
                                     const SecondOrderGrid& grid)
{
    std::vector<Member> planets;
    for (const ElementSet& o : others)
        planets.push_back({o, GAUSS_K2 * (centralMass + o.m)});
    Remembered& r = remembered();
    std::vector<std::uint64_t> key = keyOf(centralMass, grid, planets);
    if (key != r.planetsKey) {
        r.planets = planetsOf(planets, centralMass, grid);
        r.planetsKey = std::move(key);
    }
    const Planets& p = r.planets;
    const std::size_t n = p.samples.size();
    RatesWork& work = ratesWork();
    work.size(1, n, grid.points);
    MemberSamples& A = work.samples[0];
    sampleInto(A, canonicalOf(orbit, 1.0, gm), grid.points, true, true);
    double nu = meanMotion(A.c);
    for (std::size_t c = 0; c < n; ++c) {
        harmonicsInto(work.H[c], A, p.samples[c], false, centralMass, grid, true, false,
                      &work.distances[c]);
        if (grid.secularMeanMotions) nu += std::real(work.H[c].at(1 + LAMBDA, 0, 0));
    }
    for (std::size_t c = 0; c < n; ++c) {
        pairLoads(A, p.samples[c], work.H[c], work.distances[c], false, centralMass, grid, nu,
                  p.nu[c], work.loads[0], nullptr);
    }
    return memberPartials(A, work.loads[0], orbit);
}

}  // namespace

double pairFirstOrderEnergy(const PairMember& body, const PairMember& other, double centralMass,
                            const SecondOrderGrid& grid)
{
    checkGrid(grid);
    const MemberSamples A = memberSamples(memberCanonical(body), grid.points, false);
    const MemberSamples B = memberSamples(memberCanonical(other), grid.points, false);
    return std::real(pairHarmonics(A, B, false, centralMass, grid, false).at(0, 0, 0));
}

double pairSecondOrderEnergy(const PairMember& body, const PairMember& other, double centralMass,
                             const SecondOrderGrid& grid)
{
    checkGrid(grid);
    const bool massiveB = body.mass > 0.0;
    const std::vector<MemberSamples> m{memberSamples(memberCanonical(body), grid.points, true),
                                       memberSamples(memberCanonical(other), grid.points, true)};
    const std::vector<double> n = divisorMeanMotions(m, massiveB, centralMass, grid);
    return energyOf(pairHarmonics(m[0], m[1], massiveB, centralMass, grid, true), m[0].c, m[1].c,
                    massiveB, n[0], n[1]);
}

std::array<double, 2> pairMeanMotions(const PairMember& body, const PairMember& other,
                                      double centralMass, const SecondOrderGrid& grid)
{
    checkGrid(grid);
    const std::vector<MemberSamples> m{memberSamples(memberCanonical(body), grid.points, true),
                                       memberSamples(memberCanonical(other), grid.points, true)};
    const std::vector<double> n = divisorMeanMotions(m, body.mass > 0.0, centralMass, grid);
    return {n[0], n[1]};
}

double pairTwoDivisorTerm(const PairMember& body, const PairMember& other, double centralMass,
                          int k1, int k2, const SecondOrderGrid& grid)
{
    checkGrid(grid);
    const bool massiveB = body.mass > 0.0;
    const MemberSamples MA = memberSamples(memberCanonical(body), grid.points, false);
    const MemberSamples MB = memberSamples(memberCanonical(other), grid.points, false);
    const Harmonics H = pairHarmonics(MA, MB, false, centralMass, grid, false);
    const Canonical& A = MA.c;
    const Canonical& B = MB.c;
    const std::array<double, 2> n = pairMeanMotions(body, other, centralMass, grid);
    const double n1 = n[0], n2 = n[1];
    const double d1 = -3.0 * n1 / A.v[LAMBDA];
    const double d2 = massiveB ? -3.0 * n2 / B.v[LAMBDA] : 0.0;
    const double D = k1 * n1 + k2 * n2;
    return (k1 * k1 * d1 + k2 * k2 * d2) * std::norm(H.at(0, k1, k2)) / (D * D);
}

double pairHarmonicSize(const PairMember& body, const PairMember& other, double centralMass, int k1,
                        int k2, const SecondOrderGrid& grid)
{
    checkGrid(grid);
    const MemberSamples A = memberSamples(memberCanonical(body), grid.points, false);
    const MemberSamples B = memberSamples(memberCanonical(other), grid.points, false);
    return std::abs(pairHarmonics(A, B, false, centralMass, grid, false).at(0, k1, k2));
}

Commensurability nearestCommensurability(double n1, double n2, int harmonics)
{
    Commensurability best;
    best.relative = INFINITY;
    for (int k1 = 0; k1 <= harmonics; ++k1) {
        for (int k2 = (k1 == 0 ? 1 : -harmonics); k2 <= harmonics; ++k2) {
            const double D = k1 * n1 + k2 * n2;
            const double rel = std::fabs(D) / (std::abs(k1) * n1 + std::abs(k2) * n2);
            if (rel < best.relative) best = {k1, k2, D, rel};
        }
    }
    return best;
}

BodyCommensurability nearestCommensurabilityOf(const Equinoctial& body, double mass, double gm,
                                               double centralMass,
                                               std::span<const ElementSet> others,
                                               const SecondOrderGrid& grid)
{
    checkGrid(grid);
    const bool massive = mass > 0.0;
    std::vector<MemberSamples> members;
    members.push_back(memberSamples(canonicalOf(toClassical(body, mass), massive ? mass : 1.0, gm),
                                    grid.points, true));
    for (const ElementSet& o : others) {
        members.push_back(
            memberSamples(canonicalOf(o, o.m, GAUSS_K2 * (centralMass + o.m)), grid.points, true));
    }
    const std::vector<double> n = divisorMeanMotions(members, massive, centralMass, grid);
    BodyCommensurability out;
    const double d1 = -3.0 * meanMotion(members[0].c) / members[0].c.v[LAMBDA];
    const int K = grid.harmonics;
    for (std::size_t b = 1; b < members.size(); ++b) {
        const Harmonics H = pairHarmonics(members[0], members[b], false, centralMass, grid, false);
        const double d2 = massive ? -3.0 * meanMotion(members[b].c) / members[b].c.v[LAMBDA] : 0.0;
        for (int k1 = 0; k1 <= K; ++k1) {
            for (int k2 = (k1 == 0 ? 1 : -K); k2 <= K; ++k2) {
                const double D = k1 * n[0] + k2 * n[b];
                const double beta = k1 * k1 * d1 + k2 * k2 * d2;
                const double w = 2.0 * std::sqrt(2.0 * std::abs(H.at(0, k1, k2)) * std::fabs(beta));
                const double ratio = w / std::fabs(D);
                if (out.other < 0 || ratio > out.ratio) {
                    out.other = static_cast<int>(b) - 1;
                    out.nearest = {k1, k2, D,
                                   std::fabs(D) / (std::abs(k1) * n[0] + std::abs(k2) * n[b])};
                    out.width = w;
                    out.ratio = ratio;
                }
            }
        }
    }
    return out;
}

EquinoctialRates secondOrderCrossRates(const Equinoctial& body, double gm, double centralMass,
                                       const ElementSet& first, const ElementSet& second,
                                       const SecondOrderGrid& grid)
{
    // The massless body's brackets between its pairs with two planets,
    // <{H1^(b,1), chi^(b,2)} + {H1^(b,2), chi^(b,1)}>/2: only the harmonics
    // (k, 0) of the body's own mean longitude meet, so (7) with |h_k|^2
    // replaced by 2 Re(h1_k conj h2_k) and the brackets crossed likewise.
    checkGrid(grid);
    const MemberSamples P = memberSamples(
        canonicalOf(first, first.m, GAUSS_K2 * (centralMass + first.m)), grid.points, false);
    const MemberSamples Q = memberSamples(
        canonicalOf(second, second.m, GAUSS_K2 * (centralMass + second.m)), grid.points, false);
    auto R = [&](const Equinoctial& x) {
        const MemberSamples A =
            memberSamples(canonicalOf(toClassical(x, 0.0), 1.0, gm), grid.points, true);
        const Harmonics HP = pairHarmonics(A, P, false, centralMass, grid, true);
        const Harmonics HQ = pairHarmonics(A, Q, false, centralMass, grid, true);
        const double n = meanMotion(A.c), dn = -3.0 * n / A.c.v[LAMBDA];
        double sum = 0.0;
        for (int k = 1; k <= grid.harmonics; ++k) {
            const Complex hp = HP.at(0, k, 0), hq = HQ.at(0, k, 0);
            const double D = k * n;
            double t = 2.0 * k * k * dn * std::real(hp * std::conj(hq)) / (D * D);
            t -= k * 2.0 *
                 (std::real(HP.at(1, k, 0) * std::conj(hq)) +
                  std::real(hp * std::conj(HQ.at(1, k, 0)))) /
                 D;
            const double bracket = std::imag(HP.at(2, k, 0) * std::conj(HQ.at(3, k, 0))) +
                                   std::imag(HQ.at(2, k, 0) * std::conj(HP.at(3, k, 0))) +
                                   std::imag(HP.at(4, k, 0) * std::conj(HQ.at(5, k, 0))) +
                                   std::imag(HQ.at(4, k, 0) * std::conj(HP.at(5, k, 0)));
            t -= 2.0 * bracket / D;
            sum += t;
        }
        return -sum;
    };
    const double h = EQUINOCTIAL_STEP;
    auto partial = [&](double Equinoctial::*field) {
        Equinoctial up = body, down = body;
        up.*field += h;
        down.*field -= h;
        return (R(up) - R(down)) / (up.*field - down.*field);
    };
    EquinoctialPartials d;
    d.dRdk = partial(&Equinoctial::k);
    d.dRdh = partial(&Equinoctial::h);
    d.dRdp = partial(&Equinoctial::p);
    d.dRdq = partial(&Equinoctial::q);
    return lagrangeRates(body, d, gm / GAUSS_K2);
}

EquinoctialRates secondOrderRates(const Equinoctial& body, double mass, double gm,
                                  double centralMass, std::span<const ElementSet> others,
                                  const SecondOrderGrid& grid)
{
    return secondOrderRates(body, toClassical(body, mass), gm, centralMass, others, grid);
}

EquinoctialRates secondOrderRates(const Equinoctial& body, const ElementSet& orbit, double gm,
                                  double centralMass, std::span<const ElementSet> others,
                                  const SecondOrderGrid& grid)
{
    // R2 = -<H2>/m summed over the pairs; its partials in (k, h, p, q) at
    // fixed a by the chain rule (the adjoint loads above), at the divisors'
    // mean motions of the body's state.
    checkGrid(grid);
    const EquinoctialPartials d = orbit.m > 0.0
                                      ? massivePartials(orbit, gm, centralMass, others, grid)
                                      : testBodyPartials(orbit, gm, centralMass, others, grid);
    const double kepler = gm / GAUSS_K2;  // the mass of the Kepler orbit, Msun
    return lagrangeRates(body, d, kepler);
}

EquinoctialRates secondOrderRatesByDifferences(const Equinoctial& body, double mass, double gm,
                                               double centralMass,
                                               std::span<const ElementSet> others, double step,
                                               const SecondOrderGrid& grid)
{
    // R2 = -<H2>/m summed over the pairs, differenced in (k, h, p, q) at
    // fixed a, every pair's harmonics formed afresh at each displaced state.
    checkGrid(grid);
    const double formal = mass > 0.0 ? mass : 1.0;
    const bool massive = mass > 0.0;
    // The others' samples do not change along the body's stencil, nor do
    // the divisors' mean motions, taken at the body's state.
    std::vector<MemberSamples> members;
    members.reserve(others.size() + 1);
    members.push_back(
        memberSamples(canonicalOf(toClassical(body, mass), formal, gm), grid.points, true));
    for (const ElementSet& o : others) {
        members.push_back(
            memberSamples(canonicalOf(o, o.m, GAUSS_K2 * (centralMass + o.m)), grid.points, true));
    }
    const std::vector<double> n = divisorMeanMotions(members, massive, centralMass, grid);
    auto R2 = [&](const Equinoctial& x) {
        const MemberSamples A =
            memberSamples(canonicalOf(toClassical(x, mass), formal, gm), grid.points, true);
        double sum = 0.0;
        for (std::size_t b = 1; b < members.size(); ++b) {
            sum += energyOf(pairHarmonics(A, members[b], massive, centralMass, grid, true), A.c,
                            members[b].c, massive, n[0], n[b]);
        }
        return -sum / formal;
    };
    const double h = step;
    auto partial = [&](double Equinoctial::*field) {
        Equinoctial up = body, down = body;
        up.*field += h;
        down.*field -= h;
        return (R2(up) - R2(down)) / (up.*field - down.*field);
    };
    EquinoctialPartials d;
    d.dRdk = partial(&Equinoctial::k);
    d.dRdh = partial(&Equinoctial::h);
    d.dRdp = partial(&Equinoctial::p);
    d.dRdq = partial(&Equinoctial::q);
    const double kepler = gm / GAUSS_K2;  // the mass of the Kepler orbit, Msun
    return lagrangeRates(body, d, kepler);
}

namespace {

// {z, chi1} of every body's six canonical variables (Lambda, Q1, P1, Q2,
// P2, lambda), for massive bodies at their mean longitudes.
std::vector<std::array<double, 6>> shortPeriodTerms(std::span<const OrbitAtEpoch> bodies,
                                                    double centralMass, const SecondOrderGrid& grid)
{
    checkGrid(grid);
    const std::size_t n = bodies.size();
    std::vector<MemberSamples> members;
    for (const OrbitAtEpoch& b : bodies) {
        members.push_back(
            memberSamples(canonicalOf(b.orbit, b.orbit.m, GAUSS_K2 * (centralMass + b.orbit.m)),
                          grid.points, true));
    }
    const std::vector<double> nu = divisorMeanMotions(members, true, centralMass, grid);
    std::vector<std::array<double, 6>> out(n, std::array<double, 6>{});
    const int K = grid.harmonics;
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t c = j + 1; c < n; ++c) {
            const Harmonics H =
                pairHarmonics(members[j], members[c], true, centralMass, grid, true);
            const double dn[2] = {-3.0 * meanMotion(members[j].c) / members[j].c.v[LAMBDA],
                                  -3.0 * meanMotion(members[c].c) / members[c].c.v[LAMBDA]};
            const std::size_t who[2] = {j, c};
            // Each harmonic with its opposite: 2 Re of the half plane's terms.
            for (int k1 = 0; k1 <= K; ++k1) {
                for (int k2 = (k1 == 0 ? 1 : -K); k2 <= K; ++k2) {
                    const double D = k1 * nu[j] + k2 * nu[c];
                    const Complex phase =
                        std::polar(1.0, k1 * bodies[j].lambda + k2 * bodies[c].lambda);
                    const Complex h = H.at(0, k1, k2);
                    const Complex iD(0.0, D);
                    const int kk[2] = {k1, k2};
                    for (int m = 0; m < 2; ++m) {
                        const int base = 1 + 5 * m;
                        std::array<double, 6>& z = out[who[m]];
                        // {Lambda, chi} = -d chi/d lambda
                        z[0] += 2.0 * std::real(-(static_cast<double>(kk[m]) / D) * h * phase);
                        // {Q, chi} = d chi/dP, {P, chi} = -d chi/dQ
                        z[1] += 2.0 * std::real(H.at(base + 2, k1, k2) / iD * phase);
                        z[2] += 2.0 * std::real(-H.at(base + 1, k1, k2) / iD * phase);
                        z[3] += 2.0 * std::real(H.at(base + 4, k1, k2) / iD * phase);
                        z[4] += 2.0 * std::real(-H.at(base + 3, k1, k2) / iD * phase);
                        // {lambda, chi} = d chi/dLambda, the divisor's own
                        // dependence through n' included.
                        const Complex dchi = H.at(base + LAMBDA, k1, k2) / iD -
                                             h * (static_cast<double>(kk[m]) * dn[m]) / (iD * D);
                        z[5] += 2.0 * std::real(dchi * phase);
                    }
                }
            }
        }
    }
    return out;
}

std::vector<OrbitAtEpoch> shifted(std::span<const OrbitAtEpoch> from,
                                  const std::vector<std::array<double, 6>>& by, double sign,
                                  double centralMass)
{
    std::vector<OrbitAtEpoch> out(from.begin(), from.end());
    for (std::size_t j = 0; j < from.size(); ++j) {
        const double m = from[j].orbit.m;
        Canonical c = canonicalOf(from[j].orbit, m, GAUSS_K2 * (centralMass + m));
        for (int v = 0; v < 5; ++v)
            c.v[v] += sign * by[j][v];
        const Orbit o = orbitOf(c);
        out[j].orbit = ElementSet{o.a, o.e, o.i, o.lnod, o.lper, m};
        out[j].lambda = from[j].lambda + sign * by[j][5];
    }
    return out;
}

}  // namespace

std::vector<OrbitAtEpoch> osculatingFromMean(std::span<const OrbitAtEpoch> mean, double centralMass,
                                             const SecondOrderGrid& grid)
{
    return shifted(mean, shortPeriodTerms(mean, centralMass, grid), 1.0, centralMass);
}

std::vector<OrbitAtEpoch> meanFromOsculating(std::span<const OrbitAtEpoch> osculating,
                                             double centralMass, const SecondOrderGrid& grid)
{
    // z_mean = z_osc - {z, chi1}(z_mean): the terms are of first order in
    // the masses, so each pass gains that order; four passes leave an error
    // of order m^4 of the elements.
    std::vector<OrbitAtEpoch> mean(osculating.begin(), osculating.end());
    for (int pass = 0; pass < 4; ++pass) {
        mean = shifted(osculating, shortPeriodTerms(mean, centralMass, grid), -1.0, centralMass);
    }
    return mean;
}

namespace {

struct StateVector {
    double r[3];  // AU
    double v[3];  // AU/day
};

// Position and velocity on the Kepler orbit at mean longitude lambda
// (Murray & Dermott 1999, sec. 2.8).
StateVector stateAt(const ElementSet& o, double gm, double lambda)
{
    const double w = o.lper - o.lnod;
    const double cO = std::cos(o.lnod), sO = std::sin(o.lnod);
    const double cw = std::cos(w), sw = std::sin(w);
    const double ci = std::cos(o.i), si = std::sin(o.i);
    const double P[3] = {cO * cw - sO * sw * ci, sO * cw + cO * sw * ci, sw * si};
    const double Qv[3] = {-cO * sw - sO * cw * ci, -sO * sw + cO * cw * ci, cw * si};
    const double rootG = std::sqrt((1.0 - o.e) * (1.0 + o.e));
    const double n = std::sqrt(gm / (o.a * o.a * o.a));
    const double M = lambda - o.lper;
    double E = M + o.e * std::sin(M);
    for (int it = 0; it < 100; ++it) {
        const double d = (E - o.e * std::sin(E) - M) / (1.0 - o.e * std::cos(E));
        E -= d;
        if (std::fabs(d) < 1e-15) break;
    }
    const double cE = std::cos(E), sE = std::sin(E);
    const double x = o.a * (cE - o.e), y = o.a * rootG * sE;
    const double speed = n * o.a / (1.0 - o.e * cE);
    const double vx = -speed * sE, vy = speed * rootG * cE;
    StateVector s;
    for (int d = 0; d < 3; ++d) {
        s.r[d] = x * P[d] + y * Qv[d];
        s.v[d] = vx * P[d] + vy * Qv[d];
    }
    return s;
}

// The osculating orbit and mean longitude of a state (Murray & Dermott 1999,
// sec. 2.8, inverted); m is kept.
OrbitAtEpoch orbitAt(const StateVector& s, double gm, double m)
{
    const double* r = s.r;
    const double* v = s.v;
    const double rr = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const double h[3] = {r[1] * v[2] - r[2] * v[1], r[2] * v[0] - r[0] * v[2],
                         r[0] * v[1] - r[1] * v[0]};
    const double hh = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    const double rv = r[0] * v[0] + r[1] * v[1] + r[2] * v[2];
    const double a = 1.0 / (2.0 / rr - vv / gm);
    double ev[3];
    for (int d = 0; d < 3; ++d)
        ev[d] = ((vv - gm / rr) * r[d] - rv * v[d]) / gm;
    const double e = std::sqrt(ev[0] * ev[0] + ev[1] * ev[1] + ev[2] * ev[2]);
    const double i = std::acos(h[2] / hh);
    // The node from the orbit normal (sin i sin lnod, -sin i cos lnod, cos i).
    const double lnod = std::atan2(h[0], -h[1]);
    const double cO = std::cos(lnod), sO = std::sin(lnod), ci = std::cos(i), si = std::sin(i);
    // In-plane axes: towards the node, and 90 degrees ahead of it.
    const double X[3] = {cO, sO, 0.0};
    const double Y[3] = {-sO * ci, cO * ci, si};
    const double lper = lnod + std::atan2(ev[0] * Y[0] + ev[1] * Y[1] + ev[2] * Y[2],
                                          ev[0] * X[0] + ev[1] * X[1] + ev[2] * X[2]);
    const double u =
        std::atan2(r[0] * Y[0] + r[1] * Y[1] + r[2] * Y[2],
                   r[0] * X[0] + r[1] * X[1] + r[2] * X[2]);  // lnod + argument of latitude
    const double f = u + lnod - lper;                         // true anomaly
    const double E = 2.0 * std::atan2(std::sqrt(1.0 - e) * std::sin(0.5 * f),
                                      std::sqrt(1.0 + e) * std::cos(0.5 * f));
    const double M = E - e * std::sin(E);
    OrbitAtEpoch out;
    out.orbit = ElementSet{a, e, i, lnod, lper, m};
    out.lambda = std::remainder(M + lper, 2.0 * PI);
    return out;
}

// toCanonical: heliocentric -> canonical (true) or back (false).
std::vector<OrbitAtEpoch> velocityConvention(std::span<const OrbitAtEpoch> in, double M,
                                             bool toCanonical)
{
    const std::size_t n = in.size();
    std::vector<StateVector> s(n);
    double total = 0.0, sum[3] = {0.0, 0.0, 0.0};
    for (std::size_t j = 0; j < n; ++j) {
        const double m = in[j].orbit.m;
        s[j] = stateAt(in[j].orbit, GAUSS_K2 * (M + m), in[j].lambda);
        if (!toCanonical) {
            // The barycentric velocity from the Kepler velocity p/beta.
            for (double& c : s[j].v)
                c /= 1.0 + m / M;
        }
        for (int d = 0; d < 3; ++d)
            sum[d] += m * s[j].v[d];
        total += m;
    }
    // The Sun's barycentric velocity V: heliocentric v = v_bary - V, and
    // M V + sum m v_bary = 0, so V = -sum m v_helio/(M + sum m) = -sum m v_bary/M.
    double V[3];
    for (int d = 0; d < 3; ++d)
        V[d] = toCanonical ? -sum[d] / (M + total) : -sum[d] / M;
    std::vector<OrbitAtEpoch> out(n);
    for (std::size_t j = 0; j < n; ++j) {
        const double m = in[j].orbit.m;
        StateVector t = s[j];
        for (int d = 0; d < 3; ++d) {
            t.v[d] = toCanonical ? (s[j].v[d] + V[d]) * (1.0 + m / M) : s[j].v[d] - V[d];
        }
        out[j] = orbitAt(t, GAUSS_K2 * (M + m), m);
    }
    return out;
}

}  // namespace

std::vector<OrbitAtEpoch> canonicalFromHeliocentric(std::span<const OrbitAtEpoch> heliocentric,
                                                    double centralMass)
{
    return velocityConvention(heliocentric, centralMass, true);
}

std::vector<OrbitAtEpoch> heliocentricFromCanonical(std::span<const OrbitAtEpoch> canonical,
                                                    double centralMass)
{
    return velocityConvention(canonical, centralMass, false);
}

std::vector<OrbitAtEpoch> meanFromHeliocentric(std::span<const OrbitAtEpoch> heliocentric,
                                               double centralMass, const SecondOrderGrid& grid)
{
    return meanFromOsculating(canonicalFromHeliocentric(heliocentric, centralMass), centralMass,
                              grid);
}

std::vector<OrbitAtEpoch> heliocentricFromMean(std::span<const OrbitAtEpoch> mean,
                                               double centralMass, const SecondOrderGrid& grid)
{
    return heliocentricFromCanonical(osculatingFromMean(mean, centralMass, grid), centralMass);
}

}  // namespace secular
