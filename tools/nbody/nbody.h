// nbody.h: a small symplectic N-body integrator, the project's own reference
// for the secular theory. It shares no code with the secular core on purpose:
// an independent check must not inherit the core's faults.
//
// Method: Wisdom-Holman mapping (Wisdom & Holman 1991, AJ 102, 1528) in the
// democratic heliocentric coordinates of Duncan, Levison & Lee (1998, AJ 116,
// 2067): heliocentric positions Q_i, barycentric momenta P_i = m_i V_i. The
// Hamiltonian splits into
//     H_Kep = sum_i (P_i^2 / 2 m_i - G m_0 m_i / |Q_i|)          (DLL98 eq. 4)
//     H_Int = - sum_{i<j} G m_i m_j / |Q_i - Q_j|
//     H_Sun = |sum_i P_i|^2 / (2 m_0)
// and one step of length tau is the symmetric composition
//     Sun(tau/2) Int(tau/2) Kep(tau) Int(tau/2) Sun(tau/2)        (DLL98 eq. 9)
// The Kepler flow is solved exactly by Gauss's f and g functions in the
// eccentric-anomaly difference (Danby, Fundamentals of Celestial Mechanics,
// 2nd ed. 1988, sections 6.7-6.8). Massless test particles feel the massive
// bodies but not each other, and add nothing to H_Sun.
//
// Units: AU, days, solar masses; G = k^2 with Gauss's k = 0.01720209895, the
// constant the secular core uses; years of 365.25 days.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace nbody {

inline constexpr double GAUSS_K = 0.01720209895;  // AU^1.5 / day / Msun^0.5
inline constexpr double GAUSS_K2 = GAUSS_K * GAUSS_K;
inline constexpr double DAYS_PER_YEAR = 365.25;
inline constexpr double PI = 3.14159265358979323846;
inline constexpr double DEG = PI / 180.0;
inline constexpr double ARCSEC_PER_RAD = 180.0 * 3600.0 / PI;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(double s, Vec3 a)
{
    return {s * a.x, s * a.y, s * a.z};
}
inline double dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Osculating Keplerian elements: a (AU), e, inc, node = Omega, peri = varpi
// (longitude of perihelion, Omega + omega) and lambda (mean longitude,
// varpi + M), angles in radians. Bound orbits only (0 <= e < 1).
struct Elements {
    double a = 0, e = 0, inc = 0, node = 0, peri = 0, lambda = 0;
};

struct State {
    Vec3 r, v;  // AU, AU/day
};

// Position and velocity on the orbit of the given elements about a centre of
// gravitational parameter mu (AU^3/day^2). Danby ch. 6.3 rotation sequence.
State stateFromElements(double mu, const Elements& el);
// The inverse; angles in [0, 2 pi). An unbound state gives a <= 0 or e >= 1.
Elements elementsFromState(double mu, const State& s);

// Advances (r, v) along the Kepler orbit of parameter mu by dt days, exactly
// up to rounding. Returns false, leaving s unchanged, for an unbound or
// degenerate orbit, which this mapping does not follow.
bool keplerDrift(double mu, State& s, double dt);

// The secular variables of one set of elements: a, z = e exp(i varpi) as
// (k, h) = (e cos varpi, e sin varpi) and zeta = sin(i/2) exp(i Omega) as
// (q, p) = (sin(i/2) cos Omega, sin(i/2) sin Omega).
struct Secular {
    double a = 0, k = 0, h = 0, q = 0, p = 0;
};
Secular secularOf(const Elements& el);
// The same variables straight from a state, without forming the angles: the
// eccentricity vector rotated about the line of nodes into the reference
// plane, so that i = 0 needs no special case.
Secular secularOfState(double mu, const State& s);
// The inverse for the orientation and shape; lambda is set to zero.
Elements elementsOf(const Secular& s);

// The integrated system: a central mass m0 (Msun), massive bodies and
// massless test particles, in democratic heliocentric coordinates. Positions
// are heliocentric, velocities barycentric (V = P/m).
class System {
public:
    System(double m0, std::vector<double> masses);
    // Sets every body and particle from its heliocentric state (heliocentric
    // velocity); the velocities become barycentric.
    void setHeliocentric(const std::vector<State>& bodies, const std::vector<State>& particles);
    // The heliocentric states (heliocentric velocity) of bodies and particles.
    void heliocentric(std::vector<State>& bodies, std::vector<State>& particles) const;
    // The canonical variables themselves: heliocentric positions with
    // barycentric velocities (the democratic heliocentric, or Poincare,
    // coordinates, whose Kepler part has mu = G m0), and setting them.
    void canonical(std::vector<State>& bodies, std::vector<State>& particles) const;
    void setCanonical(const std::vector<State>& bodies, const std::vector<State>& particles);

    // One Wisdom-Holman step of dt days (negative dt runs backwards: the
    // composition is symmetric, so step(-dt) undoes step(dt) up to rounding).
    // Returns false if a Kepler drift met an unbound orbit.
    bool step(double dt);
    // Total energy of the massive system, H_Kep + H_Int + H_Sun (Msun AU^2/day^2).
    double energy() const;

    double m0() const { return m0_; }
    const std::vector<double>& masses() const { return m_; }
    std::size_t bodies() const { return m_.size(); }
    std::size_t particles() const { return tq_.size(); }
    // mu of the heliocentric osculating elements: G (m0 + m_i); G m0 for a particle.
    double muBody(std::size_t i) const { return GAUSS_K2 * (m0_ + m_[i]); }
    double muParticle() const { return GAUSS_K2 * m0_; }

private:
    void sunDrift(double dt);
    void interactionKick(double dt);
    bool keplerAll(double dt);

    double m0_;
    std::vector<double> m_;
    std::vector<Vec3> q_, v_;    // massive: heliocentric positions, barycentric velocities
    std::vector<Vec3> tq_, tv_;  // particles: the same
};

// Averaging of the osculating heliocentric secular variables into mean
// elements sampled at times T_k = k * interval (k >= 1): each output is the
// weighted mean of the samples with T_k - window/2 <= t < T_k + window/2, weights 1 (boxcar)
// or cos^2(pi (t - T_k)/window) (Hann).
enum class Filter { Boxcar, Hann };

class Averager {
public:
    Averager(std::size_t series, double interval_yr, double window_yr, Filter filter);
    // One sample at time t_yr (increasing) of every series.
    void add(double t_yr, const std::vector<Secular>& values);
    // Outputs completed since the last call: (T_k, one Secular per series).
    struct Output {
        double t_yr;
        std::vector<Secular> mean;
    };
    std::vector<Output> take();

private:
    struct Open {
        long k;
        double weight;
        std::vector<Secular> sum;
    };
    std::size_t series_;
    double interval_, window_;
    Filter filter_;
    std::vector<Open> open_;
    std::vector<Output> done_;
};

// The secular value at t = 0 of each series from samples on both sides of
// t = 0: the value at 0 of a quartic fitted by least squares with Hann
// weights cos^2(pi t / 2T) on [-T, T] (a local polynomial regression; its
// kernel passes the slow terms nearly unchanged and damps periods well below T).
// samples[j] is the series at times[j].
std::vector<Secular> secularAtZero(const std::vector<double>& times_yr,
                                   const std::vector<std::vector<Secular>>& samples,
                                   double half_window_yr);

// Fixed-field text of the programs' record layouts (Ew.d and Fw.d), so that
// the frequency analysis reads this tool's output as it reads theirs.
std::string fieldE(double value, int w, int d);
std::string fieldF(double value, int w, int d);
std::string fieldI(int value, int w);

}  // namespace nbody
