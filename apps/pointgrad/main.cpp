// pointgrad: header, deck, copies, sampling, averaging, partials, rates,
// record — in that fixed order. The header goes out and the file is closed
// before the deck is opened, so a run that fails on its deck still leaves it.
#include "pointgrad.h"
#include "textio/process.h"

int main() {
  textio::startUp();
  secular::initConstants();

  // The tables are large (the samples alone are 320 KB): static storage.
  static secular::BodyTable bodies;
  static secular::OrbitSamples samples;
  static secular::RsecMatrix rs;

  pointgrad::writePointHeader();
  const pointgrad::PointDeck deck = pointgrad::readPointDeck(bodies);
  const secular::CoreProfile& profile = secular::POINTGRAD_PROFILE;
  const int lastPerturber = deck.np + 6;

  secular::makePerturbedCopies(bodies, profile);
  pointgrad::refuseUnsolvableOrbits(bodies, lastPerturber > 6 ? lastPerturber : 6);
  const secular::Evaluation result =
      secular::evaluateSecular(bodies, samples, rs, profile, lastPerturber, deck.Mcentral, true);
  pointgrad::writePointRecord(bodies.slot(1), result);
  textio::stopRun();
}
