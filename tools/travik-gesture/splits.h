// The strokes `evaluate` learns from and tests on: labelled strokes grouped
// by subject and speed, and seeded random splits of each group into
// training and test strokes that are the same on every machine; and
// strokes handed to the learner as its examples.
#ifndef TRAVIK_GESTURE_SPLITS_H
#define TRAVIK_GESTURE_SPLITS_H

#include <cstdint>
#include <string>
#include <vector>

#include "stroke_file.h"
#include "travik_gesture.h"

// splitmix64: a small generator whose sequence is the same everywhere, so
// that a seed names the same splits on every machine.
struct random_source {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n), without modulo bias.
  size_t below(size_t n) {
    const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    uint64_t value = next();
    while (value >= limit) value = next();
    return static_cast<size_t>(value % n);
  }
  // Uniform in [0, 1), from the top 53 bits.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

// The strokes of one subject at one speed, by gesture.
struct stroke_group {
  std::string name;                                    // "subject speed"
  std::vector<std::vector<const stroke*>> by_gesture;  // indexed as labelled_strokes.gestures
};

// The labelled strokes of a file; they point into the file's strokes.
struct labelled_strokes {
  std::vector<std::string> gestures;  // in order of first appearance
  std::vector<stroke_group> groups;   // in order of first appearance
};

// The place of gesture `name` in `names`, -1 when it is not there.
int gesture_index(const std::vector<std::string>& names, const std::string& name);

// The strokes as learning examples; they point into the strokes.
std::vector<gesture_example> examples_of(const std::vector<const stroke*>& strokes);

// Groups the strokes that have a gesture label.
labelled_strokes group_strokes(const std::vector<stroke>& strokes);

// One learning trial: `examples` strokes of each gesture of a group train,
// one more stroke of each is a test.
struct split_trial {
  size_t group;
  std::vector<const stroke*> training;
  std::vector<const stroke*> tests;
};

// The trials of `splits` random splits from `seed`, split by split and
// group by group. A gesture with fewer than examples + 1 strokes in a
// group takes no part there, and a group without any gives no trial.
std::vector<split_trial> draw_splits(const labelled_strokes& labelled, int examples, int splits,
                                     uint64_t seed);

// Leave one subject out: for each group, every stroke of the other
// subjects trains and every stroke of the group is a test, as an
// application learns from other people before its user has drawn anything.
std::vector<split_trial> leave_one_subject_out(const labelled_strokes& labelled);

#endif
