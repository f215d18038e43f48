// nbody.cpp: Kepler drift, element conversions, the democratic heliocentric
// Wisdom-Holman step, the averaging of the osculating elements and the record
// fields. See nbody.h for the method and its sources.
#include "nbody.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace nbody {

namespace {

constexpr double TWO_PI = 2.0 * PI;

double wrap2pi(double x)
{
    double y = std::fmod(x, TWO_PI);
    return y < 0 ? y + TWO_PI : y;
}

// Kepler's equation E - e sin E = M by Newton's method from E = M + e sin M
// (Danby 1988, section 6.6); e < 1, quadratic convergence to a few ulps.
double solveKepler(double M, double e)
{
    double E = M + e * std::sin(M);
    for (int it = 0; it < 60; ++it) {
        const double f = E - e * std::sin(E) - M;
        const double d = f / (1.0 - e * std::cos(E));
        E -= d;
        if (std::fabs(d) <= 1e-15 * (1.0 + std::fabs(E))) break;
    }
    return E;
}

}  // namespace

State stateFromElements(double mu, const Elements& el)
{
    const double e = el.e;
    const double M = wrap2pi(el.lambda - el.peri);
    const double E = solveKepler(M, e);
    const double cE = std::cos(E), sE = std::sin(E);
    const double b = std::sqrt((1.0 - e) * (1.0 + e));
    const double n = std::sqrt(mu / (el.a * el.a * el.a));
    const double den = 1.0 - e * cE;
    // In the orbital plane, x towards pericentre (Danby eq. 6.3.x).
    const double x = el.a * (cE - e), y = el.a * b * sE;
    const double vx = -el.a * n * sE / den, vy = el.a * n * b * cE / den;
    // Rotation R_z(Omega) R_x(i) R_z(omega).
    const double w = el.peri - el.node;
    const double cw = std::cos(w), sw = std::sin(w);
    const double cO = std::cos(el.node), sO = std::sin(el.node);
    const double ci = std::cos(el.inc), si = std::sin(el.inc);
    const double P1 = cO * cw - sO * sw * ci, P2 = -cO * sw - sO * cw * ci;
    const double Q1 = sO * cw + cO * sw * ci, Q2 = -sO * sw + cO * cw * ci;
    const double R1 = sw * si, R2 = cw * si;
    State s;
    s.r = {P1 * x + P2 * y, Q1 * x + Q2 * y, R1 * x + R2 * y};
    s.v = {P1 * vx + P2 * vy, Q1 * vx + Q2 * vy, R1 * vx + R2 * vy};
    return s;
}

Elements elementsFromState(double mu, const State& s)
{
    const Secular sec = secularOfState(mu, s);
    Elements el = elementsOf(sec);
    if (!(el.a > 0) || !(el.e < 1)) return el;
    // Eccentric anomaly from e cos E = 1 - r/a, e sin E = r.v / sqrt(mu a).
    const double r = std::sqrt(dot(s.r, s.r));
    const double ecE = 1.0 - r / el.a;
    const double esE = dot(s.r, s.v) / std::sqrt(mu * el.a);
    const double E = std::atan2(esE, ecE);
    el.lambda = wrap2pi(el.peri + E - esE);
    return el;
}

Secular secularOfState(double mu, const State& s)
{
    const double r = std::sqrt(dot(s.r, s.r));
    const double v2 = dot(s.v, s.v);
    const Vec3 hv = cross(s.r, s.v);
    const double hn = std::sqrt(dot(hv, hv));
    const Vec3 ev = (1.0 / mu) * cross(s.v, hv) - (1.0 / r) * s.r;  // Laplace-Runge-Lenz
    Secular out;
    out.a = 1.0 / (2.0 / r - v2 / mu);
    // The rotation about the line of nodes that takes the orbit normal u to
    // the z axis maps the eccentricity vector to (k, h, 0): varpi = Omega +
    // omega without dividing by sin i, so i = 0 is no special case.
    const double ux = hv.x / hn, uy = hv.y / hn, uz = hv.z / hn;
    const double c = 1.0 / (1.0 + uz);
    out.k = ev.x * (1.0 - ux * ux * c) - ev.y * ux * uy * c - ev.z * ux;
    out.h = -ev.x * ux * uy * c + ev.y * (1.0 - uy * uy * c) - ev.z * uy;
    // sin(i/2) (cos Omega, sin Omega) = (-h_y, h_x) / sqrt(2 |h| (|h| + h_z)).
    const double sq = std::sqrt(2.0 * hn * (hn + hv.z));
    out.q = -hv.y / sq;
    out.p = hv.x / sq;
    return out;
}

Secular secularOf(const Elements& el)
{
    const double s2 = std::sin(0.5 * el.inc);
    return {el.a, el.e * std::cos(el.peri), el.e * std::sin(el.peri), s2 * std::cos(el.node),
            s2 * std::sin(el.node)};
}

Elements elementsOf(const Secular& s)
{
    Elements el;
    el.a = s.a;
    el.e = std::hypot(s.k, s.h);
    el.peri = wrap2pi(std::atan2(s.h, s.k));
    el.inc = 2.0 * std::asin(std::min(1.0, std::hypot(s.q, s.p)));
    el.node = wrap2pi(std::atan2(s.p, s.q));
    return el;
}

bool keplerDrift(double mu, State& s, double dt)
{
    // Gauss's f and g in the eccentric-anomaly difference x = E - E0
    // (Danby 1988, section 6.8; Wisdom & Holman 1991, section 3).
    const double r0 = std::sqrt(dot(s.r, s.r));
    const double v2 = dot(s.v, s.v);
    const double u = dot(s.r, s.v);
    const double alpha = 2.0 / r0 - v2 / mu;  // 1/a
    if (!(alpha > 0) || !(r0 > 0)) return false;
    const double a = 1.0 / alpha;
    const double n = std::sqrt(mu * alpha * alpha * alpha);
    const double ec = 1.0 - r0 * alpha;  // e cos E0
    const double es = u / (n * a * a);   // e sin E0
    // f, g and their rates are periodic in x: reduce n dt to [-pi, pi].
    const double dMfull = n * dt;
    const double turns = std::nearbyint(dMfull / TWO_PI);
    const double dM = dMfull - turns * TWO_PI;
    const double dtr = dM / n;
    // F(x) = x - ec sin x + es (1 - cos x) - dM is increasing (F' = r/a > 0)
    // and |F(x) - x + dM| <= 2e < 2: the root lies in [dM - 2, dM + 2].
    double lo = dM - 2.0, hi = dM + 2.0;
    double x = dM;
    if (std::fabs(dM) > 0.2) {
        // Long drifts start from Danby's guess E = M + 0.85 e sgn(sin M) for
        // the ordinary Kepler equation in E = E0 + x, M = E0 - e sin E0 + dM
        // (Danby 1988, eq. 6.6.9), which keeps Newton's method from cycling at
        // high e.
        const double E0 = std::atan2(es, ec);
        const double e = std::hypot(es, ec);
        const double M = E0 - es + dM;
        x = M + (std::sin(M) < 0 ? -0.85 : 0.85) * e - E0;
    }
    bool converged = false;
    for (int it = 0; it < 200; ++it) {
        const double sx = std::sin(x), omc = 2.0 * std::sin(0.5 * x) * std::sin(0.5 * x);
        const double F = x - ec * sx + es * omc - dM;
        if (F == 0) {
            converged = true;
            break;
        }
        if (F < 0) lo = std::max(lo, x);
        if (F > 0) hi = std::min(hi, x);
        const double F1 = 1.0 - ec * (1.0 - omc) + es * sx;
        const double F2 = ec * sx + es * (1.0 - omc);
        const double F3 = 1.0 - F1;
        // Danby's quartic correction (Danby 1988, eq. 6.6.7).
        const double d1 = -F / F1;
        const double d2 = -F / (F1 + 0.5 * d1 * F2);
        const double d3 = -F / (F1 + 0.5 * d2 * F2 + d2 * d2 * F3 / 6.0);
        double xn = x + d3;
        // Safeguard: bisect when the step leaves the bracket, and every other
        // step after the first eight, so that the bracket always shrinks.
        if (!(xn > lo && xn < hi) || (it > 8 && it % 2 == 1)) xn = 0.5 * (lo + hi);
        const double step = std::fabs(xn - x);
        x = xn;
        // A quartic step this small leaves an error far below rounding.
        if (step <= 1e-9 * (1.0 + std::fabs(x)) || hi - lo <= 1e-15 * (1.0 + std::fabs(x))) {
            converged = true;
            break;
        }
    }
    if (!converged) return false;
    const double sx = std::sin(x), omc = 2.0 * std::sin(0.5 * x) * std::sin(0.5 * x);
    const double r = r0 + a * (ec * omc + es * sx);
    const double f = 1.0 - a / r0 * omc;
    const double g = dtr + (sx - x) / n;
    const double fdot = -a * a * n * sx / (r * r0);
    const double gdot = 1.0 - a / r * omc;
    const Vec3 rn = f * s.r + g * s.v;
    const Vec3 vn = fdot * s.r + gdot * s.v;
    s.r = rn;
    s.v = vn;
    return true;
}

// ---------------------------------------------------------------- System

System::System(double m0, std::vector<double> masses) : m0_(m0), m_(std::move(masses))
{
    q_.resize(m_.size());
    v_.resize(m_.size());
}

void System::setHeliocentric(const std::vector<State>& bodies, const std::vector<State>& particles)
{
    if (bodies.size() != m_.size()) throw std::invalid_argument("one state per massive body");
    // Barycentric velocity V = v_hel + V_sun, V_sun = -sum m_j v_j / M_total.
    double mt = m0_;
    Vec3 p;
    for (std::size_t i = 0; i < m_.size(); ++i) {
        mt += m_[i];
        p = p + m_[i] * bodies[i].v;
    }
    const Vec3 vsun = (-1.0 / mt) * p;
    for (std::size_t i = 0; i < m_.size(); ++i) {
        q_[i] = bodies[i].r;
        v_[i] = bodies[i].v + vsun;
    }
    tq_.resize(particles.size());
    tv_.resize(particles.size());
    for (std::size_t i = 0; i < particles.size(); ++i) {
        tq_[i] = particles[i].r;
        tv_[i] = particles[i].v + vsun;
    }
}

namespace {
// The Sun's barycentric velocity from the bodies' barycentric momenta:
// V_sun = -sum m_j V_j / m0 (the barycentre is at rest).
Vec3 sunVelocity(double m0, const std::vector<double>& m, const std::vector<Vec3>& v)
{
    Vec3 p;
    for (std::size_t i = 0; i < m.size(); ++i)
        p = p + m[i] * v[i];
    return (-1.0 / m0) * p;
}
}  // namespace

void System::heliocentric(std::vector<State>& bodies, std::vector<State>& particles) const
{
    const Vec3 vs = sunVelocity(m0_, m_, v_);
    bodies.resize(m_.size());
    particles.resize(tq_.size());
    for (std::size_t i = 0; i < m_.size(); ++i)
        bodies[i] = {q_[i], v_[i] - vs};
    for (std::size_t i = 0; i < tq_.size(); ++i)
        particles[i] = {tq_[i], tv_[i] - vs};
}

void System::canonical(std::vector<State>& bodies, std::vector<State>& particles) const
{
    bodies.resize(m_.size());
    particles.resize(tq_.size());
    for (std::size_t i = 0; i < m_.size(); ++i)
        bodies[i] = {q_[i], v_[i]};
    for (std::size_t i = 0; i < tq_.size(); ++i)
        particles[i] = {tq_[i], tv_[i]};
}

void System::setCanonical(const std::vector<State>& bodies, const std::vector<State>& particles)
{
    if (bodies.size() != m_.size()) throw std::invalid_argument("one state per massive body");
    for (std::size_t i = 0; i < m_.size(); ++i) {
        q_[i] = bodies[i].r;
        v_[i] = bodies[i].v;
    }
    tq_.resize(particles.size());
    tv_.resize(particles.size());
    for (std::size_t i = 0; i < particles.size(); ++i) {
        tq_[i] = particles[i].r;
        tv_[i] = particles[i].v;
    }
}

void System::sunDrift(double dt)
{
    // dQ_i/dt = sum_j P_j / m0 for every body and particle (DLL98 eq. 6).
    Vec3 p;
    for (std::size_t i = 0; i < m_.size(); ++i)
        p = p + m_[i] * v_[i];
    const Vec3 shift = (dt / m0_) * p;
    for (auto& q : q_)
        q = q + shift;
    for (auto& q : tq_)
        q = q + shift;
}

void System::interactionKick(double dt)
{
    const std::size_t nb = m_.size();
    for (std::size_t i = 0; i < nb; ++i) {
        for (std::size_t j = i + 1; j < nb; ++j) {
            const Vec3 d = q_[j] - q_[i];
            const double r2 = dot(d, d);
            const double s = GAUSS_K2 * dt / (r2 * std::sqrt(r2));
            v_[i] = v_[i] + (s * m_[j]) * d;
            v_[j] = v_[j] - (s * m_[i]) * d;
        }
    }
    for (std::size_t t = 0; t < tq_.size(); ++t) {
        Vec3 acc;
        for (std::size_t j = 0; j < nb; ++j) {
            const Vec3 d = q_[j] - tq_[t];
            const double r2 = dot(d, d);
            acc = acc + (m_[j] / (r2 * std::sqrt(r2))) * d;
        }
        tv_[t] = tv_[t] + (GAUSS_K2 * dt) * acc;
    }
}

bool System::keplerAll(double dt)
{
    const double mu = GAUSS_K2 * m0_;
    bool ok = true;
    for (std::size_t i = 0; i < q_.size(); ++i) {
        State s{q_[i], v_[i]};
        ok = keplerDrift(mu, s, dt) && ok;
        q_[i] = s.r;
        v_[i] = s.v;
    }
    for (std::size_t i = 0; i < tq_.size(); ++i) {
        State s{tq_[i], tv_[i]};
        ok = keplerDrift(mu, s, dt) && ok;
        tq_[i] = s.r;
        tv_[i] = s.v;
    }
    return ok;
}

bool System::step(double dt)
{
    const double h = 0.5 * dt;
    sunDrift(h);
    interactionKick(h);
    const bool ok = keplerAll(dt);
    interactionKick(h);
    sunDrift(h);
    return ok;
}

double System::energy() const
{
    double kin = 0, pot = 0;
    Vec3 p;
    for (std::size_t i = 0; i < m_.size(); ++i) {
        kin += 0.5 * m_[i] * dot(v_[i], v_[i]);
        pot -= GAUSS_K2 * m0_ * m_[i] / std::sqrt(dot(q_[i], q_[i]));
        p = p + m_[i] * v_[i];
        for (std::size_t j = i + 1; j < m_.size(); ++j) {
            const Vec3 d = q_[j] - q_[i];
            pot -= GAUSS_K2 * m_[i] * m_[j] / std::sqrt(dot(d, d));
        }
    }
    return kin + pot + dot(p, p) / (2.0 * m0_);
}

// ---------------------------------------------------------------- averaging

Averager::Averager(std::size_t series, double interval_yr, double window_yr, Filter filter)
    : series_(series), interval_(interval_yr), window_(window_yr), filter_(filter)
{
    if (!(interval_yr > 0) || !(window_yr > 0))
        throw std::invalid_argument("interval and window must be positive");
}

void Averager::add(double t, const std::vector<Secular>& values)
{
    const double half = 0.5 * window_;
    // Close the windows that end at or before t.
    while (!open_.empty() && t >= open_.front().k * interval_ + half) {
        Output o{open_.front().k * interval_, std::move(open_.front().sum)};
        const double w = open_.front().weight;
        for (auto& s : o.mean) {
            s.a /= w;
            s.k /= w;
            s.h /= w;
            s.q /= w;
            s.p /= w;
        }
        done_.push_back(std::move(o));
        open_.erase(open_.begin());
    }
    const long kmin = std::max(1L, static_cast<long>(std::ceil((t - half) / interval_)));
    const long kmax = static_cast<long>(std::ceil((t + half) / interval_));
    for (long k = kmin; k <= kmax; ++k) {
        const double u = t - k * interval_;
        if (!(u >= -half && u < half)) continue;  // the window [T_k - W/2, T_k + W/2)
        auto it = std::find_if(open_.begin(), open_.end(), [k](const Open& o) { return o.k == k; });
        if (it == open_.end()) {
            open_.push_back({k, 0.0, std::vector<Secular>(series_)});
            it = open_.end() - 1;
        }
        double w = 1.0;
        if (filter_ == Filter::Hann) {
            const double c = std::cos(PI * u / window_);
            w = c * c;
        }
        it->weight += w;
        for (std::size_t j = 0; j < series_; ++j) {
            it->sum[j].a += w * values[j].a;
            it->sum[j].k += w * values[j].k;
            it->sum[j].h += w * values[j].h;
            it->sum[j].q += w * values[j].q;
            it->sum[j].p += w * values[j].p;
        }
    }
}

std::vector<Averager::Output> Averager::take()
{
    std::vector<Output> out;
    out.swap(done_);
    return out;
}

std::vector<Secular> secularAtZero(const std::vector<double>& times,
                                   const std::vector<std::vector<Secular>>& samples, double T)
{
    // Normal equations of the weighted fit in u = t/T, basis 1, u, ..., u^4.
    constexpr int NB = 5;
    double M[NB][NB] = {};
    std::vector<double> w(times.size());
    for (std::size_t j = 0; j < times.size(); ++j) {
        const double u = times[j] / T;
        const double c = std::fabs(u) < 1 ? std::cos(0.5 * PI * u) : 0.0;
        w[j] = c * c;
        double pw[2 * NB - 1];
        pw[0] = 1;
        for (int k = 1; k < 2 * NB - 1; ++k)
            pw[k] = pw[k - 1] * u;
        for (int r = 0; r < NB; ++r)
            for (int c2 = 0; c2 < NB; ++c2)
                M[r][c2] += w[j] * pw[r + c2];
    }
    // Row 0 of M^-1 (M is symmetric): solve M c = e_0 by Gauss-Jordan.
    double A[NB][NB + 1];
    for (int r = 0; r < NB; ++r) {
        for (int c2 = 0; c2 < NB; ++c2)
            A[r][c2] = M[r][c2];
        A[r][NB] = r == 0 ? 1.0 : 0.0;
    }
    for (int col = 0; col < NB; ++col) {
        int piv = col;
        for (int r = col + 1; r < NB; ++r)
            if (std::fabs(A[r][col]) > std::fabs(A[piv][col])) piv = r;
        for (int c2 = 0; c2 <= NB; ++c2)
            std::swap(A[col][c2], A[piv][c2]);
        for (int r = 0; r < NB; ++r) {
            if (r == col) continue;
            const double f = A[r][col] / A[col][col];
            for (int c2 = col; c2 <= NB; ++c2)
                A[r][c2] -= f * A[col][c2];
        }
    }
    double coef[NB];
    for (int r = 0; r < NB; ++r)
        coef[r] = A[r][NB] / A[r][r];
    const std::size_t ns = samples.empty() ? 0 : samples[0].size();
    std::vector<Secular> out(ns);
    for (std::size_t j = 0; j < times.size(); ++j) {
        if (w[j] == 0) continue;
        const double u = times[j] / T;
        double kw = 0, pw = 1;
        for (int r = 0; r < NB; ++r) {
            kw += coef[r] * pw;
            pw *= u;
        }
        kw *= w[j];
        for (std::size_t s = 0; s < ns; ++s) {
            out[s].a += kw * samples[j][s].a;
            out[s].k += kw * samples[j][s].k;
            out[s].h += kw * samples[j][s].h;
            out[s].q += kw * samples[j][s].q;
            out[s].p += kw * samples[j][s].p;
        }
    }
    return out;
}

// ---------------------------------------------------------------- fields

std::string fieldE(double value, int w, int d)
{
    const bool neg = value < 0;
    const double mag = std::fabs(value);
    const int s = neg ? 1 : 0;
    if (std::isinf(value) || std::isnan(value)) {
        const bool showNeg = neg && !std::isnan(value);
        const int ss = showNeg ? 1 : 0;
        if (w - 3 - ss < 0) return std::string(static_cast<std::size_t>(w), '*');
        return std::string(static_cast<std::size_t>(w - 3 - ss), ' ') + (showNeg ? "-" : "") +
               (std::isnan(value) ? "NAN" : "INF");
    }
    int room = w - (d + 5 + s);
    if (room < 0) return std::string(static_cast<std::size_t>(w), '*');
    bool lead = false;
    if (room > 0) {
        lead = true;
        --room;
    }
    std::string digits;
    int exp10 = 0;
    if (mag == 0) {
        digits.assign(static_cast<std::size_t>(d), '0');
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%#.*E", d - 1, mag);
        const std::string t(buf);
        const auto epos = t.find('E');
        digits = t.substr(0, 1) + t.substr(2, epos - 2);
        exp10 = std::stoi(t.substr(epos + 1)) + 1;
    }
    char ex[16];
    if (exp10 >= -99 && exp10 <= 99)
        std::snprintf(ex, sizeof ex, "E%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
    else
        std::snprintf(ex, sizeof ex, "%c%03d", exp10 < 0 ? '-' : '+', std::abs(exp10));
    return std::string(static_cast<std::size_t>(room), ' ') + (neg ? "-" : "") + (lead ? "0" : "") +
           "." + digits + ex;
}

std::string fieldF(double value, int w, int d)
{
    bool neg = value < 0;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%#.*f", d, std::fabs(value));
    std::string t(buf);
    if (std::isnan(value)) neg = false;
    if (neg && t.find_first_not_of("0.") == std::string::npos) neg = false;
    int n = static_cast<int>(t.size()) + (neg ? 1 : 0);
    if (n > w) {
        if (t[0] == '0' && n - 1 == w) {
            t.erase(0, 1);
            --n;
        } else {
            return std::string(static_cast<std::size_t>(w), '*');
        }
    }
    return std::string(static_cast<std::size_t>(w - n), ' ') + (neg ? "-" : "") + t;
}

std::string fieldI(int value, int w)
{
    std::string t = std::to_string(value);
    if (static_cast<int>(t.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - t.size(), ' ') + t;
}

}  // namespace nbody
