// template_matchers.h - two published template recognisers, written from
// their descriptions, for comparing travik with them on the same strokes:
//
//   $1 (Wobbrock, Wilson and Li, UIST 2007): resample to 64 points, rotate
//   the indicative angle (centroid to first point) to 0, scale to a square,
//   move the centroid to the origin; the distance to a template is the mean
//   point-to-point distance at the best rotation, found by golden-section
//   search over +-45 degrees down to 2 degrees.
//
//   Protractor (Li, CHI 2010): resample to 16 points, move the centroid to
//   the origin, rotate the indicative angle to 0, a vector of unit length;
//   the distance to a template is the angle between the vectors at the best
//   rotation, which has a closed form.
//
// Both are rotation invariant, as published. Templates are kept in the
// order they are added; the nearest wins, ties to the earlier one.
#ifndef TRAVIK_GESTURE_TEMPLATE_MATCHERS_H
#define TRAVIK_GESTURE_TEMPLATE_MATCHERS_H

#include <vector>

#include "travik_stroke.h"

enum class template_method { one_dollar, protractor };

// The templates of one method: each a normalised shape, flattened as
// x0 y0 x1 y1 ..., with the label it was added with.
struct template_matcher {
  template_method method;
  std::vector<std::vector<double>> shapes;
  std::vector<int> labels;
};

// A matcher of `method` without templates.
template_matcher make_template_matcher(template_method method);

// Adds the stroke points[0 .. count-1] as a template of `label`. Samples
// with a coordinate that is not finite are skipped; a stroke without length
// adds nothing.
void add_template(template_matcher* matcher, int label, const stroke_point* points, int count);

// The label of the template nearest to the stroke, or -1 when there is no
// template or the stroke has no length.
int match_template(const template_matcher& matcher, const stroke_point* points, int count);

// The name of the method for reports: "$1" or "Protractor".
const char* template_method_name(template_method method);

#endif
