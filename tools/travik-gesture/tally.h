// The answers of an evaluation, counted, and the report made of them.
#ifndef TRAVIK_GESTURE_TALLY_H
#define TRAVIK_GESTURE_TALLY_H

#include <string>
#include <vector>

#include "splits.h"
#include "travik_gesture.h"

struct tally {
  std::vector<std::string> names;         // gestures of the strokes, in order of appearance
  std::vector<std::vector<long>> counts;  // [drawn][answer], answer names.size() = none
  std::vector<std::string> groups;
  std::vector<long> group_tests;
  std::vector<long> group_correct;
  std::vector<double> confidences;  // of the first match of every test, 0 when none
  std::vector<bool> correct;
};

// An empty tally for the gestures and groups of `labelled`.
tally make_tally(const labelled_strokes& labelled);

// Counts the answer `r` of `rec` to a stroke of gesture `drawn` in group
// `group`.
void count_answer(tally* t, size_t group, const std::string& drawn, const gesture_recognizer& rec,
                  const gesture_result& r);

long count_tests(const tally& t);

// Prints the report under `title`: accuracy overall, by group, by
// confidence threshold and by gesture, the confusions and their table.
void print_report(const tally& t, const char* title);

#endif
