#include "travik_label.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "travik_alloc.h"
#include "travik_api.h"
#include "travik_observation.h"

namespace {

// Next-step scores of every transition, shared by all states of the process
// and never released; nothing in it carries over from one step to the next.
double* log_probs_next = nullptr;
int log_probs_size = 0;

constexpr int first_scratch_size = 1000;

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

double log_stay(const fixed_logs& logs, int id, const prefix_tree& node) {
  if (id == 0) return logs.end_stay;
  if (node.ch == '*') return logs.star_stay;
  if (node.num_children != 0) return logs.inner_stay;
  return logs.end_stay;
}

double log_leave(const fixed_logs& logs, int id, const prefix_tree& node) {
  if (id == 0) return logs.root_leave;
  if (node.ch == '*') return logs.star_leave;
  return logs.inner_leave;
}

void reserve_scratch(int num_states) {
  if (log_probs_next == nullptr) {
    log_probs_next = allocate<double>(first_scratch_size);
    log_probs_size = first_scratch_size;
  }
  if (num_states > log_probs_size) {
    std::free(log_probs_next);
    log_probs_next = nullptr;
    const size_t grown = 2 * static_cast<size_t>(num_states);
    log_probs_next = allocate<double>(grown);
    log_probs_size = grown > INT_MAX ? INT_MAX : static_cast<int>(grown);
  }
}

// Doubles every label buffer once `len` has reached `capacity`, keeping the
// symbols so far.
void reserve_label_room(rec_state* state) {
  const int n = state->len;
  if (n != state->capacity) return;
  if (n > INT_MAX / 2) throw std::bad_alloc();
  const int grown = n > 0 ? 2 * n : 1;
  for (int k = 0; k < state->num_states; ++k)
    state->labels[k] = reallocate(state->labels[k], grown);
  state->capacity = grown;
}

}  // namespace

void transition(recognizer rec, rec_state* state) {
  const int num_states = state->num_states;
  const int n = state->len;
  reserve_scratch(num_states);
  reserve_label_room(state);

  const fixed_logs logs;
  const double* score = state->log_probs;
  char** labels = state->labels;
  double* next = log_probs_next;
  // Every new score and label is computed from the old ones alone. The
  // parents are visited downwards, each with all its children, which lets
  // labels be overwritten in place: a parent's id is smaller than its
  // children's, so its own label is still the old one when they copy it.
  for (int p = num_states - 1; p >= 0; --p) {
    const prefix_tree& parent = *rec.nodes[p];
    const double from_parent = score[p] + log_leave(logs, p, parent);
    for (int j = 0; j < parent.num_children; ++j) {
      const prefix_tree& child = parent.children[j];
      const int i = parent.child_ids[j];
      const double stay = log_stay(logs, i, child) + score[i];
      const double prob = parent.child_probs[j];
      // For a probability in [0, 1] the log is at most 0, so the advance
      // candidate cannot beat a stay that already beats from_parent; the log
      // is then not needed.
      if (stay > from_parent && prob >= 0 && prob <= 1) {
        next[i] = stay;
      } else {
        const double advance = from_parent + std::log(prob);
        // Equal candidates and comparisons with NaN advance.
        if (stay > advance) {
          next[i] = stay;
        } else {
          next[i] = advance;
          std::memcpy(labels[i], labels[p], n);
        }
      }
      labels[i][n] = child.ch;
    }
  }
  next[0] = logs.end_stay + score[0];
  labels[0][n] = rec.nodes[0]->ch;

  state->len = n + 1;
  std::memcpy(state->log_probs, next, sizeof(double) * num_states);
}

void condition(rec_state* state, double angle) {
  logdist_given_obs(state->log_probs, state->num_states, angle, state->state_chars);
}

int transition_scratch_size() { return log_probs_size; }
