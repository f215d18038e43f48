// Laplace-Lagrange secular frequencies from a deck's orbits, to judge its
// step (Murray & Dermott, ch. 7). Only the semi-major axes and masses
// enter: the theory is the small-e, small-i limit of the secular problem.
#include <cmath>
#include <cstdio>

#include <Eigen/Dense>

#include <Eigen/Eigenvalues>
#include <boost/math/quadrature/trapezoidal.hpp>

#include "deckcheck/check.h"
#include "secular/core.h"
#include "secular/frequency.h"

namespace deckcheck {

namespace {

constexpr double PI = 3.141592653589793;

// b_{3/2}^{(j)}(alpha) = (1/pi) * integral over 0..2pi of
// cos(j psi) / (1 - 2 alpha cos psi + alpha^2)^{3/2} (M&D eq. 6.67). The
// integrand is smooth and periodic, where the trapezoidal rule converges
// exponentially.
double laplaceB32(int j, double alpha)
{
    auto f = [j, alpha](double psi) {
        return std::cos(j * psi) / std::pow(1.0 - 2.0 * alpha * std::cos(psi) + alpha * alpha, 1.5);
    };
    return boost::math::quadrature::trapezoidal(f, 0.0, 2.0 * PI, 1e-12) / PI;
}

// Mean motion in rad/yr (Kepler's third law, Gaussian units).
double meanMotion(double a, double M)
{
    return secular::GAUSS_K * std::sqrt(M) / (a * std::sqrt(a)) * secular::DAYS_PER_YEAR;
}

// alpha and alpha-bar of a body at a perturbed by one at ap (M&D eqs. 7.9-7.12):
// alpha = the smaller over the larger, alpha-bar = alpha for an outer
// perturber and 1 for an inner one.
void alphas(double a, double ap, double& alpha, double& alphaBar)
{
    if (ap > a) {
        alpha = a / ap;
        alphaBar = alpha;
    } else {
        alpha = ap / a;
        alphaBar = 1.0;
    }
}

// The matrices A and B of Murray & Dermott eqs. 7.9-7.12, rad/yr; false
// where the theory does not apply.
bool secularMatrices(double Mcentral, const std::vector<Orbit>& planets, Eigen::MatrixXd& A,
                     Eigen::MatrixXd& B)
{
    const int np = static_cast<int>(planets.size());
    if (np == 0 || !(Mcentral > 0.0)) return false;
    for (int j = 0; j < np; ++j) {
        if (!(planets[j].a > 0.0) || !(planets[j].m >= 0.0) || !std::isfinite(planets[j].a))
            return false;
        for (int k = 0; k < j; ++k) {
            if (planets[j].a == planets[k].a) return false;
        }
    }
    A = Eigen::MatrixXd::Zero(np, np);
    B = Eigen::MatrixXd::Zero(np, np);
    for (int j = 0; j < np; ++j) {
        const double nj = meanMotion(planets[j].a, Mcentral + planets[j].m);
        for (int k = 0; k < np; ++k) {
            if (k == j) continue;
            double alpha, alphaBar;
            alphas(planets[j].a, planets[k].a, alpha, alphaBar);
            const double c = nj / 4.0 * planets[k].m / (Mcentral + planets[j].m) * alpha * alphaBar;
            const double b1 = laplaceB32(1, alpha), b2 = laplaceB32(2, alpha);
            A(j, j) += c * b1;
            A(j, k) = -c * b2;
            B(j, j) -= c * b1;
            B(j, k) = c * b1;
        }
    }
    return true;
}

// The modes of one matrix: eigenvalues, eigenvectors scaled to a largest
// component of +1, and the amplitudes V_jk c_k of the signal x0 = V c.
void modesOf(const Eigen::MatrixXd& X, const std::vector<std::complex<double>>& x0,
             std::vector<double>& frequency, std::vector<std::vector<double>>& vectors,
             std::vector<std::vector<std::complex<double>>>& amplitudes)
{
    const int np = static_cast<int>(X.rows());
    // A and B are similar to symmetric matrices (the planets' angular
    // momenta): their eigenvalues are real, their eigenvectors real.
    Eigen::EigenSolver<Eigen::MatrixXd> solver(X);
    Eigen::MatrixXd V(np, np);
    std::vector<double> f(static_cast<std::size_t>(np));
    for (int k = 0; k < np; ++k) {
        f[static_cast<std::size_t>(k)] = solver.eigenvalues()(k).real();
        int big = 0;
        for (int j = 0; j < np; ++j) {
            if (std::abs(solver.eigenvectors()(j, k)) > std::abs(solver.eigenvectors()(big, k)))
                big = j;
        }
        const double scale = solver.eigenvectors()(big, k).real();
        for (int j = 0; j < np; ++j)
            V(j, k) = solver.eigenvectors()(j, k).real() / scale;
    }
    Eigen::VectorXcd z0(np);
    for (int j = 0; j < np; ++j)
        z0(j) = x0[static_cast<std::size_t>(j)];
    const Eigen::VectorXcd c = V.cast<std::complex<double>>().partialPivLu().solve(z0);
    // Mode k to planet k (secular::matchModes on the eigenvector components).
    std::vector<std::vector<secular::FrequencyTerm>> terms(static_cast<std::size_t>(np));
    for (int j = 0; j < np; ++j) {
        for (int k = 0; k < np; ++k) {
            secular::FrequencyTerm t;
            t.frequency = static_cast<double>(k);  // the mode's index: each its own candidate
            t.modulus = std::fabs(V(j, k));
            terms[static_cast<std::size_t>(j)].push_back(t);
        }
    }
    const std::vector<secular::MeasuredMode> owner = secular::matchModes(terms, 0.25);
    frequency.assign(static_cast<std::size_t>(np), 0.0);
    vectors.assign(static_cast<std::size_t>(np), {});
    amplitudes.assign(static_cast<std::size_t>(np), {});
    for (int p = 0; p < np; ++p) {
        const int k = static_cast<int>(owner[static_cast<std::size_t>(p)].term.frequency);
        frequency[static_cast<std::size_t>(p)] = f[static_cast<std::size_t>(k)];
        for (int j = 0; j < np; ++j) {
            vectors[static_cast<std::size_t>(p)].push_back(V(j, k));
            amplitudes[static_cast<std::size_t>(p)].push_back(V(j, k) * c(k));
        }
    }
}

}  // namespace

LaplaceLagrangeModes laplaceLagrangeModes(double Mcentral, const std::vector<Orbit>& planets)
{
    LaplaceLagrangeModes out;
    Eigen::MatrixXd A, B;
    if (!secularMatrices(Mcentral, planets, A, B)) return out;
    std::vector<std::complex<double>> z0, zeta0;
    for (const Orbit& p : planets) {
        z0.push_back(std::polar(p.e, p.lper * PI / 180.0));
        zeta0.push_back(std::polar(std::sin(0.5 * p.i * PI / 180.0), p.lnod * PI / 180.0));
    }
    modesOf(A, z0, out.g, out.gVector, out.gAmplitude);
    modesOf(B, zeta0, out.s, out.sVector, out.sAmplitude);
    out.valid = true;
    return out;
}

std::vector<std::string> modeSection(const LaplaceLagrangeModes& modes)
{
    std::vector<std::string> lines;
    if (!modes.valid) return lines;
    const std::size_t np = modes.g.size();
    char buf[64];
    auto planetsText = [np] {
        return np == 1 ? std::string("planet 1") : "planets 1.." + std::to_string(np);
    };
    lines.push_back(
        "Laplace-Lagrange secular modes of the planets (Murray & Dermott ch. 7; the "
        "frequencies from a and m alone):");
    lines.push_back("  mode  arcsec/yr         period yr    eigenvector, " + planetsText());
    double scale = 0.0;  // the largest |s|: B's zero mode is zero to rounding of it
    for (double v : modes.s)
        scale = std::max(scale, std::fabs(v));
    for (const auto* f : {&modes.g, &modes.s}) {
        for (std::size_t k = 0; k < np; ++k) {
            double v = (*f)[k];
            if (f == &modes.s && std::fabs(v) <= 1e-12 * scale) v = 0.0;
            const double arcsec = v * secular::ARCSEC_PER_RADIAN;
            std::string line =
                "  " + std::string(f == &modes.g ? "g" : "s") + std::to_string(k + 1);
            line.resize(8, ' ');
            std::snprintf(buf, sizeof buf, "%-16.10g  ", arcsec);
            line += buf;
            if (v != 0.0) {
                std::snprintf(buf, sizeof buf, "%-11.5g", 2.0 * PI / std::fabs(v));
            } else {
                std::snprintf(buf, sizeof buf, "%-11s", "-");
            }
            line += buf;
            const auto& vec = f == &modes.g ? modes.gVector[k] : modes.sVector[k];
            for (double c : vec) {
                std::snprintf(buf, sizeof buf, "  %10.6f", c);
                line += buf;
            }
            lines.push_back(line);
        }
    }
    lines.push_back(
        "  mode  amplitude in z = e exp(i lper) (g) and zeta = sin(i/2) exp(i lnod) "
        "(s) from the deck's elements, " +
        planetsText());
    for (const auto* a : {&modes.gAmplitude, &modes.sAmplitude}) {
        for (std::size_t k = 0; k < np; ++k) {
            std::string line =
                "  " + std::string(a == &modes.gAmplitude ? "g" : "s") + std::to_string(k + 1);
            line.resize(6, ' ');
            for (const std::complex<double>& c : (*a)[k]) {
                std::snprintf(buf, sizeof buf, "  %12.6e", std::abs(c));
                line += buf;
            }
            lines.push_back(line);
        }
    }
    return lines;
}

double testBodyFrequency(double a, double Mcentral, const std::vector<Orbit>& planets)
{
    if (!(a > 0.0) || !(Mcentral > 0.0)) return 0.0;
    const double n = meanMotion(a, Mcentral);
    double A = 0.0;
    for (const Orbit& p : planets) {
        if (!(p.a > 0.0) || p.a == a) continue;
        double alpha, alphaBar;
        alphas(a, p.a, alpha, alphaBar);
        A += p.m / Mcentral * alpha * alphaBar * laplaceB32(1, alpha);
    }
    return n / 4.0 * A;  // M&D eq. 7.55
}

std::vector<double> systemFrequencies(double Mcentral, const std::vector<Orbit>& planets)
{
    const int np = static_cast<int>(planets.size());
    if (np == 0 || !(Mcentral > 0.0)) return {};
    for (int j = 0; j < np; ++j) {
        if (!(planets[j].a > 0.0) || !(planets[j].m >= 0.0) || !std::isfinite(planets[j].a))
            return {};
        for (int k = 0; k < j; ++k) {
            if (planets[j].a == planets[k].a) return {};
        }
    }
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(np, np), B = Eigen::MatrixXd::Zero(np, np);
    for (int j = 0; j < np; ++j) {
        const double nj = meanMotion(planets[j].a, Mcentral + planets[j].m);
        for (int k = 0; k < np; ++k) {
            if (k == j) continue;
            double alpha, alphaBar;
            alphas(planets[j].a, planets[k].a, alpha, alphaBar);
            const double c = nj / 4.0 * planets[k].m / (Mcentral + planets[j].m) * alpha * alphaBar;
            const double b1 = laplaceB32(1, alpha), b2 = laplaceB32(2, alpha);
            A(j, j) += c * b1;  // M&D eq. 7.9
            A(j, k) = -c * b2;  // eq. 7.10
            B(j, j) -= c * b1;  // eq. 7.11
            B(j, k) = c * b1;   // eq. 7.12
        }
    }
    // A and B are symmetric up to a diagonal similarity (the planets' angular
    // momenta), so sqrt(X_jk X_kj) with the sign of X_jk gives a symmetric
    // matrix with the same eigenvalues.
    auto symmetric = [np](const Eigen::MatrixXd& X) {
        Eigen::MatrixXd S = X;
        for (int j = 0; j < np; ++j) {
            for (int k = 0; k < j; ++k) {
                const double s = std::copysign(std::sqrt(X(j, k) * X(k, j)), X(j, k));
                S(j, k) = S(k, j) = s;
            }
        }
        return S;
    };
    std::vector<double> out;
    for (const Eigen::MatrixXd* X : {&A, &B}) {
        Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(symmetric(*X),
                                                              Eigen::EigenvaluesOnly);
        for (int k = 0; k < np; ++k)
            out.push_back(solver.eigenvalues()(k));
    }
    return out;
}

}  // namespace deckcheck
