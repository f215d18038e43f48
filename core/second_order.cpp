// The second order in the masses: each pair's harmonics by a 2-D discrete
// Fourier transform on a grid of the two Kepler orbits, the Lie-series
// secular Hamiltonian <H2> from them, and the rates it adds.
// Derivation and sources: docs/manual/second-order.md.
#include "secular/second_order.h"

#include <array>
#include <cmath>
#include <complex>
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

// Positions (AU) and velocities (AU/day) at the N mean longitudes 2 pi j/N,
// six numbers per point (x, y, z, vx, vy, vz): the Kepler orbit solved by
// Newton's method on E - e sin E = M (Murray & Dermott 1999, sec. 2.4-2.8).
// `E` holds the eccentric anomalies: a start for Newton's method when
// `warm` (the same orbit nearby), and the solutions on return.
void sampleOrbit(const Canonical& c, int N, double* out, double* E, bool warm)
{
    const Orbit o = orbitOf(c);
    const double w = o.lper - o.lnod;
    const double cO = std::cos(o.lnod), sO = std::sin(o.lnod);
    const double cw = std::cos(w), sw = std::sin(w);
    const double ci = std::cos(o.i), si = std::sin(o.i);
    const double P[3] = {cO * cw - sO * sw * ci, sO * cw + cO * sw * ci, sw * si};
    const double Qv[3] = {-cO * sw - sO * cw * ci, -sO * sw + cO * cw * ci, cw * si};
    const double rootG = std::sqrt((1.0 - o.e) * (1.0 + o.e));
    const double n = std::sqrt(c.gm / (o.a * o.a * o.a));
    for (int j = 0; j < N; ++j) {
        const double M = 2.0 * PI * j / N - o.lper;
        double Ej = warm ? E[j] + (M - (E[j] - o.e * std::sin(E[j]))) : M + o.e * std::sin(M);
        double cE = std::cos(Ej), sE = std::sin(Ej);
        for (int it = 0; it < 50; ++it) {
            const double d = (Ej - o.e * sE - M) / (1.0 - o.e * cE);
            Ej -= d;
            cE = std::cos(Ej);
            sE = std::sin(Ej);
            if (std::fabs(d) < 1e-15) break;
        }
        E[j] = Ej;
        const double x = o.a * (cE - o.e), y = o.a * rootG * sE;
        const double speed = n * o.a / (1.0 - o.e * cE);
        const double vx = -speed * sE, vy = speed * rootG * cE;
        double* p = out + 6 * j;
        for (int d = 0; d < 3; ++d) {
            p[d] = x * P[d] + y * Qv[d];
            p[3 + d] = vx * P[d] + vy * Qv[d];
        }
    }
}

// The step of each variable in the central differences of the samples:
// 1e-5 of Lambda, and 1e-5 sqrt(2 Lambda) in the slow pairs (a step of
// about 1e-5 in e or i). Positions are smooth in all five, so the error is
// ~1e-10 relative; they enter the transform by the chain rule, not by
// differencing the transform.
double stepOf(const Canonical& c, int var)
{
    return var == LAMBDA ? 1e-5 * c.v[LAMBDA] : 1e-5 * std::sqrt(2.0 * c.v[LAMBDA]);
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

// One member's samples on the grid: positions and velocities (6 per
// point) and, when asked, their derivatives in Lambda, Q1, P1, Q2, P2.
struct MemberSamples {
    Canonical c;
    std::vector<double> s, d;
};

MemberSamples memberSamples(const Canonical& c, int N, bool derivatives)
{
    MemberSamples m{c, std::vector<double>(6 * N), {}};
    std::vector<double> E(N), Ework(N), plus(6 * N), minus(6 * N);
    sampleOrbit(c, N, m.s.data(), E.data(), false);
    if (!derivatives) return m;
    m.d.resize(5 * 6 * N);
    for (int var = 0; var < 5; ++var) {
        const double step = stepOf(c, var);
        Canonical up = c, down = c;
        up.v[var] += step;
        down.v[var] -= step;
        Ework = E;
        sampleOrbit(up, N, plus.data(), Ework.data(), true);
        Ework = E;
        sampleOrbit(down, N, minus.data(), Ework.data(), true);
        const double span = up.v[var] - down.v[var];
        for (int j = 0; j < 6 * N; ++j)
            m.d[var * 6 * N + j] = (plus[j] - minus[j]) / span;
    }
    return m;
}

void checkGrid(const SecondOrderGrid& grid)
{
    if (grid.harmonics < 1 || grid.points < 2 * grid.harmonics + 1) {
        throw std::invalid_argument("second order: the grid needs points >= 2 harmonics + 1");
    }
}

// meanOnly: h_0 of each function alone (the grid's means), no transform.
Harmonics pairHarmonics(const MemberSamples& MA, const MemberSamples& MB, bool differentiateB,
                        double centralMass, const SecondOrderGrid& grid, bool derivatives,
                        bool meanOnly = false)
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
    std::vector<double> f(static_cast<std::size_t>(F) * N * N);
    for (int a = 0; a < N; ++a) {
        const double* ra = &sA[6 * a];
        for (int b = 0; b < N; ++b) {
            const double* rb = &sB[6 * b];
            const double dx = ra[0] - rb[0], dy = ra[1] - rb[1], dz = ra[2] - rb[2];
            const double inv = 1.0 / std::sqrt(dx * dx + dy * dy + dz * dz);
            const double vv = ra[3] * rb[3] + ra[4] * rb[4] + ra[5] * rb[5];
            const std::size_t cell = static_cast<std::size_t>(a) * N + b;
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
        Harmonics out;
        out.K = 0;
        out.functions = F;
        out.h.assign(static_cast<std::size_t>(F), Complex(0.0, 0.0));
        for (int fn = 0; fn < F; ++fn) {
            double sum = 0.0;
            for (int c = 0; c < N * N; ++c)
                sum += f[static_cast<std::size_t>(fn) * N * N + c];
            out.h[fn] = Complex(sum / (static_cast<double>(N) * N), 0.0);
        }
        return out;
    }
    // The transform h_k = (1/N^2) sum f exp(-i (k1 lambda_a + k2 lambda_b)),
    // one dimension after the other as real matrix products with the
    // twiddles C(j, k) = cos(2 pi k j/N), S(j, k) = sin(2 pi k j/N), k = 0..K:
    // over b, c = f C and s = f S (row a: the k2 >= 0 coefficients c - i s,
    // and c + i s for -k2); over a, with A = C'c, B = S's, E = S'c, D = C's,
    //   h(k1, k2)  = (A - B) - i (E + D),  h(k1, -k2) = (A + B) + i (D - E).
    std::vector<double> cosTurn(N), sinTurn(N);  // of 2 pi r/N, r = 0..N-1
    for (int r = 0; r < N; ++r) {
        cosTurn[r] = std::cos(2.0 * PI * r / N);
        sinTurn[r] = std::sin(2.0 * PI * r / N);
    }
    Eigen::MatrixXd C(N, K + 1), S(N, K + 1);
    for (int k = 0; k <= K; ++k) {
        for (int j = 0; j < N; ++j) {
            C(j, k) = cosTurn[(k * j) % N];
            S(j, k) = sinTurn[(k * j) % N];
        }
    }
    Harmonics out;
    out.K = K;
    out.functions = F;
    out.h.assign(static_cast<std::size_t>(F) * (K + 1) * (2 * K + 1), Complex(0.0, 0.0));
    const double norm = 1.0 / (static_cast<double>(N) * N);
    using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    // All functions at once over b: rows (function, a).
    const Eigen::Map<const RowMajor> all(f.data(), static_cast<Eigen::Index>(F) * N, N);
    const Eigen::MatrixXd c = all * C, s = all * S;
    for (int fn = 0; fn < F; ++fn) {
        const auto cf = c.middleRows(static_cast<Eigen::Index>(fn) * N, N);
        const auto sf = s.middleRows(static_cast<Eigen::Index>(fn) * N, N);
        const Eigen::MatrixXd A = C.transpose() * cf, B = S.transpose() * sf;
        const Eigen::MatrixXd E = S.transpose() * cf, D = C.transpose() * sf;
        for (int k1 = 0; k1 <= K; ++k1) {
            Complex* row = &out.h[(static_cast<std::size_t>(fn) * (K + 1) + k1) * (2 * K + 1)];
            for (int k2 = 0; k2 <= K; ++k2) {
                row[K + k2] = norm * Complex(A(k1, k2) - B(k1, k2), -(E(k1, k2) + D(k1, k2)));
                row[K - k2] = norm * Complex(A(k1, k2) + B(k1, k2), D(k1, k2) - E(k1, k2));
            }
        }
    }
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
    // R2 = -<H2>/m summed over the pairs, differenced in (k, h, p, q) at
    // fixed a with the sampled stencil's step (secular/equinoctial.h).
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
    const double h = EQUINOCTIAL_STEP;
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
