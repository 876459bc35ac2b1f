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

// `part` as a percentage of `whole`, 0 when there is no whole.
inline double percent(long part, long whole) {
  return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// An empty tally for the gestures and groups of `labelled`.
tally make_tally(const labelled_strokes& labelled);

// One test: the gesture drawn and the answer given, numbered as the
// tally's names (names.size(): none), and the answer's confidence.
struct answer {
  size_t group;
  int drawn;
  int given;
  double confidence;  // of the first match, 0 when there is none
};

// The answer `r` of `rec` to a stroke of gesture `drawn` in group `group`.
answer answer_of(const tally& t, size_t group, const std::string& drawn,
                 const gesture_recognizer& rec, const gesture_result& r);

void count_answer(tally* t, const answer& a);

long count_tests(const tally& t);

// Prints the report under `title`: accuracy overall, by group, by
// confidence threshold and by gesture, the confusions and their table.
void print_report(const tally& t, const char* title);

// The same figures as the members of a JSON object (without its braces):
// "tests", "correct", "groups", "thresholds", "gestures" and "confusion".
void print_report_json(const tally& t);

#endif
