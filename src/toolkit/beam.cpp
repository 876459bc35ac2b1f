#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "common/alloc.h"
#include "recognizer/model.h"
#include "travik_beam.h"
#include "travik_math.h"
#include "travik_observation.h"

namespace {

constexpr int num_directions = 8;
constexpr int any_class = 8;
constexpr int num_classes = 9;

// Table angles per turn: a power of two, so that direction k's entries are
// R's shifted by k eighths and indices wrap with a mask. Cubic interpolation
// between entries 2 pi / 1024 apart is within 1e-7 of the exact log shares.
constexpr int table_size = 1024;
constexpr int table_eighth = table_size / num_directions;

constexpr double pruned_score = -HUGE_VAL;

unsigned char class_of(char symbol) {
  for (int k = 0; k < num_directions; ++k)
    if (travik_alphabet[k] == symbol) return static_cast<unsigned char>(k);
  // `*`, `^` and `$` share the uniform likelihood; any other byte scores as R.
  if (symbol == '*' || symbol == '^' || symbol == '$') return any_class;
  return 0;
}

bool reached(double score) { return score > unreached_score; }

}  // namespace

void exact_beam_shares(double angle, double shares[9]) {
  double log_shares[256];
  log_shares_given_obs(angle, log_shares);
  for (int k = 0; k < num_directions; ++k)
    shares[k] = log_shares[static_cast<unsigned char>(travik_alphabet[k])];
  shares[any_class] = log_shares[static_cast<unsigned char>('*')];
}

namespace {

// R's share is even in the angle, so the second half of the turn mirrors the
// first; the share of `*` repeats every eighth of a turn.
void fill_tables(beam_model* model) {
  double shares[num_classes];
  for (int j = 0; j <= table_size / 2; ++j) {
    exact_beam_shares(travik_two_pi * j / table_size, shares);
    model->direction_table[j] = shares[0];
    model->direction_table[(table_size - j) % table_size] = shares[0];
    if (j < table_eighth) model->any_table[j] = shares[any_class];
  }
}

void tabulated_shares(const beam_model& model, double angle, double* shares) {
  if (!std::isfinite(angle)) {
    for (int k = 0; k < num_classes; ++k) shares[k] = angle - angle;
    return;
  }
  double turn = std::fmod(angle, travik_two_pi);
  if (turn < 0) turn += travik_two_pi;
  const double position = turn * (table_size / travik_two_pi);
  const int i = std::min(static_cast<int>(position), table_size - 1);
  const double t = position - i;
  // Catmull-Rom through the entries before, at and after the two around.
  const auto between = [t](const double* table, int j, int mask) {
    const double p0 = table[(j - 1) & mask];
    const double p1 = table[j & mask];
    const double p2 = table[(j + 1) & mask];
    const double p3 = table[(j + 2) & mask];
    return p1 + 0.5 * t *
                    ((p2 - p0) +
                     t * ((2 * p0 - 5 * p1 + 4 * p2 - p3) + t * (3 * (p1 - p2) + (p3 - p0))));
  };
  for (int k = 0; k < num_directions; ++k)
    shares[k] = between(model.direction_table, i - k * table_eighth, table_size - 1);
  shares[any_class] = between(model.any_table, i, table_eighth - 1);
}

// Makes room for one more trail record.
void reserve_trail(beam_state* state) {
  if (state->trail_count < state->trail_capacity) return;
  if (state->trail_capacity > INT_MAX / 2) throw std::bad_alloc();
  const int grown = state->trail_capacity == 0 ? 256 : 2 * state->trail_capacity;
  state->trail = reallocate(state->trail, grown);
  state->trail_capacity = grown;
}

int add_trail(beam_state* state, int previous, int id, int step) {
  reserve_trail(state);
  state->trail[state->trail_count] = beam_trail{previous, id, step};
  return state->trail_count++;
}

void start(beam_state* state) {
  state->len = 0;
  state->horizon = INT_MAX;
  state->scores[0] = 0;
  state->active[0] = 0;
  state->num_active = 1;
  state->text_len = -1;
  state->trail_count = 0;
  if (state->keeps_trail) state->trails[0] = add_trail(state, -1, 0, 0);
}

// The merit below which a candidate is dropped: the beam under the best,
// raised to the max_active-th best when more candidates are within it.
double prune_threshold(beam_state* state, int count, double best) {
  const beam_options& o = state->options;
  double threshold = -HUGE_VAL;
  if (!o.prune) return threshold;
  if (best - o.beam > threshold) threshold = best - o.beam;
  if (o.max_active <= 0) return threshold;
  int within = 0;
  for (int c = 0; c < count; ++c)
    if (state->next_merits[c] >= threshold) state->ranked[within++] = state->next_merits[c];
  if (within <= o.max_active) return threshold;
  std::nth_element(state->ranked, state->ranked + (o.max_active - 1), state->ranked + within,
                   [](double a, double b) { return a > b; });
  return state->ranked[o.max_active - 1];
}

// One step: every active state stays or is entered from its parent, every
// child of an active state no path is in yet is entered from it, each
// candidate summed and chosen exactly as the lean step does; then the
// candidates are pruned by merit and become the active states.
void step(const beam_model& model, beam_state* state, const double* shares) {
  const lean_model& lean = model.lean;
  double* score = state->scores;
  const int t = state->len;
  // A state from which no leaf can be reached by the horizon is dropped.
  const long long latest = static_cast<long long>(state->horizon) - (t + 1);
  int count = 0;
  double best = pruned_score;
  const auto offer = [&](int id, double value, int origin, bool moved) {
    if (model.leaf_distance[id] > latest) return;
    if (shares != nullptr) value = value + shares[model.symbol_class[id]];
    if (!reached(value)) return;
    const double merit = value + model.advance_credit[id];
    if (merit > best) best = merit;
    state->next_ids[count] = id;
    state->next_scores[count] = value;
    state->next_merits[count] = merit;
    state->next_origins[count] = origin;
    state->next_moved[count] = moved;
    ++count;
  };
  const bool trail = state->keeps_trail;
  for (int a = 0; a < state->num_active; ++a) {
    const int k = state->active[a];
    const double here = score[k];
    const int origin = trail ? state->trails[k] : 0;
    if (k == 0) {
      offer(0, lean.log_stay[0] + here, origin, false);
    } else {
      const int p = lean.parents[k];
      const double stay = lean.log_stay[k] + here;
      const double advance = (score[p] + lean.log_leave[p]) + lean.log_child[k];
      // Equal candidates and comparisons with NaN advance.
      const bool advances = !(stay > advance);
      offer(k, advances ? advance : stay, advances && trail ? state->trails[p] : origin, advances);
    }
    const double leave = here + lean.log_leave[k];
    for (int j = model.first_child[k]; j < model.first_child[k + 1]; ++j) {
      const int c = model.child_ids[j];
      if (!reached(score[c])) offer(c, leave + lean.log_child[c], origin, true);
    }
  }

  const double threshold = prune_threshold(state, count, best);
  int kept_ties = 0;
  int ties_allowed = INT_MAX;
  if (state->options.prune && state->options.max_active > 0) {
    int above = 0;
    for (int c = 0; c < count; ++c) above += state->next_merits[c] > threshold;
    ties_allowed = state->options.max_active - above;
  }
  for (int a = 0; a < state->num_active; ++a) score[state->active[a]] = pruned_score;
  int kept = 0;
  for (int c = 0; c < count; ++c) {
    const double merit = state->next_merits[c];
    if (!(merit >= threshold)) continue;
    if (merit == threshold && kept_ties++ >= ties_allowed) continue;
    const int id = state->next_ids[c];
    score[id] = state->next_scores[c];
    state->active[kept++] = id;
    if (trail)
      state->trails[id] = state->next_moved[c] ? add_trail(state, state->next_origins[c], id, t)
                                               : state->next_origins[c];
  }
  state->num_active = kept;
  state->len = t + 1;
}

// The first `length` symbols of the labeling of the best path into `id`.
void trace(const beam_model& model, const beam_state* state, int id, int length, char* text) {
  const bool found = state->keeps_trail && reached(state->scores[id]);
  int end = state->len;
  for (int r = found ? state->trails[id] : -1; r >= 0; r = state->trail[r].previous) {
    const beam_trail& record = state->trail[r];
    for (int t = end - 1; t >= record.step; --t)
      if (t < length) text[t] = model.lean.symbols[record.state];
    end = record.step;
  }
  // No path: the root, which never moves, as the lean decoder reads it.
  for (int t = std::min(end, length) - 1; t >= 0; --t) text[t] = model.lean.symbols[0];
  text[length] = '\0';
}

}  // namespace

beam_model make_beam_model(lean_model lean) {
  const int n = lean.num_states;
  beam_model model{};
  model.lean = lean;
  try {
    model.first_child = allocate<int>(static_cast<size_t>(n) + 1);
    model.child_ids = allocate<int>(n);
    model.subtree_end = allocate<int>(n);
    model.symbol_class = allocate<unsigned char>(n);
    model.advance_credit = allocate<double>(n);
    model.leaf_distance = allocate<int>(n);
    model.direction_table = allocate<double>(table_size);
    model.any_table = allocate<double>(table_eighth);
    for (int k = 0; k <= n; ++k) model.first_child[k] = 0;
    for (int k = 1; k < n; ++k) ++model.first_child[lean.parents[k] + 1];
    for (int k = 0; k < n; ++k) model.first_child[k + 1] += model.first_child[k];
    // Children in increasing id order, each after its parent's earlier ones.
    for (int k = 1; k < n; ++k) model.child_ids[model.first_child[lean.parents[k]]++] = k;
    for (int k = n; k > 0; --k) model.first_child[k] = model.first_child[k - 1];
    if (n > 0) model.first_child[0] = 0;
    // A parent's id is below its children's, so subtrees close upwards.
    for (int k = 0; k < n; ++k) model.subtree_end[k] = k + 1;
    for (int k = n - 1; k > 0; --k) {
      int& end = model.subtree_end[lean.parents[k]];
      end = std::max(end, model.subtree_end[k]);
    }
    for (int k = 0; k < n; ++k) model.symbol_class[k] = class_of(lean.symbols[k]);
    // Children have higher ids than their parent, so distances close upwards.
    for (int k = 0; k < n; ++k) model.leaf_distance[k] = lean.is_leaf[k] ? 0 : INT_MAX;
    for (int k = n - 1; k > 0; --k) {
      int& parent = model.leaf_distance[lean.parents[k]];
      if (model.leaf_distance[k] != INT_MAX) parent = std::min(parent, model.leaf_distance[k] + 1);
    }
    if (n > 0) model.advance_credit[0] = 0;
    for (int k = 1; k < n; ++k) {
      const int p = lean.parents[k];
      model.advance_credit[k] = model.advance_credit[p] + (lean.log_stay[p] - lean.log_leave[p]);
    }
    fill_tables(&model);
  } catch (...) {
    free_beam_model(model);
    throw;
  }
  return model;
}

void free_beam_model(beam_model model) {
  std::free(model.first_child);
  std::free(model.child_ids);
  std::free(model.subtree_end);
  std::free(model.symbol_class);
  std::free(model.advance_credit);
  std::free(model.leaf_distance);
  std::free(model.direction_table);
  std::free(model.any_table);
}

void beam_shares(beam_model model, double angle, bool exact, double shares[9]) {
  if (exact)
    exact_beam_shares(angle, shares);
  else
    tabulated_shares(model, angle, shares);
}

beam_state init_beam_state(beam_model model, beam_options options, bool keep_trail) {
  const int n = model.lean.num_states;
  beam_state state{};
  state.options = options;
  state.num_states = n;
  state.keeps_trail = keep_trail;
  try {
    state.scores = allocate<double>(n);
    state.active = allocate<int>(n);
    state.next_ids = allocate<int>(n);
    state.next_scores = allocate<double>(n);
    state.next_merits = allocate<double>(n);
    state.next_origins = allocate<int>(n);
    state.next_moved = allocate<unsigned char>(n);
    state.ranked = allocate<double>(n);
    if (keep_trail) state.trails = allocate<int>(n);
    for (int k = 0; k < n; ++k) state.scores[k] = pruned_score;
    if (n > 0) start(&state);
  } catch (...) {
    free_beam_state(state);
    throw;
  }
  return state;
}

void reset_beam_state(beam_state* state) {
  for (int a = 0; a < state->num_active; ++a) state->scores[state->active[a]] = pruned_score;
  if (state->num_states > 0) start(state);
}

void free_beam_state(beam_state state) {
  std::free(state.scores);
  std::free(state.active);
  std::free(state.trails);
  std::free(state.trail);
  std::free(state.next_ids);
  std::free(state.next_scores);
  std::free(state.next_merits);
  std::free(state.next_origins);
  std::free(state.next_moved);
  std::free(state.ranked);
  std::free(state.text);
}

void beam_transition(beam_model model, beam_state* state) {
  if (state->num_states > 0) step(model, state, nullptr);
}

void beam_update(beam_model model, beam_state* state, double angle) {
  double shares[num_classes];
  beam_shares(model, angle, !state->options.prune, shares);
  beam_update_shares(model, state, shares);
}

void beam_update_shares(beam_model model, beam_state* state, const double shares[9]) {
  if (state->num_states > 0) step(model, state, shares);
}

int beam_best_state(beam_model model, const beam_state* state, bool leaves_only) {
  int best = 0;
  double best_score = unreached_score;
  for (int a = 0; a < state->num_active; ++a) {
    const int k = state->active[a];
    if (leaves_only && model.lean.is_leaf[k] == 0) continue;
    const double s = state->scores[k];
    if (s > best_score || (s == best_score && k < best)) {
      best = k;
      best_score = s;
    }
  }
  return best;
}

const char* beam_labeling(beam_model model, beam_state* state) {
  if (state->text_len == state->len) return state->text;
  if (state->len >= state->text_capacity) {
    const int grown = std::max(64, 2 * state->len + 1);
    state->text = reallocate(state->text, grown);
    state->text_capacity = grown;
  }
  if (!state->keeps_trail || state->num_states == 0) {
    state->text[0] = '\0';
  } else {
    trace(model, state, beam_best_state(model, state, false), state->len, state->text);
  }
  state->text_len = state->len;
  return state->text;
}

char* beam_final_labeling(beam_model model, beam_state* state) {
  beam_transition(model, state);
  const int length = state->keeps_trail && state->len > 0 ? state->len - 1 : 0;
  char* text = allocate<char>(static_cast<size_t>(length) + 1);
  text[0] = '\0';
  if (length > 0) trace(model, state, beam_best_state(model, state, true), length, text);
  return text;
}
