#include "travik_math.h"

#include <cmath>
#include <limits>

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Beyond this many turns outside [0, 2*pi] the angle is first reduced with
// fmod; within it, wrapping is the plain turn-by-turn loop.
constexpr double exact_wrap_turns = 10000.0;

// The series of images ends once a pass grows the total by no more than
// this fraction of itself.
constexpr double series_stop = 1e-10;

// For wider spreads the wrapped normal equals the uniform density to double
// precision, and the series would need about |sigma| passes.
constexpr double uniform_sigma = 10.0;

}  // namespace

double norm_angle(double angle) {
  if (std::isinf(angle)) return not_a_number;
  if (angle > travik_two_pi * (exact_wrap_turns + 1.0) || angle < -travik_two_pi * exact_wrap_turns)
    angle = std::fmod(angle, travik_two_pi);
  while (angle > travik_two_pi) angle -= travik_two_pi;
  while (angle < 0) angle += travik_two_pi;
  return angle;
}

double angular_gaussian(double angle, double mean, double sigma) {
  if (!std::isfinite(angle) || !std::isfinite(mean) || !std::isfinite(sigma)) return not_a_number;
  if (std::fabs(sigma) > uniform_sigma)
    return sigma > 0 ? travik_uniform_density : -travik_uniform_density;
  const double s2 = (sigma + sigma) * sigma;
  angle = norm_angle(angle);
  mean = norm_angle(mean);
  const double d = angle - mean;
  const double first = std::exp(-(d * d) / s2);
  double total = first;
  double increment = first;
  double upper = angle;
  double lower = angle;
  while (increment / total > series_stop) {
    upper = upper + travik_two_pi;
    lower = lower - travik_two_pi;
    const double previous = total;
    total = previous + std::exp(-((upper - mean) * (upper - mean)) / s2);
    total = total + std::exp(-((lower - mean) * (lower - mean)) / s2);
    increment = total - previous;
  }
  return total / (sigma * travik_sqrt_two_pi);
}

double log_add(double a, double b) { return a + std::log(std::exp(b - a) + 1); }

double log_sub(double a, double b) { return a + std::log(1 - std::exp(b - a)); }

double log_mul(double a, double b) { return a + b; }

double log_div(double a, double b) { return a - b; }
