// What the stroke and live modules both ask of a pointer sample.
#ifndef TRAVIK_TOOLKIT_POINTS_H
#define TRAVIK_TOOLKIT_POINTS_H

#include <cmath>

#include "travik_stroke.h"

namespace {

// Samples with a NaN or infinite coordinate are skipped wherever strokes are read.
inline bool finite_point(stroke_point point) {
  return std::isfinite(point.x) && std::isfinite(point.y);
}

}  // namespace

// stroke_angles, and when `along` is not null, the path length it measured
// (in its own unit, the samples' times a power of two) up to each sample:
// along[k] for points[k], a sample passed over taking the length of the last
// one kept, so the whole length is along[num_points - 1]; 0 throughout for a
// stroke without length.
int stroke_angles_along(const stroke_point* points, int num_points, int count, bool y_down,
                        double* angles, double* along);

#endif
