#include "travik_lean.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "common/alloc.h"
#include "model.h"
#include "travik_observation.h"
#include "travik_records.h"

namespace {

// Gives each table of `model` room for its states; when an allocation
// fails, releases the tables before it and passes the failure on.
void allocate_tables(lean_model* model) {
  const int n = model->num_states;
  try {
    model->parents = allocate<int>(n);
    model->symbols = allocate<char>(n);
    model->is_leaf = allocate<unsigned char>(n);
    model->log_stay = allocate<double>(n);
    model->log_leave = allocate<double>(n);
    model->log_child = allocate<double>(n);
  } catch (...) {
    free_lean_model(*model);
    throw;
  }
}

}  // namespace

lean_model make_lean_model(recognizer rec) {
  const int n = count_nodes(*rec.tree);
  const fixed_logs logs;
  lean_model model{};
  model.num_states = n;
  allocate_tables(&model);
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
  double* scores = allocate<double>(n);
  try {
    state.next_scores = allocate<double>(n);
  } catch (...) {
    std::free(scores);
    throw;
  }
  state.scores = scores;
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
