/*
 * Labels a pointer stroke with its nearest stored template, by one of two published methods. A
 * stroke first loses its samples that are not finite, then shape_of turns it into a flat list of
 * normalised coordinates. add_template stores that list; match_template builds it once for the
 * candidate and measures it against each stored one. Candidate and templates must share one
 * method, because the lists differ in length (128 and 32 numbers) and the distance functions walk
 * both by one index. Both entry points turn away strokes without length, on which the divisions in
 * the helpers rely.
 */
#include "template_matchers.h"

#include <cmath>

namespace {

constexpr int one_dollar_points = 64;
constexpr int protractor_points = 16;
constexpr double square_size = 250;
constexpr double degree = 3.14159265358979323846 / 180;
constexpr double search_range = 45 * degree;
constexpr double search_threshold = 2 * degree;
constexpr double golden_ratio = 0.61803398874989485;  // (sqrt(5) - 1) / 2

struct point {
  double x;
  double y;
};

using path = std::vector<point>;

path finite_points(const stroke_point* points, int count) {
  path kept;
  for (int i = 0; i < count; ++i)
    if (std::isfinite(points[i].x) && std::isfinite(points[i].y))
      kept.push_back(point{points[i].x, points[i].y});
  return kept;
}

double path_length(const path& p) {
  double length = 0;
  for (size_t i = 1; i < p.size(); ++i)
    length += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
  return length;
}

// n points equally spaced along the path, as the papers resample: each new
// point starts the next stretch.
path resample(path p, int n) {
  const double interval = path_length(p) / (n - 1);
  double walked = 0;
  path out{p[0]};
  for (size_t i = 1; i < p.size(); ++i) {
    const double step = std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
    // The test of step keeps repeated points out of the division below.
    if (walked + step >= interval && step > 0) {
      const double t = (interval - walked) / step;
      const point q{p[i - 1].x + t * (p[i].x - p[i - 1].x), p[i - 1].y + t * (p[i].y - p[i - 1].y)};
      out.push_back(q);
      // The new point goes into p at i, so the next turn measures from it to the old p[i], and one
      // long segment can yield several points. From (0,0) to (10,0) with n = 3 the interval is 5:
      // the first turn gives (5,0), the second (10,0).
      p.insert(p.begin() + static_cast<long>(i), q);
      walked = 0;
    } else {
      walked += step;
    }
  }
  // Rounding can leave the last point out.
  while (static_cast<int>(out.size()) < n) out.push_back(p.back());
  out.resize(n);
  return out;
}

point centroid(const path& p) {
  point c{0, 0};
  for (const point& q : p) {
    c.x += q.x;
    c.y += q.y;
  }
  c.x /= static_cast<double>(p.size());
  c.y /= static_cast<double>(p.size());
  return c;
}

path rotate(const path& p, double angle) {
  const point c = centroid(p);
  const double cs = std::cos(angle);
  const double sn = std::sin(angle);
  path out;
  for (const point& q : p)
    out.push_back(point{(q.x - c.x) * cs - (q.y - c.y) * sn + c.x,
                        (q.x - c.x) * sn + (q.y - c.y) * cs + c.y});
  return out;
}

// The direction from the first point to the centroid; rotating by its negative brings that
// direction to 0.
double indicative_angle(const path& p) {
  const point c = centroid(p);
  return std::atan2(c.y - p[0].y, c.x - p[0].x);
}

// Scaled to the square without keeping proportions; a side of no extent
// takes the other side's factor, so that a straight line stays finite.
path scale_to_square(const path& p) {
  double min_x = p[0].x, max_x = p[0].x, min_y = p[0].y, max_y = p[0].y;
  for (const point& q : p) {
    min_x = std::fmin(min_x, q.x);
    max_x = std::fmax(max_x, q.x);
    min_y = std::fmin(min_y, q.y);
    max_y = std::fmax(max_y, q.y);
  }
  const double width = max_x - min_x;
  const double height = max_y - min_y;
  const double sx = width > 0 ? square_size / width : square_size / height;
  const double sy = height > 0 ? square_size / height : sx;
  path out;
  for (const point& q : p) out.push_back(point{q.x * sx, q.y * sy});
  return out;
}

path translate_to_origin(const path& p) {
  const point c = centroid(p);
  path out;
  for (const point& q : p) out.push_back(point{q.x - c.x, q.y - c.y});
  return out;
}

std::vector<double> flatten(const path& p) {
  std::vector<double> v;
  for (const point& q : p) {
    v.push_back(q.x);
    v.push_back(q.y);
  }
  return v;
}

std::vector<double> one_dollar_shape(const path& p) {
  const path resampled = resample(p, one_dollar_points);
  return flatten(
      translate_to_origin(scale_to_square(rotate(resampled, -indicative_angle(resampled)))));
}

// Rotates so that the first point lies on the positive x axis, then divides by the root of the
// summed squares. The vectors then have length 1, so stroke size drops out and the dot product of
// two of them is a cosine.
std::vector<double> protractor_vector(const path& p) {
  const path moved = translate_to_origin(resample(p, protractor_points));
  const double angle = -std::atan2(moved[0].y, moved[0].x);
  const double cs = std::cos(angle);
  const double sn = std::sin(angle);
  std::vector<double> v;
  double sum = 0;
  for (const point& q : moved) {
    const double x = q.x * cs - q.y * sn;
    const double y = q.y * cs + q.x * sn;
    v.push_back(x);
    v.push_back(y);
    sum += x * x + y * y;
  }
  const double magnitude = std::sqrt(sum);
  for (double& value : v) value /= magnitude;
  return v;
}

// Mean distance between corresponding points, the candidate rotated by
// `angle` about its centroid (the origin).
double distance_at_angle(const std::vector<double>& candidate, const std::vector<double>& shape,
                         double angle) {
  const double cs = std::cos(angle);
  const double sn = std::sin(angle);
  double total = 0;
  for (size_t i = 0; i < candidate.size(); i += 2) {
    const double x = candidate[i] * cs - candidate[i + 1] * sn;
    const double y = candidate[i] * sn + candidate[i + 1] * cs;
    total += std::hypot(x - shape[i], y - shape[i + 1]);
  }
  const size_t points = candidate.size() / 2;
  return total / static_cast<double>(points);
}

// Golden-section search with a < x1 < x2 < b. Each turn drops the outer part beside the worse
// probe and reuses the better one, so it costs one new distance. The range of 90 degrees shrinks
// by the factor 0.618 a turn and is below 2 degrees after 8 turns (about 1.92).
double distance_at_best_angle(const std::vector<double>& candidate,
                              const std::vector<double>& shape) {
  double a = -search_range;
  double b = search_range;
  double x1 = golden_ratio * a + (1 - golden_ratio) * b;
  double f1 = distance_at_angle(candidate, shape, x1);
  double x2 = (1 - golden_ratio) * a + golden_ratio * b;
  double f2 = distance_at_angle(candidate, shape, x2);
  while (std::fabs(b - a) > search_threshold) {
    if (f1 < f2) {
      b = x2;
      x2 = x1;
      f2 = f1;
      x1 = golden_ratio * a + (1 - golden_ratio) * b;
      f1 = distance_at_angle(candidate, shape, x1);
    } else {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = (1 - golden_ratio) * a + golden_ratio * b;
      f2 = distance_at_angle(candidate, shape, x2);
    }
  }
  return std::fmin(f1, f2);
}

// a is the dot product and b the cross product, summed over the points; rotating by atan(b / a)
// folds both into one cosine. With a = 0.6 and b = 0.8 the cosine is 1 and the distance 0: the
// same shape, only turned.
double optimal_cosine_distance(const std::vector<double>& v1, const std::vector<double>& v2) {
  double a = 0;
  double b = 0;
  for (size_t i = 0; i < v1.size(); i += 2) {
    a += v1[i] * v2[i] + v1[i + 1] * v2[i + 1];
    b += v1[i] * v2[i + 1] - v1[i + 1] * v2[i];
  }
  const double angle = std::atan(b / a);
  const double cosine = a * std::cos(angle) + b * std::sin(angle);
  // Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp.
  return std::acos(std::fmax(-1.0, std::fmin(1.0, cosine)));
}

std::vector<double> shape_of(template_method method, const path& p) {
  return method == template_method::one_dollar ? one_dollar_shape(p) : protractor_vector(p);
}

double distance(template_method method, const std::vector<double>& candidate,
                const std::vector<double>& shape) {
  return method == template_method::one_dollar ? distance_at_best_angle(candidate, shape)
                                               : optimal_cosine_distance(candidate, shape);
}

}  // namespace

template_matcher make_template_matcher(template_method method) {
  return template_matcher{method, {}, {}};
}

void add_template(template_matcher* matcher, int label, const stroke_point* points, int count) {
  const path p = finite_points(points, count);
  // Tested after the filter, since dropping samples can leave too few points. Returning before
  // both pushes keeps shapes and labels the same length.
  if (p.size() < 2 || !(path_length(p) > 0)) return;
  matcher->shapes.push_back(shape_of(matcher->method, p));
  matcher->labels.push_back(label);
}

int match_template(const template_matcher& matcher, const stroke_point* points, int count) {
  const path p = finite_points(points, count);
  if (matcher.shapes.empty() || p.size() < 2 || !(path_length(p) > 0)) return -1;
  const std::vector<double> candidate = shape_of(matcher.method, p);
  int best = -1;
  double best_distance = HUGE_VAL;
  for (size_t t = 0; t < matcher.shapes.size(); ++t) {
    const double d = distance(matcher.method, candidate, matcher.shapes[t]);
    // The strict comparison keeps the earlier template on a tie, and a NaN distance cannot win.
    if (d < best_distance) {
      best_distance = d;
      best = matcher.labels[t];
    }
  }
  return best;
}

const char* template_method_name(template_method method) {
  return method == template_method::one_dollar ? "$1" : "Protractor";
}
