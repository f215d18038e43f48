// Orbit sampling shared among the worker threads, for the core's own tests
// of the pool (no program samples whole tables of slots this way: the
// averagings sample in the same job as their pair sums).
#pragma once

#include "secular/core.h"

namespace secular {

// sampleOrbit(slot, N, scheme) for slot = firstSlot..lastSlot, the slots
// shared among the pool's threads as `how` allows: the same samples, bit
// for bit, as the plain loop (each slot is sampled on its own).
void sampleOrbits(const BodyTable& bodies, OrbitSamples& samples, int firstSlot, int lastSlot,
                  int N, SamplingScheme scheme, const Execution& how = {});
// The same for orbits first..last of the bank.
void sampleBankOrbits(OrbitBank& bank, int first, int last, int N, SamplingScheme scheme,
                      const Execution& how = {});

}  // namespace secular
