// The symplectic method: Poincare's canonical pairs, the exact flow of the
// Laplace-Lagrange part, and the implicit midpoint rule for the rest
// (secular/symplectic.h for the scheme and its sources).
#include "secular/symplectic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

#include "secular/core.h"
#include "secular/crmath.h"

namespace secular {

double poincareLambda(double m, double gm, double a)
{
    const double mass = m > 0.0 ? m : 1.0;
    return mass * std::sqrt(gm * a);
}

namespace {

// What follows the bodies' pairs in a state (the time of a body under
// planets that move: secular/evolving.h) is carried as it is.
void carryRest(const State& from, std::size_t bodies, State& to)
{
    for (std::size_t c = STATE_PER_BODY * bodies; c < from.size(); ++c) {
        to[c] = from[c];
    }
}

}  // namespace

// Per body, with G = sqrt(1 - e^2) and T^2 = p^2 + q^2 = tan^2(i/2):
//   (xi, eta) = s (k, h),  s = sqrt(2 Lambda / (1 + G))      [sqrt(2 Gamma)/e]
//   (X, Y)    = c (q, p),  c = 2 sqrt(Lambda G / (1 + T^2))  [sqrt(2 Z)/tan(i/2)]
// both regular at e = 0 and i = 0.
void toPoincare(const State& x, const std::vector<double>& Lambda, State& z)
{
    z.resize(x.size());
    for (std::size_t b = 0; b < Lambda.size(); ++b) {
        const double* v = &x[STATE_PER_BODY * b];
        double* w = &z[STATE_PER_BODY * b];
        const double G = std::sqrt((1.0 - v[0] * v[0]) - v[1] * v[1]);
        const double T2 = v[2] * v[2] + v[3] * v[3];
        const double s = std::sqrt((2.0 * Lambda[b]) / (1.0 + G));
        const double c = 2.0 * std::sqrt((Lambda[b] * G) / (1.0 + T2));
        w[0] = s * v[0];
        w[1] = s * v[1];
        w[2] = c * v[3];
        w[3] = c * v[2];
    }
    carryRest(x, Lambda.size(), z);
}

void fromPoincare(const State& z, const std::vector<double>& Lambda, State& x)
{
    x.resize(z.size());
    for (std::size_t b = 0; b < Lambda.size(); ++b) {
        const double* w = &z[STATE_PER_BODY * b];
        double* v = &x[STATE_PER_BODY * b];
        const double L = Lambda[b];
        // Gamma = (xi^2 + eta^2)/2 = Lambda (1 - G), so G = 1 - Gamma/Lambda.
        const double Gamma = (w[0] * w[0] + w[1] * w[1]) * 0.5;
        const double G = 1.0 - Gamma / L;
        const double s = std::sqrt((2.0 * L) / (1.0 + G));
        v[0] = w[0] / s;
        v[1] = w[1] / s;
        // Z = (X^2 + Y^2)/2 = Lambda G (1 - cos i), 1 - cos i = 2T^2/(1 + T^2),
        // so T^2 = Z / (2 Lambda G - Z).
        const double Z = (w[2] * w[2] + w[3] * w[3]) * 0.5;
        const double T2 = Z / (2.0 * L * G - Z);
        const double c = 2.0 * std::sqrt((L * G) / (1.0 + T2));
        v[2] = w[3] / c;
        v[3] = w[2] / c;
    }
    carryRest(z, Lambda.size(), x);
}

void poincareRates(const State& x, const State& dxdt, const std::vector<double>& Lambda,
                   State& dzdt)
{
    dzdt.resize(x.size());
    for (std::size_t b = 0; b < Lambda.size(); ++b) {
        const double* v = &x[STATE_PER_BODY * b];
        const double* r = &dxdt[STATE_PER_BODY * b];
        double* o = &dzdt[STATE_PER_BODY * b];
        const double L = Lambda[b];
        const double G = std::sqrt((1.0 - v[0] * v[0]) - v[1] * v[1]);
        const double T2 = v[2] * v[2] + v[3] * v[3];
        const double s = std::sqrt((2.0 * L) / (1.0 + G));
        const double c = 2.0 * std::sqrt((L * G) / (1.0 + T2));
        // dG/dt = -(k k' + h h')/G; ds/dG = -s/(2(1 + G));
        // dc/dG = c/(2G), dc/dT^2 = -c/(2(1 + T^2)).
        const double Gdot = -(v[0] * r[0] + v[1] * r[1]) / G;
        const double T2dot = 2.0 * (v[2] * r[2] + v[3] * r[3]);
        const double sdot = (-s / (2.0 * (1.0 + G))) * Gdot;
        const double cdot = (c / (2.0 * G)) * Gdot - (c / (2.0 * (1.0 + T2))) * T2dot;
        o[0] = s * r[0] + sdot * v[0];
        o[1] = s * r[1] + sdot * v[1];
        o[2] = c * r[3] + cdot * v[3];
        o[3] = c * r[2] + cdot * v[2];
    }
    carryRest(dxdt, Lambda.size(), dzdt);
}

double angularMomentumDeficit(const State& z)
{
    double sum = 0.0;
    for (std::size_t b = 0; b + STATE_PER_BODY <= z.size(); b += STATE_PER_BODY) {
        sum += ((z[b] * z[b] + z[b + 1] * z[b + 1]) + (z[b + 2] * z[b + 2] + z[b + 3] * z[b + 3])) *
               0.5;
    }
    return sum;
}

SymplecticIntegrator::SymplecticIntegrator(std::vector<double> Lambda, double tolerance,
                                           bool forced, int order)
    : Lambda_(std::move(Lambda)), tolerance_(tolerance), forced_(forced), order_(order)
{
    if (order != 2 && order != 4) {
        throw std::invalid_argument("the symplectic method's order is 2 or 4");
    }
}

void SymplecticIntegrator::field(RateModel& model, const State& z, State& x, State& dxdt,
                                 State& dzdt)
{
    fromPoincare(z, Lambda_, x);
    dxdt.resize(x.size());
    model.rates(x, dxdt);
    ++evaluations_;
    poincareRates(x, dxdt, Lambda_, dzdt);
}

void SymplecticIntegrator::formLinearPart(RateModel& model, const State& start)
{
    const std::size_t n = start.size();
    const int N = static_cast<int>(n / STATE_PER_BODY);
    bodies_ = N;
    // Every pair at 0, what follows them (a time) the start's.
    State z(n, 0.0), x, dxdt, plus, minus;
    carryRest(start, static_cast<std::size_t>(N), z);
    be_.assign(2 * N, 0.0);
    bi_.assign(2 * N, 0.0);
    if (forced_) {
        field(model, z, x, dxdt, plus);
        for (int j = 0; j < N; ++j) {
            be_[2 * j] = plus[4 * j];
            be_[2 * j + 1] = plus[4 * j + 1];
            bi_[2 * j] = plus[4 * j + 2];
            bi_[2 * j + 1] = plus[4 * j + 3];
        }
    }
    // M from central differences of the field at an amplitude of 1e-4 in e
    // and i: its nonlinear part enters at 1e-8 relative, and whatever M
    // misses the implicit step takes up (only its symmetry matters, for
    // the AMD, and it is imposed below).
    Eigen::MatrixXd Me(N, N), Mi(N, N);
    for (int k = 0; k < N; ++k) {
        const double eps = 1e-4 * std::sqrt(Lambda_[k]);
        for (int comp = 0; comp < STATE_PER_BODY; ++comp) {
            State zp = z, zm = z;
            zp[4 * k + comp] = eps;
            zm[4 * k + comp] = -eps;
            field(model, zp, x, dxdt, plus);
            field(model, zm, x, dxdt, minus);
            for (int j = 0; j < N; ++j) {
                // u' = i M u: a real u_k = eps moves eta_j by M_jk eps, an
                // imaginary one moves xi_j by -M_jk eps. The two estimates
                // are averaged.
                const int base = 4 * j + (comp < 2 ? 0 : 2);
                const double d = comp % 2 == 0 ? (plus[base + 1] - minus[base + 1]) / (2.0 * eps)
                                               : -(plus[base] - minus[base]) / (2.0 * eps);
                Eigen::MatrixXd& M = comp < 2 ? Me : Mi;
                if (comp % 2 == 0) {
                    M(j, k) = d * 0.5;
                } else {
                    M(j, k) += d * 0.5;
                }
            }
        }
    }
    // In the mass-weighted pairs a Hamiltonian quadratic part has M = M^T.
    const Eigen::MatrixXd Se = (Me + Me.transpose()) * 0.5;
    const Eigen::MatrixXd Si = (Mi + Mi.transpose()) * 0.5;
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> ee(Se), ei(Si);
    Ve_.assign(N * N, 0.0);
    Vi_.assign(N * N, 0.0);
    we_.assign(N, 0.0);
    wi_.assign(N, 0.0);
    for (int r = 0; r < N; ++r) {
        we_[r] = ee.eigenvalues()(r);
        wi_[r] = ei.eigenvalues()(r);
        for (int c = 0; c < N; ++c) {
            Ve_[r * N + c] = ee.eigenvectors()(r, c);
            Vi_[r * N + c] = ei.eigenvectors()(r, c);
        }
    }
    formed_ = true;
}

// u(t) for u' = i M u + b, mode by mode: c = V^T u, c(t) = exp(i w t) c +
// beta (exp(i w t) - 1)/(i w), beta = V^T b, u(t) = V c(t).
void SymplecticIntegrator::linearFlow(State& z, double t) const
{
    const int N = bodies_;
    for (int part = 0; part < 2; ++part) {
        const std::vector<double>& V = part == 0 ? Ve_ : Vi_;
        const std::vector<double>& w = part == 0 ? we_ : wi_;
        const std::vector<double>& b = part == 0 ? be_ : bi_;
        const int off = part == 0 ? 0 : 2;
        std::vector<double> cr(N, 0.0), ci(N, 0.0), br(N, 0.0), bim(N, 0.0);
        for (int m = 0; m < N; ++m) {
            for (int j = 0; j < N; ++j) {
                cr[m] += V[j * N + m] * z[4 * j + off];
                ci[m] += V[j * N + m] * z[4 * j + off + 1];
                br[m] += V[j * N + m] * b[2 * j];
                bim[m] += V[j * N + m] * b[2 * j + 1];
            }
        }
        for (int m = 0; m < N; ++m) {
            const double theta = w[m] * t;
            const crmath::SineCosine sc = crmath::sinCos(theta);
            // (exp(i theta) - 1)/(i w) = (sin theta + i (1 - cos theta))/w,
            // with 1 - cos theta = 2 sin^2(theta/2); t (1, theta/2) near 0.
            double fr, fi;
            if (std::fabs(theta) < 1e-8) {
                fr = t;
                fi = t * theta * 0.5;
            } else {
                const double half = crmath::sin(theta * 0.5);
                fr = sc.sin / w[m];
                fi = (2.0 * half * half) / w[m];
            }
            const double nr = (sc.cos * cr[m] - sc.sin * ci[m]) + (fr * br[m] - fi * bim[m]);
            const double ni = (sc.sin * cr[m] + sc.cos * ci[m]) + (fr * bim[m] + fi * br[m]);
            cr[m] = nr;
            ci[m] = ni;
        }
        for (int j = 0; j < N; ++j) {
            double ur = 0.0, ui = 0.0;
            for (int m = 0; m < N; ++m) {
                ur += V[j * N + m] * cr[m];
                ui += V[j * N + m] * ci[m];
            }
            z[4 * j + off] = ur;
            z[4 * j + off + 1] = ui;
        }
    }
}

// N(z) = F(z) - (i M u + b) for both parts, from F(z) = dzdt.
void SymplecticIntegrator::remainder(const State& z, const State& dzdt, State& out) const
{
    const int N = bodies_;
    out = dzdt;
    for (int part = 0; part < 2; ++part) {
        const std::vector<double>& V = part == 0 ? Ve_ : Vi_;
        const std::vector<double>& w = part == 0 ? we_ : wi_;
        const std::vector<double>& b = part == 0 ? be_ : bi_;
        const int off = part == 0 ? 0 : 2;
        for (int j = 0; j < N; ++j) {
            // (M u)_j = sum_m V_jm w_m (V^T u)_m
            double mr = 0.0, mi = 0.0;
            for (int m = 0; m < N; ++m) {
                double cr = 0.0, ci = 0.0;
                for (int l = 0; l < N; ++l) {
                    cr += V[l * N + m] * z[4 * l + off];
                    ci += V[l * N + m] * z[4 * l + off + 1];
                }
                mr += V[j * N + m] * (w[m] * cr);
                mi += V[j * N + m] * (w[m] * ci);
            }
            // i M u = (-Im, Re)
            out[4 * j + off] -= (-mi) + b[2 * j];
            out[4 * j + off + 1] -= mr + b[2 * j + 1];
        }
    }
}

void SymplecticIntegrator::strang(RateModel& model, State& z, double h)
{
    const std::size_t n = z.size();
    State xs, rs, F, Nz;
    linearFlow(z, h * 0.5);

    // Implicit midpoint on N: z1 = z0 + h N((z0 + z1)/2), the fixed point
    // of G(w) = z0 + h N((z0 + w)/2), found from w = z0 (whose G is the
    // explicit Euler guess) by Anderson's acceleration of the fixed-point
    // iteration (Anderson 1965, J. ACM 12, 547; Walker & Ni 2011, SIAM J.
    // Numer. Anal. 49, 1715): each new iterate is the combination of the
    // last ANDERSON_DEPTH + 1 values of G whose residuals G(w) - w combine to
    // the least one. Its fixed point is the plain iteration's, so the rule's
    // invariants are kept alike; it needs fewer evaluations of the field
    // where the plain iteration contracts slowly (compact systems, long
    // steps). Iterated until no body's pairs change by more than the
    // tolerance (relative to sqrt(Lambda)) or the change stops shrinking at
    // the rounding floor; the last G is the step's.
    const State z0 = z;
    const int ANDERSON_DEPTH = 3;
    const Eigen::Index dim = static_cast<Eigen::Index>(n);
    // Scaled by 1/sqrt(Lambda), so that every body weighs alike.
    Eigen::VectorXd scale(dim);
    for (std::size_t c = 0; c < n; ++c) {
        const std::size_t b = c / STATE_PER_BODY;
        scale(static_cast<Eigen::Index>(c)) =
            b < Lambda_.size() ? 1.0 / std::sqrt(Lambda_[b]) : 1.0;
    }
    Eigen::MatrixXd dF(dim, ANDERSON_DEPTH), dG(dim, ANDERSON_DEPTH);
    Eigen::VectorXd w(dim), g(dim), f(dim), gLast(dim), fLast(dim);
    for (std::size_t c = 0; c < n; ++c) {
        w(static_cast<Eigen::Index>(c)) = z0[c];
    }
    State z1(n), mid(n);
    int stored = 0, next = 0;
    double lastChange = INFINITY;
    constexpr int MAX_ITERATIONS = 60;
    bool converged = false;
    for (int it = 0; it < MAX_ITERATIONS; ++it) {
        for (std::size_t c = 0; c < n; ++c) {
            mid[c] = (z0[c] + w(static_cast<Eigen::Index>(c))) * 0.5;
        }
        field(model, mid, xs, rs, F);
        remainder(mid, F, Nz);
        double change = 0.0;
        for (std::size_t c = 0; c < n; ++c) {
            const Eigen::Index k = static_cast<Eigen::Index>(c);
            g(k) = z0[c] + h * Nz[c];
            // A state past e = 1 or a rate without a value has no next
            // iterate: the step fails rather than pass not-a-numbers on.
            if (!std::isfinite(g(k))) {
                throw std::runtime_error("the symplectic step's implicit solve left the orbits");
            }
            f(k) = (g(k) - w(k)) * scale(k);
            const double d = std::fabs(f(k));
            change = d > change ? d : change;
            z1[c] = g(k);
        }
        // The first iterate is the explicit guess itself, no change yet.
        if (it > 0) {
            // The field's own rounding noise sets a floor below which no
            // iteration goes: the change stops shrinking there. The sampled
            // average's partials, differenced, reach it at ~3e-11 for the
            // four giants at h = 2000 yr; Gauss's rings at ~1e-15. A change
            // that stops shrinking above 1e-9 (in e's units) is no floor but
            // a solve that does not contract.
            const double floor = std::fmax(1e3 * tolerance_, 1e-9);
            // The iteration contracts by rho = change / lastChange: the next
            // change, the error left in this iterate, is about change * rho,
            // and once that is within a tenth of the tolerance the iterate is
            // taken without the evaluation that would only confirm it. (A
            // tenth: at the full tolerance the giants' AMD drifted 2.0e-10
            // over 100 Myr at dt = 5000 yr, at a tenth 1.8e-11, as without
            // the estimate, 2.8e-11; the run 2% slower than at the full.)
            const double rho = it >= 2 ? change / lastChange : 1.0;
            if (change <= tolerance_ || (rho < 0.5 && change * rho <= 0.1 * tolerance_) ||
                (change >= lastChange && change <= floor)) {
                converged = true;
                break;
            }
            lastChange = change;
            dF.col(next) = f - fLast;
            dG.col(next) = g - gLast;
            next = (next + 1) % ANDERSON_DEPTH;
            stored = std::min(stored + 1, ANDERSON_DEPTH);
        }
        fLast = f;
        gLast = g;
        if (stored == 0) {
            w = g;
            continue;
        }
        const Eigen::MatrixXd Fm = dF.leftCols(stored);
        const Eigen::VectorXd gamma = Fm.colPivHouseholderQr().solve(f);
        w = g - dG.leftCols(stored) * gamma;
    }
    if (!converged) {
        throw std::runtime_error("the symplectic step's implicit solve did not converge");
    }
    linearFlow(z1, h * 0.5);
    z = z1;
}

void SymplecticIntegrator::advance(RateModel& model, State& x, State& dxdt, double t0, double t1,
                                   bool ratesAtEnd)
{
    if (!formed_) {
        formLinearPart(model, x);
    }
    const double h = t1 - t0;
    State z;
    toPoincare(x, Lambda_, z);
    if (order_ == 4) {
        // Yoshida's triple jump (Yoshida 1990, Phys. Lett. A 150, 262, eq.
        // 4.14): S(w1 h) S(w0 h) S(w1 h) with w1 = 1/(2 - 2^(1/3)),
        // w0 = 1 - 2 w1, of fourth order and still symmetric.
        const double cbrt2 = std::cbrt(2.0);
        const double w1 = 1.0 / (2.0 - cbrt2);
        const double w0 = 1.0 - 2.0 * w1;
        strang(model, z, w1 * h);
        strang(model, z, w0 * h);
        strang(model, z, w1 * h);
    } else {
        strang(model, z, h);
    }
    fromPoincare(z, Lambda_, x);
    dxdt.resize(x.size());
    if (!ratesAtEnd) {
        std::fill(dxdt.begin(), dxdt.end(), std::numeric_limits<double>::quiet_NaN());
        return;
    }
    model.rates(x, dxdt);
    ++evaluations_;
}

}  // namespace secular
