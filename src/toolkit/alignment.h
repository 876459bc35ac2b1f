// A second reading of the finished words of a stroke: each word stretched
// evenly over the stroke's angles and compared with them angle by angle.
// The decoder may spend the stays a word leaves it anywhere, which is what
// lets a turn come a little early or late, but also lets a word whose turn
// falls at a third of the path fit a stroke that turns at half of it; the
// even stretch keeps the word's proportions.
#ifndef TRAVIK_TOOLKIT_ALIGNMENT_H
#define TRAVIK_TOOLKIT_ALIGNMENT_H

#include <cmath>

#include "recognizer/model.h"
#include "toolkit.h"
#include "travik_beam.h"
#include "travik_gesture.h"

namespace {

// Observation classes per angle (travik_beam.h): the 8 directions and `*`.
constexpr int num_share_classes = 9;

// The even reading of the word that ends in leaf `leaf`: for each of the
// `count` angles, the log share (shares[i * 9 + class]) of the word's symbol
// at the same fraction of the word. `classes` has room for the word.
inline double even_reading(const beam_model& search, int leaf, const double* shares, int count,
                           unsigned char* classes) {
  int length = 0;
  for (int k = search.nodes[leaf].parent; k > 0; k = search.nodes[k].parent) ++length;
  int at = length;
  for (int k = search.nodes[leaf].parent; k > 0; k = search.nodes[k].parent)
    classes[--at] = search.nodes[k].symbol_class;
  if (length == 0) return 0;
  double sum = 0;
  for (int i = 0; i < count; ++i) {
    const int j = static_cast<int>((i + 0.5) * length / count);
    sum += shares[i * num_share_classes + classes[j]];
  }
  return sum;
}

// The log of the total e^score of the active states that have a reading.
inline double log_total(const beam_state* state, const double* readings) {
  double top = -HUGE_VAL;
  for (int a = 0; a < state->num_active; ++a)
    if (readings[a] != -HUGE_VAL) top = std::fmax(top, state->scores[state->active[a]]);
  double total = 0;
  for (int a = 0; a < state->num_active; ++a)
    if (readings[a] != -HUGE_VAL) total += std::exp(state->scores[state->active[a]] - top);
  return top + std::log(total);
}

// Adds to the score of every reached end-of-word state of `state`
// rec.proportion_weight times how far its even reading falls short of the
// best one, then shifts them all alike so that their total e^score, which
// none is weighed against, stays what the decoder gave: the reading
// divides the gestures' share among them anew, it does not make a stroke
// more likely none. shares[i * 9 ..] are the log shares of angle i, as the
// decoding used them.
inline void add_even_readings(const gesture_recognizer& rec, const double* shares, int count,
                              beam_state* state) {
  if (!(rec.proportion_weight > 0) || count <= 0 || state->num_active == 0) return;
  owned<double> readings(state->num_active);
  owned<unsigned char> classes(static_cast<size_t>(rec.num_states));
  double best = -HUGE_VAL;
  for (int a = 0; a < state->num_active; ++a) {
    const int k = state->active[a];
    readings[a] = -HUGE_VAL;
    if (rec.leaf_first[k] == rec.leaf_first[k + 1] || !(state->scores[k] > unreached_score))
      continue;
    readings[a] = even_reading(rec.search, k, shares, count, classes.block);
    best = std::fmax(best, readings[a]);
  }
  if (best == -HUGE_VAL) return;
  const double before = log_total(state, readings.block);
  for (int a = 0; a < state->num_active; ++a)
    if (readings[a] != -HUGE_VAL)
      state->scores[state->active[a]] += rec.proportion_weight * (readings[a] - best);
  const double kept = before - log_total(state, readings.block);
  for (int a = 0; a < state->num_active; ++a)
    if (readings[a] != -HUGE_VAL) state->scores[state->active[a]] += kept;
}

}  // namespace

#endif
