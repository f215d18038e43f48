// driftsys: start-up, the deck, zero rates and clock, the evolution, the
// normal end — in that fixed order.
#include "driftsys.h"
#include "textio/process.h"

int main()
{
    textio::startUp();
    secular::initConstants();

    // The run state holds the core's tables (the samples alone are 320 KB).
    static driftsys::SystemRun run;
    run.lastRsec = 0.0;
    driftsys::readSystemDeck(run.planets, run.settings);
    for (secular::RateSet& r : run.rates) {
        r = secular::RateSet{};
    }
    run.t = 0.0;
    driftsys::evolveSystem(run);
    textio::stopRun();
}
