// The N-body reference against closed forms: Kepler's problem at e up to 0.9,
// conservation of energy by the giants, time reversal, the classical
// apsidal precession of a test particle, and the averaging and record fields
// its outputs go through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "laplace.h"
#include "nbody.h"
#include "planets.h"

using namespace nbody;

namespace {

constexpr double YEAR = DAYS_PER_YEAR;

double dist(Vec3 a, Vec3 b)
{
    const Vec3 d = a - b;
    return std::sqrt(dot(d, d));
}

// The four giants of examples/driftsys-giants with Standish's J2000 mean longitudes.
System giants()
{
    std::vector<double> m;
    std::vector<State> s;
    for (int p = 0; p < 4; ++p) {
        const testsupport::PlanetRow& r = testsupport::GIANTS_J2000[p];
        const double lambda = testsupport::GIANTS_J2000_MEAN_LONGITUDE[p];
        m.push_back(r.m);
        const Elements e{r.a, r.e, r.i * DEG, r.lnod * DEG, r.lper * DEG, lambda * DEG};
        s.push_back(stateFromElements(GAUSS_K2 * (1.0 + r.m), e));
    }
    System sys(1.0, m);
    sys.setHeliocentric(s, {});
    return sys;
}

}  // namespace

// One Kepler orbit followed in many drifts: after a whole period it closes,
// and at every step it sits where Kepler's equation puts it (the elements'
// mean longitude advanced by n t), for e up to 0.9.
TEST(Kepler, DriftFollowsTheAnalyticOrbitAndClosesAfterOnePeriod)
{
    const double mu = GAUSS_K2;
    for (double e : {0.0, 0.1, 0.5, 0.9}) {
        const Elements el{1.3, e, 0.4, 1.1, 2.0, 0.3};
        const double n = std::sqrt(mu / (el.a * el.a * el.a));
        const double period = 2.0 * PI / n;
        State s = stateFromElements(mu, el);
        const State s0 = s;
        const int steps = 1000;
        double worst = 0;
        for (int j = 1; j <= steps; ++j) {
            ASSERT_TRUE(keplerDrift(mu, s, period / steps));
            Elements at = el;
            at.lambda = el.lambda + n * (period / steps) * j;
            worst = std::max(worst, dist(s.r, stateFromElements(mu, at).r));
        }
        EXPECT_LT(worst, 1e-11 * el.a) << "e = " << e;
        EXPECT_LT(dist(s.r, s0.r), 1e-11 * el.a) << "e = " << e;
        EXPECT_LT(dist(s.v, s0.v), 1e-11 * n * el.a) << "e = " << e;
        // One drift over 7.3 periods lands on the same point as the analytic orbit.
        State t = s0;
        ASSERT_TRUE(keplerDrift(mu, t, 7.3 * period));
        Elements at = el;
        at.lambda = el.lambda + 7.3 * 2.0 * PI;
        EXPECT_LT(dist(t.r, stateFromElements(mu, at).r), 1e-10 * el.a) << "e = " << e;
    }
    // An unbound state is refused and left as it was.
    State h{{1, 0, 0}, {0, 2.0 * GAUSS_K, 0}};
    const State h0 = h;
    EXPECT_FALSE(keplerDrift(mu, h, 10.0));
    EXPECT_EQ(h.r.x, h0.r.x);
}

// The mapping with one planet: a massless one moves on the exact Kepler orbit
// about the Sun; a planet of mass m keeps the two-body period
// 2 pi sqrt(a^3 / G (m0 + m)), with the splitting's phase error of order
// (m/m0) (n dt)^2 per orbit.
TEST(Kepler, OnePlanetKeepsTheTwoBodyPeriodAndShape)
{
    for (double e : {0.05, 0.5, 0.9}) {
        for (double m : {0.0, 1e-3}) {
            const Elements el{1.0, e, 0.2, 0.5, 1.0, 2.0};
            const double mu = GAUSS_K2 * (1.0 + m);
            const double period = 2.0 * PI / std::sqrt(mu);
            const int perOrbit = 2000;
            const int orbits = 10;
            System sys(1.0, m > 0 ? std::vector<double>{m} : std::vector<double>{});
            const State s0 = stateFromElements(m > 0 ? mu : GAUSS_K2, el);
            if (m > 0)
                sys.setHeliocentric({s0}, {});
            else
                sys.setHeliocentric({}, {s0});
            for (int j = 0; j < perOrbit * orbits; ++j)
                ASSERT_TRUE(sys.step(period / perOrbit));
            std::vector<State> b, p;
            sys.heliocentric(b, p);
            const State s = m > 0 ? b[0] : p[0];
            const double ndt = 2.0 * PI / perOrbit;
            // Kepler's drift is exact for a massless body; the coupling term of
            // a massive one errs by about (m/m0) (n dt)^2 of the orbit a
            // periapsis passage, larger by 1/(1-e)^2 at high e.
            const double tol = m > 0 ? 30 * orbits * m * ndt * ndt / std::pow(1 - e, 2) : 1e-10;
            EXPECT_LT(dist(s.r, s0.r), tol) << "e = " << e << " m = " << m;
            const Elements out = elementsFromState(m > 0 ? mu : GAUSS_K2, s);
            EXPECT_NEAR(out.a, el.a, m > 0 ? 1e-6 : 1e-12) << "e = " << e << " m = " << m;
            EXPECT_NEAR(out.e, el.e, m > 0 ? 1e-6 : 1e-12) << "e = " << e << " m = " << m;
        }
    }
}

// The four giants over 1e5 years at dt = 0.5 yr: the energy error stays at
// the splitting's level (m_J (n_J dt)^2 ~ 2e-6) and does not grow: the largest
// error of the last fifth of the span is no larger than 1.5 times that of the
// first fifth.
TEST(Giants, EnergyErrorIsBoundedWithoutDrift)
{
    System sys = giants();
    const double E0 = sys.energy();
    const int steps = 200000;
    double firstPart = 0, lastPart = 0;
    for (int j = 1; j <= steps; ++j) {
        ASSERT_TRUE(sys.step(0.5 * YEAR));
        if (j % 20) continue;
        const double err = std::fabs((sys.energy() - E0) / E0);
        if (j <= steps / 5) firstPart = std::max(firstPart, err);
        if (j > steps - steps / 5) lastPart = std::max(lastPart, err);
    }
    EXPECT_LT(firstPart, 1e-5);
    EXPECT_GT(firstPart, 1e-8);  // the error is measured, not a constant
    EXPECT_LT(lastPart, 1.5 * firstPart);
}

// The step is a symmetric composition: 1e4 years forwards and as many steps
// back return every body to its start to rounding (1e-8 of its distance,
// where a one-sided scheme of this step would miss by its truncation error,
// of order 1e-6).
TEST(Giants, StepsBackwardsRetraceTheRun)
{
    System sys = giants();
    std::vector<State> b0, p0, b, p;
    sys.heliocentric(b0, p0);
    for (int j = 0; j < 20000; ++j)
        ASSERT_TRUE(sys.step(0.5 * YEAR));
    sys.heliocentric(b, p);
    EXPECT_GT(dist(b[0].r, b0[0].r), 0.1);
    for (int j = 0; j < 20000; ++j)
        ASSERT_TRUE(sys.step(-0.5 * YEAR));
    sys.heliocentric(b, p);
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double r = std::sqrt(dot(b0[i].r, b0[i].r));
        EXPECT_LT(dist(b[i].r, b0[i].r), 1e-8 * r) << "planet " << i + 1;
        EXPECT_LT(dist(b[i].v, b0[i].v), 1e-8 * std::sqrt(dot(b0[i].v, b0[i].v)));
    }
}

// The two element sets of one run: with the heliocentric velocity
// v = V (1 + m/m0) + (other planets' terms of zero mean) and mu = G (m0 + m),
// against the barycentric V and mu = G m0, the mean a of a planet is larger by
// the factor 1 + m (first order in the masses), Jupiter's by 9.5e-4.
TEST(Elements, HeliocentricMeanAExceedsTheCanonicalByTheOwnMass)
{
    System sys = giants();
    std::vector<State> hb, hp, cb, cp;
    double sumH[4] = {}, sumC[4] = {};
    const int steps = 4000;  // 2000 yr
    for (int j = 0; j < steps; ++j) {
        ASSERT_TRUE(sys.step(0.5 * YEAR));
        sys.heliocentric(hb, hp);
        sys.canonical(cb, cp);
        for (std::size_t i = 0; i < 4; ++i) {
            sumH[i] += secularOfState(sys.muBody(i), hb[i]).a;
            sumC[i] += secularOfState(sys.muParticle(), cb[i]).a;
        }
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const double m = sys.masses()[i];
        EXPECT_NEAR(sumH[i] / sumC[i] - 1.0, m, 0.1 * m) << "planet " << i + 1;
    }
}

// A test particle at a = 1.5 AU inside a Jupiter on a circular orbit in the
// reference plane has no forced eccentricity: its mean z turns at the free
// frequency of Laplace-Lagrange theory, g = (n/4)(m/m0) alpha^2 b_3/2^(1)(alpha)
// (Murray & Dermott eq. 7.143 for an interior body), 14.6 "/yr here. The
// averaged records measure it to 0.3 % (the terms in e^2 and in m^2 of the
// theory are of that order at period ratio 6.6).
TEST(Secular, TestParticlePrecessesAtTheLaplaceLagrangeRate)
{
    const double mJ = 9.54792e-4, aJ = 5.2, a = 1.5;
    System sys(1.0, {mJ});
    const State j = stateFromElements(GAUSS_K2 * (1 + mJ), {aJ, 0, 0, 0, 0, 0.7});
    const State t = stateFromElements(GAUSS_K2, {a, 0.05, 0.0, 0.0, 0.0, 0.0});
    sys.setHeliocentric({j}, {t});
    const double dt = 0.1;  // years: 1/18 of the particle's period
    const double span = 20000;
    Averager avg(2, 1000, 500, Filter::Boxcar);
    std::vector<State> b, p;
    double unwrapped = 0, prev = 0;
    std::vector<double> ts, phis;
    for (long k = 1; k <= static_cast<long>(span / dt); ++k) {
        ASSERT_TRUE(sys.step(dt * YEAR));
        sys.heliocentric(b, p);
        avg.add(k * dt,
                {secularOfState(GAUSS_K2 * (1 + mJ), b[0]), secularOfState(GAUSS_K2, p[0])});
        for (const auto& o : avg.take()) {
            const double phi = std::atan2(o.mean[1].h, o.mean[1].k);
            double d = phi - prev;
            d -= 2 * PI * std::nearbyint(d / (2 * PI));
            unwrapped += ts.empty() ? phi : d;
            prev = phi;
            ts.push_back(o.t_yr);
            phis.push_back(unwrapped);
        }
    }
    // Least-squares slope of the mean varpi.
    double st = 0, sp = 0, stt = 0, stp = 0;
    const double nn = static_cast<double>(ts.size());
    for (std::size_t i = 0; i < ts.size(); ++i) {
        st += ts[i];
        sp += phis[i];
        stt += ts[i] * ts[i];
        stp += ts[i] * phis[i];
    }
    const double g = (nn * stp - st * sp) / (nn * stt - st * st) * ARCSEC_PER_RAD;
    const double alpha = a / aJ;
    const double n = 2 * PI * std::sqrt(1.0 / (a * a * a));  // rad/yr, Gauss's year
    const double gLL = 0.25 * n * mJ * alpha * alpha *
                       testsupport::laplaceCoefficient(1.5, 1, alpha) *
                       (GAUSS_K * DAYS_PER_YEAR / (2 * PI)) * ARCSEC_PER_RAD;
    EXPECT_NEAR(g / gLL, 1.0, 3e-3) << "g = " << g << " LL = " << gLL;
}

// The averaging: a boxcar over a whole number of periods removes a
// sinusoid; the fit at t = 0 returns a quartic exactly and a slow term of a
// 48,000-year period (g6) to its kernel's error, and damps a 720-year one.
TEST(Averaging, WindowsAndTheFitAtZeroPassSlowTermsAndRemoveFastOnes)
{
    Averager avg(1, 1000, 500, Filter::Boxcar);
    const double P = 250;  // two periods per window
    for (int k = 1; k <= 4000; ++k) {
        const double t = 0.5 * k;
        Secular s;
        s.a = 5 + 1e-3 * std::sin(2 * PI * t / P + 0.3);
        s.k = 0.01 * std::cos(2 * PI * t / P);
        avg.add(t, {s});
    }
    const auto out = avg.take();
    ASSERT_EQ(out.size(), 1u);  // t = 1000 closed; t = 2000's window is still open
    EXPECT_DOUBLE_EQ(out[0].t_yr, 1000);
    EXPECT_NEAR(out[0].mean[0].a, 5, 1e-15 * 5 + 1e-3 * 0.5 / 1000);
    EXPECT_NEAR(out[0].mean[0].k, 0, 0.01 * 0.5 / 1000);

    const double T = 10000, dt = 0.5;
    std::vector<double> times;
    std::vector<std::vector<Secular>> samples;
    for (double t = -T; t <= T; t += dt) {
        Secular s;
        const double u = t / T;
        s.a = 1 + 0.3 * u - 0.2 * u * u + 0.1 * u * u * u + 0.05 * u * u * u * u;
        s.k = 0.05 * std::cos(2 * PI * t / 48000 + 0.4);
        s.h = 1e-3 * std::cos(2 * PI * t / 720 + 0.1);
        times.push_back(t);
        samples.push_back({s});
    }
    const auto z = secularAtZero(times, samples, T);
    EXPECT_NEAR(z[0].a, 1, 1e-13);
    EXPECT_NEAR(z[0].k, 0.05 * std::cos(0.4), 0.05 * 1e-4);
    EXPECT_NEAR(z[0].h, 0, 1e-3 * 1e-3);
}

// Conversions: elements -> state -> secular variables agree with the
// elements' own, also at i = 0 and e = 0 where the angles are undefined.
TEST(Elements, StateAndSecularVariablesRoundTrip)
{
    const double mu = GAUSS_K2;
    const Elements cases[] = {{5.2, 0.048, 1.3 * DEG, 100 * DEG, 14 * DEG, 34 * DEG},
                              {2.3, 0.6, 170 * DEG, 300 * DEG, 10 * DEG, 200 * DEG},
                              {1.0, 0.1, 0.0, 0.0, 45 * DEG, 90 * DEG},
                              {3.0, 0.0, 10 * DEG, 20 * DEG, 0.0, 77 * DEG}};
    for (const auto& el : cases) {
        const State s = stateFromElements(mu, el);
        const Secular a = secularOf(el), b = secularOfState(mu, s);
        EXPECT_NEAR(b.a, a.a, 1e-13 * a.a);
        EXPECT_NEAR(b.k, a.k, 1e-13);
        EXPECT_NEAR(b.h, a.h, 1e-13);
        EXPECT_NEAR(b.q, a.q, 1e-13);
        EXPECT_NEAR(b.p, a.p, 1e-13);
        if (el.e > 0 && el.inc > 0) {
            const Elements back = elementsFromState(mu, s);
            EXPECT_NEAR(back.lambda, el.lambda, 1e-12);
            EXPECT_NEAR(back.peri, el.peri, 1e-12);
            EXPECT_NEAR(back.node, el.node, 1e-12);
        }
    }
}

// The record fields the frequency analysis reads, on the layouts' worked values.
TEST(Fields, RecordFieldsMatchTheProgramsLayouts)
{
    EXPECT_EQ(fieldE(1.5, 15, 6), "   0.150000E+01");
    EXPECT_EQ(fieldE(-1.5, 15, 6), "  -0.150000E+01");
    EXPECT_EQ(fieldE(-0.0, 15, 6), "   0.000000E+00");
    EXPECT_EQ(fieldE(9.9999995, 15, 6), "   0.100000E+02");
    EXPECT_EQ(fieldE(1.5e100, 15, 6), "   0.150000+101");
    EXPECT_EQ(fieldE(-98765.4321, 12, 5), "-0.98765E+05");
    EXPECT_EQ(fieldE(3.14159265358979, 18, 10), "  0.3141592654E+01");
    EXPECT_EQ(fieldF(359.99999, 9, 4), " 360.0000");
    EXPECT_EQ(fieldF(-0.00004, 9, 4), "   0.0000");
    EXPECT_EQ(fieldF(-1234.5678, 9, 4), "*********");
    EXPECT_EQ(fieldF(-0.5, 8, 5), "-0.50000");
    EXPECT_EQ(fieldF(2.7675, 8, 3), "   2.768");
    EXPECT_EQ(fieldI(-12, 3), "-12");
    EXPECT_EQ(fieldI(1000, 3), "***");
}

// The program end to end: --start mean converges to the tolerance, and each
// record of evolucion.sal is driftsys's 68-character layout carrying the
// full-precision table's values, every 1000 years.
TEST(Program, MeanStartConvergesAndRecordsCarryTheAveragedElements)
{
    const std::string dir = testing::TempDir() + "nbody_program";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    const std::string cmd = std::string(NBODY_PROGRAM) + " --deck '" + GIANTS_DECK +
                            "' --lambda 34.39644051,49.95424423,313.23810451,-55.12002969" +
                            " --start mean --span 3000 --fit-window 2000 --tolerance 1e-10" +
                            " --particle 2.6,0.1,7,60,120,0 --out '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream run(dir + "/run.txt");
    std::string line, last;
    while (std::getline(run, line))
        if (line.rfind("mean-start iteration", 0) == 0) last = line;
    ASSERT_FALSE(last.empty());
    EXPECT_LT(std::stod(last.substr(last.find("offset") + 7)), 1e-10) << last;

    std::ifstream evo(dir + "/evolucion.sal", std::ios::binary);
    std::ifstream table(dir + "/mean.txt");
    std::getline(table, line);  // column names
    int records = 0;
    while (std::getline(evo, line)) {
        ASSERT_EQ(line.size(), 69u) << line;  // 68 characters and the CR of CR LF
        EXPECT_EQ(line.back(), '\r');
        std::string row;
        do
            std::getline(table, row);
        while (row.find(" T") != std::string::npos);
        std::istringstream in(row);
        double t, a, k, h, q, p;
        std::string obj;
        in >> t >> obj >> a >> k >> h >> q >> p;
        EXPECT_EQ(line.substr(0, 12), fieldE(t, 12, 5));
        EXPECT_EQ(std::stoi(line.substr(12, 3)), std::stoi(obj.substr(1)));
        EXPECT_EQ(line.substr(15, 8), fieldF(std::hypot(k, h), 8, 5));
        ++records;
    }
    EXPECT_EQ(records, 4 * 2);  // t = 1000 and 2000; the window of 3000 is not complete
    std::ifstream body(dir + "/driftbody-1.sal", std::ios::binary);
    std::getline(body, line);
    EXPECT_EQ(line, " T,a,e,i,lnod,lper,de/dt,di/dt,dln/dt,dlp/dt,Rsec,enc,R/Rmax\r");
    std::getline(body, line);
    EXPECT_EQ(line.size(), 150u);
}
