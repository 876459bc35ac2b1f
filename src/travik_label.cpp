#include "travik_label.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "travik_alloc.h"
#include "travik_api.h"
#include "travik_decode.h"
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

// ---- Lean decoder -------------------------------------------------------------

lean_model make_lean_model(recognizer rec) {
  const int n = count_nodes(*rec.tree);
  const fixed_logs logs;
  lean_model model{};
  model.num_states = n;
  model.parents = allocate<int>(n);
  model.symbols = allocate<char>(n);
  model.is_leaf = allocate<unsigned char>(n);
  model.log_stay = allocate<double>(n);
  model.log_leave = allocate<double>(n);
  model.log_child = allocate<double>(n);
  model.log_child[0] = 0;
  for (int k = 0; k < n; ++k) {
    const prefix_tree& node = *rec.nodes[k];
    model.parents[k] = node.parent;
    model.symbols[k] = node.ch;
    model.is_leaf[k] = node.num_children == 0;
    model.log_stay[k] = log_stay(logs, k, node);
    model.log_leave[k] = log_leave(logs, k, node);
    for (int j = 0; j < node.num_children; ++j)
      model.log_child[node.child_ids[j]] = std::log(node.child_probs[j]);
  }
  return model;
}

void free_lean_model(lean_model model) {
  std::free(model.parents);
  std::free(model.symbols);
  std::free(model.is_leaf);
  std::free(model.log_stay);
  std::free(model.log_leave);
  std::free(model.log_child);
}

lean_state init_lean_state(lean_model model) {
  const int n = model.num_states;
  lean_state state{};
  state.num_states = n;
  state.len = 0;
  state.scores = allocate<double>(n);
  state.next_scores = allocate<double>(n);
  state.words_per_step = (n + 63) / 64;
  state.step_capacity = 0;
  state.moves = nullptr;
  for (int k = 0; k < n; ++k) state.scores[k] = unreached_score;
  // Every path begins in the root, with probability 1.
  state.scores[0] = 0;
  return state;
}

void free_lean_state(lean_state state) {
  std::free(state.scores);
  std::free(state.next_scores);
  std::free(state.moves);
}

namespace {

// Makes room for the move bits of one more step; rows double, so growth
// costs constant time per step when spread over the steps.
void reserve_move_row(lean_state* state) {
  if (state->len < state->step_capacity) return;
  if (state->step_capacity > INT_MAX / 2) throw std::bad_alloc();
  const int grown = state->step_capacity == 0 ? 64 : 2 * state->step_capacity;
  state->moves = reallocate(state->moves, static_cast<size_t>(grown) * state->words_per_step);
  state->step_capacity = grown;
}

const uint64_t* move_row(const lean_state* state, int step) {
  return state->moves + static_cast<size_t>(step) * state->words_per_step;
}

bool moved(const uint64_t* row, int k) { return (row[k / 64] >> (k % 64)) & 1; }

// The labeling of the best path into state `k`, its first `length` symbols.
// Symbol t is the symbol of the state the path was in after step t; walking
// back, an advance at step t means the path came from the parent.
char* trace_back(lean_model model, const lean_state* state, int k, int length) {
  char* text = allocate<char>(static_cast<size_t>(length) + 1);
  text[length] = '\0';
  for (int t = state->len - 1; t >= 0; --t) {
    if (t < length) text[t] = model.symbols[k];
    if (moved(move_row(state, t), k)) k = model.parents[k];
  }
  return text;
}

}  // namespace

namespace {

// One lean step; with `log_shares` (see log_shares_given_obs) the new scores
// are conditioned in the same pass, adding after the transition exactly what
// condition would add.
template <bool conditioned>
void lean_step(lean_model model, lean_state* state, const double* log_shares) {
  reserve_move_row(state);
  const int n = state->num_states;
  double* score = state->scores;
  double* next = state->next_scores;
  uint64_t* row = state->moves + static_cast<size_t>(state->len) * state->words_per_step;
  const auto with_observation = [&](double value, int i) {
    if (!conditioned) return value;
    return value + log_shares[static_cast<unsigned char>(model.symbols[i])];
  };
  next[0] = with_observation(model.log_stay[0] + score[0], 0);
  // Bits of a 64-state block are gathered before one store.
  for (int block = 0; block < state->words_per_step; ++block) {
    const int first = block * 64;
    const int last = first + 64 < n ? first + 64 : n;
    uint64_t bits = 0;
    for (int i = first == 0 ? 1 : first; i < last; ++i) {
      const int p = model.parents[i];
      const double stay = model.log_stay[i] + score[i];
      const double advance = (score[p] + model.log_leave[p]) + model.log_child[i];
      // Equal candidates and comparisons with NaN advance.
      const bool advances = !(stay > advance);
      next[i] = with_observation(advances ? advance : stay, i);
      bits |= uint64_t{advances} << (i - first);
    }
    row[block] = bits;
  }
  state->scores = next;
  state->next_scores = score;
  state->len += 1;
}

}  // namespace

void transition(lean_model model, lean_state* state) { lean_step<false>(model, state, nullptr); }

void update(lean_model model, lean_state* state, double angle) {
  double log_shares[256];
  log_shares_given_obs(angle, log_shares);
  lean_step<true>(model, state, log_shares);
}

void update(lean_model model, lean_state* state, double dx, double dy) {
  const double angle = std::atan2(dy, dx);
  update(model, state, angle);
}

char* get_best_sofar_labeling(lean_model model, const lean_state* state) {
  const int best = best_state(state->scores, state->num_states, [](int) { return true; });
  return trace_back(model, state, best, state->len);
}

char* get_best_final_labeling(lean_model model, lean_state* state) {
  transition(model, state);
  const int best =
      best_state(state->scores, state->num_states, [&](int k) { return model.is_leaf[k] != 0; });
  return trace_back(model, state, best, state->len - 1);
}
