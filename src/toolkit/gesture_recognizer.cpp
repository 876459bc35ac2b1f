#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "decoding.h"
#include "recognizer/model.h"
#include "toolkit.h"
#include "travik_gesture.h"

// ---- From a set to a dictionary ------------------------------------------------------

namespace {

// The number of gestures with a usable word and the total weight of the
// usable words.
void usable_totals(gesture_set set, int* gestures, double* weight) {
  owned<bool> counted(set.num_gestures);
  for (int g = 0; g < set.num_gestures; ++g) counted[g] = false;
  *gestures = 0;
  *weight = 0;
  for (int k = 0; k < set.num_words; ++k) {
    if (!usable_word(set, k)) continue;
    *weight += set.weights[k];
    if (!counted[set.gestures[k]]) ++*gestures;
    counted[set.gestures[k]] = true;
  }
}

// The dictionary of `set` and, for each of its words, the index of the set's
// word it came from (in `origin`, a new block). With length-neutral weights,
// *log_scale is what turns a leaf's score into the log probability of the
// stroke and the word with the word's prior share of the set (its weight
// over the mean weight of a gesture) and every step scored as a stay: the
// normalising total of the adjusted weights undone, and their shift.
stringdist build_dictionary(gesture_set set, gesture_options options, int** origin,
                            double* log_scale) {
  int count = 0;
  for (int k = 0; k < set.num_words; ++k) count += usable_word(set, k);
  *origin = nullptr;
  *log_scale = NAN;
  if (count == 0) return stringdist{nullptr, nullptr, 0};
  owned<int> from(count);
  owned<double> probs(count);
  owned<char*> strings(count);
  int n = 0;
  for (int k = 0; k < set.num_words; ++k)
    if (usable_word(set, k)) from[n++] = k;
  if (options.length_neutral) {
    // log(weight) + length * ln 9, then shifted so that the largest is 0.
    const double symbol_cost = log_symbol_cost();
    double top = -HUGE_VAL;
    for (int i = 0; i < count; ++i) {
      const int k = from[i];
      probs[i] =
          std::log(set.weights[k]) + symbol_cost * static_cast<double>(std::strlen(set.words[k]));
      top = std::fmax(top, probs[i]);
    }
    double total = 0;
    for (int i = 0; i < count; ++i) {
      probs[i] = top == -HUGE_VAL ? 0 : std::exp(probs[i] - top);
      total += probs[i];
    }
    int gestures = 0;
    double weight = 0;
    usable_totals(set, &gestures, &weight);
    *log_scale = top + std::log(total) + std::log(gestures) - std::log(weight);
  } else {
    for (int i = 0; i < count; ++i) probs[i] = set.weights[from[i]];
  }
  for (int i = 0; i < count; ++i) {
    try {
      strings[i] = copy_text(set.words[from[i]]);
    } catch (...) {
      for (int j = 0; j < i; ++j) std::free(strings[j]);
      throw;
    }
  }
  const stringdist dist{strings.take(), probs.take(), count};
  normalize(dist);
  *origin = from.take();
  return dist;
}

// The id of the end-of-word leaf of `word` in the tree below `root`, or -1.
int find_leaf(const prefix_tree& root, const char* word) {
  const prefix_tree* node = &root;
  for (const char* p = word;; ++p) {
    const char symbol = *p == '\0' ? '$' : *p;
    int j = 0;
    while (j < node->num_children && node->child_chars[j] != symbol) ++j;
    if (j == node->num_children) return -1;
    node = &node->children[j];
    if (*p == '\0') return node->id;
  }
}

}  // namespace

stringdist gesture_dictionary(gesture_set set, gesture_options options) {
  int* origin = nullptr;
  double log_scale = 0;
  const stringdist dist = build_dictionary(set, options, &origin, &log_scale);
  std::free(origin);
  return dist;
}

// ---- Gesture recognizer ---------------------------------------------------------------

namespace {

// A gesture recognizer being built and what it is built from, released
// when the build does not complete. The record under construction is a
// member rather than the function's own return value: on the way out by an
// exception the compiler may treat a return value's earlier stores as dead,
// and free fields that were never set.
struct recognizer_build {
  gesture_recognizer gr{};
  stringdist dist{nullptr, nullptr, 0};
  owned<int> origin;
  bool done = false;

  recognizer_build() = default;
  recognizer_build(const recognizer_build&) = delete;
  recognizer_build& operator=(const recognizer_build&) = delete;
  ~recognizer_build() {
    free_stringdist(dist);
    if (!done) free_gesture_recognizer(gr);
  }
};

// The entries of every leaf: the gesture of each dictionary word on it and
// its share of the leaf's weight.
void map_leaves(recognizer_build* build, gesture_set set) {
  gesture_recognizer& gr = build->gr;
  const stringdist& dist = build->dist;
  const int n = gr.num_states;
  owned<int> leaf(dist.count);
  gr.leaf_first = allocate<int>(static_cast<size_t>(n) + 1);
  for (int k = 0; k <= n; ++k) gr.leaf_first[k] = 0;
  for (int i = 0; i < dist.count; ++i) {
    leaf[i] = find_leaf(*gr.rec.tree, dist.strings[i]);
    if (leaf[i] >= 0) ++gr.leaf_first[leaf[i] + 1];
  }
  for (int k = 0; k < n; ++k) gr.leaf_first[k + 1] += gr.leaf_first[k];
  const int entries = gr.leaf_first[n];
  gr.entry_gesture = allocate<int>(entries);
  gr.entry_share = allocate<double>(entries);
  owned<int> next(n);
  for (int k = 0; k < n; ++k) next[k] = gr.leaf_first[k];
  for (int i = 0; i < dist.count; ++i) {
    if (leaf[i] < 0) continue;
    const int e = next[leaf[i]]++;
    gr.entry_gesture[e] = set.gestures[build->origin[i]];
    // Words on one leaf are the same word, so their length factors are
    // equal: the raw weights give the split.
    gr.entry_share[e] = set.weights[build->origin[i]];
  }
  for (int k = 0; k < n; ++k) {
    const int first = gr.leaf_first[k];
    const int last = gr.leaf_first[k + 1];
    double total = 0;
    for (int e = first; e < last; ++e) total += gr.entry_share[e];
    for (int e = first; e < last; ++e)
      gr.entry_share[e] = total > 0 ? gr.entry_share[e] / total : 1.0 / (last - first);
  }
}

// A none weight or cost that is not a finite number >= 0 (the file reader
// refuses one) counts as the default.
double log_of_usable(double value, double fallback) {
  return std::log(usable_weight(value) ? value : fallback);
}

void set_up_rejection(gesture_set set, gesture_options options, double log_scale,
                      gesture_recognizer* gr) {
  gr->rejects = options.reject && options.length_neutral && std::isfinite(log_scale);
  gr->log_scale = log_scale;
  gr->log_none = log_of_usable(set.none_weight, default_none_weight);
  gr->log_costs = allocate<double>(set.num_gestures);
  for (int g = 0; g < set.num_gestures; ++g)
    gr->log_costs[g] = log_of_usable(gesture_cost(set, g), default_cost);
}

}  // namespace

gesture_recognizer make_gesture_recognizer(gesture_set set, gesture_options options) {
  recognizer_build build;
  double log_scale = 0;
  build.dist = build_dictionary(set, options, &build.origin.block, &log_scale);
  gesture_recognizer& gr = build.gr;
  gr.rec = make_recognizer(build.dist);
  gr.model = make_lean_model(gr.rec);
  gr.search = make_beam_model(gr.model);
  gr.decoding = options.decoding;
  gr.proportion_weight = set.proportion_weight;
  gr.tap_radius = set.tap_radius;
  gr.sizes = allocate<double>(set.num_gestures);
  for (int g = 0; g < set.num_gestures; ++g) gr.sizes[g] = gesture_size(set, g);
  gr.num_states = gr.model.num_states;
  gr.names = allocate<char*>(set.num_gestures);
  for (int g = 0; g < set.num_gestures; ++g) gr.names[g] = nullptr;
  gr.num_gestures = set.num_gestures;
  for (int g = 0; g < set.num_gestures; ++g) gr.names[g] = copy_text(set.names[g]);
  map_leaves(&build, set);
  set_up_rejection(set, options, log_scale, &gr);
  build.done = true;
  return gr;
}

void free_gesture_recognizer(gesture_recognizer rec) {
  if (rec.rec.tree != nullptr) free_recognizer(rec.rec);
  free_beam_model(rec.search);
  free_lean_model(rec.model);
  if (rec.names != nullptr)
    for (int g = 0; g < rec.num_gestures; ++g) std::free(rec.names[g]);
  std::free(rec.names);
  std::free(rec.leaf_first);
  std::free(rec.entry_gesture);
  std::free(rec.entry_share);
  std::free(rec.log_costs);
  std::free(rec.sizes);
}

// ---- Word-level results ---------------------------------------------------------------

namespace {

bool reached(double score) { return score > unreached_score; }

bool has_entries(const gesture_recognizer& rec, int k) {
  return rec.leaf_first[k] < rec.leaf_first[k + 1];
}

// The gestures of the reached leaves that `for_each_leaf` visits, in
// increasing id order (it calls its argument with the id of each), as
// read_gesture_result lists them, with `best` left at -1; *log_mass is the
// log of the sum of e^score over those leaves.
template <typename ForEachLeaf>
gesture_result read_matches(const gesture_recognizer& rec, const double* scores,
                            ForEachLeaf for_each_leaf, int max_matches, double* log_mass) {
  gesture_result result{-1, 0, nullptr, 0, 0};
  *log_mass = -HUGE_VAL;
  if (rec.num_gestures == 0) return result;
  double top = unreached_score;
  for_each_leaf([&](int k) {
    ++result.reached;
    top = std::fmax(top, scores[k]);
  });
  if (result.reached == 0) return result;

  owned<gesture_match> held(rec.num_gestures);
  owned<bool> listed(rec.num_gestures);
  gesture_match* matches = held.block;
  for (int g = 0; g < rec.num_gestures; ++g) {
    matches[g] = gesture_match{g, 0, -HUGE_VAL};
    listed[g] = false;
  }
  double total = 0;
  for_each_leaf([&](int k) {
    const double weight = std::exp(scores[k] - top);
    total += weight;
    for (int e = rec.leaf_first[k]; e < rec.leaf_first[k + 1]; ++e) {
      gesture_match& m = matches[rec.entry_gesture[e]];
      m.confidence += rec.entry_share[e] * weight;
      m.score = std::fmax(m.score, scores[k]);
      listed[m.gesture] = true;
    }
  });
  int count = 0;
  for (int g = 0; g < rec.num_gestures; ++g) {
    if (!listed[g]) continue;
    matches[count] = matches[g];
    // The shares of a leaf sum to 1, so this stays in [0, 1] up to rounding.
    matches[count].confidence = std::fmin(1.0, matches[g].confidence / total);
    ++count;
  }
  std::stable_sort(matches, matches + count, [](const gesture_match& a, const gesture_match& b) {
    return a.confidence > b.confidence;
  });
  if (max_matches > 0 && count > max_matches) count = max_matches;
  result.matches = held.take();
  result.count = count;
  *log_mass = top + std::log(total);
  return result;
}

}  // namespace

gesture_result read_gesture_result(gesture_recognizer rec, const double* scores, int num_states,
                                   int max_matches, double min_confidence) {
  return read_gesture_result(rec, scores, num_states, -HUGE_VAL, max_matches, min_confidence);
}

namespace {

// Names `best` in a result read with read_matches: the first gesture, when
// its confidence reaches the threshold and, with rejection, it beats none.
gesture_result decide(const gesture_recognizer& rec, gesture_result result, double log_mass,
                      double background, double min_confidence) {
  if (result.count == 0) return result;
  const gesture_match& first = result.matches[0];
  bool fires = first.confidence >= min_confidence;
  if (rec.rejects && background > -HUGE_VAL) {
    // The log odds of the gestures together against none.
    const double odds = rec.log_scale + log_mass - (rec.log_none + background);
    result.none = 1 / (1 + std::exp(odds));
    fires = fires && std::log(first.confidence) + odds >= rec.log_costs[first.gesture];
  }
  if (fires) result.best = first.gesture;
  return result;
}

}  // namespace

gesture_result read_gesture_result(gesture_recognizer rec, const double* scores, int num_states,
                                   double background, int max_matches, double min_confidence) {
  if (num_states != rec.num_states) return gesture_result{-1, 0, nullptr, 0, 0};
  const auto for_each_leaf = [&](auto visit) {
    for (int k = 0; k < num_states; ++k)
      if (has_entries(rec, k) && reached(scores[k])) visit(k);
  };
  double log_mass = 0;
  const gesture_result result = read_matches(rec, scores, for_each_leaf, max_matches, &log_mass);
  return decide(rec, result, log_mass, background, min_confidence);
}

gesture_result read_beam_result(gesture_recognizer rec, const beam_state* state, double background,
                                int max_matches, double min_confidence) {
  if (state->num_states != rec.num_states) return gesture_result{-1, 0, nullptr, 0, 0};
  // The active leaves in id order, so that the sums are taken in the order
  // read_gesture_result takes them.
  owned<int> leaves(state->num_active);
  int count = 0;
  for (int a = 0; a < state->num_active; ++a)
    if (has_entries(rec, state->active[a])) leaves[count++] = state->active[a];
  std::sort(leaves.block, leaves.block + count);
  const auto for_each_leaf = [&](auto visit) {
    for (int i = 0; i < count; ++i) visit(leaves[i]);
  };
  double log_mass = 0;
  const gesture_result result =
      read_matches(rec, state->scores, for_each_leaf, max_matches, &log_mass);
  return decide(rec, result, log_mass, background, min_confidence);
}

void free_gesture_result(gesture_result result) { std::free(result.matches); }

namespace {

// Every gesture unreachable, at its own index.
void clear_hints(const gesture_recognizer& rec, gesture_hint* items) {
  for (int g = 0; g < rec.num_gestures; ++g) items[g] = gesture_hint{g, HUGE_VAL};
}

// Moves the reachable gestures to the front, in order of gap, then index.
int order_hints(const gesture_recognizer& rec, gesture_hint* items) {
  int count = 0;
  for (int g = 0; g < rec.num_gestures; ++g)
    if (items[g].gap != HUGE_VAL) items[count++] = items[g];
  std::stable_sort(items, items + count,
                   [](const gesture_hint& a, const gesture_hint& b) { return a.gap < b.gap; });
  return count;
}

}  // namespace

gesture_hints reachable_gestures(gesture_recognizer rec, const double* scores, int num_states,
                                 double margin) {
  gesture_hints hints{nullptr, 0};
  if (num_states != rec.num_states || rec.num_gestures == 0) return hints;
  double top = unreached_score;
  for (int k = 0; k < num_states; ++k)
    if (reached(scores[k])) top = std::fmax(top, scores[k]);
  if (!reached(top)) return hints;
  const double allowed = margin > 0 ? margin : 0;

  // The smallest gap of a qualifying state on the path from the root to
  // each node, parents first.
  owned<double> gap(num_states);
  for (int k = 0; k < num_states; ++k) {
    const double own =
        reached(scores[k]) && top - scores[k] <= allowed ? top - scores[k] : HUGE_VAL;
    gap[k] = k == 0 ? own : std::fmin(own, gap[rec.model.parents[k]]);
  }
  owned<gesture_hint> held(rec.num_gestures);
  gesture_hint* items = held.block;
  clear_hints(rec, items);
  for (int k = 0; k < num_states; ++k)
    for (int e = rec.leaf_first[k]; e < rec.leaf_first[k + 1]; ++e) {
      gesture_hint& h = items[rec.entry_gesture[e]];
      h.gap = std::fmin(h.gap, gap[k]);
    }
  const int count = order_hints(rec, items);
  if (count > 0) hints.items = held.take();
  hints.count = count;
  return hints;
}

int beam_reachable_gestures(gesture_recognizer rec, const beam_state* state, double margin,
                            gesture_hint* items) {
  if (state->num_states != rec.num_states || rec.num_gestures == 0) return 0;
  double top = unreached_score;
  for (int a = 0; a < state->num_active; ++a) top = std::fmax(top, state->scores[state->active[a]]);
  if (!reached(top)) return 0;
  const double allowed = margin > 0 ? margin : 0;
  // A state's subtree holds consecutive ids, and the entries of their
  // leaves are consecutive too.
  clear_hints(rec, items);
  for (int a = 0; a < state->num_active; ++a) {
    const int k = state->active[a];
    const double gap = top - state->scores[k];
    if (!(gap <= allowed)) continue;
    const int last = rec.leaf_first[rec.search.subtree_end[k]];
    for (int e = rec.leaf_first[k]; e < last; ++e) {
      gesture_hint& h = items[rec.entry_gesture[e]];
      h.gap = std::fmin(h.gap, gap);
    }
  }
  return order_hints(rec, items);
}

void free_gesture_hints(gesture_hints hints) { std::free(hints.items); }

gesture_result recognize_angles(gesture_recognizer rec, const double* angles, int count,
                                int max_matches, double min_confidence) {
  beam_state state = init_beam_state(rec.search, rec.decoding, false);
  gesture_result result{-1, 0, nullptr, 0, 0};
  try {
    owned<double> shares(static_cast<size_t>(count > 0 ? count : 0) * num_share_classes);
    const double background = decode_finished_stroke(rec, angles, count, shares.block, &state);
    result = read_beam_result(rec, &state, background, max_matches, min_confidence);
  } catch (...) {
    free_beam_state(state);
    throw;
  }
  free_beam_state(state);
  return result;
}

gesture_result recognize_stroke(gesture_recognizer rec, const stroke_point* points, int num_points,
                                int angles, bool y_down, int max_matches, double min_confidence) {
  owned<double> values(angles > 0 ? angles : 0);
  const int count = stroke_angles(points, num_points, angles, y_down, values.block);
  gesture_result result = recognize_angles(rec, values.block, count, max_matches, min_confidence);
  reject_tap(rec, points, num_points, &result);
  return result;
}

bool is_tap(gesture_recognizer rec, const stroke_point* points, int num_points) {
  return rec.rejects && rec.tap_radius > 0 && stroke_within(points, num_points, rec.tap_radius);
}

void reject_tap(gesture_recognizer rec, const stroke_point* points, int num_points,
                gesture_result* result) {
  if (!is_tap(rec, points, num_points)) return;
  result->best = -1;
  result->none = 1;
}
