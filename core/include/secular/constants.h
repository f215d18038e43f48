// secular/constants.h: the core's constants, the conversions between deck
// degrees and core radians, and the refusal predicates the programs apply
// before any sampling. Part of secular/core.h.
#pragma once

namespace secular {

// ---------------------------------------------------------------- constants

// Formed at start-up by initConstants() (and already once at load time, so a
// forgotten call cannot leave zeros): TWO_PI = 8*atan(1.0), PI = TWO_PI*0.5,
// DEG = PI/180. Read-only views; every operation uses these runtime values.
void initConstants();
extern const double& TWO_PI;  // 2*pi rounded to double, 6.283185307179586
extern const double& PI;      // TWO_PI*0.5 (exact half)
extern const double& DEG;     // radians per degree, PI/180
// Largest |lper| (radians) that sampleOrbit's mean-anomaly reduction is
// allowed to meet: DEG*1e7, i.e. a deck angle of 1e7 degrees. Formed by
// initConstants() with the same single multiplication a deck value gets.
extern const double& MAX_KEPLER_ANGLE_RAD;

inline constexpr double GAUSS_K = 0.01720209895;       // AU^1.5 / day / Msun^0.5
inline constexpr double GAUSS_K2 = GAUSS_K * GAUSS_K;  // AU^3/day^2/Msun, one rounding
inline constexpr double DAYS_PER_YEAR = 365.25;        // days per year
inline constexpr double KEPLER_START = 0.85;           // start factor of the Kepler iteration
inline constexpr double KEPLER_TOL = 1e-12;            // stop tolerance, radians
// The single-precision number nearest to -111.11 widened to double
// (bits C05BC70A40000000): the start value of the running Rmax, AU^2/day^2.
inline constexpr double RMAX_START = static_cast<double>(-111.11f);
inline constexpr int BODY_SLOTS = 20;     // slots of a BodyTable
inline constexpr int MAX_SAMPLES = 500;   // samples per slot
inline constexpr int MAX_COPY_SLOTS = 6;  // rows of an RsecMatrix

// Refusal predicates for the programs, applied before any sampling. Pure.
// Kepler's fixed-point iteration converges only for |e| < 1 (NaN refused).
bool keplerEccentricityAdmissible(double e);
// The reduction subtracts TWO_PI one at a time: |lper| <= MAX_KEPLER_ANGLE_RAD.
// NaN is admissible (every loop ends at once); an infinity is not.
bool keplerAngleAdmissible(double lper_rad);
// Both of the above for one orbit solved by Kepler's equation.
bool keplerOrbitAdmissible(double e, double lper_rad);

// Floating-point contract canary: returns a*b + c with two roundings. A build
// that contracts it into a fused multiply-add would change the records.
double unfusedMultiplyAdd(double a, double b, double c);

}  // namespace secular
