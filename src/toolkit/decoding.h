// How recognition decodes a stroke's angles, written once for the finished
// strokes of recognize_angles and of the live path, so that the live
// path's pen-up gives recognize_angles's answer.
#ifndef TRAVIK_TOOLKIT_DECODING_H
#define TRAVIK_TOOLKIT_DECODING_H

#include <climits>

#include "alignment.h"
#include "travik_beam.h"
#include "travik_gesture.h"

namespace {

// One decoding step, exact unless the state prunes; `shares` receives the
// angle's log shares as the step took them, for whatever else reads the
// angle.
inline void decode_angle(const beam_model& search, beam_state* state, double angle,
                         double* shares) {
  beam_shares(search, angle, !state->options.prune, shares);
  beam_update_shares(search, state, shares);
}

// Decodes the `count` angles of a finished stroke into `state`, started or
// reset: only paths that end in a word by the final transition count, and
// the words reached are read evenly too. `shares` has room for
// num_share_classes per angle and keeps them. Returns the background
// path's score.
inline double decode_finished_stroke(const gesture_recognizer& rec, const double* angles, int count,
                                     double* shares, beam_state* state) {
  state->horizon = count < INT_MAX ? count + 1 : INT_MAX;
  background_path background = make_background_path();
  for (int i = 0; i < count; ++i) {
    double* own = shares + static_cast<size_t>(i) * num_share_classes;
    decode_angle(rec.search, state, angles[i], own);
    update_background_shares(&background, own);
  }
  beam_transition(rec.search, state);
  add_even_readings(rec, shares, count, state);
  return background_score(background);
}

}  // namespace

#endif
