// The deck reader under each program's deck layout: the same sequence of
// label lines and value reads as the program, into tables of the program's
// own capacity, with its refusal of too many planets before any planet is
// read. One target per program (deck_pointgrad.cpp, deck_driftbody.cpp,
// deck_driftsys.cpp) so that each keeps a corpus of its own decks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

enum class DeckProgram { POINTGRAD, DRIFTBODY, DRIFTSYS };

// Reads `data` as a deck of `program`. Every input must end in one of three
// ways: read to its end, refused for its planet count, or a well-formed
// failure report with the deck's descriptor closed.
void fuzzDeck(DeckProgram program, const std::uint8_t* data, std::size_t size);

}  // namespace fuzzing
