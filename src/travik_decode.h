// Pieces shared by the two decoders: the score of an unreached state and the
// rule that picks the best state.
#ifndef TRAVIK_DECODE_H
#define TRAVIK_DECODE_H

namespace {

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
