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
  const double first_step = std::log(probability::root_leave);
  const double further_step = std::log(probability::inner_stay);
  double next[num_directions];
  if (path->count == 0) {
    for (int j = 0; j < num_directions; ++j) next[j] = first_step + shares[j];
  } else {
    // Each direction's best predecessor: itself, or the direction `apart`
    // eighths further round, paying for the turn, for every apart; read
    // from the scores written out twice, so that the turns of every
    // direction are one pass without a wrap.
    double around[2 * num_directions];
    for (int i = 0; i < num_directions; ++i)
      around[i] = around[i + num_directions] = path->scores[i];
    double best[num_directions];
    for (int j = 0; j < num_directions; ++j) best[j] = path->scores[j];
    for (int apart = 1; apart < num_directions; ++apart) {
      const double cost = turn_cost(apart > 4 ? num_directions - apart : apart);
      // Scores are numbers or -infinity, never NaN, so a comparison picks
      // what fmax would, without a library call per candidate.
      for (int j = 0; j < num_directions; ++j) {
        const double turned = around[j + apart] - cost;
        best[j] = turned > best[j] ? turned : best[j];
      }
    }
    for (int j = 0; j < num_directions; ++j) next[j] = best[j] + further_step + shares[j];
  }
  for (int j = 0; j < num_directions; ++j) path->scores[j] = next[j];
  ++path->count;
}

double background_score(background_path path) {
  double best = -HUGE_VAL;
  for (double score : path.scores) best = std::fmax(best, score);
  return path.count == 0 ? -HUGE_VAL : best + std::log(probability::inner_stay);
}
