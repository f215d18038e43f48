// The rate models each averaging method's registry entry points to
// (secular/model.h): one file per method.
#pragma once

#include "secular/model.h"

namespace secular {

// sampled_method.cpp: the sampled pair sums.
std::unique_ptr<FixedPlanetRates> sampledFixedPlanets(std::span<const ElementSet> planets,
                                                      double centralMass);

BodyEvaluation sampledPoint(const ElementSet& body, std::span<const ElementSet> planets,
                            double centralMass, PointTables* tables, const Execution& how);
std::unique_ptr<MutualRates> sampledMutual(std::span<const ElementSet> bodies, double centralMass);

// rings_method.cpp: Gauss's rings.
std::unique_ptr<FixedPlanetRates> ringFixedPlanets(std::span<const ElementSet> planets,
                                                   double centralMass);
BodyEvaluation ringPoint(const ElementSet& body, std::span<const ElementSet> planets,
                         double centralMass, PointTables* tables, const Execution& how);
std::unique_ptr<MutualRates> ringMutual(std::span<const ElementSet> bodies, double centralMass);

}  // namespace secular
