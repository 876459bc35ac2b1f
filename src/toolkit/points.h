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

// A pen or finger at rest still reports samples, and their jitter, summed as
// path, would read as directions. While a stroke is drawn, a sample nearer
// than this share of the live reading's finest spacing to the last one kept
// is passed over: a quarter of 4 pixels is one pixel, so that every step of
// a whole pixel is kept.
constexpr double still_spacing_share = 0.25;

// Whether a step of this length from the last sample kept moves the pen.
inline bool moves(double step, double still) {
  return step > 0 && step >= still && std::isfinite(step);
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
