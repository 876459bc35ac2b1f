// The decoding model's fixed numbers, written once for both decoders and the
// gesture toolkit: the stay and leave probabilities, the logarithms taken of
// them, the score of an unreached state and the rule that picks the best
// state.
#ifndef TRAVIK_MODEL_H
#define TRAVIK_MODEL_H

#include <cmath>

#include "travik_gentree.h"

namespace {

// The fixed transition probabilities.
namespace probability {
// Stay in a node. 1.0 - 0.95 in double arithmetic is 0.050000000000000044,
// a few ulps above the double nearest 0.05.
constexpr double root_or_end_stay = 1.0 - 0.95;
constexpr double star_stay = 0.99;
constexpr double inner_stay = 0.9;
// Leave a parent for one of its children.
constexpr double root_leave = 0.95;
constexpr double star_leave = 0.01;
constexpr double inner_leave = 0.1;
}  // namespace probability

// The logarithms of the fixed probabilities, taken once per step rather
// than once per state; they are the same values either way.
struct fixed_logs {
  double end_stay = std::log(probability::root_or_end_stay);
  double star_stay = std::log(probability::star_stay);
  double inner_stay = std::log(probability::inner_stay);
  double root_leave = std::log(probability::root_leave);
  double star_leave = std::log(probability::star_leave);
  double inner_leave = std::log(probability::inner_leave);
};

inline double log_stay(const fixed_logs& logs, int id, const prefix_tree& node) {
  if (id == 0) return logs.end_stay;
  if (node.ch == '*') return logs.star_stay;
  if (node.num_children != 0) return logs.inner_stay;
  return logs.end_stay;
}

inline double log_leave(const fixed_logs& logs, int id, const prefix_tree& node) {
  if (id == 0) return logs.root_leave;
  if (node.ch == '*') return logs.star_leave;
  return logs.inner_leave;
}

// What one further symbol of a word costs a path through inner nodes: it
// advances once (inner_leave) where it would otherwise have stayed
// (inner_stay), ln(0.9 / 0.1) = ln 9.
inline double log_symbol_cost() {
  return std::log(probability::inner_stay / probability::inner_leave);
}

// The score of a state that no path has reached; a double holds it exactly.
constexpr double unreached_score = -1e9;

// The first state among the candidates with the highest score above
// unreached_score, scanning ids upwards: ties keep the lower id, NaN never
// wins, and state 0 is taken when no candidate qualifies.
template <typename IsCandidate>
int best_state(const double* scores, int num_states, IsCandidate is_candidate) {
  int best = 0;
  double best_score = unreached_score;
  for (int k = 0; k < num_states; ++k) {
    if (is_candidate(k) && scores[k] > best_score) {
      best = k;
      best_score = scores[k];
    }
  }
  return best;
}

}  // namespace

#endif
