// Laplace coefficients for the physics checks, computed from their defining
// integral and independent of the code under test.
#pragma once

#include <cmath>

namespace testsupport {

// b_s^(j)(alpha) = (1/pi) * integral over 0..2pi of
// cos(j psi) / (1 - 2 alpha cos psi + alpha^2)^s (Murray & Dermott eq. 6.67),
// by the trapezoidal rule, which converges geometrically (like alpha^K) for
// this smooth periodic integrand: 4096 points are exact to rounding for
// alpha < 0.9.
inline double laplaceCoefficient(double s, int j, double alpha)
{
    const int K = 4096;
    const double pi = std::acos(-1.0);
    double sum = 0.0;
    for (int k = 0; k < K; ++k) {
        const double psi = 2.0 * pi * k / K;
        sum += std::cos(j * psi) / std::pow(1.0 - 2.0 * alpha * std::cos(psi) + alpha * alpha, s);
    }
    return 2.0 * sum / K;
}

}  // namespace testsupport
