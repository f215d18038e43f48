// The two secular modes of a pair of planets and their fit to a run: the
// eigenmodes of the linear theory's 2x2 matrix (A or B of Murray & Dermott
// eqs. 7.9-7.10), and each mode's frequency and amplitude drift measured
// along the recorded z = k + i h (or q + i p) of both planets.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "laplace.h"

namespace testsupport {

// The linear theory's matrices of two planets of masses m1, m2 (solar
// masses) at a1 < a2 (AU) about a central mass M, in radians a year: A of
// z = k + i h and B of q + i p (Murray & Dermott eqs. 7.9-7.10, with
// b_{3/2}^(1) and b_{3/2}^(2) from their integral).
struct TwoPlanetMatrices {
    double A[2][2];
    double B[2][2];
};

inline TwoPlanetMatrices twoPlanetMatrices(double M, double a1, double a2, double m1, double m2)
{
    const double alpha = a1 / a2;
    const double b1 = laplaceCoefficient(1.5, 1, alpha);
    const double b2 = laplaceCoefficient(1.5, 2, alpha);
    const double perYear = 0.01720209895 * 365.25;  // Gauss's k, radians per year
    const double n1 = perYear * std::sqrt(M + m1) / std::pow(a1, 1.5);
    const double n2 = perYear * std::sqrt(M + m2) / std::pow(a2, 1.5);
    const double c1 = 0.25 * n1 * m2 / (M + m1) * alpha * alpha;  // inner: alpha * alpha-bar
    const double c2 = 0.25 * n2 * m1 / (M + m2) * alpha;          // outer: alpha-bar = 1
    return {{{c1 * b1, -c1 * b2}, {-c2 * b2, c2 * b1}}, {{-c1 * b1, c1 * b1}, {c2 * b1, -c2 * b1}}};
}

// The two eigenmodes of a real 2x2 matrix M with real eigenvalues:
// frequencies g[0] > g[1] and the columns of V.
struct Modes {
    double g[2];
    double V[2][2];  // V[row][mode]
    // Mode coordinates w = V^-1 z.
    void coordinates(std::complex<double> z0, std::complex<double> z1,
                     std::complex<double> w[2]) const
    {
        const double det = V[0][0] * V[1][1] - V[0][1] * V[1][0];
        w[0] = (V[1][1] * z0 - V[0][1] * z1) / det;
        w[1] = (-V[1][0] * z0 + V[0][0] * z1) / det;
    }
};

inline Modes modesOf(const double M[2][2])
{
    const double tr = M[0][0] + M[1][1];
    const double det = M[0][0] * M[1][1] - M[0][1] * M[1][0];
    const double root = std::sqrt(tr * tr - 4 * det);
    Modes m{};
    m.g[0] = (tr + root) / 2;
    m.g[1] = (tr - root) / 2;
    for (int j = 0; j < 2; ++j) {
        m.V[0][j] = M[0][1];
        m.V[1][j] = m.g[j] - M[0][0];
    }
    return m;
}

// Frequency (rad/yr, from the unwrapped phase over the whole run) and the
// largest relative departure of the amplitude from its start, of each mode.
struct ModeFit {
    double frequency[2];
    double amplitudeDrift[2];
};

inline ModeFit fitModes(const Modes& modes, const std::vector<std::complex<double>>& z0,
                        const std::vector<std::complex<double>>& z1, double dt)
{
    ModeFit fit{};
    std::complex<double> start[2], prev[2];
    modes.coordinates(z0[0], z1[0], start);
    double phase[2] = {0, 0};
    for (int j = 0; j < 2; ++j)
        prev[j] = start[j];
    for (std::size_t n = 1; n < z0.size(); ++n) {
        std::complex<double> w[2];
        modes.coordinates(z0[n], z1[n], w);
        for (int j = 0; j < 2; ++j) {
            phase[j] += std::arg(w[j] / prev[j]);  // less than half a turn per record
            fit.amplitudeDrift[j] = std::fmax(fit.amplitudeDrift[j],
                                              std::fabs(std::abs(w[j]) / std::abs(start[j]) - 1));
            prev[j] = w[j];
        }
    }
    for (int j = 0; j < 2; ++j)
        fit.frequency[j] = phase[j] / (dt * double(z0.size() - 1));
    return fit;
}

}  // namespace testsupport
