/*
 * Draws random strokes of several shapes, one function per kind, and turns existing strokes round.
 * generate_negative picks the function, and every number comes from the caller's random_source, so
 * the stroke depends on the state of that source and on the order of the draws. Adding, removing
 * or swapping a draw changes that stroke and those generated after it from the same source.
 */
#include "negatives.h"

#include <cmath>

#include "travik_math.h"

namespace {

// A standard normal deviate (Box-Muller).
double normal(random_source* random) {
  // Taken from 1 so that u is never 0, whose logarithm is minus infinity.
  const double u = 1 - random->uniform();  // in (0, 1]
  return std::sqrt(-2 * std::log(u)) * std::cos(travik_two_pi * random->uniform());
}

// Both ends are included, and `high` must not be below `low`: for 3 to 8 it draws below 6, which
// gives 0 to 5, and adds 3.
int between(random_source* random, int low, int high) {
  return low + static_cast<int>(random->below(static_cast<size_t>(high - low) + 1));
}

// Steps of 5 pixels in directions drawn anew each time.
std::vector<stroke_point> walk(random_source* random) {
  std::vector<stroke_point> points;
  stroke_point at{0, 0};
  for (int i = between(random, 30, 90); i > 0; --i) {
    // Stored before the step, so the stroke starts at the origin and the last step computed is
    // dropped.
    points.push_back(at);
    const double heading = travik_two_pi * random->uniform();
    at = {at.x + 5 * std::cos(heading), at.y + 5 * std::sin(heading)};
  }
  return points;
}

// A curve whose turning rate drifts at random: loops and bends.
std::vector<stroke_point> wander(random_source* random) {
  std::vector<stroke_point> points;
  stroke_point at{0, 0};
  double heading = travik_two_pi * random->uniform();
  double turn = 0;
  for (int i = between(random, 40, 120); i > 0; --i) {
    points.push_back(at);
    // Keeping 0.8 of the last turn makes bends persist, while the fade stops the turning rate from
    // growing without limit: its spread settles near 0.25 / sqrt(1 - 0.64), about 0.42 radians a
    // step.
    turn = 0.8 * turn + 0.25 * normal(random);
    heading += turn;
    at = {at.x + 4 * std::cos(heading), at.y + 4 * std::sin(heading)};
  }
  return points;
}

// Back and forth along one direction, 3 to 8 times, with shaky strokes.
std::vector<stroke_point> scribble(random_source* random) {
  std::vector<stroke_point> points;
  stroke_point at{0, 0};
  const double heading = travik_two_pi * random->uniform();
  const double length = 20 + 60 * random->uniform();
  for (int leg = between(random, 3, 8); leg > 0; --leg) {
    // Even legs are turned by half a circle. As `leg` counts down to 1, the last one runs along
    // `heading`, give or take the tremor of about 0.4 radians.
    const double direction =
        heading + (leg % 2 == 0 ? travik_two_pi / 2 : 0) + 0.4 * normal(random);
    for (int i = 0; i < 8; ++i) {
      points.push_back(at);
      // A braced list is evaluated from left to right, so x takes its deviate before y and the
      // same draws give the same point.
      at = {at.x + length / 8 * std::cos(direction) + normal(random),
            at.y + length / 8 * std::sin(direction) + normal(random)};
    }
  }
  return points;
}

// A straight line in any direction with a little tremor.
std::vector<stroke_point> line(random_source* random) {
  std::vector<stroke_point> points;
  const double heading = travik_two_pi * random->uniform();
  const double length = 50 + 150 * random->uniform();
  const int count = between(random, 20, 60);
  for (int i = 0; i < count; ++i) {
    // Stops one step short of the full length: with length 100 and 20 points the last lies at 95.
    const double along = length * i / count;
    points.push_back({along * std::cos(heading) + 0.7 * normal(random),
                      along * std::sin(heading) + 0.7 * normal(random)});
  }
  return points;
}

// A tap: a few samples jittering about one place.
std::vector<stroke_point> dot(random_source* random) {
  std::vector<stroke_point> points;
  for (int i = between(random, 5, 25); i > 0; --i)
    points.push_back({2 * normal(random), 2 * normal(random)});
  return points;
}

// Two to five loops drawn while moving sideways, either way round.
std::vector<stroke_point> coil(random_source* random) {
  std::vector<stroke_point> points;
  // Each loop takes 20 samples, the same 20 that divides the angle below.
  const int count = 20 * between(random, 2, 5);
  const double radius = 10 + 30 * random->uniform();
  const double turn = random->uniform() < 0.5 ? 1 : -1;
  const double heading = travik_two_pi * random->uniform();
  for (int i = 0; i < count; ++i) {
    const double t = turn * travik_two_pi * i / 20;
    // The centre moves 1.5 pixels a sample, 30 a loop, against loops 20 to 80 pixels wide, so
    // narrow ones are drawn apart and wide ones overlap.
    points.push_back({radius * std::cos(t) + 1.5 * i * std::cos(heading) + normal(random),
                      radius * std::sin(t) + 1.5 * i * std::sin(heading) + normal(random)});
  }
  return points;
}

}  // namespace

const char* negative_name(negative_kind kind) {
  switch (kind) {
    case negative_kind::walk:
      return "random walk";
    case negative_kind::wander:
      return "wandering curve";
    case negative_kind::scribble:
      return "scribble";
    case negative_kind::line:
      return "straight line";
    case negative_kind::dot:
      return "dot";
    case negative_kind::coil:
      return "coil";
    case negative_kind::reversed:
      return "gesture reversed";
  }
  return "";
}

std::vector<stroke_point> generate_negative(negative_kind kind, random_source* random) {
  switch (kind) {
    case negative_kind::walk:
      return walk(random);
    case negative_kind::wander:
      return wander(random);
    case negative_kind::scribble:
      return scribble(random);
    case negative_kind::line:
      return line(random);
    case negative_kind::dot:
      return dot(random);
    case negative_kind::coil:
      return coil(random);
    // Needs an existing stroke to turn round, which reversed() takes; here the kind yields no
    // points.
    case negative_kind::reversed:
      break;
  }
  return {};
}

std::vector<stroke_point> reversed(const std::vector<stroke_point>& points) {
  return std::vector<stroke_point>(points.rbegin(), points.rend());
}
