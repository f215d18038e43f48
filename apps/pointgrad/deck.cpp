#include <cmath>
#include <cstdint>

#include "pointgrad.h"
#include "textio/deck.h"
#include "textio/process.h"

namespace pointgrad {

PointInput readPointDeck(textio::DeckTrace* trace)
{
    // Every destination starts at zero, so a null item or a slash leaves 0.
    static textio::DeckReader deck;
    deck.trace = trace;
    PointInput in;
    std::int32_t np = 0;

    textio::openDeck(deck, DECK_NAME);
    textio::readLabel(deck);
    textio::readValues(deck, in.Mcentral);
    textio::readLabel(deck);
    textio::readValues(deck, in.a, in.e, in.i, in.lnod, in.lper);
    textio::readLabel(deck);
    textio::readValues(deck, np);
    if (np > MAX_PLANETS) {
        textio::refuseRead(
            PROGRAM,
            {"number of planets", static_cast<double>(np), "at most 14 planets fit the body table"},
            trace != nullptr);
    }
    textio::readLabel(deck);  // read whatever np is: the deck always has four label lines
    for (int k = 1; k <= np; ++k) {
        PlanetElements& p = in.planets[k - 1];
        textio::readValues(deck, p.a, p.e, p.i, p.lnod, p.lper, p.m);
    }
    textio::closeDeck(deck);
    in.planetCount = np;
    return in;
}

}  // namespace pointgrad
