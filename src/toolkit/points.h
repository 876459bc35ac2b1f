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

#endif
