// The background path of "none of these": a free Viterbi path over the
// eight directions, scored like a length-neutral word but paying for turns.
#include <cmath>

#include "recognizer/model.h"
#include "travik_beam.h"
#include "travik_gesture.h"

namespace {

constexpr int num_directions = 8;

// A turn by `eighths` of a circle (1 to 4): 0.5 for the first 45 degrees,
// 1 for each further 45. Curves (many small turns) stay cheap, so that a
// circle is not taken for a triangle; sharp corners cost what a word's
// fixed corner saves.
constexpr double first_turn_cost = 0.5;
constexpr double further_turn_cost = 1.0;

double turn_cost(int eighths) { return first_turn_cost + further_turn_cost * (eighths - 1); }

}  // namespace

background_path make_background_path() {
  background_path path{};
  for (double& score : path.scores) score = -HUGE_VAL;
  path.count = 0;
  return path;
}

void update_background(background_path* path, double angle) {
  if (!std::isfinite(angle)) return;
  double shares[9];
  exact_beam_shares(angle, shares);
  update_background_shares(path, shares);
}

void update_background_shares(background_path* path, const double shares[9]) {
  if (std::isnan(shares[0])) return;
  double next[num_directions];
  for (int j = 0; j < num_directions; ++j) {
    const double share = shares[j];
    if (path->count == 0) {
      next[j] = std::log(probability::root_leave) + share;
      continue;
    }
    double best = path->scores[j];
    for (int i = 0; i < num_directions; ++i) {
      const int apart = i > j ? i - j : j - i;
      if (apart == 0) continue;
      const int eighths = apart > 4 ? num_directions - apart : apart;
      best = std::fmax(best, path->scores[i] - turn_cost(eighths));
    }
    next[j] = best + std::log(probability::inner_stay) + share;
  }
  for (int j = 0; j < num_directions; ++j) path->scores[j] = next[j];
  ++path->count;
}

double background_score(background_path path) {
  double best = -HUGE_VAL;
  for (double score : path.scores) best = std::fmax(best, score);
  return path.count == 0 ? -HUGE_VAL : best + std::log(probability::inner_stay);
}
