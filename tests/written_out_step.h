// The decoding step written out as its formulas read, without any of the
// library's shortcuts: the reference that the record step (transition,
// condition, update) must equal bit for bit, used by the unit tests, the
// pipeline fuzz target and the benchmark, which also measures it as the
// baseline of the library's steps.
#ifndef TRAVIK_TESTS_WRITTEN_OUT_STEP_H
#define TRAVIK_TESTS_WRITTEN_OUT_STEP_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "travik_api.h"
#include "travik_gentree.h"
#include "travik_observation.h"

namespace travik_reference {

// The probability that a path in node `id` stays there for one step: the
// root and every end of a word 1 - 0.95, a `*` 0.99, any other inner node
// 0.9.
inline double stay_probability(const prefix_tree& node, int id) {
  if (id == 0) return 1.0 - 0.95;
  if (node.ch == '*') return 0.99;
  if (node.num_children != 0) return 0.9;
  return 1.0 - 0.95;
}

// The probability that a path leaves node `id` for one of its children.
inline double leave_probability(const prefix_tree& node, int id) {
  if (id == 0) return 0.95;
  if (node.ch == '*') return 0.01;
  return 0.1;
}

// Scratch of the written-out step: the next scores and a snapshot of every
// label as it stood before the step.
struct written_out_scratch {
  std::vector<double> next;
  std::vector<char> snapshot;
};

// Doubles every label buffer when the labels fill them, as the library does.
inline void grow_labels(rec_state* state) {
  const int n = state->len;
  if (n != state->capacity) return;
  const int grown = n > 0 ? 2 * n : 1;
  for (int k = 0; k < state->num_states; ++k) {
    char* buffer = static_cast<char*>(std::realloc(state->labels[k], grown));
    if (buffer == nullptr) throw std::bad_alloc();
    state->labels[k] = buffer;
  }
  state->capacity = grown;
}

// One transition computed state by state in increasing id order: three
// logarithms per state (stay, leave, child probability), the child's
// position searched in its parent's list, and every state's label copied
// from the snapshot (its own or its parent's); ties advance. Returns how
// many states advanced.
inline int written_out_transition(recognizer rec, rec_state* state, written_out_scratch* scratch) {
  const int num_states = state->num_states;
  grow_labels(state);
  const size_t n = static_cast<size_t>(state->len);
  scratch->next.resize(num_states);
  // One byte more than the labels need, so that the snapshot has an address
  // even before the first step.
  scratch->snapshot.resize(n * num_states + 1);
  char* snapshot = scratch->snapshot.data();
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
      int j = 0;
      while (parent.child_ids[j] != i) ++j;
      const double stay = std::log(stay_probability(node, i)) + score[i];
      const double advance =
          (score[p] + std::log(leave_probability(parent, p))) + std::log(parent.child_probs[j]);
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
  return advanced;
}

// The normalised likelihood of every character code, R's for codes outside
// the alphabet.
inline void observation_shares(double angle, double (&share)[256]) {
  constexpr int alphabet_size = 11;
  double likelihood[alphabet_size];
  double sum = 0;
  for (int k = 0; k < alphabet_size; ++k) {
    likelihood[k] = prob_obs_given_char(angle, travik_alphabet[k]);
    sum = sum + likelihood[k];
  }
  for (double& entry : share) entry = likelihood[0] / sum;
  for (int k = 0; k < alphabet_size; ++k)
    share[static_cast<unsigned char>(travik_alphabet[k])] = likelihood[k] / sum;
}

// Adds to every state's score the logarithm of its symbol's share of the
// observation `angle`; the labels stay as they are.
inline void written_out_condition(rec_state* state, double angle) {
  double share[256];
  observation_shares(angle, share);
  for (int k = 0; k < state->num_states; ++k) {
    const unsigned char symbol = static_cast<unsigned char>(state->state_chars[k]);
    state->log_probs[k] = state->log_probs[k] + std::log(share[symbol]);
  }
}

// One update: the transition, then the condition on `angle`. Returns how
// many states advanced.
inline int written_out_update(recognizer rec, rec_state* state, double angle,
                              written_out_scratch* scratch) {
  const int advanced = written_out_transition(rec, state, scratch);
  written_out_condition(state, angle);
  return advanced;
}

}  // namespace travik_reference

#endif
