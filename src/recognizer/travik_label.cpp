#include "travik_label.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "common/alloc.h"
#include "model.h"
#include "travik_observation.h"
#include "travik_records.h"

namespace {

// Next-step scores of every transition, shared by all states of the process
// and never released; nothing in it carries over from one step to the next.
double* log_probs_next = nullptr;
int log_probs_size = 0;

constexpr int first_scratch_size = 1000;

// Position of `node` (id `id`) among the children of `parent`. The node
// table points into the parent's children array, so the offset gives it
// without a search; a table laid out otherwise falls back to searching the
// ids, never past the last child.
int child_position(const prefix_tree& parent, const prefix_tree& node, int id) {
  const uintptr_t offset =
      reinterpret_cast<uintptr_t>(&node) - reinterpret_cast<uintptr_t>(parent.children);
  const uintptr_t j = offset / sizeof(prefix_tree);
  if (offset % sizeof(prefix_tree) == 0 && j < static_cast<uintptr_t>(parent.num_children) &&
      parent.child_ids[j] == id)
    return static_cast<int>(j);
  int k = 0;
  while (k + 1 < parent.num_children && parent.child_ids[k] != id) ++k;
  return k;
}

// A step's reads wander over the heap: every node record lies in its
// parent's children array and every label in a block of its own. Asking for
// them a few states ahead lets those cache misses overlap instead of being
// waited for one after another. Prefetches change no result.
constexpr int prefetch_distance = 8;
constexpr int cache_line = 64;

// The prefetches for state k run in three stages, three, two and one
// distance ahead of it; each stage reads only what the one before fetched.
void prefetch_node(recognizer rec, int k) { __builtin_prefetch(rec.nodes[k]); }

void prefetch_parent_and_label(recognizer rec, char* const* labels, int n, int k) {
  __builtin_prefetch(rec.nodes[rec.nodes[k]->parent]);
  __builtin_prefetch(labels[k] + n, 1);
}

// What an advance reads and writes besides: the parent's child lists, and
// the start of the parent's label and of the state's own.
void prefetch_family(recognizer rec, char* const* labels, int n, int k) {
  const int p = rec.nodes[k]->parent;
  const prefix_tree* parent = rec.nodes[p];
  __builtin_prefetch(parent->child_ids);
  __builtin_prefetch(parent->child_probs);
  __builtin_prefetch(labels[p]);
  __builtin_prefetch(labels[k], 1);
  if (n > cache_line) {
    __builtin_prefetch(labels[p] + cache_line);
    __builtin_prefetch(labels[k] + cache_line, 1);
  }
}

void prefetch_ahead(recognizer rec, char* const* labels, int n, int i) {
  if (i > 3 * prefetch_distance) prefetch_node(rec, i - 3 * prefetch_distance);
  if (i > 2 * prefetch_distance)
    prefetch_parent_and_label(rec, labels, n, i - 2 * prefetch_distance);
  if (i > prefetch_distance) prefetch_family(rec, labels, n, i - prefetch_distance);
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
  // Every new score and label is computed from the old ones alone. Visiting
  // the states downwards lets labels be overwritten in place: a parent's id
  // is smaller than its children's, so its label is still the old one when
  // a child copies it. Ids in order also walk the scores and labels in
  // memory order.
  for (int i = num_states - 1; i > 0; --i) {
    prefetch_ahead(rec, labels, n, i);
    const prefix_tree& node = *rec.nodes[i];
    const int p = node.parent;
    const prefix_tree& parent = *rec.nodes[p];
    const double stay = log_stay(logs, i, node) + score[i];
    const double from_parent = score[p] + log_leave(logs, p, parent);
    const double prob = parent.child_probs[child_position(parent, node, i)];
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
    labels[i][n] = node.ch;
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
