// driftsys's own parts driven in the test process: the normalisation of the
// degree values, the slots mutualRates fills for the core, and the physics
// its rates must reproduce (Laplace-Lagrange theory, conservation of the
// total angular momentum).
#include "laplace.h"
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "driftsys.h"
#include "mutual_rates.h"
#include "planets.h"

namespace {

using driftsys::MutualResult;
using driftsys::PlanetTable;
using secular::DegreeElements;

std::uint64_t bits(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

// The core's tables are large: one per test binary, reused.
driftsys::CoreTables& core()
{
    static auto tables = std::make_unique<driftsys::CoreTables>();
    return *tables;
}

// Planets as a deck gives them: a, e, i, lnod, lper (degrees), m.
PlanetTable table(const std::vector<DegreeElements>& planets)
{
    PlanetTable t;
    t.np = static_cast<int>(planets.size());
    for (int p = 1; p <= t.np; ++p)
        t.planet(p) = planets[static_cast<std::size_t>(p - 1)];
    return t;
}

// J2000 mean elements (Standish, JPL) and masses with satellites (IAU).
const DegreeElements JUPITER = testsupport::as<DegreeElements>(testsupport::JUPITER_J2000);
const DegreeElements SATURN = testsupport::as<DegreeElements>(testsupport::SATURN_J2000);
const DegreeElements URANUS = testsupport::as<DegreeElements>(testsupport::URANUS_J2000);
const DegreeElements NEPTUNE = testsupport::as<DegreeElements>(testsupport::NEPTUNE_J2000);

// ------------------------------------------------------------ normalisation

struct NormCase {
    const char* name;
    DegreeElements in;  // e, i, lnod, lper used (degrees)
    DegreeElements out;
};

// Shown in the test's name instead of the case's bytes.
void PrintTo(const NormCase& c, std::ostream* os)
{
    *os << c.name;
}

class DriftsysNormalise : public ::testing::TestWithParam<NormCase> {};

TEST_P(DriftsysNormalise, SixStrictTestsOnceEach)
{
    DegreeElements pl = GetParam().in;
    driftsys::normaliseElements(pl);
    const DegreeElements& want = GetParam().out;
    EXPECT_EQ(bits(pl.e), bits(want.e));
    EXPECT_EQ(bits(pl.i), bits(want.i));
    EXPECT_EQ(bits(pl.lnod), bits(want.lnod));
    EXPECT_EQ(bits(pl.lper), bits(want.lper));
    EXPECT_EQ(pl.a, GetParam().in.a);
    EXPECT_EQ(pl.m, GetParam().in.m);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriftsysNormalise,
    ::testing::Values(
        // The flip adds 180 (430), and the fifth test then takes 360 off.
        NormCase{"NegativeInclination", {5, 0.1, -10, 250, 30, 1e-3}, {5, 0.1, 10, 70, 30, 1e-3}},
        NormCase{"NegativeEccentricity", {5, -0.1, 10, 20, 250, 1e-3}, {5, 0.1, 10, 20, 70, 1e-3}},
        NormCase{"NegativeAnglesOneTurnUp", {5, 0.1, 10, -30, -90, 0}, {5, 0.1, 10, 330, 270, 0}},
        NormCase{"FlipThenStillNegative", {5, 0.1, -5, -200, 0, 0}, {5, 0.1, 5, 340, 0, 0}},
        // At most one turn per step: no loop.
        NormCase{"FarAnglesMoveOneTurnOnly", {5, 0.1, 10, 725, -400, 0}, {5, 0.1, 10, 365, -40, 0}},
        // Exactly 0 and 360 stay, and so does a negative zero.
        NormCase{"BoundsLeftAsTheyAre", {5, 0, 0, 360, 360, 0}, {5, 0, 0, 360, 360, 0}},
        NormCase{"NegativeZeroStays", {5, 0.1, -0.0, -0.0, -0.0, 0}, {5, 0.1, -0.0, -0.0, -0.0, 0}},
        // The inclination is only made non-negative, never folded.
        NormCase{"InclinationAbove180", {5, 0.1, 200, 10, 10, 0}, {5, 0.1, 200, 10, 10, 0}}),
    [](const ::testing::TestParamInfo<NormCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------- slots and core

// The core driven by hand, one operation at a time, on a table filled the
// way the program documents it: planet p in slot 1, the others from slot 6
// in cyclic order after p.
MutualResult handDriven(int p, const std::vector<DegreeElements>& planets, double Mcentral)
{
    static auto bodies = std::make_unique<secular::BodyTable>();
    static auto samples = std::make_unique<secular::OrbitSamples>();
    static auto rs = std::make_unique<secular::RsecMatrix>();
    const secular::CoreProfile& prof = secular::DRIFTSYS_PROFILE;
    const int np = static_cast<int>(planets.size());
    auto load = [&](int slot, int q) {
        const DegreeElements& pl = planets[static_cast<std::size_t>(q - 1)];
        bodies->slot(slot) = {
            pl.a, pl.e, secular::DEG * pl.i, secular::DEG * pl.lnod, secular::DEG * pl.lper, pl.m};
    };
    load(1, p);
    int slot = 6;
    for (int q = p + 1; q <= np; ++q)
        load(slot++, q);
    for (int q = 1; q < p; ++q)
        load(slot++, q);
    const int last = slot - 1;
    secular::makePerturbedCopies(*bodies, prof);
    for (int s = 1; s <= last; ++s) {
        secular::sampleOrbit(*bodies, *samples, s, 100, secular::SamplingScheme::TRUE_ANOMALY);
    }
    const secular::AveragingResult av =
        secular::averageDisturbingFunction(*bodies, *samples, prof, 5, 6, last, *rs);
    const secular::RsecPartials d = secular::elementPartials(*rs, 6, last, prof);
    MutualResult out;
    out.rates = secular::secularRates(bodies->slot(1), d, Mcentral, prof);
    out.Rsec = av.Rsec;
    return out;
}

void expectSameBits(const MutualResult& got, const MutualResult& want)
{
    EXPECT_EQ(bits(got.Rsec), bits(want.Rsec));
    EXPECT_EQ(bits(got.rates.dedt), bits(want.rates.dedt));
    EXPECT_EQ(bits(got.rates.didt), bits(want.rates.didt));
    EXPECT_EQ(bits(got.rates.dlnoddt), bits(want.rates.dlnoddt));
    EXPECT_EQ(bits(got.rates.dlperdt), bits(want.rates.dlperdt));
}

class DriftsysCyclicSlots : public ::testing::TestWithParam<int> {};

// Every planet of a four-planet system: the perturbers in cyclic order
// after p, so the sums of Rsec and of the partials run in that order.
TEST_P(DriftsysCyclicSlots, MatchTheCoreDrivenByHand)
{
    secular::initConstants();
    const std::vector<DegreeElements> sys{JUPITER, SATURN, URANUS, NEPTUNE};
    const int p = GetParam();
    const MutualResult got = driftsys::mutualRates(p, table(sys), 1.0, core());
    // The working table is left as the call filled it: slot 6 holds planet
    // p + 1 and the others follow, wrapping past the last planet.
    const secular::BodyTable& b = core().bodies;
    EXPECT_EQ(b.slot(1).a, sys[static_cast<std::size_t>(p - 1)].a);
    for (int s = 6; s <= 8; ++s) {
        const int q = p + s - 5 <= 4 ? p + s - 5 : p + s - 9;
        EXPECT_EQ(b.slot(s).a, sys[static_cast<std::size_t>(q - 1)].a) << "slot " << s;
        EXPECT_EQ(b.slot(s).lnod, secular::DEG * sys[static_cast<std::size_t>(q - 1)].lnod);
    }
    expectSameBits(got, handDriven(p, sys, 1.0));
    EXPECT_GT(got.Rsec, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Planets, DriftsysCyclicSlots, ::testing::Values(1, 2, 3, 4));

// Each planet of a pair feels only the other, scaled by the other's mass:
// doubling Saturn's mass doubles Jupiter's Rsec and every one of its rates
// exactly (a factor of two is exact in every rounding), and leaves Saturn's
// Rsec bit for bit as it was. Saturn's rates do change, through its own
// mass in n*a^2.
TEST(DriftsysMutualRates, TwoPlanetsEachFeelsOnlyTheOther)
{
    secular::initConstants();
    DegreeElements heavy = SATURN;
    heavy.m = 2.0 * SATURN.m;
    const PlanetTable base = table({JUPITER, SATURN});
    const PlanetTable doubled = table({JUPITER, heavy});

    const MutualResult j1 = driftsys::mutualRates(1, base, 1.0, core());
    const MutualResult j2 = driftsys::mutualRates(1, doubled, 1.0, core());
    EXPECT_EQ(bits(j2.Rsec), bits(2.0 * j1.Rsec));
    EXPECT_EQ(bits(j2.rates.dedt), bits(2.0 * j1.rates.dedt));
    EXPECT_EQ(bits(j2.rates.didt), bits(2.0 * j1.rates.didt));
    EXPECT_EQ(bits(j2.rates.dlnoddt), bits(2.0 * j1.rates.dlnoddt));
    EXPECT_EQ(bits(j2.rates.dlperdt), bits(2.0 * j1.rates.dlperdt));

    const MutualResult s1 = driftsys::mutualRates(2, base, 1.0, core());
    const MutualResult s2 = driftsys::mutualRates(2, doubled, 1.0, core());
    EXPECT_EQ(bits(s2.Rsec), bits(s1.Rsec));
    EXPECT_NE(bits(s2.rates.dlperdt), bits(s1.rates.dlperdt));

    // The two Rsec differ by the mass ratio: m_J*R_J and m_S*R_S are the
    // same average of G*m_J*m_S/distance, summed in another order.
    EXPECT_NEAR(j1.Rsec * JUPITER.m / (s1.Rsec * SATURN.m), 1.0, 1e-13);
}

// A lone planet has no perturber: Rsec and every partial are 0, so every
// rate is a zero (dedt and didt negative zeros) and the planet never moves.
TEST(DriftsysMutualRates, LonePlanetHasZeroRates)
{
    secular::initConstants();
    const MutualResult r = driftsys::mutualRates(1, table({JUPITER}), 1.0, core());
    EXPECT_EQ(bits(r.Rsec), bits(0.0));
    EXPECT_EQ(bits(r.rates.dedt), bits(-0.0));
    EXPECT_EQ(bits(r.rates.didt), bits(-0.0));
    EXPECT_EQ(bits(r.rates.dlnoddt), bits(0.0));
    EXPECT_EQ(bits(r.rates.dlperdt), bits(0.0));
}

// ------------------------------------------------------------------ physics

using testsupport::laplaceCoefficient;

// The 2x2 matrices of Laplace-Lagrange theory for an inner planet 1 and an
// outer planet 2 (Murray & Dermott, eqs. 7.9-7.12), in radians per year:
//   dh_j/dt = sum_k A_jk k_k,  dk_j/dt = -sum_k A_jk h_k  (h, k = e sin, e cos of lper)
//   dp_j/dt = sum_k B_jk q_k,  dq_j/dt = -sum_k B_jk p_k  (p, q = i sin, i cos of lnod)
// with n_j^2 a_j^3 = G (Mcentral + m_j), as driftsys forms n a^2.
struct Secular2x2 {
    double A[2][2];
    double B[2][2];
};

Secular2x2 laplaceLagrange(const DegreeElements& in, const DegreeElements& out, double Mc)
{
    const double k = 0.01720209895;
    const double n1 = k * std::sqrt(Mc + in.m) / std::pow(in.a, 1.5) * 365.25;
    const double n2 = k * std::sqrt(Mc + out.m) / std::pow(out.a, 1.5) * 365.25;
    const double alpha = in.a / out.a;
    const double b1 = laplaceCoefficient(1.5, 1, alpha);
    const double b2 = laplaceCoefficient(1.5, 2, alpha);
    // The inner planet's factor carries alpha*alpha-bar = alpha^2, the outer one's alpha.
    const double c1 = n1 / 4.0 * out.m / (Mc + in.m) * alpha * alpha;
    const double c2 = n2 / 4.0 * in.m / (Mc + out.m) * alpha;
    return {{{c1 * b1, -c1 * b2}, {-c2 * b2, c2 * b1}}, {{-c1 * b1, c1 * b1}, {c2 * b1, -c2 * b1}}};
}

// Eigenvalues of a 2x2 matrix with real eigenvalues (these matrices have
// them), smaller first, and the eigenvector (M01, g - M00) of each.
struct Mode {
    double g;     // rad/yr
    double v[2];  // amplitude ratio, signs give aligned or anti-aligned angles
};

Mode eigenmode(const double M[2][2], int which)
{
    const double tr = M[0][0] + M[1][1];
    const double det = M[0][0] * M[1][1] - M[0][1] * M[1][0];
    const double root = std::sqrt(tr * tr / 4.0 - det);
    const double g = tr / 2.0 + (which == 0 ? -root : root);
    Mode m{g, {M[0][1], g - M[0][0]}};
    const double big = std::max(std::fabs(m.v[0]), std::fabs(m.v[1]));
    m.v[0] /= big;
    m.v[1] /= big;
    return m;
}

const double DEG_ = M_PI / 180.0;
const double ARCSEC_PER_RAD = 180.0 / M_PI * 3600.0;

struct ModeCase {
    const char* name;
    bool eccentricity;  // a mode of A (perihelia) or of B (nodes)
    int which;          // 0: slower eigenvalue, 1: faster
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DriftsysLaplaceLagrangeMode : public ::testing::TestWithParam<ModeCase> {};

// Jupiter and Saturn put into one secular eigenmode at small amplitude:
// theory has both perihelia (or both nodes) turn at the mode's frequency
// while the amplitudes stay fixed. Amplitudes: e up to 0.02 and i up to
// 1 degree, the other set of elements parked in a quiet state (the e mode
// g1 at e <= 0.01 for the node modes; both planets tilted alike, B's zero
// mode, for the perihelion modes).
//
// Tolerance 1% of the frequency. Laplace-Lagrange theory keeps only the
// second-order terms of the disturbing function; the fourth-order ones
// change the rates by relative amounts of order e^2 and i^2 times
// coefficients that grow as alpha = 0.55 nears 1, some 0.1-0.3% here. The
// forward differences (steps 1e-7 and 6e-7) are good to about 1e-5 of the
// rate, and the 100-point true-anomaly grids average 1/distance to far
// below that for orbits this far apart.
TEST_P(DriftsysLaplaceLagrangeMode, RatesTurnAtTheEigenfrequency)
{
    secular::initConstants();
    const ModeCase mc = GetParam();
    const double Mc = 1.0;
    const Secular2x2 ll = laplaceLagrange(JUPITER, SATURN, Mc);
    const Mode eMode = eigenmode(ll.A, mc.eccentricity ? mc.which : 0);
    const Mode iMode = eigenmode(ll.B, 0);  // the node mode s < 0; the other is 0

    DegreeElements jup = JUPITER, sat = SATURN;
    const double eAmp = mc.eccentricity ? 0.02 : 0.01;
    const double varpi = 40.0, node = 100.0;  // degrees, where the modes start
    jup.e = eAmp * std::fabs(eMode.v[0]);
    sat.e = eAmp * std::fabs(eMode.v[1]);
    jup.lper = eMode.v[0] < 0 ? varpi + 180.0 : varpi;
    sat.lper = eMode.v[1] < 0 ? varpi + 180.0 : varpi;
    if (mc.eccentricity) {
        jup.i = sat.i = 1.0;
        jup.lnod = sat.lnod = node;
    } else {
        jup.i = 1.0 * std::fabs(iMode.v[0]);
        sat.i = 1.0 * std::fabs(iMode.v[1]);
        jup.lnod = iMode.v[0] < 0 ? node + 180.0 : node;
        sat.lnod = iMode.v[1] < 0 ? node + 180.0 : node;
    }

    const PlanetTable sys = table({jup, sat});
    const double freq = mc.eccentricity ? eMode.g : iMode.g;  // rad/yr
    for (int p = 1; p <= 2; ++p) {
        const secular::RateSet r = driftsys::mutualRates(p, sys, Mc, core()).rates;
        const DegreeElements& pl = sys.planet(p);
        // Angle rate in rad/yr, and the amplitude rate relative to the
        // amplitude (rad/yr too), which theory has at zero.
        const double turn = (mc.eccentricity ? r.dlperdt : r.dlnoddt) * DEG_;
        const double grow = mc.eccentricity ? r.dedt / pl.e : r.didt / pl.i;
        EXPECT_NEAR(turn / freq, 1.0, 0.01) << "planet " << p << ": " << turn * ARCSEC_PER_RAD
                                            << " arcsec/yr, theory " << freq * ARCSEC_PER_RAD;
        EXPECT_LT(std::fabs(grow), 0.01 * std::fabs(freq)) << "planet " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(JupiterSaturn, DriftsysLaplaceLagrangeMode,
                         ::testing::Values(ModeCase{"PerihelionModeG1", true, 0},
                                           ModeCase{"PerihelionModeG2", true, 1},
                                           ModeCase{"NodeModeS", false, 0}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.name);
                         });

// Off any eigenmode, at the planets' real J2000 elements, the rates of the
// vectors (h, k) and (p, q) are the products with A and B. Tolerance 5% of
// the length of the predicted vector: at e ~ 0.05 and i up to 2.5 degrees
// the fourth-order terms that the theory drops are larger, a few per cent.
TEST(DriftsysLaplaceLagrange, RealJupiterSaturnRatesAreAkAndBq)
{
    secular::initConstants();
    const Secular2x2 ll = laplaceLagrange(JUPITER, SATURN, 1.0);
    const PlanetTable sys = table({JUPITER, SATURN});
    double h[2], k[2], pp[2], q[2];
    for (int j = 0; j < 2; ++j) {
        const DegreeElements& pl = sys.planet(j + 1);
        h[j] = pl.e * std::sin(pl.lper * DEG_);
        k[j] = pl.e * std::cos(pl.lper * DEG_);
        pp[j] = pl.i * DEG_ * std::sin(pl.lnod * DEG_);
        q[j] = pl.i * DEG_ * std::cos(pl.lnod * DEG_);
    }
    for (int j = 0; j < 2; ++j) {
        const DegreeElements& pl = sys.planet(j + 1);
        const secular::RateSet r = driftsys::mutualRates(j + 1, sys, 1.0, core()).rates;
        const double w = pl.lper * DEG_, O = pl.lnod * DEG_, I = pl.i * DEG_;
        const double dw = r.dlperdt * DEG_, dO = r.dlnoddt * DEG_, dI = r.didt * DEG_;
        const double hdot = r.dedt * std::sin(w) + pl.e * std::cos(w) * dw;
        const double kdot = r.dedt * std::cos(w) - pl.e * std::sin(w) * dw;
        const double pdot = dI * std::sin(O) + I * std::cos(O) * dO;
        const double qdot = dI * std::cos(O) - I * std::sin(O) * dO;
        const double hWant = ll.A[j][0] * k[0] + ll.A[j][1] * k[1];
        const double kWant = -(ll.A[j][0] * h[0] + ll.A[j][1] * h[1]);
        const double pWant = ll.B[j][0] * q[0] + ll.B[j][1] * q[1];
        const double qWant = -(ll.B[j][0] * pp[0] + ll.B[j][1] * pp[1]);
        const double eScale = std::hypot(hWant, kWant), iScale = std::hypot(pWant, qWant);
        EXPECT_LT(std::hypot(hdot - hWant, kdot - kWant), 0.05 * eScale) << "planet " << j + 1;
        EXPECT_LT(std::hypot(pdot - pWant, qdot - qWant), 0.05 * iScale) << "planet " << j + 1;
    }
}

// The averaged direct interaction depends only on the planets' relative
// placement, so turning the whole system about the pole changes nothing:
// the total angular momentum about the pole, sum of m_j n_j a_j^2
// sqrt(1 - e_j^2) cos i_j, is conserved by the exact secular equations for
// any e and i (with each planet's n a^2 as driftsys forms it). Its rate from
// the four giant planets' rates must vanish against the size of its terms.
// Tolerance 1e-4 of the largest term: the forward differences (6e-7 rad)
// leave a curvature error of order 1e-6 of a term, the rounding noise of
// differencing two 10,000-term sums some 1e-5, and each pair's two Rsec
// agree only to rounding.
TEST(DriftsysMutualRates, GiantPlanetsConserveTotalAngularMomentum)
{
    secular::initConstants();
    const PlanetTable sys = table({JUPITER, SATURN, URANUS, NEPTUNE});
    double total = 0.0, largest = 0.0;
    for (int p = 1; p <= sys.np; ++p) {
        const DegreeElements& pl = sys.planet(p);
        const secular::RateSet r = driftsys::mutualRates(p, sys, 1.0, core()).rates;
        const double beta = std::sqrt(1.0 - pl.e * pl.e);
        const double I = pl.i * DEG_;
        const double L = pl.m * std::sqrt((1.0 + pl.m) * pl.a);  // m n a^2 over GAUSS_K
        const double term =
            L * (-pl.e * r.dedt / beta * std::cos(I) - beta * std::sin(I) * r.didt * DEG_);
        total += term;
        largest = std::max(largest, std::fabs(term));
    }
    EXPECT_GT(largest, 0.0);
    EXPECT_LT(std::fabs(total), 1e-4 * largest) << "sum " << total << ", largest term " << largest;
}

}  // namespace
