// pointgrad: Rsec, the five secular rates and Rsec/Rmax of one small body at
// one set of elements, perturbed by up to 14 planets.
#pragma once

#include "secular/core.h"

namespace pointgrad {

inline constexpr const char* PROGRAM = "pointgrad";
inline constexpr const char* DECK_NAME = "pointgrad.ent";
inline constexpr const char* OUTPUT_NAME = "pointgrad.sal";
inline constexpr int MAX_PLANETS = secular::BODY_SLOTS - 6;  // slots 7..20

// What the deck gives besides the body table.
struct PointDeck {
  double Mcentral = 0.0;  // central mass, solar masses
  int np = 0;             // planets in slots 7..np+6 (np <= 0: none)
};

// Reads "pointgrad.ent": slot 1 (angles as DEG*degrees) and the planets.
PointDeck readPointDeck(secular::BodyTable& bodies);
// Refuses a deck whose orbits Kepler's equation cannot be solved for.
void refuseUnsolvableOrbits(const secular::BodyTable& bodies, int lastSlot);

// Appends the header line to "pointgrad.sal" and closes it again.
void writePointHeader();
// Appends the one record to "pointgrad.sal" and closes it again.
void writePointRecord(const secular::ElementSet& body, const secular::Evaluation& result);

}  // namespace pointgrad
