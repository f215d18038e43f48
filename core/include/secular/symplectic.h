// secular/symplectic.h: a symplectic integrator of the secular equations,
// for spans over which the errors must stay bounded instead of growing.
//
// The state is carried in canonical Poincare variables, Cartesian pairs
// (Laskar & Robutel 1995, CeMDA 62, 193, eqs. 6-7; Murray & Dermott 1999,
// sect. 7.3 for the linear theory in them):
//
//   Lambda = m sqrt(gm a)                       (fixed: a does not move)
//   Gamma  = Lambda (1 - sqrt(1 - e^2)),        xi + i eta = sqrt(2 Gamma) exp(i lper)
//   Z      = Lambda sqrt(1 - e^2)(1 - cos i),   X  + i Y   = sqrt(2 Z) exp(i lnod)
//
// in which the secular equations of a planetary system are Hamilton's for
// the averaged interaction, and the angular momentum deficit
// AMD = sum (Gamma + Z) = sum (xi^2 + eta^2 + X^2 + Y^2)/2 is a quadratic
// invariant. A massless body has m = 1 (its pairs are then per unit mass).
//
// The flow is split (Wisdom & Holman 1991, AJ 102, 1528; for the secular
// problem Hadden & Tamayo 2022, AJ 164, 179) into
//   - its linear part at z = 0, the Laplace-Lagrange system u' = i M u for
//     u = xi + i eta (and likewise for the inclinations) with M symmetric,
//     advanced exactly through M's eigenvectors (Eigen): a rotation of each
//     mode, which keeps the AMD to rounding;
//   - the remainder N(z) = F(z) - M z, of third degree in e and i, advanced
//     by the implicit midpoint rule, z1 = z0 + h N((z0 + z1)/2), solved by
//     fixed-point iteration to the tolerance. The rule is symplectic and
//     keeps every quadratic invariant of the flow it integrates (Hairer,
//     Lubich & Wanner 2006, Geometric Numerical Integration, thms. IV.2.1
//     and VI.3.5);
// composed symmetrically as L(h/2) N(h) L(h/2), a second-order, symmetric,
// symplectic step: a run forward and back returns to its start.
//
// The field F is the rate model's: whatever averaging and extra terms it
// has. The AMD is kept as well as that field is the gradient flow of a
// function invariant under a common turn of every lper and lnod.
#pragma once

#include <vector>

#include "secular/integration.h"

namespace secular {

// Lambda of a body of mass m (Msun; 0 for a massless body, taken as 1) on
// an orbit of semi-major axis a (AU) about gm (AU^3/day^2): Msun AU^2/day.
double poincareLambda(double m, double gm, double a);

// State (k, h, p, q per body) <-> Poincare pairs (xi, eta, X, Y per body),
// and the rates of the one from the other's (the chain rule). Values after
// the bodies' (the time of a body under moving planets) are carried as
// they are.
void toPoincare(const State& x, const std::vector<double>& Lambda, State& z);
void fromPoincare(const State& z, const std::vector<double>& Lambda, State& x);
void poincareRates(const State& x, const State& dxdt, const std::vector<double>& Lambda,
                   State& dzdt);

// sum (xi^2 + eta^2 + X^2 + Y^2)/2 over the bodies, Msun AU^2/day.
double angularMomentumDeficit(const State& z);

class SymplecticIntegrator {
public:
    // Lambda: each body's (poincareLambda). tolerance: the implicit solve's
    // goal, the largest change of one iteration in any body's
    // (xi, eta, X, Y) / sqrt(Lambda), dimensionless like an eccentricity.
    // forced: the model has perturbers that do not evolve (a massless body
    // under fixed planets), so its field has a constant part at z = 0, which
    // the linear flow then carries too.
    // order: 2, the symmetric step alone, or 4, three of them composed.
    SymplecticIntegrator(std::vector<double> Lambda, double tolerance, bool forced = false,
                         int order = 2);

    // One step from t0 to t1 (years; either sign). On entry dxdt holds the
    // rates at x, on return x is the state at t1 and dxdt the rates there.
    // The linear part is formed from the model at the first call. Throws
    // std::runtime_error when the implicit solve does not converge.
    // ratesAtEnd false: dxdt comes back as not-a-numbers, one evaluation
    // fewer, for callers that need no rates at the step's end.
    void advance(RateModel& model, State& x, State& dxdt, double t0, double t1,
                 bool ratesAtEnd = true);

    // Rate evaluations of the implicit solves so far, for the cost figures.
    long evaluations() const { return evaluations_; }

private:
    void formLinearPart(RateModel& model, const State& start);
    void linearFlow(State& z, double t) const;
    void field(RateModel& model, const State& z, State& x, State& dxdt, State& dzdt);
    void remainder(const State& z, const State& dzdt, State& out) const;
    void strang(RateModel& model, State& z, double h);

    std::vector<double> Lambda_;
    double tolerance_;
    bool forced_;
    int order_;
    bool formed_ = false;
    int bodies_ = 0;
    // M = V diag(w) V^T for the eccentricities and the inclinations, and the
    // constant parts b of a forced field (complex, as (re, im) per body).
    std::vector<double> Ve_, we_, Vi_, wi_;  // row-major bodies x bodies; rad/yr
    std::vector<double> be_, bi_;            // per year
    long evaluations_ = 0;
};

}  // namespace secular
