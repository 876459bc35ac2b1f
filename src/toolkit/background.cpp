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
    // from the scores written out twice, so that no index wraps. Scores
    // are numbers or -infinity, never NaN or zero, so comparisons pick what
    // fmax would in any order, and the two directions that are as far
    // apart either way round are compared before their turn is paid once:
    // subtracting the same cost keeps the order of two numbers.
    double around[2 * num_directions];
    for (int i = 0; i < num_directions; ++i)
      around[i] = around[i + num_directions] = path->scores[i];
    const auto higher = [](double a, double b) { return a > b ? a : b; };
    for (int j = 0; j < num_directions; ++j) {
      const double* from = around + j;
      double best = from[0];
      best = higher(best, higher(from[1], from[7]) - turn_cost(1));
      best = higher(best, higher(from[2], from[6]) - turn_cost(2));
      best = higher(best, higher(from[3], from[5]) - turn_cost(3));
      best = higher(best, from[4] - turn_cost(4));
      next[j] = best + further_step + shares[j];
    }
  }
  for (int j = 0; j < num_directions; ++j) path->scores[j] = next[j];
  ++path->count;
}

double background_score(background_path path) {
  double best = -HUGE_VAL;
  for (double score : path.scores) best = std::fmax(best, score);
  return path.count == 0 ? -HUGE_VAL : best + std::log(probability::inner_stay);
}
