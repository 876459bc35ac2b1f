#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "decoding.h"
#include "points.h"
#include "recognizer/model.h"
#include "toolkit.h"
#include "travik_live.h"

namespace {

// The spacings of the bank grow by this factor: four trackers per doubling
// of the stroke's size. Two per doubling read a v at 90 % of its path as a
// check (94.9 % right against 98.6 %).
constexpr double spacing_ratio = 1.189207115002721;  // 2^(1/4)

// A hypothesis holds while the stroke is at most 1/overrun times as long as
// it says the whole stroke is.
constexpr double overrun = 0.9;

// The scale of every hypothesis's score, and of its share: the one
// temperature of the read-out, chosen for calibration.
constexpr double sharpness = 1.15;

// What each angle a hypothesis explains adds to its score, so that a
// hypothesis that has seen more of the stroke counts for more.
constexpr double angle_credit = 0.3;

// Hypotheses further along weigh more: their prior grows with the share
// of the stroke they say is drawn, to this power.
constexpr double completion_power = 2;

// None is an answer about the finished stroke, while a free path fits any
// stretch of a stroke: its prior grows further with the share drawn, up to
// the whole stroke.
constexpr double none_completion_power = 4;

// Spread (natural log of the path length) of a gesture's sizes around its
// usual one.
constexpr double size_spread = 0.25;

// A commit counts only hypotheses that say at most this share of the
// stroke is drawn: a word that is finished now could still be the start of
// a longer gesture (the first two strokes of a star are a caret).
constexpr double commit_completion = 0.95;

// A hypothesis this far (natural log) below the best weighs nothing: e^-40,
// sharpened, is far below a rounding error of the best's weight.
constexpr double negligible_log_share = -40;

constexpr int first_point_capacity = 256;

// The angles a tracker takes at most: its stroke may run past what it says
// by the overrun, and one more.
int angle_capacity(int angles) { return static_cast<int>(std::ceil(angles / overrun)) + 1; }

double log_add(double a, double b) {
  if (a == -HUGE_VAL) return b;
  if (b == -HUGE_VAL) return a;
  const double top = std::fmax(a, b);
  return top + std::log(std::exp(a - top) + std::exp(b - top));
}

// A mass to the power of `sharpness`, remembered for the last mass of each
// slot of the stroke's table: gestures of unknown size whose hypotheses
// stand at the same states in every tracker have the same mass, and pow is
// the costliest call of the read-out. An entry of an earlier reading is
// still right; the table has a slot per gesture or more.
double sharpen(live_stroke* s, double mass) {
  std::uint64_t bits;
  std::memcpy(&bits, &mass, sizeof bits);
  const std::size_t slot = (bits ^ (bits >> 29)) & (s->sharpen_slots - 1);
  if (!(s->sharpen_masses[slot] == mass)) {
    s->sharpen_masses[slot] = mass;
    s->sharpen_powers[slot] = std::pow(mass, sharpness);
  }
  return s->sharpen_powers[slot];
}

// Slots of the table of sharpen: a power of two, at least one per gesture.
int sharpen_slots(int gestures) {
  int slots = 64;
  while (slots < gestures) slots *= 2;
  return slots;
}

// The rows of shares and the masses hold an even count of entries, the
// last one 0 for an odd count of gestures, so that they are added two at a
// time.
int padded_gestures(int gestures) { return gestures + gestures % 2; }

// mass[g] += shares[g] * scale for the `pairs` pairs of entries: two at a
// time, which the compiler makes vector operations, each sum exactly the
// one it would be alone.
void add_scaled(double* __restrict mass, const double* __restrict shares, double scale, int pairs) {
  for (int g = 0; g < 2 * pairs; g += 2) {
    mass[g] += shares[g] * scale;
    mass[g + 1] += shares[g + 1] * scale;
  }
}

// Whether gesture g's size is known; `sized` spares the test per gesture
// for sets without sizes.
bool has_size(const live_recognizer& rec, int g) {
  return rec.sized && std::isfinite(rec.log_sizes[g]);
}

// Per state: symbols from the root, and what the read-out adds to the
// score: ln 9 per symbol, so that advancing costs no more than staying, and
// the log of the plain weight of the words below over their weight in the
// tree, so that a prefix weighs what its words do whatever their lengths.
void fill_offsets(const lean_model& model, gesture_options options, double* offsets, int* depths) {
  const int n = model.num_states;
  owned<double> prefix(n);
  owned<double> in_tree(n);
  owned<double> plain(n);
  const double symbol_cost = log_symbol_cost();
  for (int k = 0; k < n; ++k) {
    depths[k] = k == 0 ? 0 : depths[model.parents[k]] + 1;
    prefix[k] = k == 0 ? 0 : prefix[model.parents[k]] + model.log_child[k];
    in_tree[k] = plain[k] = -HUGE_VAL;
  }
  for (int k = n - 1; k >= 0; --k) {
    if (model.is_leaf[k] != 0) {
      const double length = depths[k] - 1;
      in_tree[k] = prefix[k];
      plain[k] = options.length_neutral ? prefix[k] - symbol_cost * length : prefix[k];
    }
    if (k > 0) {
      const int p = model.parents[k];
      in_tree[p] = log_add(in_tree[p], in_tree[k]);
      plain[p] = log_add(plain[p], plain[k]);
    }
  }
  for (int k = 0; k < n; ++k) {
    const double share = (plain[k] - plain[0]) - (in_tree[k] - in_tree[0]);
    offsets[k] = symbol_cost * depths[k] + (std::isfinite(share) ? share : 0);
  }
}

// Each state's pairs by the symbols below it, fewest first, so that the
// weighing stops at the first pair too long for the angles a hypothesis
// has left. The order of a state's pairs changes no weight.
void sort_pairs_by_rest(live_recognizer* live) {
  struct pair {
    int rest;
    int gesture;
  };
  const int n = live->rec.num_states;
  owned<pair> pairs(live->pair_first[n]);
  for (int i = 0; i < live->pair_first[n]; ++i)
    pairs[i] = {live->pair_rest[i], live->pair_gesture[i]};
  for (int k = 0; k < n; ++k)
    std::stable_sort(pairs.block + live->pair_first[k], pairs.block + live->pair_first[k + 1],
                     [](const pair& a, const pair& b) { return a.rest < b.rest; });
  for (int i = 0; i < live->pair_first[n]; ++i) {
    live->pair_rest[i] = pairs[i].rest;
    live->pair_gesture[i] = pairs[i].gesture;
  }
}

// Per state, the gestures with a word through it and the symbols the
// shortest such word has below the state, as lists indexed by pair_first.
void fill_pairs(live_recognizer* live) {
  const gesture_recognizer& rec = live->rec;
  const int n = rec.num_states;
  const int* parents = rec.model.parents;
  // Entries sorted by gesture, so that one gesture's words meet at a state
  // one after another.
  const int entries = rec.leaf_first[n];
  owned<int> entry_leaf(entries);
  owned<int> order(entries);
  for (int k = 0; k < n; ++k)
    for (int e = rec.leaf_first[k]; e < rec.leaf_first[k + 1]; ++e) entry_leaf[e] = k;
  for (int e = 0; e < entries; ++e) order[e] = e;
  std::stable_sort(order.block, order.block + entries,
                   [&](int a, int b) { return rec.entry_gesture[a] < rec.entry_gesture[b]; });
  // First pass counts the pairs, the second writes them.
  owned<int> marked(n);
  owned<int> slot(n);
  live->pair_first = allocate<int>(static_cast<size_t>(n) + 1);
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < n; ++k) marked[k] = -1;
    if (pass == 0) {
      for (int k = 0; k <= n; ++k) live->pair_first[k] = 0;
    } else {
      for (int k = 0; k < n; ++k) live->pair_first[k + 1] += live->pair_first[k];
      live->pair_gesture = allocate<int>(live->pair_first[n]);
      live->pair_rest = allocate<int>(live->pair_first[n]);
      for (int k = 0; k < n; ++k) slot[k] = live->pair_first[k];
    }
    for (int i = 0; i < entries; ++i) {
      const int g = rec.entry_gesture[order[i]];
      const int leaf = entry_leaf[order[i]];
      const int length = live->depths[leaf] - 1;
      for (int k = leaf; k >= 0; k = k == 0 ? -1 : parents[k]) {
        const int rest = length - live->depths[k];
        if (marked[k] == g) {
          if (pass == 1) {
            int& shortest = live->pair_rest[slot[k] - 1];
            shortest = std::min(shortest, rest);
          }
          continue;
        }
        marked[k] = g;
        if (pass == 0) {
          ++live->pair_first[k + 1];
        } else {
          live->pair_gesture[slot[k]] = g;
          live->pair_rest[slot[k]++] = rest;
        }
      }
    }
  }
  sort_pairs_by_rest(live);
}

// What puts a background path's score on the footing of the read-out's
// weights. At an end-of-word state the read-out's offset is the same for
// every word, where the finished stroke adds log_scale; so none's weight is
// its prior and the path's score, moved by the difference.
double none_offset(const live_recognizer& live) {
  const gesture_recognizer& rec = live.rec;
  for (int k = 0; k < rec.num_states; ++k)
    if (rec.leaf_first[k] < rec.leaf_first[k + 1])
      return rec.log_none - rec.log_scale + live.offsets[k];
  return -HUGE_VAL;
}

// Whether two states at one depth carry words of one gesture, so that
// summing its words (sum_words) can weigh more than its best state.
bool sums_words(const live_recognizer& live) {
  const int n = live.rec.num_states;
  owned<int> order(n);
  for (int k = 0; k < n; ++k) order[k] = k;
  std::stable_sort(order.block, order.block + n,
                   [&](int a, int b) { return live.depths[a] < live.depths[b]; });
  owned<int> depth_of(live.rec.num_gestures);
  for (int g = 0; g < live.rec.num_gestures; ++g) depth_of[g] = -1;
  for (int i = 0; i < n; ++i) {
    const int k = order[i];
    for (int p = live.pair_first[k]; p < live.pair_first[k + 1]; ++p) {
      int& seen = depth_of[live.pair_gesture[p]];
      if (seen == live.depths[k]) return true;
      seen = live.depths[k];
    }
  }
  return false;
}

double spacing_of(const live_recognizer& rec, int j) {
  return rec.options.min_spacing * std::pow(spacing_ratio, j);
}

// Raises each reached gesture's weight from its best state's score to the
// sum over its states at the depth of the best one. States at one depth
// lead to disjoint sets of words, so their sum weighs every word read that
// far, as a finished stroke sums its leaves; the best state's depth stands
// for how far the stroke has gone. The best state alone weighs only the
// words of one prefix: a gesture learned from many people spreads its
// words over many prefixes, and lost to one whose words agree (a v read as
// the start of an x).
void sum_words(const live_recognizer& rec, live_stroke* s, live_tracker* t, int left) {
  // Tables and bounds in locals: exp might write anything they sit in, and
  // each would be read back for every pair.
  const beam_state& d = t->decoder;
  const int num_active = d.num_active;
  const int* active = d.active;
  const double* scores = d.scores;
  double* weights = t->weights;
  const int* states = t->states;
  const int* depths = rec.depths;
  const double* offsets = rec.offsets;
  const int* pair_first = rec.pair_first;
  const int* pair_gesture = rec.pair_gesture;
  const int* pair_rest = rec.pair_rest;
  double* sums = s->word_sums;
  int* depth = s->word_depths;
  // The best state's own term is 1. A state at none of the depths summed
  // at is passed over at once (depths from 63 on share a bit).
  std::uint64_t summed_depths = 0;
  for (int i = 0; i < t->num_reached; ++i) {
    const int g = t->reached[i];
    sums[g] = 1;
    depth[g] = depths[states[g]];
    summed_depths |= std::uint64_t{1} << std::min(depth[g], 63);
  }
  for (int a = 0; a < num_active; ++a) {
    const int k = active[a];
    const int at = depths[k];
    if ((summed_depths >> std::min(at, 63) & 1) == 0 || !(scores[k] > unreached_score)) continue;
    const int last = pair_first[k + 1];
    for (int p = pair_first[k]; p < last && pair_rest[p] <= left; ++p) {
      const int g = pair_gesture[p];
      if (depth[g] != at || states[g] == k) continue;
      const double below = scores[k] + offsets[k] - weights[g];
      if (below > negligible_log_share) sums[g] += std::exp(below);
    }
  }
  for (int i = 0; i < t->num_reached; ++i) {
    const int g = t->reached[i];
    if (sums[g] > 1) weights[g] += std::log(sums[g]);
  }
}

// The log weight, before sharpening, of each gesture's hypothesis in one
// tracker: the read-out scores of the states a path reached, summed over
// the gesture's words (sum_words), among those from which a word of the
// gesture can still end in the angles the hypothesis has left; taken
// relative to the best direction of every angle, with the credit for the angles explained, the
// prior for the share of the stroke drawn and, where the gesture's size is known, the fit of the
// size the hypothesis says. -inf for a gesture with no such state.
void weigh_tracker(const live_recognizer& rec, live_stroke* s, live_tracker* t) {
  const int left = std::max(0, rec.angles - t->count);
  double* weights = t->weights;
  double* shares = t->shares;
  int* reached = t->reached;
  for (int i = 0; i < t->num_reached; ++i) {
    weights[reached[i]] = -HUGE_VAL;
    shares[reached[i]] = 0;
  }
  // Counts, sums and bounds in locals: the stores to the tracker's lists
  // might alias them, and each would be read back for every entry.
  int num_reached = 0;
  int* states = t->states;
  const beam_state& d = t->decoder;
  const int num_active = d.num_active;
  for (int a = 0; a < num_active; ++a) {
    const int k = d.active[a];
    if (!(d.scores[k] > unreached_score)) continue;
    const double value = d.scores[k] + rec.offsets[k];
    const int last = rec.pair_first[k + 1];
    for (int i = rec.pair_first[k]; i < last && rec.pair_rest[i] <= left; ++i) {
      const int g = rec.pair_gesture[i];
      if (!(value > weights[g])) continue;
      if (weights[g] == -HUGE_VAL) reached[num_reached++] = g;
      weights[g] = value;
      states[g] = k;
    }
  }
  t->num_reached = num_reached;
  if (rec.sums_words) sum_words(rec, s, t, left);
  const double log_drawn = rec.log_drawn[t->count];
  const double common = angle_credit * t->count - t->free_fit + completion_power * log_drawn;
  double none_weight = -HUGE_VAL;
  t->free_path_weight = -HUGE_VAL;
  if (rec.rec.rejects) {
    const double background = background_score(t->background);
    none_weight =
        rec.none_offset + background + common + none_completion_power * std::fmin(0.0, log_drawn);
    t->free_path_weight = rec.free_path_offset + background + common;
  }
  double top = -HUGE_VAL;
  for (int i = 0; i < num_reached; ++i) {
    const int g = reached[i];
    double weight = weights[g] + common;
    if (has_size(rec, g)) {
      const double d = t->log_size - rec.log_sizes[g];
      weight -= d * d / (2 * size_spread * size_spread);
    }
    weights[g] = weight;
    if (weight > top) top = weight;
  }
  t->top_weight = top;
  // The weights as shares of the tracker's best, once per angle rather than
  // once per sample, in a row by gesture: a gesture the tracker cannot
  // reach, or one far below its best, has a share of 0, which adds nothing
  // to a sum, so the reading adds whole rows without branching. Gestures
  // that weigh what their best state does share its exponential.
  if (++s->stamp == 0) {  // wrapped: no share left from a weighing long ago
    for (int k = 0; k < rec.rec.num_states; ++k) s->state_stamps[k] = 0;
    s->stamp = 1;
  }
  const unsigned stamp = s->stamp;
  for (int i = 0; i < num_reached; ++i) {
    const int g = reached[i];
    const double below = weights[g] - top;
    if (!(below > negligible_log_share)) continue;
    if (rec.sums_words || has_size(rec, g)) {
      shares[g] = std::exp(below);
    } else {
      const int k = t->states[g];
      if (s->state_stamps[k] != stamp) {
        s->state_stamps[k] = stamp;
        s->state_shares[k] = std::exp(below);
      }
      shares[g] = s->state_shares[k];
    }
  }
  // By number, so that the sum does not depend on the order the states
  // reached the gestures in.
  double share_sum = 0;
  for (int g = 0; g < rec.rec.num_gestures; ++g) share_sum += shares[g];
  t->share_sum = share_sum;
  t->gesture_odds = none_weight == -HUGE_VAL || top == -HUGE_VAL
                        ? -HUGE_VAL
                        : top + std::log(share_sum) - none_weight;
}

bool counts(const live_tracker& t) { return t.open && t.count > 0; }

void clear_reading(live_reading* r) {
  for (int g = 0; g < r->num_gestures; ++g) r->p[g] = 0;
  r->p[r->num_gestures] = 1;
  r->best = -1;
  r->progress = 0;
  r->num_segments = 0;
}

// Segments along the best path into `state` of a decoder whose step t
// ended at sample step_end(t), one per run of a symbol; steps from `steps`
// on are left out.
template <typename StepEnd>
void trace_segments(const live_recognizer& rec, const beam_state& decoder, int state, int steps,
                    StepEnd step_end, live_reading* r) {
  r->num_segments = 0;
  int end = decoder.len;
  for (int i = decoder.trails[state]; i >= 0; i = decoder.trail[i].previous) {
    const beam_trail& record = decoder.trail[i];
    const int last_step = std::min(end, steps) - 1;
    end = record.step;
    // The root is no symbol of a word: its steps are the stroke before the
    // word began.
    if (record.step > last_step || record.state == 0) continue;
    // Repeated symbols of a word are states of their own; one direction is
    // one segment.
    const char symbol = rec.rec.model.symbols[record.state];
    const int first = record.step == 0 ? 0 : step_end(record.step - 1);
    if (r->num_segments > 0 && r->segments[r->num_segments - 1].symbol == symbol) {
      r->segments[r->num_segments - 1].first = first;
      continue;
    }
    r->segments[r->num_segments++] = live_segment{symbol, first, step_end(last_step)};
  }
  std::reverse(r->segments, r->segments + r->num_segments);
}

// The reading of the bank: each gesture's share of the weights of every
// hypothesis that holds, none, the best, its segments, and the commit.
void read_bank(const live_recognizer& rec, live_stroke* s, int sample) {
  live_reading* r = &s->reading;
  const int n = rec.rec.num_gestures;
  double top = -HUGE_VAL;
  for (int j = 0; j < s->num_trackers; ++j)
    if (counts(s->trackers[j]) && s->trackers[j].top_weight > top) top = s->trackers[j].top_weight;
  clear_reading(r);
  if (top == -HUGE_VAL) return;
  // Sums relative to the top weight: the best gesture's is at least 1.
  const int padded = padded_gestures(n);
  for (int g = 0; g < padded; ++g) s->mass[g] = 0;
  for (int j = 0; j < s->num_trackers; ++j) {
    live_tracker& t = s->trackers[j];
    t.scale = 0;
    if (!counts(t) || !(t.top_weight - top > negligible_log_share)) continue;
    const double scale = std::exp(t.top_weight - top);
    t.scale = scale;
    add_scaled(s->mass, t.shares, scale, padded / 2);
  }
  int best = 0;
  double total = 0;
  for (int g = 0; g < n; ++g) {
    if (s->mass[g] == 0) continue;  // stays 0
    s->mass[g] = sharpen(s, s->mass[g]);
    total += s->mass[g];
    if (s->mass[g] > s->mass[best]) best = g;
  }

  int lead = -1;
  for (int j = 0; j < s->num_trackers; ++j)
    if (counts(s->trackers[j]) &&
        (lead < 0 || s->trackers[j].weights[best] > s->trackers[lead].weights[best]))
      lead = j;
  const live_tracker& t = s->trackers[lead];
  // None is weighed as a finished stroke weighs it, under the hypothesis
  // most favourable to the gestures: a free path fits any stretch of a
  // stroke, and a hypothesis whose words have no angle to spare would hand
  // it every gesture being drawn.
  double odds = -HUGE_VAL;
  for (int j = 0; j < s->num_trackers; ++j) {
    const live_tracker& u = s->trackers[j];
    if (counts(u)) odds = std::fmax(odds, u.gesture_odds);
  }
  const double none = odds > -HUGE_VAL ? 1 / (1 + std::exp(sharpness * odds)) : 0;
  for (int g = 0; g < n; ++g) r->p[g] = (1 - none) * s->mass[g] / total;
  r->p[n] = none;
  // None is decided at pen-up; while the stroke is drawn its share says how
  // likely that is, and holds back the commit.
  r->best = best;
  r->progress = static_cast<double>(t.count) / rec.angles;
  trace_segments(
      rec, t.decoder, t.states[best], t.count, [&](int step) { return t.angle_sample[step]; }, r);

  // The commit weighs the gestures against each other, and fires as a
  // finished stroke does: only when the gesture's probability is at least
  // its false-accept cost times that of none. None is weak while little is
  // drawn, so the gesture must also stand against the free path, with no
  // discount and no none weight, under the hypothesis that leads it.
  double open_mass = 0;
  for (int j = 0; j < s->num_trackers; ++j) {
    const live_tracker& u = s->trackers[j];
    if (u.scale > 0 && static_cast<double>(u.count) / rec.angles <= commit_completion)
      open_mass += u.shares[best] * u.scale;
  }
  const double unfinished_share = std::pow(open_mass, sharpness) / total;
  const double log_cost = rec.rec.log_costs[best];
  const bool fires = none == 0 || std::log(r->p[best]) - std::log(none) >= log_cost;
  const bool is_gesture =
      t.free_path_weight == -HUGE_VAL ||
      sharpness * (t.weights[best] - t.free_path_weight) >= log_cost + rec.commit_log_odds;
  if (r->commit < 0 && fires && is_gesture && unfinished_share >= rec.options.commit_probability) {
    r->commit = best;
    r->committed_at = sample;
  }
}

// Feeds the new angles of one tracker's latest sample to its decoder;
// true when its hypotheses changed.
bool feed_tracker(const live_recognizer& rec, live_stroke* s, live_tracker* t, int emitted,
                  int sample, double length, bool coarsest) {
  for (int i = 0; i < emitted && t->count < s->capacity; ++i) {
    const double angle = t->tracker.angles[i];
    double shares[9];
    // Pruned by merit as recognition prunes, which gives back the ln 9 per
    // symbol that a deep state of a word lags the lingering shallow ones
    // by, as the read-out does.
    decode_angle(rec.rec.search, &t->decoder, angle, shares);
    update_background_shares(&t->background, shares);
    t->free_fit += *std::max_element(shares, shares + 8);
    t->angle_sample[t->count++] = sample;
  }
  // The coarsest hypothesis stays, so that a huge stroke is still read.
  if (!coarsest &&
      (rec.angles * t->tracker.spacing < overrun * length || t->count >= s->capacity)) {
    t->open = false;
    return true;
  }
  if (emitted == 0) return false;
  weigh_tracker(rec, s, t);
  return true;
}

void begin_stroke(live_stroke* s) {
  for (int j = 0; j < s->num_trackers; ++j) {
    live_tracker& t = s->trackers[j];
    finish_stroke(&t.tracker);
    reset_beam_state(&t.decoder);
    // A state that cannot end a word within the angles a tracker takes is
    // never read.
    t.decoder.horizon = s->capacity + 1;
    t.background = make_background_path();
    t.count = 0;
    t.open = true;
    t.free_fit = 0;
  }
  s->num_points = 0;
  s->length = 0;
  s->last_valid = -1;
  s->reading.commit = -1;
  s->reading.committed_at = -1;
  s->reading.final = false;
  clear_reading(&s->reading);
}

// Records one sample and its path length from the start. Returns its step
// from the last sample kept, 0 for the first, or -1 when it is passed over:
// not finite, or nearer than `still` to the last one kept (a pen at rest
// still reports samples, and their jitter would read as directions).
double record_point(live_stroke* s, stroke_point point, double still) {
  if (s->num_points == s->point_capacity) {
    const int grown = 2 * s->point_capacity;
    s->points = reallocate(s->points, grown);
    s->along = reallocate(s->along, grown);
    s->point_capacity = grown;
  }
  const int i = s->num_points++;
  s->points[i] = point;
  s->along[i] = s->length;
  if (!finite_point(point)) return -1;
  double step = 0;
  if (s->last_valid >= 0) {
    const stroke_point last = s->points[s->last_valid];
    step = std::hypot(point.x - last.x, point.y - last.y);
    if (!moves(step, still)) return -1;
    s->length += step;
    s->along[i] = s->length;
  }
  s->last_valid = i;
  return step;
}

// The recognizer's pruning, narrowed where the live options narrow it.
beam_options tracker_decoding(const live_recognizer& rec) {
  beam_options d = rec.rec.decoding;
  const double beam = rec.options.tracker_beam;
  const double share = rec.options.tracker_active_share;
  if (beam > 0 && beam < d.beam) d.beam = beam;
  if (share > 0 && share < d.active_share) d.active_share = share;
  return d;
}

// The first sample at or beyond path length `distance`.
int sample_at(const live_stroke& s, double distance) {
  const double* found = std::lower_bound(s.along, s.along + s.num_points, distance);
  return std::min(static_cast<int>(found - s.along), s.num_points - 1);
}

}  // namespace

// ---- Live recognizer -------------------------------------------------------------

live_recognizer make_live_recognizer(gesture_recognizer rec, gesture_options options, int angles,
                                     const double* sizes, live_options live) {
  live_recognizer lr{};
  lr.rec = rec;
  lr.angles = angles > 0 ? angles : default_set_angles;
  lr.options = live;
  if (!(lr.options.min_spacing > 0) || !std::isfinite(lr.options.min_spacing))
    lr.options.min_spacing = default_live_options.min_spacing;
  if (lr.options.num_spacings < 1) lr.options.num_spacings = 1;
  try {
    const int n = rec.num_states;
    lr.offsets = allocate<double>(n);
    lr.depths = allocate<int>(n);
    fill_offsets(rec.model, options, lr.offsets, lr.depths);
    fill_pairs(&lr);
    lr.none_offset = none_offset(lr);
    lr.free_path_offset = lr.none_offset - rec.log_none;
    const double q = lr.options.commit_against_free_path;
    lr.commit_log_odds = std::log(q) - std::log1p(-q);
    lr.sums_words = sums_words(lr);
    // One log per count instead of one per weighing.
    const int capacity = angle_capacity(lr.angles);
    lr.log_drawn = allocate<double>(static_cast<size_t>(capacity) + 1);
    for (int count = 0; count <= capacity; ++count)
      lr.log_drawn[count] = std::log(static_cast<double>(count) / lr.angles);
    lr.log_sizes = allocate<double>(rec.num_gestures);
    for (int g = 0; g < rec.num_gestures; ++g) {
      const double size = sizes != nullptr ? sizes[g] : rec.sizes[g];
      lr.log_sizes[g] = size > 0 && std::isfinite(size) ? std::log(size) : NAN;
      lr.sized = lr.sized || std::isfinite(lr.log_sizes[g]);
    }
  } catch (...) {
    free_live_recognizer(lr);
    throw;
  }
  return lr;
}

void free_live_recognizer(live_recognizer rec) {
  std::free(rec.offsets);
  std::free(rec.depths);
  std::free(rec.pair_first);
  std::free(rec.pair_gesture);
  std::free(rec.pair_rest);
  std::free(rec.log_sizes);
  std::free(rec.log_drawn);
}

// ---- A stroke being drawn -------------------------------------------------------------

live_stroke make_live_stroke(live_recognizer rec, bool y_down) {
  live_stroke s{};
  s.y_down = y_down;
  const int n = rec.rec.num_gestures;
  s.capacity = angle_capacity(rec.angles);
  try {
    s.trackers = allocate<live_tracker>(rec.options.num_spacings);
    for (int j = 0; j < rec.options.num_spacings; ++j) {
      live_tracker& t = s.trackers[j];
      t = live_tracker{};
      ++s.num_trackers;
      t.tracker = make_stroke_tracker(spacing_of(rec, j), y_down);
      t.log_size = std::log(rec.angles * t.tracker.spacing);
      t.decoder = init_beam_state(rec.rec.search, tracker_decoding(rec), true);
      t.angle_sample = allocate<int>(s.capacity);
      t.weights = allocate<double>(n);
      for (int g = 0; g < n; ++g) t.weights[g] = -HUGE_VAL;
      t.states = allocate<int>(n);
      t.reached = allocate<int>(n);
      t.shares = allocate<double>(padded_gestures(n));
      for (int g = 0; g < padded_gestures(n); ++g) t.shares[g] = 0;
    }
    s.point_capacity = first_point_capacity;
    s.points = allocate<stroke_point>(s.point_capacity);
    s.along = allocate<double>(s.point_capacity);
    s.final_angles = allocate<double>(rec.angles);
    s.final_shares = allocate<double>(static_cast<size_t>(rec.angles) * num_share_classes);
    // Decoded as recognize_angles decodes, so that pen-up gives its answer.
    s.final_decoder = init_beam_state(rec.rec.search, rec.rec.decoding, true);
    s.mass = allocate<double>(padded_gestures(n));
    s.sharpen_slots = sharpen_slots(n);
    s.sharpen_masses = allocate<double>(s.sharpen_slots);
    s.sharpen_powers = allocate<double>(s.sharpen_slots);
    for (int i = 0; i < s.sharpen_slots; ++i) s.sharpen_masses[i] = 0;
    s.state_shares = allocate<double>(rec.rec.num_states);
    s.state_stamps = allocate<unsigned>(rec.rec.num_states);
    for (int k = 0; k < rec.rec.num_states; ++k) s.state_stamps[k] = 0;
    s.word_sums = allocate<double>(n);
    s.word_depths = allocate<int>(n);
    s.reading.num_gestures = n;
    s.reading.p = allocate<double>(static_cast<size_t>(n) + 1);
    s.reading.segments = allocate<live_segment>(std::max(s.capacity, rec.angles + 1));
  } catch (...) {
    free_live_stroke(s);
    throw;
  }
  begin_stroke(&s);
  return s;
}

void free_live_stroke(live_stroke stroke) {
  for (int j = 0; j < stroke.num_trackers; ++j) {
    live_tracker& t = stroke.trackers[j];
    free_stroke_tracker(t.tracker);
    free_beam_state(t.decoder);
    std::free(t.angle_sample);
    std::free(t.weights);
    std::free(t.states);
    std::free(t.reached);
    std::free(t.shares);
  }
  std::free(stroke.trackers);
  std::free(stroke.points);
  std::free(stroke.along);
  std::free(stroke.final_angles);
  std::free(stroke.final_shares);
  free_beam_state(stroke.final_decoder);
  std::free(stroke.mass);
  std::free(stroke.sharpen_masses);
  std::free(stroke.sharpen_powers);
  std::free(stroke.state_shares);
  std::free(stroke.state_stamps);
  std::free(stroke.word_sums);
  std::free(stroke.word_depths);
  std::free(stroke.reading.p);
  std::free(stroke.reading.segments);
}

const live_reading* add_live_point(live_recognizer rec, live_stroke* stroke, stroke_point point) {
  if (stroke->reading.final) begin_stroke(stroke);
  // The trackers read the samples kept, and measure each step as it is
  // recorded.
  const double step = record_point(stroke, point, still_spacing_share * rec.options.min_spacing);
  if (step < 0) return &stroke->reading;
  const int sample = stroke->num_points - 1;
  bool changed = false;
  for (int j = 0; j < stroke->num_trackers; ++j) {
    live_tracker& t = stroke->trackers[j];
    if (!t.open) continue;
    const int emitted = add_stroke_step(&t.tracker, point, step);
    changed |= feed_tracker(rec, stroke, &t, emitted, sample, stroke->length,
                            j + 1 == stroke->num_trackers);
  }
  // A sample that changes no hypothesis changes nothing the reading shows.
  if (changed) read_bank(rec, stroke, sample);
  return &stroke->reading;
}

const live_reading* finish_live_stroke(live_recognizer rec, live_stroke* stroke) {
  if (stroke->reading.final) begin_stroke(stroke);
  live_reading* r = &stroke->reading;
  // The segments of the answer follow its angles along the path as
  // stroke_angles takes it.
  const int count = stroke_angles_along(stroke->points, stroke->num_points, rec.angles,
                                        stroke->y_down, stroke->final_angles, stroke->along);
  beam_state* d = &stroke->final_decoder;
  reset_beam_state(d);
  const double background =
      decode_finished_stroke(rec.rec, stroke->final_angles, count, stroke->final_shares, d);
  gesture_result result = read_beam_result(rec.rec, d, background, 0, 0);
  reject_tap(rec.rec, stroke->points, stroke->num_points, &result);
  clear_reading(r);
  for (int i = 0; i < result.count; ++i)
    r->p[result.matches[i].gesture] = (1 - result.none) * result.matches[i].confidence;
  if (result.count > 0) r->p[r->num_gestures] = result.none;
  r->best = result.best;
  free_gesture_result(result);
  if (r->best >= 0) {
    // The best end-of-word state of the answer, read as the lean decoder
    // reads a final labeling.
    int leaf = -1;
    for (int a = 0; a < d->num_active; ++a) {
      const int k = d->active[a];
      bool of_best = false;
      for (int e = rec.rec.leaf_first[k]; e < rec.rec.leaf_first[k + 1]; ++e)
        of_best = of_best || rec.rec.entry_gesture[e] == r->best;
      if (of_best && (leaf < 0 || d->scores[k] > d->scores[leaf] ||
                      (d->scores[k] == d->scores[leaf] && k < leaf)))
        leaf = k;
    }
    const double total = stroke->along[stroke->num_points - 1];
    trace_segments(
        rec, *d, leaf, count,
        [&](int step) { return sample_at(*stroke, total * (step + 1) / count); }, r);
  }
  if (r->commit < 0) {
    r->commit = r->best;
    r->committed_at = r->best >= 0 ? stroke->num_points - 1 : -1;
  }
  r->progress = 1;
  r->final = true;
  return r;
}
