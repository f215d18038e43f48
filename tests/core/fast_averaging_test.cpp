// The fast pair sums against the reference, bit for bit: RsecMatrix, Rsec,
// Rmax, enc, partials and rates, for every profile, every vector target this
// processor runs and 1, 2 and many threads, on random body tables from
// realistic to pathological; and batches of averagings that share a bank of
// orbits, each against the reference on its own tables.
#include "sample_share.h"
#include "sampling_fast.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace secular;

namespace {

// Enough threads to split every profile many ways, even on two cores.
int poolThreads()
{
    static const int threads = [] {
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        startWorkers(std::clamp(cores, 7, 16));
        return workerThreads();
    }();
    return threads;
}

std::vector<int> threadCounts()
{
    std::vector<int> counts{1, 2, poolThreads()};
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    return counts;
}

double nanWithPayload(std::uint64_t payload, bool negative)
{
    const std::uint64_t b = (negative ? 0xFFF8000000000000ULL : 0x7FF8000000000000ULL) |
                            (payload & 0x0007FFFFFFFFFFFFULL);
    return std::bit_cast<double>(b);
}

const double INF = std::numeric_limits<double>::infinity();

// How far from the planets' world a table strays.
enum class Kind {
    REALISTIC,    // planets and a small body of the solar-system kind
    CROSSING,     // the small body crosses a planet's orbit, large Hill spheres
    COINCIDENT,   // sample points shared exactly: d = 0
    ODD_MASSES,   // zero, negative, -0, subnormal, infinite and NaN masses
    NON_FINITE,   // default NaNs, infinities and zeros in elements and samples
    FOREIGN_NAN,  // NaNs of other payloads and signs as well
    EVERYTHING,   // all but the foreign NaNs at once
};

// The NaN an invalid operation makes on this processor. A table with only
// these runs the fast path; any other NaN makes the fast path hand over to
// the reference, since which of two NaNs an operation returns depends on
// the operand order the compiler picked.
double defaultNan()
{
    volatile double zero = 0.0;
    return zero / zero;
}

const char* kindName(Kind k)
{
    switch (k) {
        case Kind::REALISTIC:
            return "realistic";
        case Kind::CROSSING:
            return "crossing";
        case Kind::COINCIDENT:
            return "coincident";
        case Kind::ODD_MASSES:
            return "odd_masses";
        case Kind::NON_FINITE:
            return "non_finite";
        case Kind::FOREIGN_NAN:
            return "foreign_nan";
        case Kind::EVERYTHING:
            return "everything";
    }
    return "?";
}

struct Table {
    BodyTable bodies;
    std::unique_ptr<OrbitSamples> samples = coretest::makeSamples();
    int last = 0;  // last perturber slot
};

// A random table for `profile`: slot 1, its copies and `planets` perturbers,
// sampled with the profile's schemes, then damaged as `kind` says.
void makeTable(Table& t, const CoreProfile& profile, Kind kind, int planets, std::uint64_t seed)
{
    initConstants();
    std::mt19937_64 rng(seed);
    auto uni = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };

    const double bodyA = uni(0.5, 30.0);
    t.bodies.slot(1) =
        coretest::fromDegrees(bodyA, uni(0.0, kind == Kind::CROSSING ? 0.7 : 0.3), uni(0.0, 30.0),
                              uni(0.0, 360.0), uni(0.0, 360.0), uni(1e-9, 1e-3));
    makePerturbedCopies(t.bodies, profile);
    t.last = profile.firstPerturber() + planets - 1;
    for (int p = profile.firstPerturber(); p <= t.last; ++p) {
        const double a =
            kind == Kind::CROSSING && p == profile.firstPerturber() ? bodyA : uni(0.3, 40.0);
        t.bodies.slot(p) =
            coretest::fromDegrees(a, uni(0.0, 0.25), uni(0.0, 20.0), uni(0.0, 360.0),
                                  uni(-30.0, 400.0), std::pow(10.0, uni(-10.0, -3.0)));
        // Hill spheres from none to absurdly large, so that enc sees hits.
        t.bodies.rhill(p) = kind == Kind::REALISTIC ? 0.0 : a * uni(0.0, 0.6);
    }
    for (int c = 1; c <= profile.C; ++c) {
        sampleOrbit(t.bodies, *t.samples, c, profile.N, profile.copyScheme);
    }
    for (int p = profile.firstPerturber(); p <= t.last; ++p) {
        sampleOrbit(t.bodies, *t.samples, p, profile.N, profile.perturberScheme);
    }
    if (planets == 0) {
        return;
    }

    OrbitSamples& s = *t.samples;
    const bool all = kind == Kind::EVERYTHING;
    auto anyPerturber = [&] { return profile.firstPerturber() + pick(planets); };
    auto anySample = [&] { return 1 + pick(profile.N); };
    if (kind == Kind::COINCIDENT || all) {
        // Perturber points placed exactly on copy points: d = 0, infinite terms.
        for (int k = 0; k < 6; ++k) {
            const int c = 1 + pick(profile.C);
            const int j = anySample();
            const int p = anyPerturber();
            const int l = anySample();
            s.x(p, l) = s.x(c, j);
            s.y(p, l) = s.y(c, j);
            s.z(p, l) = s.z(c, j);
        }
    }
    if (kind == Kind::ODD_MASSES || all) {
        const double masses[] = {0.0,      -0.0,  -3e-5,        -INF,   INF,
                                 4.9e-324, 1e300, defaultNan(), -1e-300};
        for (int p = profile.firstPerturber(); p <= t.last; ++p) {
            if (pick(3) != 0) {
                t.bodies.slot(p).m = masses[pick(static_cast<int>(std::size(masses)))];
            }
        }
    }
    if (kind == Kind::NON_FINITE || kind == Kind::FOREIGN_NAN || all) {
        const double odd[] = {defaultNan(),
                              INF,
                              -INF,
                              0.0,
                              -0.0,
                              nanWithPayload(0, false),
                              nanWithPayload(0x1234, true)};
        const int choices = kind == Kind::FOREIGN_NAN ? static_cast<int>(std::size(odd)) : 5;
        auto oddValue = [&] { return odd[pick(choices)]; };
        for (int k = 0; k < 8; ++k) {
            const int slot = pick(2) == 0 ? 1 + pick(profile.C) : anyPerturber();
            const int j = anySample();
            switch (pick(5)) {
                case 0:
                    s.x(slot, j) = oddValue();
                    break;
                case 1:
                    s.y(slot, j) = oddValue();
                    break;
                case 2:
                    s.z(slot, j) = oddValue();
                    break;
                case 3:
                    s.r(slot, j) = oddValue();
                    break;  // weights of TRUE_ANOMALY slots
                default:
                    t.bodies.slot(slot).a = oddValue();
                    break;
            }
        }
        if (kind == Kind::FOREIGN_NAN && pick(2) == 0) {
            t.bodies.slot(anyPerturber()).m = std::numeric_limits<double>::quiet_NaN();
        }
        if (pick(2) == 0) {
            // A whole perturber at infinity: every distance infinite.
            const int p = anyPerturber();
            for (int l = 1; l <= profile.N; ++l) {
                s.x(p, l) = INF;
            }
        }
    }
}

struct Outcome {
    RsecMatrix rs;
    AveragingResult res;
    RsecPartials partials;
    RateSet rates;
};

// The matrix starts from a pattern, so that entries outside the perturber
// range must come out untouched in both.
void prime(RsecMatrix& rs)
{
    for (int c = 1; c <= MAX_COPY_SLOTS; ++c) {
        for (int p = 1; p <= BODY_SLOTS; ++p) {
            rs(c, p) = nanWithPayload(static_cast<std::uint64_t>(c * 100 + p), true);
        }
    }
}

void finish(Outcome& o, const Table& t, const CoreProfile& profile)
{
    o.partials = elementPartials(o.rs, profile.firstPerturber(), t.last, profile);
    o.rates = secularRates(t.bodies.slot(1), o.partials, 1.0, profile);
}

Outcome reference(const Table& t, const CoreProfile& profile)
{
    Outcome o;
    prime(o.rs);
    o.res = averageDisturbingFunctionReference(t.bodies, *t.samples, profile, profile.C,
                                               profile.firstPerturber(), t.last, o.rs);
    finish(o, t, profile);
    return o;
}

// The pooled fast path with its target and thread count forced.
Execution forced(VectorTarget target, int threads)
{
    Execution how;
    how.target = target;
    how.threads = threads;
    return how;
}

Outcome fast(const Table& t, const CoreProfile& profile, VectorTarget target, int threads)
{
    Outcome o;
    prime(o.rs);
    o.res =
        averageDisturbingFunction(t.bodies, *t.samples, profile, profile.C,
                                  profile.firstPerturber(), t.last, o.rs, forced(target, threads));
    finish(o, t, profile);
    return o;
}

// Byte for byte: -0 against +0 and every NaN payload count.
void expectSameBits(const Outcome& want, const Outcome& got)
{
    EXPECT_EQ(std::memcmp(&want.rs, &got.rs, sizeof(RsecMatrix)), 0) << "RsecMatrix differs";
    EXPECT_EQ(coretest::bits(want.res.Rsec), coretest::bits(got.res.Rsec)) << "Rsec";
    EXPECT_EQ(coretest::bits(want.res.Rmax), coretest::bits(got.res.Rmax)) << "Rmax";
    EXPECT_EQ(want.res.enc, got.res.enc) << "enc";
    EXPECT_EQ(std::memcmp(&want.partials, &got.partials, sizeof(RsecPartials)), 0) << "partials";
    EXPECT_EQ(std::memcmp(&want.rates, &got.rates, sizeof(RateSet)), 0) << "rates";
}

struct NamedProfile {
    const char* name;
    const CoreProfile* profile;
    int maxPlanets;  // pointgrad's 400 samples make its tables costly: fewer planets
};

// No program samples 37 points, but a count that fills no vector evenly
// exercises the padded lanes past N and the split of j into blocks.
constexpr CoreProfile oddSampleCount()
{
    CoreProfile p = DRIFTBODY_PROFILE;
    p.N = 37;
    return p;
}
constexpr CoreProfile ODD_PROFILE = oddSampleCount();

const NamedProfile PROFILES[] = {
    {"pointgrad", &POINTGRAD_PROFILE, 3},
    {"driftbody", &DRIFTBODY_PROFILE, 15},
    {"driftsys", &DRIFTSYS_PROFILE, 15},
    {"odd_samples", &ODD_PROFILE, 15},
};

const VectorTarget TARGETS[] = {VectorTarget::SCALAR, VectorTarget::SSE2, VectorTarget::AVX2,
                                VectorTarget::AVX512};
const Kind KINDS[] = {Kind::REALISTIC,  Kind::CROSSING,    Kind::COINCIDENT, Kind::ODD_MASSES,
                      Kind::NON_FINITE, Kind::FOREIGN_NAN, Kind::EVERYTHING};

class FastPairSums : public ::testing::TestWithParam<VectorTarget> {};

// Many seeds per profile and kind; the planet count varies with the seed,
// from none to the profile's most (sample_share.h may run fewer seeds).
TEST_P(FastPairSums, MatchReferenceBitForBit)
{
    const VectorTarget target = GetParam();
    if (!vectorTargetAvailable(target)) {
        GTEST_SKIP() << vectorTargetName(target) << " not available on this processor";
    }
    const std::vector<int> counts = threadCounts();
    for (const NamedProfile& np : PROFILES) {
        for (const Kind kind : KINDS) {
            const auto seeds = static_cast<std::uint64_t>(testsupport::sampleCount(4));
            for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
                const int planets = static_cast<int>((seed * 7 + static_cast<int>(kind)) %
                                                     static_cast<std::uint64_t>(np.maxPlanets + 1));
                SCOPED_TRACE(std::string(np.name) + " " + kindName(kind) + " seed " +
                             std::to_string(seed) + " planets " + std::to_string(planets));
                Table t;
                makeTable(t, *np.profile, kind, planets, seed * 1000 + static_cast<int>(kind));
                const Outcome want = reference(t, *np.profile);
                for (const int threads : counts) {
                    SCOPED_TRACE("threads " + std::to_string(threads));
                    expectSameBits(want, fast(t, *np.profile, target, threads));
                }
            }
        }
    }
}

// The largest tables the programs meet: 14 planets at 400 samples, 15 at 100.
TEST_P(FastPairSums, FullTablesMatchReference)
{
    const VectorTarget target = GetParam();
    if (!vectorTargetAvailable(target)) {
        GTEST_SKIP() << vectorTargetName(target) << " not available on this processor";
    }
    for (const NamedProfile& np : PROFILES) {
        SCOPED_TRACE(np.name);
        const int planets = BODY_SLOTS - np.profile->firstPerturber() + 1;
        Table t;
        makeTable(t, *np.profile, Kind::CROSSING, planets, 77);
        const Outcome want = reference(t, *np.profile);
        expectSameBits(want, fast(t, *np.profile, target, poolThreads()));
    }
}

// +0 and -0 compare equal, so when the largest pull is a zero only the loop
// order says which one Rmax keeps. Here the first zero met (j = 1) is the
// -0 of the massless second planet, because every distance of the first
// planet at j = 1 is 0 and 0/0 takes no part; the first planet's +0 comes
// first in slot order but later in loop order.
TEST_P(FastPairSums, ZeroPullKeepsTheFirstZeroInLoopOrder)
{
    const VectorTarget target = GetParam();
    if (!vectorTargetAvailable(target)) {
        GTEST_SKIP() << vectorTargetName(target) << " not available on this processor";
    }
    for (const NamedProfile& np : PROFILES) {
        if (!np.profile->tracksRmax) {
            continue;
        }
        SCOPED_TRACE(np.name);
        Table t;
        makeTable(t, *np.profile, Kind::REALISTIC, 2, 5);
        const int first = np.profile->firstPerturber();
        OrbitSamples& s = *t.samples;
        for (int c = 1; c <= np.profile->C; ++c) {
            s.x(c, 1) = 1.0;
            s.y(c, 1) = 2.0;
            s.z(c, 1) = 3.0;
        }
        for (int l = 1; l <= np.profile->N; ++l) {
            s.x(first, l) = 1.0;
            s.y(first, l) = 2.0;
            s.z(first, l) = 3.0;
        }
        t.bodies.slot(first).m = 0.0;
        t.bodies.slot(first + 1).m = -0.0;
        const Outcome want = reference(t, *np.profile);
        ASSERT_EQ(coretest::bits(want.res.Rmax), coretest::bits(-0.0));
        for (const int threads : threadCounts()) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            expectSameBits(want, fast(t, *np.profile, target, threads));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FastPairSums, ::testing::ValuesIn(TARGETS),
                         [](const ::testing::TestParamInfo<VectorTarget>& info) {
                             return std::string(vectorTargetName(info.param));
                         });

// What the programs get: the widest target and the whole pool.
TEST(FastPairSumsDispatch, DefaultPathMatchesReference)
{
    poolThreads();
    EXPECT_TRUE(vectorTargetAvailable(widestVectorTarget()));
    EXPECT_TRUE(vectorTargetAvailable(VectorTarget::SCALAR));
    for (const NamedProfile& np : PROFILES) {
        SCOPED_TRACE(np.name);
        Table t;
        makeTable(t, *np.profile, Kind::EVERYTHING, np.maxPlanets, 99);
        const Outcome want = reference(t, *np.profile);
        Outcome got;
        prime(got.rs);
        got.res = averageDisturbingFunction(t.bodies, *t.samples, *np.profile, np.profile->C,
                                            np.profile->firstPerturber(), t.last, got.rs);
        finish(got, t, *np.profile);
        expectSameBits(want, got);
    }
}

// ---------------------------------------- sampling in the same job

// A count that leaves the last part of a slot short of the others.
constexpr CoreProfile tinySampleCount()
{
    CoreProfile p = DRIFTSYS_PROFILE;
    p.N = 5;
    return p;
}
constexpr CoreProfile TINY_PROFILE = tinySampleCount();

// One copy slot of 103 samples: few sampled slots for many threads, so each
// slot is sampled in more parts than usual, the last one short.
constexpr CoreProfile oneCopySlot()
{
    CoreProfile p = DRIFTBODY_PROFILE;
    p.C = 1;
    p.N = 103;
    return p;
}
constexpr CoreProfile ONE_COPY_PROFILE = oneCopySlot();

// The slots sampled in the pool job, in parts, against sampleOrbit on each
// slot first and the reference: the same samples, bit for bit, and the same
// results. The caller's own work given to it runs exactly once on every
// road (pooled, inline, handed to the reference for a foreign NaN). The
// tables' damage lies in their elements (masses, a), and the samples are
// made afresh from them on both sides.
TEST_P(FastPairSums, SamplingInTheSameJobMatchesSamplingFirst)
{
    const VectorTarget target = GetParam();
    if (!vectorTargetAvailable(target)) {
        GTEST_SKIP() << vectorTargetName(target) << " not available on this processor";
    }
    const NamedProfile profiles[] = {PROFILES[0],
                                     PROFILES[1],
                                     PROFILES[2],
                                     PROFILES[3],
                                     {"tiny_samples", &TINY_PROFILE, 15},
                                     {"one_copy", &ONE_COPY_PROFILE, 15}};
    for (const NamedProfile& np : profiles) {
        for (const Kind kind :
             {Kind::REALISTIC, Kind::CROSSING, Kind::ODD_MASSES, Kind::NON_FINITE}) {
            for (const bool samplePerturbers : {false, true}) {
                const int planets = np.maxPlanets - static_cast<int>(kind) % 2;
                SCOPED_TRACE(std::string(np.name) + " " + kindName(kind) +
                             (samplePerturbers ? " perturbers sampled" : ""));
                Table want;
                makeTable(want, *np.profile, kind, planets, 300 + static_cast<int>(kind));
                want.samples = coretest::makeSamples();  // only the elements' damage stays
                for (int c = 1; c <= np.profile->C; ++c) {
                    sampleOrbit(want.bodies, *want.samples, c, np.profile->N,
                                np.profile->copyScheme);
                }
                for (int p = np.profile->firstPerturber(); p <= want.last; ++p) {
                    sampleOrbit(want.bodies, *want.samples, p, np.profile->N,
                                np.profile->perturberScheme);
                }
                const Outcome expected = reference(want, *np.profile);
                for (const int threads : threadCounts()) {
                    SCOPED_TRACE("threads " + std::to_string(threads));
                    Table got;
                    got.bodies = want.bodies;
                    got.last = want.last;
                    if (!samplePerturbers) {
                        // Perturbers sampled beforehand, as driftbody's are.
                        for (int p = np.profile->firstPerturber(); p <= want.last; ++p) {
                            sampleOrbit(got.bodies, *got.samples, p, np.profile->N,
                                        np.profile->perturberScheme);
                        }
                    }
                    Outcome o;
                    prime(o.rs);
                    int calls = 0;
                    auto countCall = [&calls] { ++calls; };
                    Execution how = forced(target, threads);
                    how.meanwhile = CallerWork(countCall);
                    o.res = averageDisturbingFunction(
                        got.bodies, *got.samples, *np.profile, np.profile->C,
                        np.profile->firstPerturber(), got.last, o.rs, how,
                        samplePerturbers ? Sampling::ALL : Sampling::COPIES);
                    EXPECT_EQ(calls, 1);
                    finish(o, got, *np.profile);
                    EXPECT_EQ(
                        std::memcmp(want.samples.get(), got.samples.get(), sizeof(OrbitSamples)), 0)
                        << "samples differ";
                    expectSameBits(expected, o);
                }
            }
        }
    }
}

// ------------------------------------------- averagings that share orbits

// A bank as driftsys fills it: `bodies` orbits with their four copies each
// (body q in orbit 5q - 4), sampled with the profile's copy scheme, then
// damaged as `kind` says; and one averaging per body against all the others
// in cyclic order, as driftsys names them.
struct Bank {
    std::unique_ptr<OrbitBank> bank = std::make_unique<OrbitBank>();
    SharedAveraging batch[MAX_SHARED_AVERAGINGS];
    RsecMatrix rs[MAX_SHARED_AVERAGINGS];
    int count = 0;
};

void makeBank(Bank& b, const CoreProfile& profile, Kind kind, int bodies, std::uint64_t seed)
{
    initConstants();
    std::mt19937_64 rng(seed);
    auto uni = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    const int C = profile.C;
    OrbitBank& bank = *b.bank;
    for (int q = 1; q <= bodies; ++q) {
        BodyTable one;
        one.slot(1) =
            coretest::fromDegrees(uni(0.3, 40.0), uni(0.0, 0.3), uni(0.0, 20.0), uni(0.0, 360.0),
                                  uni(-30.0, 400.0), std::pow(10.0, uni(-10.0, -3.0)));
        if (kind == Kind::CROSSING && q > 1 && pick(2) == 0) {
            // Twin of the body before: every sample coincides, d = 0 along j = l.
            one.slot(1) = bank.orbit(C * (q - 2) + 1);
        }
        if (kind == Kind::ODD_MASSES || kind == Kind::EVERYTHING) {
            const double masses[] = {0.0, -0.0, -3e-5, -INF, INF, 4.9e-324, defaultNan()};
            if (pick(2) == 0) {
                one.slot(1).m = masses[pick(static_cast<int>(std::size(masses)))];
            }
        }
        if (kind == Kind::NON_FINITE || kind == Kind::EVERYTHING || kind == Kind::FOREIGN_NAN) {
            // Elements no deck should hold: e >= 1, a of 0 or infinite, NaN angles.
            switch (pick(6)) {
                case 0:
                    one.slot(1).e = 1.0;
                    break;
                case 1:
                    one.slot(1).e = 1.0 + uni(0.0, 2.0);
                    break;
                case 2:
                    one.slot(1).a = pick(2) == 0 ? 0.0 : INF;
                    break;
                case 3:
                    one.slot(1).i = defaultNan();
                    break;
                case 4:
                    one.slot(1).e = defaultNan();
                    break;
                default:
                    break;
            }
        }
        if (kind == Kind::FOREIGN_NAN && pick(3) == 0) {
            one.slot(1).m = std::numeric_limits<double>::quiet_NaN();
        }
        makePerturbedCopies(one, profile);
        for (int c = 1; c <= C; ++c) {
            bank.orbit(C * (q - 1) + c) = one.slot(c);
            bank.rhill(C * (q - 1) + c) = one.slot(c).a * uni(0.0, 0.5);
        }
    }
    sampleBankOrbits(bank, 1, C * bodies, profile.N, profile.copyScheme);
    if (bodies > 0 && (kind == Kind::COINCIDENT || kind == Kind::EVERYTHING)) {
        for (int k = 0; k < 6; ++k) {
            // A body's point placed exactly on a copy's point of another.
            const int from = 1 + pick(C * bodies);
            const int to = C * pick(bodies) + 1;
            const int j = 1 + pick(profile.N);
            const int l = 1 + pick(profile.N);
            bank.x(to, l) = bank.x(from, j);
            bank.y(to, l) = bank.y(from, j);
            bank.z(to, l) = bank.z(from, j);
        }
    }
    if (bodies > 0 && kind == Kind::FOREIGN_NAN) {
        const int k = 1 + pick(C * bodies);
        bank.r(k, 1 + pick(profile.N)) = nanWithPayload(0x77, false);
    }

    b.count = bodies;
    for (int p = 1; p <= bodies; ++p) {
        SharedAveraging& av = b.batch[p - 1];
        av.C = C;
        av.firstPerturber = profile.firstPerturber();
        av.lastPerturber = profile.firstPerturber() + bodies - 2;
        av.rs = &b.rs[p - 1];
        prime(b.rs[p - 1]);
        for (int c = 1; c <= C; ++c) {
            av.orbit[c - 1] = C * (p - 1) + c;
        }
        for (int s = av.firstPerturber; s <= av.lastPerturber; ++s) {
            const int q = (p - 1 + s - (av.firstPerturber - 1)) % bodies + 1;
            av.orbit[s - 1] = C * (q - 1) + 1;
        }
    }
}

// Averaging a of the batch on tables of its own, by the reference.
Outcome referenceOf(const Bank& b, int a, const CoreProfile& profile)
{
    const SharedAveraging& av = b.batch[a];
    Table t;
    auto load = [&](int s) {
        const int k = av.orbit[s - 1];
        t.bodies.slot(s) = b.bank->orbit(k);
        t.bodies.rhill(s) = b.bank->rhill(k);
        for (int j = 1; j <= profile.N; ++j) {
            t.samples->x(s, j) = b.bank->xRow(k)[j - 1];
            t.samples->y(s, j) = b.bank->yRow(k)[j - 1];
            t.samples->z(s, j) = b.bank->zRow(k)[j - 1];
            t.samples->r(s, j) = b.bank->rRow(k)[j - 1];
        }
    };
    for (int s = 1; s <= av.C; ++s) {
        load(s);
    }
    for (int s = av.firstPerturber; s <= av.lastPerturber; ++s) {
        load(s);
    }
    t.last = av.lastPerturber;
    return reference(t, profile);
}

Outcome sharedOutcome(const Bank& b, int a, const CoreProfile& profile)
{
    const SharedAveraging& av = b.batch[a];
    Outcome o;
    o.rs = b.rs[a];
    o.res = av.result;
    o.partials = elementPartials(o.rs, av.firstPerturber, av.lastPerturber, profile);
    o.rates = secularRates(b.bank->orbit(av.orbit[0]), o.partials, 1.0, profile);
    return o;
}

constexpr CoreProfile oddSharedCount()
{
    CoreProfile p = DRIFTSYS_PROFILE;
    p.N = 37;
    return p;
}
constexpr CoreProfile ODD_SHARED_PROFILE = oddSharedCount();

// driftsys pools the averagings; a count that fills no vector evenly splits
// j into blocks on few bodies; driftbody's Rmax and close approaches run one
// averaging at a time on its own tables.
const NamedProfile SHARED_PROFILES[] = {
    {"driftsys", &DRIFTSYS_PROFILE, 16},
    {"odd_samples", &ODD_SHARED_PROFILE, 16},
    {"driftbody", &DRIFTBODY_PROFILE, 4},
};

class SharedOrbits : public ::testing::TestWithParam<VectorTarget> {};

TEST_P(SharedOrbits, EachAveragingMatchesTheReferenceOnItsOwnTables)
{
    const VectorTarget target = GetParam();
    if (!vectorTargetAvailable(target)) {
        GTEST_SKIP() << vectorTargetName(target) << " not available on this processor";
    }
    const std::vector<int> counts = threadCounts();
    for (const NamedProfile& np : SHARED_PROFILES) {
        for (const Kind kind : KINDS) {
            const auto seeds = static_cast<std::uint64_t>(testsupport::sampleCount(2));
            for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
                // From no body to the most, 0, 1 and 2 among them.
                const int bodies = static_cast<int>((seed * 5 + static_cast<int>(kind) * 3) %
                                                    static_cast<std::uint64_t>(np.maxPlanets + 1));
                SCOPED_TRACE(std::string(np.name) + " " + kindName(kind) + " seed " +
                             std::to_string(seed) + " bodies " + std::to_string(bodies));
                Bank b;
                makeBank(b, *np.profile, kind, bodies, seed * 31 + static_cast<int>(kind));
                std::vector<Outcome> want;
                for (int a = 0; a < b.count; ++a) {
                    want.push_back(referenceOf(b, a, *np.profile));
                }
                for (const int threads : counts) {
                    SCOPED_TRACE("threads " + std::to_string(threads));
                    for (int a = 0; a < b.count; ++a) {
                        prime(b.rs[a]);
                        b.batch[a].result = AveragingResult{1.0, 2.0, 3};
                    }
                    averageSharedOrbits(*b.bank, b.batch, b.count, *np.profile,
                                        forced(target, threads));
                    for (int a = 0; a < b.count; ++a) {
                        SCOPED_TRACE("averaging " + std::to_string(a));
                        expectSameBits(want[static_cast<std::size_t>(a)],
                                       sharedOutcome(b, a, *np.profile));
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, SharedOrbits, ::testing::ValuesIn(TARGETS),
                         [](const ::testing::TestParamInfo<VectorTarget>& info) {
                             return std::string(vectorTargetName(info.param));
                         });

// The caller's own work runs exactly once, on every road through a batch:
// none, pooled, and one averaging at a time.
TEST(SharedOrbitsDispatch, CallerWorkRunsOnce)
{
    poolThreads();
    for (const NamedProfile& np : SHARED_PROFILES) {
        for (const int bodies : {0, 1, 2, 5}) {
            for (const int threads : threadCounts()) {
                SCOPED_TRACE(std::string(np.name) + " bodies " + std::to_string(bodies) +
                             " threads " + std::to_string(threads));
                Bank b;
                makeBank(b, *np.profile, Kind::REALISTIC, bodies, 9);
                int calls = 0;
                auto countCall = [&calls] { ++calls; };
                Execution how = forced(VectorTarget::WIDEST, threads);
                how.meanwhile = CallerWork(countCall);
                averageSharedOrbits(*b.bank, b.batch, b.count, *np.profile, how, Sampling::ALL);
                EXPECT_EQ(calls, 1);
            }
        }
    }
}

// Every counts and small cases at once: 0, 1, 2 and 16 bodies, the edges
// of the batch, on the default path the programs take.
TEST(SharedOrbitsDispatch, DefaultPathMatchesReference)
{
    poolThreads();
    for (const int bodies : {0, 1, 2, 3, 16}) {
        SCOPED_TRACE("bodies " + std::to_string(bodies));
        Bank b;
        makeBank(b, DRIFTSYS_PROFILE, Kind::EVERYTHING, bodies, 400 + bodies);
        averageSharedOrbits(*b.bank, b.batch, b.count, DRIFTSYS_PROFILE);
        for (int a = 0; a < b.count; ++a) {
            SCOPED_TRACE("averaging " + std::to_string(a));
            expectSameBits(referenceOf(b, a, DRIFTSYS_PROFILE),
                           sharedOutcome(b, a, DRIFTSYS_PROFILE));
        }
    }
}

// Many small bodies against planets sampled once, as one batch that samples
// only its copy sides (Sampling::COPIES), the way a map of driftbody points
// would run: every averaging is the reference's on its own tables, the
// copies' samples are sampleOrbit's, and the planets' samples are left as
// they were, on the pool and on the calling thread alike.
TEST(SharedOrbitsDispatch, CopiesOnlySamplingLeavesThePerturbersAlone)
{
    poolThreads();
    initConstants();
    const CoreProfile& profile = DRIFTBODY_PROFILE;
    constexpr int BODIES = 6;
    constexpr int PLANETS = 4;
    constexpr int FIRST_PLANET_ORBIT = 61;
    std::mt19937_64 rng(91);
    auto uni = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    Bank b;
    OrbitBank& bank = *b.bank;
    for (int k = 0; k < PLANETS; ++k) {
        const int orbit = FIRST_PLANET_ORBIT + k;
        bank.orbit(orbit) =
            coretest::fromDegrees(uni(4.0, 30.0), uni(0.0, 0.1), uni(0.0, 3.0), uni(0.0, 360.0),
                                  uni(0.0, 360.0), std::pow(10.0, uni(-5.0, -3.0)));
        bank.rhill(orbit) = bank.orbit(orbit).a * uni(0.05, 0.4);
    }
    sampleBankOrbits(bank, FIRST_PLANET_ORBIT, FIRST_PLANET_ORBIT + PLANETS - 1, profile.N,
                     profile.perturberScheme);
    for (int q = 1; q <= BODIES; ++q) {
        BodyTable one;
        one.slot(1) = coretest::fromDegrees(uni(2.0, 35.0), uni(0.0, 0.4), uni(0.0, 30.0),
                                            uni(0.0, 360.0), uni(0.0, 360.0), 0.0);
        makePerturbedCopies(one, profile);
        SharedAveraging& av = b.batch[q - 1];
        av.C = profile.C;
        av.firstPerturber = profile.firstPerturber();
        av.lastPerturber = profile.firstPerturber() + PLANETS - 1;
        av.rs = &b.rs[q - 1];
        for (int c = 1; c <= profile.C; ++c) {
            const int orbit = profile.C * (q - 1) + c;
            bank.orbit(orbit) = one.slot(c);
            av.orbit[c - 1] = orbit;
        }
        for (int k = 0; k < PLANETS; ++k) {
            av.orbit[av.firstPerturber + k - 1] = FIRST_PLANET_ORBIT + k;
        }
    }
    b.count = BODIES;
    // Each averaging on its own tables, every slot sampled by sampleOrbit.
    std::vector<Outcome> want;
    for (int a = 0; a < BODIES; ++a) {
        const SharedAveraging& av = b.batch[a];
        Table t;
        for (int s = 1; s <= av.lastPerturber; ++s) {
            if (s > av.C && s < av.firstPerturber) {
                continue;
            }
            t.bodies.slot(s) = bank.orbit(av.orbit[s - 1]);
            t.bodies.rhill(s) = bank.rhill(av.orbit[s - 1]);
            sampleOrbit(t.bodies, *t.samples, s, profile.N,
                        s <= av.C ? profile.copyScheme : profile.perturberScheme);
        }
        t.last = av.lastPerturber;
        want.push_back(reference(t, profile));
    }
    const OrbitSamples planets = bank.samplesOf(FIRST_PLANET_ORBIT);
    std::vector<Execution> executions;
    for (const int threads : threadCounts()) {
        executions.push_back(forced(VectorTarget::WIDEST, threads));
    }
    executions.push_back(Execution{});
    executions.back().threading = Threading::CALLING_THREAD;
    for (const Execution& how : executions) {
        SCOPED_TRACE(how.threading == Threading::CALLING_THREAD
                         ? std::string("calling thread")
                         : "threads " + std::to_string(how.threads));
        for (int k = 1; k <= profile.C * BODIES; ++k) {
            for (int j = 1; j <= profile.N; ++j) {
                bank.x(k, j) = 7.0;  // stale: the batch must sample the copies afresh
            }
        }
        for (int a = 0; a < BODIES; ++a) {
            prime(b.rs[a]);
        }
        averageSharedOrbits(bank, b.batch, b.count, profile, how, Sampling::COPIES);
        EXPECT_EQ(std::memcmp(&planets, &bank.samplesOf(FIRST_PLANET_ORBIT), sizeof planets), 0)
            << "the planets' samples changed";
        for (int a = 0; a < BODIES; ++a) {
            SCOPED_TRACE("averaging " + std::to_string(a));
            expectSameBits(want[static_cast<std::size_t>(a)], sharedOutcome(b, a, profile));
        }
    }
}

// ------------------------------------------------ on the calling thread

// Many threads at once, each evaluating points of its own on the calling
// thread with its own working stores, single averagings and batches mixed,
// all while the pool runs jobs of its own for another thread: every result
// is the reference's, byte for byte. Any state shared between the calls
// would show as a wrong bit here (and as a race under ThreadSanitizer).
TEST(CallingThread, ConcurrentEvaluationsMatchTheReference)
{
    poolThreads();
    constexpr int THREADS = 6;
    constexpr int ROUNDS = 3;
    const Kind kinds[THREADS] = {Kind::REALISTIC,  Kind::CROSSING,   Kind::COINCIDENT,
                                 Kind::ODD_MASSES, Kind::NON_FINITE, Kind::EVERYTHING};
    std::vector<Table> tables(THREADS);
    std::vector<Outcome> want(THREADS);
    std::vector<Bank> banks(THREADS);
    std::vector<std::vector<Outcome>> wantShared(THREADS);
    for (int k = 0; k < THREADS; ++k) {
        const NamedProfile& np = PROFILES[1 + k % 3];
        makeTable(tables[k], *np.profile, kinds[k], np.maxPlanets - k % 2, 700 + k);
        want[k] = reference(tables[k], *np.profile);
        const NamedProfile& sp = SHARED_PROFILES[k % 3];
        makeBank(banks[k], *sp.profile, kinds[k], k % 3 == 2 ? 4 : 9, 800 + k);
        for (int a = 0; a < banks[k].count; ++a) {
            wantShared[k].push_back(referenceOf(banks[k], a, *sp.profile));
        }
    }
    Execution alone;
    alone.threading = Threading::CALLING_THREAD;
    std::vector<std::vector<Outcome>> got(THREADS);
    std::vector<std::vector<Outcome>> gotShared(THREADS);
    std::vector<std::thread> threads;
    for (int k = 0; k < THREADS; ++k) {
        threads.emplace_back([&, k] {
            const CoreProfile& profile = *PROFILES[1 + k % 3].profile;
            const CoreProfile& shared = *SHARED_PROFILES[k % 3].profile;
            Bank& b = banks[k];
            for (int round = 0; round < ROUNDS; ++round) {
                Outcome o;
                prime(o.rs);
                o.res = averageDisturbingFunction(tables[k].bodies, *tables[k].samples, profile,
                                                  profile.C, profile.firstPerturber(),
                                                  tables[k].last, o.rs, alone);
                finish(o, tables[k], profile);
                got[k].push_back(o);
                for (int a = 0; a < b.count; ++a) {
                    prime(b.rs[a]);
                }
                averageSharedOrbits(*b.bank, b.batch, b.count, shared, alone);
                for (int a = 0; a < b.count; ++a) {
                    gotShared[k].push_back(sharedOutcome(b, a, shared));
                }
            }
        });
    }
    // The pool busy meanwhile on jobs of its own.
    Table pooled;
    makeTable(pooled, DRIFTSYS_PROFILE, Kind::REALISTIC, 15, 799);
    const Outcome wantPooled = reference(pooled, DRIFTSYS_PROFILE);
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("pooled round " + std::to_string(round));
        expectSameBits(wantPooled, fast(pooled, DRIFTSYS_PROFILE, VectorTarget::WIDEST, 0));
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int k = 0; k < THREADS; ++k) {
        SCOPED_TRACE("thread " + std::to_string(k));
        for (int round = 0; round < ROUNDS; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            expectSameBits(want[k], got[k][static_cast<std::size_t>(round)]);
            for (int a = 0; a < banks[k].count; ++a) {
                SCOPED_TRACE("averaging " + std::to_string(a));
                expectSameBits(wantShared[k][static_cast<std::size_t>(a)],
                               gotShared[k][static_cast<std::size_t>(round * banks[k].count + a)]);
            }
        }
    }
}

}  // namespace
