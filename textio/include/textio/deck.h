// The deck reader: label lines and free-form value reads from the one input
// deck of a program, connected on unit 1. Every failure is fatal and goes to
// fatalIoError with its operation word; there is no recovery path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace textio {

inline constexpr std::size_t DECK_BUFFER = 64 * 1024;  // bytes read from the file at a time
inline constexpr std::size_t LABEL_WIDTH = 50;        // the label field (never used by a program)

// The deck connection. Fixed capacity: reading allocates nothing.
struct DeckReader {
  int fd = -1;                           // the open deck
  unsigned char buffer[DECK_BUFFER];     // bytes read but not yet consumed
  std::size_t pos = 0, len = 0;          // consumed / filled positions in buffer
  bool fileEnded = false;                // the file (or a 0x1A byte) has been reached
  int readError = 0;                     // errno of a failed read, 0 if none
  int pushedBack = -2;                   // one character pushed back (-2: none, -1: end of file)
  char label[LABEL_WIDTH] = {};          // the last label line's positions 27..76
};

// One destination of a value read: a double or a 32-bit signed integer.
struct ValueDest {
  enum class Kind { REAL, INTEGER };
  Kind kind;
  void* target;
};
inline ValueDest asReal(double& v) { return {ValueDest::Kind::REAL, &v}; }
inline ValueDest asInteger(std::int32_t& v) { return {ValueDest::Kind::INTEGER, &v}; }

// Opens the deck, which must already exist (status "old"); it is only read.
void openDeck(DeckReader& deck, const char* name);
// Consumes exactly one label line (layout "(A76)").
void readLabel(DeckReader& deck);
// One free-form value read into dests[0..count-1], in order.
void readValues(DeckReader& deck, const ValueDest* dests, std::size_t count);
// Closes the deck and disconnects unit 1; anything left in the file is ignored.
void closeDeck(DeckReader& deck);

namespace detail {
inline ValueDest toDest(double& v) { return asReal(v); }
inline ValueDest toDest(std::int32_t& v) { return asInteger(v); }
}  // namespace detail

// readValues(deck, a, e, i, lnod, lper) for doubles and int32_t destinations.
template <class... T>
  requires(sizeof...(T) > 0 &&
           ((std::is_same_v<T, double> || std::is_same_v<T, std::int32_t>) && ...))
void readValues(DeckReader& deck, T&... values) {
  const ValueDest dests[] = {detail::toDest(values)...};
  readValues(deck, dests, sizeof...(T));
}

}  // namespace textio
