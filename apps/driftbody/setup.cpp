// The set-up after the deck: Hill radii, the planets' samples, and the
// output file with its header — in that order, so that a deck error has
// ended the run before "driftbody.sal" is touched.
#include <cmath>

#include "driftbody.h"
#include "secular/crmath.h"
#include "textio/process.h"
#include "textio/record_sink.h"

namespace driftbody {

void preparePlanets(CoreTables& core, const RunSettings& settings)
{
    const secular::CoreProfile& profile = secular::DRIFTBODY_PROFILE;
    secular::BodyTable& bodies = core.bodies;
    const int last = settings.lastPlanetSlot();

    // r_H = a*(m/(3(M+m)))^(1/3) (Murray & Dermott, eq. 3.75). The quotient is
    // taken as m/(M + m) and then divided by 3, and the exponent is the
    // double nearest one third rather than an exact cube root: the
    // close-approach flag at the edge of a Hill sphere depends on both.
    const double third = 1.0 / 3.0;
    for (int s = FIRST_PLANET_SLOT; s <= last; ++s) {
        const secular::ElementSet& pl = bodies.slot(s);
        const double q = pl.m / (settings.Mcentral + pl.m) / 3.0;
        bodies.rhill(s) = secular::crmath::pow(q, third) * pl.a;
    }

    // The planets never move: sampled once here in mean longitude, they
    // serve every step's averaging.
    for (int s = FIRST_PLANET_SLOT; s <= last; ++s) {
        secular::sampleOrbit(bodies, core.samples, s, profile.N, profile.perturberScheme);
    }
}

void openBodyOutput(textio::FixedColumnSink& file)
{
    textio::openAppend(OUTPUT_NAME);
    // One blank and the thirteen labels, one per record field.
    file.commitFreeLine(HEADER_FIRST, HEADER_SECOND);
}

}  // namespace driftbody
