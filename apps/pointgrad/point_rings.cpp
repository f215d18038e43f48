// pointgrad's record under Gauss's rings.
#include <limits>

#include "point.h"
#include "secular/rings.h"

namespace pointgrad {

Refusal orbitsMeet(int planet)
{
    return {"the planet whose orbit the small body's meets", static_cast<double>(planet),
            "the rings need orbits that keep apart; --averaging sampled averages any orbits"};
}

PointRecord evaluatePointRings(const PointInput& input, Refusal& meets)
{
    using secular::DEG;
    const secular::ElementSet body{input.a,          input.e,          DEG * input.i,
                                   DEG * input.lnod, DEG * input.lper, 0.0};
    const int count = input.planetCount > 0 ? input.planetCount : 0;
    secular::Ring rings[MAX_POINT_PLANETS];
    for (int p = 0; p < count; ++p) {
        const PlanetElements& pl = input.planets[p];
        const secular::ElementSet el{pl.a, pl.e, DEG * pl.i, DEG * pl.lnod, DEG * pl.lper, pl.m};
        rings[p] = secular::makeRing(el, secular::GAUSS_K2 * pl.m);
    }
    const secular::RingQuadrature quadrature{};
    const double gm = secular::GAUSS_K2 * input.Mcentral;  // n a^2 from Mcentral alone
    const secular::RingDrift drift = secular::ringDrift(body, gm, rings, count, quadrature);
    const secular::RateSet rates = secular::ringRates(body, gm, drift);
    // Rsec summed in deck order, as the sampled Rsec is.
    double Rsec = 0.0;
    meets = Refusal{};
    for (int p = 0; p < count; ++p) {
        const secular::RingPotential pot = secular::ringPotential(body, rings[p], quadrature);
        if (!pot.converged && !meets.refused()) meets = orbitsMeet(p + 1);
        Rsec = Rsec + pot.R;
    }
    if (!drift.converged && !meets.refused()) meets = orbitsMeet(0);
    // The rings have no pair terms, hence no largest one: R/Rmax is not
    // computed, a not-a-number.
    return pointRecord(body, ratesWithTerms(input, body, rates), Rsec,
                       std::numeric_limits<double>::quiet_NaN());
}

}  // namespace pointgrad
