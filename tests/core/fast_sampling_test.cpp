// Orbit sampling shared among the worker threads against the plain loop of
// sampleOrbit: the whole sample store must come out the same bytes.
#include "sampling_fast.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace secular;

namespace {

TEST(FastSampling, SharedSlotsMatchThePlainLoopBitForBit)
{
    initConstants();
    startWorkers(8);
    std::mt19937_64 rng(2024);
    auto uni = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    for (const SamplingScheme scheme :
         {SamplingScheme::MEAN_LONGITUDE, SamplingScheme::TRUE_ANOMALY}) {
        for (const int N : {3, 100, 400}) {
            SCOPED_TRACE("N " + std::to_string(N));
            BodyTable bodies;
            for (int s = 1; s <= BODY_SLOTS; ++s) {
                bodies.slot(s) =
                    coretest::fromDegrees(uni(0.3, 40.0), uni(0.0, 0.9), uni(0.0, 180.0),
                                          uni(-360.0, 360.0), uni(-360.0, 720.0), 1e-5);
            }
            auto plain = coretest::makeSamples();
            auto shared = coretest::makeSamples();
            for (int s = 2; s <= 17; ++s) {
                sampleOrbit(bodies, *plain, s, N, scheme);
            }
            sampleOrbits(bodies, *shared, 2, 17, N, scheme);
            EXPECT_EQ(std::memcmp(plain.get(), shared.get(), sizeof(OrbitSamples)), 0);
            sampleOrbits(bodies, *shared, 5, 4, N, scheme);  // no slot: nothing changes
            EXPECT_EQ(std::memcmp(plain.get(), shared.get(), sizeof(OrbitSamples)), 0);
        }
    }
}

// A slot sampled in parts, in any order, is the slot sampled whole.
TEST(FastSampling, PartsMakeTheWholeSlotBitForBit)
{
    initConstants();
    BodyTable bodies;
    bodies.slot(3) = coretest::fromDegrees(2.7, 0.4, 12.0, 80.0, 600.0, 1e-6);
    for (const SamplingScheme scheme :
         {SamplingScheme::MEAN_LONGITUDE, SamplingScheme::TRUE_ANOMALY}) {
        for (const int N : {1, 5, 100, 400}) {
            SCOPED_TRACE("N " + std::to_string(N));
            auto whole = coretest::makeSamples();
            auto parts = coretest::makeSamples();
            sampleOrbit(bodies, *whole, 3, N, scheme);
            const int length = (N + 2) / 3;
            for (int first = 1 + (N - 1) / length * length; first >= 1; first -= length) {
                const int last = first + length - 1 < N ? first + length - 1 : N;
                sampleOrbitPart(bodies, *parts, 3, N, scheme, first, last);
            }
            EXPECT_EQ(std::memcmp(whole.get(), parts.get(), sizeof(OrbitSamples)), 0);
        }
    }
}

}  // namespace
