// Constants, their bit patterns, the profiles and the floating-point contract.
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace secular;
using coretest::bits;

namespace {

struct BitCase {
    const char* name;
    double value;
    std::uint64_t expected;
};

TEST(CoreConstants, BitPatternsAreTheStartUpValues)
{
    initConstants();
    // Every record digit rests on these exact doubles, so they are compared
    // bit for bit, never with a tolerance.
    const BitCase cases[] = {
        {"TWO_PI", TWO_PI, 0x401921FB54442D18u},
        {"PI", PI, 0x400921FB54442D18u},
        {"DEG", DEG, 0x3F91DF46A2529D39u},
        {"GAUSS_K2", GAUSS_K2, 0x3F33649541CF95E7u},
        {"RMAX_START", RMAX_START, 0xC05BC70A40000000u},
        {"GAUSS_K", GAUSS_K, bits(0.01720209895)},
        {"DAYS_PER_YEAR", DAYS_PER_YEAR, bits(365.25)},
        {"KEPLER_START", KEPLER_START, bits(0.85)},
        {"KEPLER_TOL", KEPLER_TOL, bits(1e-12)},
    };
    for (const BitCase& c : cases) {
        EXPECT_EQ(bits(c.value), c.expected) << c.name;
    }
}

TEST(CoreConstants, FormedAsStatedAtRunTime)
{
    initConstants();
    volatile double one = 1.0;  // keeps the formation at run time
    const double twoPi = 8.0 * std::atan(one);
    EXPECT_EQ(bits(TWO_PI), bits(twoPi));
    EXPECT_EQ(bits(PI), bits(twoPi * 0.5));
    EXPECT_EQ(bits(DEG), bits((twoPi * 0.5) / 180.0));
    volatile double k = GAUSS_K;
    EXPECT_EQ(bits(GAUSS_K2), bits(k * k));
    EXPECT_EQ(bits(GAUSS_K2), bits(2.9591220828559115e-4));
    // RMAX_START is the float nearest -111.11, not the double nearest.
    EXPECT_EQ(RMAX_START, -111.1100006103515625);
    EXPECT_NE(RMAX_START, -111.11);
    EXPECT_EQ(bits(MAX_KEPLER_ANGLE_RAD), bits(DEG * 1e7));
    // initConstants is idempotent: a second call forms the same doubles.
    initConstants();
    EXPECT_EQ(bits(TWO_PI), 0x401921FB54442D18u);
    EXPECT_EQ(BODY_SLOTS, 20);
    EXPECT_EQ(MAX_SAMPLES, 500);
}

TEST(CoreConstants, DegreeConversionThereAndBack)
{
    initConstants();
    // In: one multiplication. Out: one division. 30 degrees may come back
    // off by at most one ulp, which no three-decimal field shows.
    const double w = DEG * 30.0;
    const double back = w / DEG;
    EXPECT_LE(std::fabs(back - 30.0), std::numeric_limits<double>::epsilon() * 32.0);
}

// a*b + c with a product that is not exactly representable: (1+2^-30)(1-2^-30)
// = 1 - 2^-60 rounds to 1, so the unfused result is exactly 0 while a fused
// multiply-add would give -2^-60.
TEST(CoreConstants, MultiplyAddIsNotFused)
{
    volatile double a = 1.0 + std::ldexp(1.0, -30);
    volatile double b = 1.0 - std::ldexp(1.0, -30);
    volatile double c = -1.0;
    EXPECT_EQ(bits(unfusedMultiplyAdd(a, b, c)), bits(0.0));
    EXPECT_EQ(std::fma(a, b, c), -std::ldexp(1.0, -60));  // the two really differ
}

struct AdmissibleCase {
    double value;
    bool eccentricityOk;
    bool angleOk;
};

TEST(CoreConstants, KeplerRefusalPredicates)
{
    initConstants();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double lim = MAX_KEPLER_ANGLE_RAD;
    const AdmissibleCase cases[] = {
        {0.0, true, true},
        {-0.0, true, true},
        {0.5, true, true},
        {std::nextafter(1.0, 0.0), true, true},
        {1.0, false, true},
        {-1.0, false, true},
        {-0.99, true, true},
        {1.5, false, true},
        {nan, false, true},  // NaN: every loop ends at once, but no eccentricity
        {inf, false, false},
        {-inf, false, false},
        {lim, false, true},  // a deck angle of exactly 1e7 degrees
        {-lim, false, true},
        {std::nextafter(lim, inf), false, false},
        {-std::nextafter(lim, inf), false, false},
        {DEG * 1e7, false, true},
        {DEG * 1.0000001e7, false, false},
    };
    for (const AdmissibleCase& c : cases) {
        EXPECT_EQ(keplerEccentricityAdmissible(c.value), c.eccentricityOk) << c.value;
        EXPECT_EQ(keplerAngleAdmissible(c.value), c.angleOk) << c.value;
    }
    EXPECT_TRUE(keplerOrbitAdmissible(0.3, 2.0));
    EXPECT_FALSE(keplerOrbitAdmissible(1.0, 2.0));
    EXPECT_FALSE(keplerOrbitAdmissible(0.3, inf));
}

TEST(CoreConstants, ProfileRows)
{
    struct Row {
        const char* name;
        const CoreProfile& p;
        int N, C, first;
        double NN, stepE, stepI, stepLnod, stepLper, stepA;
        SamplingScheme copies, perturbers;
        bool rmax, enc, ownMass, dMr;
    };
    using S = SamplingScheme;
    const Row rows[] = {
        {"pointgrad", POINTGRAD_PROFILE, 400, 6, 7, 160000.0, 1e-6, 3e-6, 6e-6, 6e-6, 1e-6,
         S::MEAN_LONGITUDE, S::MEAN_LONGITUDE, true, false, false, true},
        {"driftbody", DRIFTBODY_PROFILE, 100, 5, 6, 10000.0, 1e-6, 3e-6, 6e-6, 6e-6, 0.0,
         S::TRUE_ANOMALY, S::MEAN_LONGITUDE, true, true, false, false},
        {"driftsys", DRIFTSYS_PROFILE, 100, 5, 6, 10000.0, 1e-7, 3e-7, 6e-7, 6e-7, 0.0,
         S::TRUE_ANOMALY, S::TRUE_ANOMALY, false, false, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.p.N, r.N);
        EXPECT_EQ(r.p.C, r.C);
        EXPECT_EQ(r.p.firstPerturber(), r.first);
        EXPECT_EQ(r.p.firstPerturber(), r.p.C + 1);
        EXPECT_EQ(bits(r.p.pairCount()), bits(r.NN));
        EXPECT_EQ(bits(r.p.stepE), bits(r.stepE));
        // 6e-6*0.5 and 6e-7*0.5 are the literals 3e-6 and 3e-7 exactly.
        EXPECT_EQ(bits(r.p.stepI), bits(r.stepI));
        EXPECT_EQ(bits(r.p.stepLnod), bits(r.stepLnod));
        EXPECT_EQ(bits(r.p.stepLper), bits(r.stepLper));
        EXPECT_EQ(bits(r.p.stepA), bits(r.stepA));
        EXPECT_EQ(r.p.copyScheme, r.copies);
        EXPECT_EQ(r.p.perturberScheme, r.perturbers);
        EXPECT_EQ(r.p.tracksRmax, r.rmax);
        EXPECT_EQ(r.p.checksCloseApproach, r.enc);
        EXPECT_EQ(r.p.addsOwnMass, r.ownMass);
        EXPECT_EQ(r.p.formsMeanAnomalyRate, r.dMr);
        EXPECT_LE(r.p.C, MAX_COPY_SLOTS);
        EXPECT_LE(r.p.N, MAX_SAMPLES);
    }
}

TEST(CoreConstants, OneBasedSlotAccessors)
{
    BodyTable t;
    t.slot(1).a = 1.0;
    t.slot(BODY_SLOTS).a = 20.0;
    t.rhill(6) = 0.5;
    EXPECT_EQ(t.slot(1).a, 1.0);
    EXPECT_EQ(t.slot(2).a, 0.0);  // a new table is all zeros
    EXPECT_EQ(t.slot(20).a, 20.0);
    EXPECT_EQ(t.rhill(6), 0.5);
    EXPECT_EQ(t.rhill(5), 0.0);

    auto s = coretest::makeSamples();
    s->x(3, 1) = 7.0;
    s->x(3, MAX_SAMPLES) = 8.0;
    EXPECT_EQ(s->xRow(3)[0], 7.0);  // row element [j-1] is sample j
    EXPECT_EQ(s->xRow(3)[MAX_SAMPLES - 1], 8.0);
    EXPECT_EQ(s->xRow(4)[0], 0.0);

    RsecMatrix rs;
    rs(6, 20) = 3.0;
    EXPECT_EQ(rs(6, 20), 3.0);
    EXPECT_EQ(rs(1, 1), 0.0);
}

}  // namespace
