// driftsys's whole step against its per-planet path, bit for bit: the rates
// and Rsec of every planet from stepRates (each planet sampled once, one
// pool job for all) against mutualRates on the reference path, for 1, 2 and
// many threads and every vector target this processor runs, on planet
// tables from the solar system's kind to coincident orbits, odd masses,
// non-finite elements and e >= 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driftsys.h"
#include "mutual_rates.h"

namespace {

using driftsys::MutualResult;
using driftsys::PlanetTable;
using secular::VectorTarget;

// The run options a program reads under SECDRIFT_REFERENCE=1, whose
// execution drives mutualRates, and a pool big enough to split a step many
// ways even on two cores; stepRates is driven with its target and thread
// count forced.
secular::Execution referencePath;

class ReferencePool : public ::testing::Environment {
public:
    void SetUp() override
    {
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        const std::string threads = std::to_string(std::clamp(cores, 7, 16));
        setenv("SECDRIFT_REFERENCE", "1", 1);
        setenv("SECDRIFT_THREADS", threads.c_str(), 1);
        const secular::RunOptions options = secular::runOptionsFromEnvironment();
        secular::startWorkers(options.threads);
        secular::initConstants();
        referencePath = options.execution();
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ReferencePool);

std::vector<int> threadCounts()
{
    std::vector<int> counts{1, 2, secular::workerThreads()};
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    return counts;
}

const double INF = std::numeric_limits<double>::infinity();

double defaultNan()
{
    volatile double zero = 0.0;
    return zero / zero;
}

enum class Kind {
    REALISTIC,   // planets of the solar system's kind, deck degrees
    COINCIDENT,  // twins: every sample of one planet on the other's, d = 0
    ODD_MASSES,  // zero, negative, infinite and NaN masses
    NON_FINITE,  // NaN and infinite elements, e = 0, i = 0
    HYPERBOLIC,  // e >= 1: non-finite weights and square roots
};

const char* kindName(Kind k)
{
    switch (k) {
        case Kind::REALISTIC:
            return "realistic";
        case Kind::COINCIDENT:
            return "coincident";
        case Kind::ODD_MASSES:
            return "odd_masses";
        case Kind::NON_FINITE:
            return "non_finite";
        case Kind::HYPERBOLIC:
            return "hyperbolic";
    }
    return "?";
}

PlanetTable makePlanets(Kind kind, int np, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    auto uni = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    PlanetTable t;
    t.np = np;
    for (int p = 1; p <= np; ++p) {
        secular::DegreeElements& pl = t.planet(p);
        pl = {uni(0.3, 50.0),  uni(0.001, 0.25), uni(0.1, 20.0),
              uni(0.0, 360.0), uni(0.0, 360.0),  std::pow(10.0, uni(-9.0, -3.0))};
        if (kind == Kind::COINCIDENT && p > 1 && pick(2) == 0) {
            pl = t.planet(p - 1);
        }
        if (kind == Kind::ODD_MASSES && pick(2) == 0) {
            const double masses[] = {0.0, -0.0, -2e-4, INF, -INF, defaultNan(), 4.9e-324};
            pl.m = masses[pick(static_cast<int>(std::size(masses)))];
        }
        if (kind == Kind::NON_FINITE && pick(2) == 0) {
            switch (pick(6)) {
                case 0:
                    pl.e = 0.0;
                    break;
                case 1:
                    pl.i = 0.0;
                    break;
                case 2:
                    pl.a = INF;
                    break;
                case 3:
                    pl.lnod = defaultNan();
                    break;
                case 4:
                    pl.e = defaultNan();
                    break;
                default:
                    pl.a = 0.0;
                    break;
            }
        }
        if (kind == Kind::HYPERBOLIC && pick(2) == 0) {
            pl.e = pick(3) == 0 ? 1.0 : uni(1.0, 3.0);
        }
    }
    return t;
}

// Byte for byte: -0 against +0 and every NaN payload count.
void expectSameBits(const MutualResult& want, const MutualResult& got)
{
    EXPECT_EQ(std::memcmp(&want.rates, &got.rates, sizeof want.rates), 0) << "rates differ";
    EXPECT_EQ(std::memcmp(&want.Rsec, &got.Rsec, sizeof want.Rsec), 0) << "Rsec differs";
}

struct Tables {
    driftsys::CoreTables core;
    driftsys::StepTables step;
};

Tables& tables()
{
    static auto t = std::make_unique<Tables>();
    return *t;
}

const VectorTarget TARGETS[] = {VectorTarget::SCALAR, VectorTarget::SSE2, VectorTarget::AVX2,
                                VectorTarget::AVX512};

class WholeStep : public ::testing::TestWithParam<VectorTarget> {};

TEST_P(WholeStep, EveryPlanetMatchesMutualRatesOnTheReferencePath)
{
    const VectorTarget target = GetParam();
    if (!secular::vectorTargetAvailable(target)) {
        GTEST_SKIP() << secular::vectorTargetName(target) << " not available on this processor";
    }
    ASSERT_TRUE(referencePath.reference);
    Tables& t = tables();
    for (const Kind kind : {Kind::REALISTIC, Kind::COINCIDENT, Kind::ODD_MASSES, Kind::NON_FINITE,
                            Kind::HYPERBOLIC}) {
        // None, one, two, a few and the most a deck may hold.
        for (const int np : {0, 1, 2, 5, driftsys::MAX_PLANETS}) {
            SCOPED_TRACE(std::string(kindName(kind)) + " np " + std::to_string(np));
            const PlanetTable planets =
                makePlanets(kind, np, static_cast<std::uint64_t>(np * 10 + static_cast<int>(kind)));
            const double Mcentral = 1.0;
            std::vector<MutualResult> want;
            for (int p = 1; p <= np; ++p) {
                want.push_back(driftsys::mutualRates(p, planets, Mcentral, t.core, referencePath));
            }
            for (const int threads : threadCounts()) {
                SCOPED_TRACE("threads " + std::to_string(threads));
                MutualResult got[driftsys::TABLE_ENTRIES];
                secular::Execution how;
                how.target = target;
                how.threads = threads;
                driftsys::stepRates(planets, Mcentral, t.step, got, how);
                for (int p = 1; p <= np; ++p) {
                    SCOPED_TRACE("planet " + std::to_string(p));
                    expectSameBits(want[static_cast<std::size_t>(p - 1)], got[p - 1]);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, WholeStep, ::testing::ValuesIn(TARGETS),
                         [](const ::testing::TestParamInfo<VectorTarget>& info) {
                             return std::string(secular::vectorTargetName(info.param));
                         });

// The step the program takes under SECDRIFT_REFERENCE=1 (the batch on the
// reference path) and by default both keep to the per-planet reference.
TEST(WholeStepDispatch, ReferenceAndDefaultPathsMatchMutualRates)
{
    Tables& t = tables();
    const PlanetTable planets = makePlanets(Kind::COINCIDENT, 7, 77);
    for (const secular::Execution& how : {referencePath, secular::Execution{}}) {
        SCOPED_TRACE(how.reference ? "reference path" : "default path");
        MutualResult got[driftsys::TABLE_ENTRIES];
        driftsys::stepRates(planets, 1.0, t.step, got, how);
        for (int p = 1; p <= planets.np; ++p) {
            SCOPED_TRACE("planet " + std::to_string(p));
            expectSameBits(driftsys::mutualRates(p, planets, 1.0, t.core, referencePath),
                           got[p - 1]);
        }
    }
}

}  // namespace
