// The output file: a header naming columns and units, one row per point in
// shortest round-trip numbers, written through a part file that a killed
// run continues and a finished run turns into the output in one rename.
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "secmap.h"
#include "textio/process.h"

namespace secmap {

std::string shortest(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

pointgrad::PointRecord printedElements(const pointgrad::PointInput& in)
{
    using secular::DEG;
    const secular::ElementSet core =
        secular::coreElements({in.a, in.e, in.i, in.lnod, in.lper, 0.0});
    pointgrad::PointRecord r;
    r.a = core.a;
    r.e = core.e;
    r.i = core.i / DEG;
    r.lnod = core.lnod / DEG;
    r.lper = core.lper / DEG;
    return r;
}

const RateUnits* rateUnitsNamed(const std::string& name)
{
    static constexpr RateUnits deg = RateUnits::deg, arcsec = RateUnits::arcsec;
    if (name == "deg") return &deg;
    if (name == "arcsec") return &arcsec;
    return nullptr;
}

// A proper map's columns after the rates (dg and ds in arcsec/yr).
const char* const PROPER_COLUMNS = ",g_arcsec_per_yr,s_arcsec_per_yr,e_proper,sini_proper,dg,ds";

std::string headerLine(const MapSpec& spec)
{
    std::string h;
    for (const std::string& c : spec.carried)
        h += c + ",";
    if (spec.units == RateUnits::arcsec) {
        h += "a_AU,e,i_deg,lnod_deg,lper_deg,dedt_per_yr,didt_arcsec_per_yr,"
             "dlnoddt_arcsec_per_yr,dlperdt_arcsec_per_yr,dMrdt_rad_per_day,"
             "Rsec_AU2_per_day2,ratio";
    } else {
        h += "a_AU,e,i_deg,lnod_deg,lper_deg,dedt_per_yr,didt_deg_per_yr,dlnoddt_deg_per_yr,"
             "dlperdt_deg_per_yr,dMrdt_rad_per_day,Rsec_AU2_per_day2,ratio";
    }
    if (spec.proper.on) h += PROPER_COLUMNS;
    return h + "\n";
}

std::string rowPrefix(const MapSpec& spec, std::size_t k, const pointgrad::PointRecord& r)
{
    std::string s;
    if (!spec.carried.empty()) s = spec.carriedText[k] + ",";
    for (double v : {r.a, r.e, r.i, r.lnod, r.lper})
        s += shortest(v) + ",";
    return s;
}

std::string rowLine(const MapSpec& spec, std::size_t k, const pointgrad::PointRecord& r,
                    bool refused, const double* proper)
{
    std::string s = rowPrefix(spec, k, r);
    if (refused) return s + std::string(static_cast<std::size_t>(spec.rowValues() - 1), ',') + "\n";
    // One multiplication of the core's degree rate: the shortest text of the
    // product, which may differ in its last digit from 3600 times the
    // degree rate's own shortest text.
    const double angle = spec.units == RateUnits::arcsec ? ARCSEC_PER_DEG : 1.0;
    s += shortest(r.dedt) + "," + shortest(r.didt * angle) + "," + shortest(r.dlnoddt * angle) +
         "," + shortest(r.dlperdt * angle) + "," + shortest(r.dMrdt) + "," + shortest(r.Rsec) +
         "," + shortest(r.ratio);
    if (spec.proper.on) {
        for (int j = 0; j < PROPER_VALUES; ++j)
            s += "," + shortest(proper[j]);
    }
    return s + "\n";
}

namespace {

struct Fnv {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (std::size_t k = 0; k < n; ++k)
            h = (h ^ b[k]) * 1099511628211ull;
    }
    void text(const std::string& s) { bytes(s.data(), s.size() + 1); }
    void number(double v) { bytes(&v, sizeof v); }
};

}  // namespace

std::uint64_t fnv1a(const void* data, std::size_t n)
{
    Fnv f;
    f.bytes(data, n);
    return f.h;
}

std::uint64_t fingerprint(const MapSpec& spec, const std::string& averaging)
{
    Fnv f;
    f.text("secmap map 1");
    f.text(averaging);
    f.text(headerLine(spec));
    f.number(spec.base.Mcentral);
    f.bytes(&spec.base.planetCount, sizeof spec.base.planetCount);
    for (int k = 0; k < spec.base.planetCount; ++k) {
        const pointgrad::PlanetElements& p = spec.base.planets[k];
        for (double v : {p.a, p.e, p.i, p.lnod, p.lper, p.m})
            f.number(v);
    }
    // The terms only when some are in force: every map made before they
    // existed keeps its fingerprint, and so its restart.
    if (!spec.base.terms.empty()) f.text(secular::termsFingerprint(spec.base.terms));
    // Likewise the units, only when they are not the default degrees.
    if (spec.units != RateUnits::deg) f.text("units arcsec");
    // And the evolution of a proper map: all that decides its values.
    if (spec.proper.on) {
        const ProperSettings& p = spec.proper;
        f.text("proper");
        f.number(p.span);
        f.bytes(&p.records, sizeof p.records);
        f.text(p.method == secular::IntegrationMethod::RK4          ? "rk4"
               : p.method == secular::IntegrationMethod::SYMPLECTIC ? "symplectic"
                                                                    : "adaptive");
        f.text(p.toleranceGiven ? shortest(p.tolerance) : "default");
        f.bytes(&p.analysis.terms, sizeof p.analysis.terms);
        f.bytes(&p.analysis.windowOrder, sizeof p.analysis.windowOrder);
    }
    for (std::size_t k = 0; k < spec.size(); ++k) {
        const MapSpec::Body b = spec.body(k);
        for (double v : {b.a, b.e, b.i, b.lnod, b.lper})
            f.number(v);
        if (!spec.carried.empty()) f.text(spec.carriedText[k]);
    }
    return f.h;
}

}  // namespace secmap
