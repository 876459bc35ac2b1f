// What the commands share: gesture sets read from their files, strokes
// turned into angles, recognised, and the results printed.
#ifndef TRAVIK_GESTURE_RECOGNITION_H
#define TRAVIK_GESTURE_RECOGNITION_H

#include <vector>

#include "arguments.h"
#include "splits.h"
#include "stroke_file.h"
#include "travik_gesture.h"
#include "travik_live.h"

// Reads the gesture set at `path`, failing naming it; with `warnings`, the
// set's warnings are written to standard error.
gesture_set load_set(const char* path, bool warnings);

// Writes the findings of the set checker to standard error, naming `path`;
// returns how many there were.
int warn_findings(const char* path, gesture_set set);

// The place in `strokes`, read from `path`, of the stroke that the number
// `text` names from 1 (null: the first); fails when the file holds fewer.
size_t chosen_stroke(const options& o, const std::vector<stroke>& strokes, const char* path,
                     const char* text);

// The recognizer options the command line asks for.
gesture_options recognizer_options(const options& o);

// The recognizer of `set` with the options the command line asks for; -c
// replaces the set's false-accept cost (gestures with their own keep it).
gesture_recognizer build_recognizer(const options& o, gesture_set set);

// The count of angles per stroke: -n, else the set's, else
// default_set_angles.
int set_angles(const options& o, const gesture_set& set);

// A gesture recognizer and its live tables.
struct live_setup {
  gesture_recognizer rec;
  live_recognizer live;
};

// The recognizer of `set` and its live reading as the command line asks for
// them; the reading knows the gestures' usual sizes that the set states.
live_setup make_live_setup(const options& o, gesture_set set);

void free_live_setup(live_setup s);

// The angles of stroke `s`: from a tracker with the spacing when one is
// given, else resampled to `count`.
std::vector<double> angles_of(const stroke& s, double spacing, int count, bool y_down);

// The answer of `rec` to stroke `s`, its angles taken as angles_of takes them.
gesture_result recognize(const gesture_recognizer& rec, const stroke& s, double spacing, int count,
                         int top, double min_confidence, bool y_down);

// The learning the command line asks for: -n angles (else the library's
// default), -r, -s, -w, the screen's y direction, and the proportion weight
// chosen by validation unless -p gives it.
learn_options learn_options_of(const options& o);

// The learning trials of `evaluate`: one per subject with --leave-one-out,
// else -T examples over --splits random splits from --seed.
std::vector<split_trial> learning_trials(const options& o, const labelled_strokes& labelled);

// The set learned from `examples` as `learn` says, stating the proportion
// weight of -p, when given, if its words keep durations at a fixed count.
gesture_set learn_set(const options& o, const std::vector<gesture_example>& examples,
                      const learn_options& learn);

// Ends a report line with the best gesture ("none" when there is none), a
// tab, and the best matches with their confidences, then, when the
// recognizer rejects, "none" with the probability of none of these.
void print_result(const gesture_recognizer& rec, const gesture_result& r);

#endif
