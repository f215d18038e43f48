// A grid map's points, made when they are asked for: point k's five indices
// are k's digits in the mixed radix of the axes' step counts (lper the
// fastest digit), and each value is gridValue's. Axes of up to CACHED_STEPS
// values keep them (a few hundred kilobytes at most); a longer axis makes
// each value again, which costs a formatting and a parse per point, nothing
// beside a point's evaluation.
#include "secmap.h"

namespace secmap {

void MapSpec::setGrid(const Axis (&gridAxes)[5])
{
    grid = true;
    bodies.clear();
    gridPoints = 1;
    for (int j = 0; j < 5; ++j) {
        axes[j] = gridAxes[j];
        gridPoints *= static_cast<std::size_t>(axes[j].steps);
        axes[j].values.clear();
        if (axes[j].steps <= CACHED_STEPS) {
            axes[j].values.reserve(static_cast<std::size_t>(axes[j].steps));
            for (int k = 0; k < axes[j].steps; ++k)
                axes[j].values.push_back(gridValue(axes[j].from, axes[j].to, axes[j].steps, k));
        }
    }
}

MapSpec::Body MapSpec::body(std::size_t k) const
{
    if (!grid) return bodies[k];
    double v[5];
    std::size_t rest = k;
    for (int j = 4; j >= 0; --j) {
        const Axis& ax = axes[j];
        const std::size_t steps = static_cast<std::size_t>(ax.steps);
        const int index = static_cast<int>(rest % steps);
        rest /= steps;
        v[j] = ax.values.empty() ? gridValue(ax.from, ax.to, ax.steps, index)
                                 : ax.values[static_cast<std::size_t>(index)];
    }
    return {v[0], v[1], v[2], v[3], v[4]};
}

}  // namespace secmap
