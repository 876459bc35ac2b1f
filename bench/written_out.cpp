/*
 * Advances a rec_state by one observation. Each state either stays or takes over from its parent,
 * copies the winner's label, appends its own character, and then adds the log share of the
 * observation. Old scores and labels are read from the state and the snapshot while new scores go
 * to the scratch, so no state sees another's new value. The order of the floating-point operations
 * is part of the result, because it is compared bit for bit.
 */
#include "written_out.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "travik_observation.h"

namespace travik_bench {

namespace {

double stay_probability(const prefix_tree& node, int id) {
  // Kept as a subtraction: 1.0 - 0.95 is not the same double as 0.05.
  if (id == 0) return 1.0 - 0.95;
  if (node.ch == '*') return 0.99;
  if (node.num_children != 0) return 0.9;
  return 1.0 - 0.95;
}

// Called for parents only, so unlike stay_probability it needs no case for a node without
// children.
double leave_probability(const prefix_tree& node, int id) {
  if (id == 0) return 0.95;
  if (node.ch == '*') return 0.01;
  return 0.1;
}

void grow_labels(rec_state* state) {
  const int n = state->len;
  if (n != state->capacity) return;
  // Capacity runs 1, 2, 4, 8 and so on. It is stored only after every buffer has grown, so a
  // failed realloc leaves a value that all buffers still satisfy.
  const int grown = n > 0 ? 2 * n : 1;
  for (int k = 0; k < state->num_states; ++k) {
    char* buffer = static_cast<char*>(std::realloc(state->labels[k], grown));
    if (buffer == nullptr) throw std::bad_alloc();
    state->labels[k] = buffer;
  }
  state->capacity = grown;
}

// The normalised likelihood of every character code, R's for codes outside
// the alphabet.
void observation_shares(double angle, double (&share)[256]) {
  constexpr int alphabet_size = 11;
  double likelihood[alphabet_size];
  double sum = 0;
  for (int k = 0; k < alphabet_size; ++k) {
    likelihood[k] = prob_obs_given_char(angle, travik_alphabet[k]);
    sum = sum + likelihood[k];
  }
  // Fills all 256 codes with the first symbol's share; the loop below then overwrites those of the
  // alphabet.
  for (double& entry : share) entry = likelihood[0] / sum;
  for (int k = 0; k < alphabet_size; ++k)
    share[static_cast<unsigned char>(travik_alphabet[k])] = likelihood[k] / sum;
}

}  // namespace

int written_out_update(recognizer rec, rec_state* state, double angle, WrittenOutScratch* scratch) {
  const int num_states = state->num_states;
  // Comes first because the step writes byte n of every label.
  grow_labels(state);
  const size_t n = static_cast<size_t>(state->len);
  scratch->next.resize(num_states);
  // One byte more than the labels need, so that the snapshot has an address
  // even before the first step.
  scratch->snapshot.resize(n * num_states + 1);
  char* snapshot = scratch->snapshot.data();
  // State k's label starts at n * k. Without the copy, a child handled after its parent would
  // inherit the parent's already updated label.
  for (int k = 0; k < num_states; ++k) std::memcpy(snapshot + n * k, state->labels[k], n);

  const double* score = state->log_probs;
  double* next = scratch->next.data();
  int advanced = 0;
  for (int i = 0; i < num_states; ++i) {
    const prefix_tree& node = *rec.nodes[i];
    int from = i;
    if (i == 0) {
      next[0] = std::log(stay_probability(node, 0)) + score[0];
    } else {
      const int p = node.parent;
      const prefix_tree& parent = *rec.nodes[p];
      // Relies on every state but the root being listed among its parent's children; nothing else
      // ends the search.
      int j = 0;
      while (parent.child_ids[j] != i) ++j;
      const double stay = std::log(stay_probability(node, i)) + score[i];
      const double advance =
          (score[p] + std::log(leave_probability(parent, p))) + std::log(parent.child_probs[j]);
      // A tie goes to advancing, also when both scores are minus infinity, and counts towards the
      // returned number.
      if (stay > advance) {
        next[i] = stay;
      } else {
        next[i] = advance;
        from = p;
        ++advanced;
      }
    }
    std::memcpy(state->labels[i], snapshot + n * from, n);
    state->labels[i][n] = node.ch;
  }
  state->len += 1;
  std::memcpy(state->log_probs, next, sizeof(double) * num_states);

  double share[256];
  observation_shares(angle, share);
  for (int k = 0; k < num_states; ++k) {
    const unsigned char symbol = static_cast<unsigned char>(state->state_chars[k]);
    state->log_probs[k] = state->log_probs[k] + std::log(share[symbol]);
  }
  return advanced;
}

}  // namespace travik_bench
