#include <climits>
#include <cmath>
#include <cstdlib>

#include "common/alloc.h"
#include "points.h"
#include "travik_stroke.h"

namespace {

// A last stretch shorter than this share of the spacing is not worth an
// angle of its own when a stroke ends.
constexpr double last_stretch_share = 0.5;

// A sample nearer than this share of the stroke's size (the longer side of
// its bounding box) to the last one kept is passed over: a pen or finger at
// rest still reports samples, and their jitter, summed as path, would read as
// directions. A hundredth passes over jitter of a few tenths of a pixel on
// strokes of a hundred pixels, and keeps every step of the strokes drawn.
constexpr double still_share = 0.01;

// At most this many angles come from one sample; the rest of a longer step
// is dropped, which bounds the work of a wild jump.
constexpr int max_angles_per_point = 65536;

// The length of a step, hypot's value: exactly the other side's magnitude
// when one side is 0, as a quarter of the steps of pixel strokes are,
// without the call.
double step_length(double dx, double dy) {
  if (dx == 0) return std::fabs(dy);
  if (dy == 0) return std::fabs(dx);
  return std::hypot(dx, dy);
}

// The kept samples of a finished stroke: finite, with y flipped when asked,
// scaled by a power of two so that no coordinate exceeds 1 in magnitude
// (exact, and it keeps every step and the total length finite), and without
// repeats or samples still within the last one's reach (still_share), so
// that every segment has a positive length.
struct polyline {
  double* x;
  double* y;
  double* at;  // path length from the first point to point k
  int count;
};

// Appends (x, y) to `line` unless it lies nearer than `still` to the last
// point kept.
void extend(polyline* line, double x, double y, double still) {
  if (line->count == 0) {
    line->at[0] = 0;
  } else {
    const int last = line->count - 1;
    const double step = step_length(x - line->x[last], y - line->y[last]);
    if (!moves(step, still)) return;
    line->at[line->count] = line->at[last] + step;
  }
  line->x[line->count] = x;
  line->y[line->count] = y;
  ++line->count;
}

polyline make_polyline(const stroke_point* points, int num_points, bool y_down,
                       double* along = nullptr) {
  int finite = 0;
  stroke_point low{0, 0};
  stroke_point high{0, 0};
  for (int k = 0; k < num_points; ++k) {
    if (!finite_point(points[k])) continue;
    // Finite values: comparisons pick what fmin and fmax would, without their calls.
    const stroke_point p = points[k];
    if (finite == 0) low = high = p;
    ++finite;
    low.x = p.x < low.x ? p.x : low.x;
    low.y = p.y < low.y ? p.y : low.y;
    high.x = p.x > high.x ? p.x : high.x;
    high.y = p.y > high.y ? p.y : high.y;
  }
  polyline line{nullptr, nullptr, nullptr, 0};
  if (finite < 2) return line;
  const double largest = std::fmax(std::fmax(-low.x, high.x), std::fmax(-low.y, high.y));
  int exponent = 0;
  std::frexp(largest, &exponent);
  // A power of two: multiplying by it is exact, as ldexp would be, and cheaper.
  const double scale = std::ldexp(1.0, exponent > 0 ? -exponent : 0);
  // Scaled first: the sides of a box of huge coordinates may overflow.
  const double still =
      still_share * std::fmax(high.x * scale - low.x * scale, high.y * scale - low.y * scale);
  // One block for the three arrays: a failed allocation leaves nothing to
  // release.
  line.x = allocate<double>(3 * static_cast<size_t>(finite));
  line.y = line.x + finite;
  line.at = line.y + finite;
  for (int k = 0; k < num_points; ++k) {
    const stroke_point p = points[k];
    if (finite_point(p)) extend(&line, p.x * scale, (y_down ? -p.y : p.y) * scale, still);
    if (along != nullptr) along[k] = line.count > 0 ? line.at[line.count - 1] : 0;
  }
  return line;
}

void free_polyline(polyline line) { std::free(line.x); }

// Walks a polyline forwards: the point at a given path length, for lengths
// that never decrease from call to call.
struct walker {
  const polyline* line;
  int segment;  // the point begins segment `segment`, to point segment+1
};

void seek(walker* w, double distance) {
  const polyline& line = *w->line;
  while (w->segment + 2 < line.count && line.at[w->segment + 1] <= distance) ++w->segment;
}

void point_at(walker* w, double distance, double* x, double* y) {
  seek(w, distance);
  const polyline& line = *w->line;
  const int j = w->segment;
  const double length = line.at[j + 1] - line.at[j];
  double t = (distance - line.at[j]) / length;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  *x = line.x[j] + t * (line.x[j + 1] - line.x[j]);
  *y = line.y[j] + t * (line.y[j + 1] - line.y[j]);
}

// The direction of the segment under the given path length.
double direction_at(walker* w, double distance) {
  seek(w, distance);
  const polyline& line = *w->line;
  const int j = w->segment;
  return std::atan2(line.y[j + 1] - line.y[j], line.x[j + 1] - line.x[j]);
}

void reserve_angles(stroke_tracker* tracker, int count) {
  if (count <= tracker->capacity) return;
  int grown = tracker->capacity > 0 ? tracker->capacity : 16;
  while (grown < count) {
    if (grown > INT_MAX / 2) throw std::bad_alloc();
    grown *= 2;
  }
  tracker->angles = reallocate(tracker->angles, grown);
  tracker->capacity = grown;
}

void emit(stroke_tracker* tracker, double angle) {
  reserve_angles(tracker, tracker->count + 1);
  tracker->angles[tracker->count++] = angle;
}

void restart(stroke_tracker* tracker) {
  tracker->started = false;
  tracker->anchor_x = tracker->anchor_y = 0;
  tracker->last_x = tracker->last_y = 0;
  tracker->travelled = 0;
}

}  // namespace

// ---- Finished stroke -------------------------------------------------------

int stroke_angles(const stroke_point* points, int num_points, int count, bool y_down,
                  double* angles) {
  return stroke_angles_along(points, num_points, count, y_down, angles, nullptr);
}

int stroke_angles_along(const stroke_point* points, int num_points, int count, bool y_down,
                        double* angles, double* along) {
  if (along != nullptr)
    for (int k = 0; k < num_points; ++k) along[k] = 0;
  if (count <= 0 || num_points < 2) return 0;
  const polyline line = make_polyline(points, num_points, y_down, along);
  if (line.count < 2) {
    free_polyline(line);
    return 0;
  }
  const double total = line.at[line.count - 1];
  walker ends{&line, 0};
  walker middles{&line, 0};
  double from_x = line.x[0];
  double from_y = line.y[0];
  for (int k = 0; k < count; ++k) {
    double to_x = line.x[line.count - 1];
    double to_y = line.y[line.count - 1];
    if (k + 1 < count) point_at(&ends, total * (k + 1) / count, &to_x, &to_y);
    const double dx = to_x - from_x;
    const double dy = to_y - from_y;
    // A chord of no length, where the path came back onto itself, has no
    // direction: the pen's own direction halfway along the stretch stands in.
    if (dx == 0 && dy == 0)
      angles[k] = direction_at(&middles, total * (k + 0.5) / count);
    else
      angles[k] = std::atan2(dy, dx);
    from_x = to_x;
    from_y = to_y;
  }
  free_polyline(line);
  return count;
}

namespace {

// Calls `visit` with the distance of each finite sample from the first
// until it returns false.
template <typename Visit>
void distances_from_start(const stroke_point* points, int num_points, Visit visit) {
  const stroke_point* first = nullptr;
  for (int i = 0; i < num_points; ++i) {
    if (!finite_point(points[i])) continue;
    if (first == nullptr) first = &points[i];
    if (!visit(std::hypot(points[i].x - first->x, points[i].y - first->y))) return;
  }
}

}  // namespace

double stroke_reach(const stroke_point* points, int num_points) {
  double reach = 0;
  distances_from_start(points, num_points, [&](double distance) {
    reach = std::fmax(reach, distance);
    return true;
  });
  return reach;
}

bool stroke_within(const stroke_point* points, int num_points, double radius) {
  if (!(radius > 0)) return false;
  bool within = true;  // a stroke without samples reaches 0
  distances_from_start(points, num_points, [&](double distance) {
    within = distance < radius;
    return within;
  });
  return within;
}

// ---- Stroke being drawn ------------------------------------------------------

stroke_tracker make_stroke_tracker(double spacing, bool y_down) {
  stroke_tracker tracker{};
  tracker.spacing = spacing;
  tracker.y_down = y_down;
  tracker.angles = nullptr;
  tracker.count = 0;
  tracker.capacity = 0;
  restart(&tracker);
  return tracker;
}

double stroke_step(const stroke_tracker* tracker, stroke_point point) {
  const double y = tracker->y_down ? -point.y : point.y;
  return step_length(point.x - tracker->last_x, y - tracker->last_y);
}

int add_stroke_point(stroke_tracker* tracker, stroke_point point) {
  return add_stroke_step(tracker, point, stroke_step(tracker, point));
}

int add_stroke_step(stroke_tracker* tracker, stroke_point point, double step) {
  tracker->count = 0;
  if (!finite_point(point)) return 0;
  const double x = point.x;
  const double y = tracker->y_down ? -point.y : point.y;
  if (!tracker->started) {
    tracker->started = true;
    tracker->anchor_x = tracker->last_x = x;
    tracker->anchor_y = tracker->last_y = y;
    tracker->travelled = 0;
    return 0;
  }
  const double dx = x - tracker->last_x;
  const double dy = y - tracker->last_y;
  if (!std::isfinite(step)) return 0;
  if (!(step > 0)) return 0;
  const double spacing = tracker->spacing;
  const bool emits = spacing > 0 && std::isfinite(spacing);
  // Distance into this step at which the current stretch ends; each later
  // stretch ends one spacing further on.
  double along = spacing - tracker->travelled;
  bool capped = false;
  while (emits && along <= step) {
    const double share = along / step;
    const double px = tracker->last_x + share * dx;
    const double py = tracker->last_y + share * dy;
    const double cx = px - tracker->anchor_x;
    const double cy = py - tracker->anchor_y;
    // A stretch that doubled back onto its start takes this step's direction.
    emit(tracker, cx == 0 && cy == 0 ? std::atan2(dy, dx) : std::atan2(cy, cx));
    tracker->anchor_x = px;
    tracker->anchor_y = py;
    along += spacing;
    if (tracker->count == max_angles_per_point) {
      capped = true;
      break;
    }
  }
  if (capped) {
    tracker->anchor_x = x;
    tracker->anchor_y = y;
    tracker->travelled = 0;
  } else if (emits && tracker->count > 0) {
    tracker->travelled = step - (along - spacing);
  } else {
    tracker->travelled += step;
  }
  tracker->last_x = x;
  tracker->last_y = y;
  return tracker->count;
}

int finish_stroke(stroke_tracker* tracker) {
  tracker->count = 0;
  const double spacing = tracker->spacing;
  if (tracker->started && spacing > 0 && std::isfinite(spacing) &&
      tracker->travelled >= last_stretch_share * spacing) {
    const double cx = tracker->last_x - tracker->anchor_x;
    const double cy = tracker->last_y - tracker->anchor_y;
    if (cx != 0 || cy != 0) emit(tracker, std::atan2(cy, cx));
  }
  restart(tracker);
  return tracker->count;
}

void free_stroke_tracker(stroke_tracker tracker) { std::free(tracker.angles); }
