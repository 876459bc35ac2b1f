#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/alloc.h"
#include "recognizer/model.h"
#include "toolkit.h"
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
// A table's entries follow one copy of its last and precede copies of its
// first two, so that the four entries around an angle are read in a row.
constexpr int wrap_entries = 3;

constexpr double pruned_score = -HUGE_VAL;

unsigned char class_of(char symbol) {
  for (int k = 0; k < num_directions; ++k)
    if (travik_alphabet[k] == symbol) return static_cast<unsigned char>(k);
  // `*`, `^` and `$` share the uniform likelihood; any other byte scores as R.
  if (symbol == '*' || symbol == '^' || symbol == '$') return any_class;
  return 0;
}

bool reached(double score) { return score > unreached_score; }

std::uint64_t bits_of(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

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
  double* direction = model->direction_table + 1;
  double* any = model->any_table + 1;
  double shares[num_classes];
  for (int j = 0; j <= table_size / 2; ++j) {
    exact_beam_shares(travik_two_pi * j / table_size, shares);
    direction[j] = shares[0];
    direction[(table_size - j) % table_size] = shares[0];
    if (j < table_eighth) any[j] = shares[any_class];
  }
  const auto wrap = [](double* table, int size) {
    table[-1] = table[size - 1];
    table[size] = table[0];
    table[size + 1] = table[1];
  };
  wrap(direction, table_size);
  wrap(any, table_eighth);
}

// Beyond this many table steps from 0 an angle is first reduced with fmod.
constexpr double direct_positions = 1e9;

void tabulated_shares(const beam_model& model, double angle, double* shares) {
  if (!std::isfinite(angle)) {
    for (int k = 0; k < num_classes; ++k) shares[k] = angle - angle;
    return;
  }
  constexpr double per_radian = table_size / travik_two_pi;
  double position = angle * per_radian;
  if (!(std::fabs(position) < direct_positions))
    position = std::fmod(angle, travik_two_pi) * per_radian;
  const double whole = std::floor(position);
  const double t = position - whole;
  const int i = static_cast<int>(static_cast<long long>(whole) & (table_size - 1));
  // Catmull-Rom through the entries before, at and after the two around:
  // the same four weights for every class.
  const double t2 = t * t;
  const double t3 = t2 * t;
  const double w0 = 0.5 * ((2 * t2 - t) - t3);
  const double w1 = 0.5 * ((3 * t3 - 5 * t2) + 2);
  const double w2 = 0.5 * ((4 * t2 + t) - 3 * t3);
  const double w3 = 0.5 * (t3 - t2);
  // at[0 .. 3] are the entries j - 1 .. j + 2 of the table.
  const auto between = [&](const double* table, int j, int mask) {
    const double* at = table + (j & mask);
    return ((w0 * at[0] + w1 * at[1]) + w2 * at[2]) + w3 * at[3];
  };
  for (int k = 0; k < num_directions; ++k)
    shares[k] = between(model.direction_table, i - k * table_eighth, table_size - 1);
  shares[any_class] = between(model.any_table, i, table_eighth - 1);
}

// Makes room for `count` more trail records.
void reserve_trail(beam_state* state, int count) {
  while (state->trail_capacity - state->trail_count < count) {
    if (state->trail_capacity > INT_MAX / 2) throw std::bad_alloc();
    const int grown = state->trail_capacity == 0 ? 256 : 2 * state->trail_capacity;
    state->trail = reallocate(state->trail, grown);
    state->trail_capacity = grown;
  }
}

// Adds a record where reserve_trail made room.
int add_trail(beam_state* state, int previous, int id, int step) {
  state->trail[state->trail_count] = beam_trail{previous, id, step};
  return state->trail_count++;
}

// Sets scores[0 .. n-1] to pruned_score: a few by hand, then copies of
// what is done, each twice as long, which memcpy writes many at a time.
void fill_pruned(double* scores, int n) {
  constexpr int by_hand = 8;
  for (int k = 0; k < std::min(n, by_hand); ++k) scores[k] = pruned_score;
  for (int done = by_hand; done < n;) {
    const int more = std::min(done, n - done);
    std::memcpy(scores + done, scores, sizeof(double) * static_cast<size_t>(more));
    done += more;
  }
}

void start(beam_state* state) {
  state->len = 0;
  state->horizon = INT_MAX;
  state->scores[0] = 0;
  state->active[0] = 0;
  state->num_active = 1;
  state->text_len = -1;
  state->trail_count = 0;
  if (state->keeps_trail) {
    reserve_trail(state, 1);
    state->trails[0] = add_trail(state, -1, 0, 0);
  }
}

// The merit below which a candidate is dropped, and how many candidates of
// exactly that merit may stay (INT_MAX: all): the beam under the best,
// raised to the max_active-th best when more candidates are within it.
struct cut {
  double threshold;
  int ties_allowed;
};

// The beam under the best merit is counted in this many bins, so that the
// max_active-th best merit is ranked among one bin's merits only.
constexpr int num_bins = 64;

// The bin of a merit `below` the best: bins follow the merits down, so
// every merit of a bin is above every merit of a later one; merits beyond
// the beam, and every merit when the beam is 0, fall in the last.
int bin_of(double below, double per_bin) {
  return static_cast<int>(std::min(static_cast<double>(num_bins - 1), below * per_bin));
}

// The cap of `options` for a model of `num_states` states: max_active, or
// the share of the states when that is more; 0 for no limit.
int active_cap(const beam_options& options, int num_states) {
  if (options.max_active <= 0) return 0;
  const double scaled = std::ceil(options.active_share * num_states);
  if (!(scaled > options.max_active)) return options.max_active;
  return scaled < INT_MAX ? static_cast<int>(scaled) : INT_MAX;
}

cut prune_cut(const beam_model& model, beam_state* state, int count, double best) {
  const beam_options& o = state->options;
  const double width = o.beam + model.prior_spread;
  const int cap = active_cap(o, state->num_states);
  cut c{-HUGE_VAL, INT_MAX};
  if (!o.prune) return c;
  if (best - width > c.threshold) c.threshold = best - width;
  if (cap <= 0 || count <= cap) return c;
  const double* merits = state->merits;
  unsigned char* bin = state->bins;
  const double per_bin = num_bins / width;
  // Merits beyond the beam are counted in one more bin, after the others.
  int bins[num_bins + 1] = {};
  for (int i = 0; i < count; ++i) {
    const double merit = merits[i];
    const int b = merit >= c.threshold ? bin_of(best - merit, per_bin) : num_bins;
    bin[i] = static_cast<unsigned char>(b);
    ++bins[b];
  }
  if (count - bins[num_bins] <= cap) return c;
  // The bin of the cap-th best merit, found from the lowest bins up: the cap
  // keeps most of the candidates, so few bins lie below it.
  int last = num_bins - 1;
  int above = count - bins[num_bins] - bins[last];
  while (above >= cap) above -= bins[--last];
  double* ranked = state->ranked;
  int in_bin = 0;
  for (int i = 0; i < count; ++i) {
    ranked[in_bin] = merits[i];
    in_bin += bin[i] == last;
  }
  const int rank = cap - above;
  std::nth_element(ranked, ranked + (rank - 1), ranked + in_bin,
                   [](double a, double b) { return a > b; });
  c.threshold = ranked[rank - 1];
  int higher = 0;
  int equal = 0;
  for (int i = 0; i < in_bin; ++i) {
    higher += ranked[i] > c.threshold;
    equal += ranked[i] == c.threshold;
  }
  // Equal merits share a bin: when every one of them stays, the cut is a
  // plain threshold.
  c.ties_allowed = rank - higher < equal ? rank - higher : INT_MAX;
  return c;
}

// One step: every active state stays or is entered from its parent, every
// child of an active state no path is in yet is entered from it, each
// candidate summed and chosen exactly as the lean step does; then the
// candidates are pruned by merit and become the active states.
// Compiled apart for states with and without a trail, so that a step
// without one does no trail work at all, and for steps with and without an
// observation.
template <bool trail, bool observed>
void step(const beam_model& model, beam_state* state, const double* shares) {
  const beam_node* nodes = model.nodes;
  const int* child_ids = model.child_ids;
  double* score = state->scores;
  int* trails = state->trails;
  // The candidates, one array per field: a step writes three or five plain
  // stores per candidate, and the cut reads the merits alone.
  int* ids = state->next_active;
  double* next_scores = state->next_scores;
  double* merits = state->merits;
  int* origins = state->origins;
  unsigned char* moved = state->moved;
  int* gone = state->gone;
  int num_gone = 0;
  // The shares in a local copy, addressed from the stack: one register fewer
  // for the loop, which has more values than registers.
  double share[num_classes] = {};
  if (observed) std::memcpy(share, shares, sizeof share);
  const int t = state->len;
  // A state from which no leaf can be reached by the horizon is dropped.
  // Compared with ints, so held in one: the difference clamped to the ints
  // compares with every distance as the difference itself does.
  const long long room = static_cast<long long>(state->horizon) - (t + 1);
  const int latest =
      static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, room)));
  int count = 0;
  double best = pruned_score;
  // Whether the state became a candidate.
  const auto offer = [&](int id, const beam_node& node, double value, int origin, bool moves) {
    if (observed) value = value + share[node.symbol_class];
    if (!reached(value)) return false;
    const double merit = value + node.advance_credit;
    if (merit > best) best = merit;
    ids[count] = id;
    next_scores[count] = value;
    merits[count] = merit;
    if (trail) {
      origins[count] = origin;
      moved[count] = moves;
    }
    ++count;
    return true;
  };
  int* active = state->active;
  const int num_active = state->num_active;
  for (int a = 0; a < num_active; ++a) {
    const int k = active[a];
    const beam_node& node = nodes[k];
    const double here = score[k];
    const int origin = trail ? trails[k] : 0;
    bool offered = false;
    if (node.leaf_distance <= latest) {
      const double stay = node.log_stay + here;
      const double advance = (score[node.parent] + node.parent_leave) + node.log_child;
      // Equal candidates and comparisons with NaN advance. The root's
      // advance is -infinity, taken only when its stay is no better, and
      // then nothing is offered.
      const bool advances = !(stay > advance);
      offered = offer(k, node, advances ? advance : stay,
                      advances && trail ? trails[node.parent] : origin, advances);
    }
    if (!offered) gone[num_gone++] = k;
    if (node.num_children == 0) continue;
    const double leave = here + node.log_leave;
    const auto enter = [&](int c) {
      const beam_node& child = nodes[c];
      // A child a path is in already offers itself; its score is read
      // first so that its record is not.
      if (!reached(score[c]) && child.leaf_distance <= latest)
        offer(c, child, leave + child.log_child, origin, true);
    };
    // Ids run in pre-order: the first child is the next id, and the list
    // is read only for the others, which few states have.
    enter(k + 1);
    for (int j = 1; j < node.num_children; ++j) enter(child_ids[node.first_child + j]);
  }

  const cut cut = prune_cut(model, state, count, best);
  if (trail) reserve_trail(state, count);
  // The keep pass writes the score of every candidate, kept or not; the
  // active states that are none are cleared here.
  for (int g = 0; g < num_gone; ++g) score[gone[g]] = pruned_score;
  // The trail in locals: the stores to trails[] might alias the state's
  // fields, which each record would then wait to read back.
  beam_trail* records = state->trail;
  int num_records = state->trail_count;
  const std::uint64_t pruned_bits = bits_of(pruned_score);
  int kept = 0;
  // Without branches: which candidates the cut drops follows the merits,
  // and a branch on it was guessed wrong some five times a step. Every
  // candidate's id is written to the next free slot, which only a kept one
  // then takes, and its score moved as bits, which a conditional move picks
  // (on doubles the compiler branches).
  const auto keep = [&](auto keeps) {
    for (int i = 0; i < count; ++i) {
      const int id = ids[i];
      const bool kept_here = keeps(merits[i]);
      // Read whether kept or not: a read only for the kept is a branch.
      const std::uint64_t next = bits_of(next_scores[i]);
      const std::uint64_t bits = kept_here ? next : pruned_bits;
      std::memcpy(score + id, &bits, sizeof bits);
      ids[kept] = id;
      kept += kept_here;
      if (trail) {
        // The record is written whether or not the path moved and kept only
        // when it did: a branch on it would be guessed wrong half the time.
        records[num_records] = beam_trail{origins[i], id, t};
        trails[id] = moved[i] ? num_records : origins[i];
        num_records += moved[i] & kept_here;
      }
    }
  };
  if (cut.ties_allowed == INT_MAX) {
    keep([&](double merit) { return merit >= cut.threshold; });
  } else {
    int ties = 0;
    keep([&](double merit) {
      const bool tie = merit == cut.threshold;
      const bool kept_here = (merit > cut.threshold) | (tie & (ties < cut.ties_allowed));
      ties += tie;
      return kept_here;
    });
  }
  state->trail_count = num_records;
  state->active = ids;
  state->next_active = active;
  state->num_active = kept;
  state->len = t + 1;
}

void advance_states(const beam_model& model, beam_state* state, const double* shares) {
  if (state->keeps_trail)
    shares != nullptr ? step<true, true>(model, state, shares)
                      : step<true, false>(model, state, shares);
  else
    shares != nullptr ? step<false, true>(model, state, shares)
                      : step<false, false>(model, state, shares);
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

// A state's merit is its score with every advance of its path scored as a
// stay of the state it left, its prefix's share of the tree taken out, and
// the best share net of advances that a word below it brings put in: what
// the path has explained so far plus the best prior it may still earn, as
// its word's final score counts it (at a leaf, merit and score agree). The
// tree gives a prefix the summed weight of its words, and length-neutral
// weights make long words' sums by far the largest: ranked by that share,
// paths into short words fell out of the beam before their words' weight
// could count, whenever a set mixed short and long words.
void set_merit_credits(beam_model* model) {
  const lean_model& lean = model->lean;
  const int n = lean.num_states;
  owned<double> stays(n);  // what the path's advances cost beyond stays
  owned<double> share(n);  // the log share of the tree of the path's prefix
  owned<double> best(n);   // the best share net of stays of a leaf below
  for (int k = 0; k < n; ++k) {
    const int p = lean.parents[k];
    stays[k] = k == 0 ? 0 : stays[p] + (lean.log_stay[p] - lean.log_leave[p]);
    share[k] = k == 0 ? 0 : share[p] + lean.log_child[k];
    best[k] = lean.is_leaf[k] ? share[k] - stays[k] : -HUGE_VAL;
  }
  // The merit counts a word's prior from the first angle; the beam is
  // widened by the priors' spread, so that no path is pruned for its word's
  // prior alone, only for what it explained (with plain weights the prior
  // falls by ln 9 per symbol, and words of different lengths differ by more
  // than the beam before any of them has met the turns that tell them apart).
  double highest = -HUGE_VAL;
  double lowest = HUGE_VAL;
  for (int k = 0; k < n; ++k)
    if (lean.is_leaf[k] && std::isfinite(best[k])) {
      highest = std::fmax(highest, best[k]);
      lowest = std::fmin(lowest, best[k]);
    }
  model->prior_spread = highest > lowest ? highest - lowest : 0;
  for (int k = n - 1; k > 0; --k) best[lean.parents[k]] = std::fmax(best[lean.parents[k]], best[k]);
  for (int k = 0; k < n; ++k) {
    double credit = (stays[k] - share[k]) + best[k];
    // A prefix of no weight is never reached; one that leads to no word of
    // any weight ranks last.
    if (!std::isfinite(share[k]))
      credit = 0;
    else if (!(best[k] > -HUGE_VAL))
      credit = -HUGE_VAL;
    model->nodes[k].advance_credit = credit;
  }
}

}  // namespace

beam_model make_beam_model(lean_model lean) {
  const int n = lean.num_states;
  beam_model model{};
  model.lean = lean;
  try {
    model.nodes = allocate<beam_node>(n);
    model.child_ids = allocate<int>(n);
    model.subtree_end = allocate<int>(n);
    model.direction_table = allocate<double>(table_size + wrap_entries);
    model.any_table = allocate<double>(table_eighth + wrap_entries);
    for (int k = 0; k < n; ++k) {
      beam_node& node = model.nodes[k];
      const int p = lean.parents[k];
      node.log_stay = lean.log_stay[k];
      node.log_leave = lean.log_leave[k];
      node.parent_leave = k == 0 ? 0 : lean.log_leave[p];
      node.log_child = k == 0 ? -HUGE_VAL : lean.log_child[k];
      node.advance_credit = 0;
      node.parent = k == 0 ? 0 : p;
      node.first_child = 0;
      node.num_children = 0;
      node.leaf_distance = lean.is_leaf[k] ? 0 : INT_MAX;
      node.symbol_class = class_of(lean.symbols[k]);
      model.subtree_end[k] = k + 1;
    }
    // Children in increasing id order, each list after the earlier parents'.
    for (int k = 1; k < n; ++k) ++model.nodes[lean.parents[k]].num_children;
    for (int k = 1; k < n; ++k)
      model.nodes[k].first_child = model.nodes[k - 1].first_child + model.nodes[k - 1].num_children;
    for (int k = 0; k < n; ++k) model.nodes[k].num_children = 0;
    for (int k = 1; k < n; ++k) {
      beam_node& parent = model.nodes[lean.parents[k]];
      model.child_ids[parent.first_child + parent.num_children++] = k;
    }
    // A parent's id is below its children's, so subtrees and distances to a
    // leaf close upwards.
    for (int k = n - 1; k > 0; --k) {
      const int p = lean.parents[k];
      model.subtree_end[p] = std::max(model.subtree_end[p], model.subtree_end[k]);
      int& distance = model.nodes[p].leaf_distance;
      if (model.nodes[k].leaf_distance != INT_MAX)
        distance = std::min(distance, model.nodes[k].leaf_distance + 1);
    }
    set_merit_credits(&model);
    fill_tables(&model);
  } catch (...) {
    free_beam_model(model);
    throw;
  }
  return model;
}

void free_beam_model(beam_model model) {
  std::free(model.nodes);
  std::free(model.child_ids);
  std::free(model.subtree_end);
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
    // One block for every array of a state: doubles, ints, then bytes.
    const size_t per_state =
        4 * sizeof(double) + (keep_trail ? 5 : 3) * sizeof(int) + 1 + keep_trail;
    if (static_cast<size_t>(n) > SIZE_MAX / per_state) throw std::bad_alloc();
    const size_t count = n;
    state.scores = reinterpret_cast<double*>(allocate<char>(per_state * count));
    state.next_scores = state.scores + count;
    state.merits = state.next_scores + count;
    state.ranked = state.merits + count;
    state.active = reinterpret_cast<int*>(state.ranked + count);
    state.next_active = state.active + count;
    state.gone = state.next_active + count;
    int* last_ints = state.gone + count;
    if (keep_trail) {
      state.trails = last_ints;
      state.origins = state.trails + count;
      last_ints = state.origins + count;
    }
    state.bins = reinterpret_cast<unsigned char*>(last_ints);
    if (keep_trail) state.moved = state.bins + count;
    fill_pruned(state.scores, n);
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
  std::free(state.scores);  // the block of every per-state array
  std::free(state.trail);
  std::free(state.text);
}

void beam_transition(beam_model model, beam_state* state) {
  if (state->num_states > 0) advance_states(model, state, nullptr);
}

void beam_update(beam_model model, beam_state* state, double angle) {
  double shares[num_classes];
  beam_shares(model, angle, !state->options.prune, shares);
  beam_update_shares(model, state, shares);
}

void beam_update_shares(beam_model model, beam_state* state, const double shares[9]) {
  if (state->num_states > 0) advance_states(model, state, shares);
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
