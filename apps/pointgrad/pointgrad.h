// pointgrad: Rsec, the five secular rates and Rsec/Rmax of one small body at
// one set of elements, perturbed by up to 14 planets.
#pragma once

#include "point.h"
#include "textio/deck.h"
#include "textio/record_sink.h"

namespace pointgrad {

inline constexpr const char* PROGRAM = "pointgrad";
inline constexpr const char* DECK_NAME = "pointgrad.ent";
inline constexpr const char* OUTPUT_NAME = "pointgrad.sal";
inline constexpr int MAX_PLANETS = MAX_POINT_PLANETS;  // slots 7..20

// Reads "pointgrad.ent": the central mass, the body and the planets, angles
// in degrees as written. More than 14 planets are refused at once. `trace`,
// when given, watches the reads for --check.
PointInput readPointDeck(textio::DeckTrace* trace = nullptr);

// --check: leaves the I/O state as the header write would, without touching
// the output file, so a deck failure reports as in a run.
void skipPointHeader();
// --check: reads the deck as readPointDeck does and prints it as read with
// its warnings; exit 0 clean, 4 warnings. A deck a run refuses gets the
// run's refusal after the listing, one whose reading fails the line where it
// stopped, what was due there and the likely cause (exit 5).
[[noreturn]] void checkPointDeck(std::span<const secular::RateTermUse> terms = {});

// Appends the header line to "pointgrad.sal" through `file`, the run's
// record sink, and closes it again.
void writePointHeader(textio::FixedColumnSink& file);
// Appends the one record to "pointgrad.sal" through `file` and closes it again.
void writePointRecord(textio::FixedColumnSink& file, const PointRecord& record);

}  // namespace pointgrad
