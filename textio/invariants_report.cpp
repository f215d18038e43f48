// The programs' lines of the conserved quantities (textio/invariants_report.h).
#include "textio/invariants_report.h"

#include <cmath>
#include <cstdio>

namespace textio {

std::string systemInvariantsText(const secular::SystemInvariants& v)
{
    char s[400];
    std::snprintf(s, sizeof s,
                  "L = (%.17g, %.17g, %.17g) Msun AU^2/day, AMD = %.17g Msun AU^2/day, H = %.17g "
                  "Msun AU^2/day^2%s",
                  v.L[0], v.L[1], v.L[2], v.amd, v.energy,
                  v.energyComplete ? "" : " (H leaves out a term whose potential is not known)");
    return s;
}

std::string bodyInvariantsText(const secular::BodyInvariants& v)
{
    char s[400];
    std::snprintf(s, sizeof s,
                  "h = (%.17g, %.17g, %.17g) AU^2/day, h_axis = %.17g AU^2/day, E = %.17g "
                  "AU^2/day^2%s",
                  v.h[0], v.h[1], v.h[2], v.hAxis, v.energy,
                  v.energyComplete ? "" : " (E leaves out a term whose potential is not known)");
    return s;
}

void reportSystemInvariants(const char* program, const char* who,
                            const secular::SystemInvariants& a, double t0,
                            const secular::SystemInvariants& b, double t1)
{
    std::fprintf(stderr, "%s: report: %sstart t = %.17g yr: %s\r\n", program, who, t0,
                 systemInvariantsText(a).c_str());
    std::fprintf(stderr, "%s: report: %send t = %.17g yr: %s\r\n", program, who, t1,
                 systemInvariantsText(b).c_str());
    const double size = std::sqrt(a.L[0] * a.L[0] + a.L[1] * a.L[1] + a.L[2] * a.L[2]);
    const double dL =
        std::sqrt((b.L[0] - a.L[0]) * (b.L[0] - a.L[0]) + (b.L[1] - a.L[1]) * (b.L[1] - a.L[1]) +
                  (b.L[2] - a.L[2]) * (b.L[2] - a.L[2]));
    std::fprintf(stderr,
                 "%s: report: %srelative changes: |dL|/|L| = %.3e, dAMD/AMD = %.3e, "
                 "dH/|H| = %.3e\r\n",
                 program, who, dL / size, (b.amd - a.amd) / a.amd,
                 (b.energy - a.energy) / std::fabs(a.energy));
    std::fflush(stderr);
}

void reportBodyInvariants(const char* program, const secular::BodyInvariants& a, double t0,
                          const secular::BodyInvariants& b, double t1, const char* conserved)
{
    std::fprintf(stderr, "%s: report: body: start t = %.17g yr: %s\r\n", program, t0,
                 bodyInvariantsText(a).c_str());
    std::fprintf(stderr, "%s: report: body: end t = %.17g yr: %s\r\n", program, t1,
                 bodyInvariantsText(b).c_str());
    const double size = std::sqrt(a.h[0] * a.h[0] + a.h[1] * a.h[1] + a.h[2] * a.h[2]);
    std::fprintf(stderr,
                 "%s: report: body: relative changes: dE/|E| = %.3e, dh_axis/|h| = %.3e; "
                 "conserved: %s\r\n",
                 program, (b.energy - a.energy) / std::fabs(a.energy), (b.hAxis - a.hAxis) / size,
                 conserved);
    std::fflush(stderr);
}

}  // namespace textio
