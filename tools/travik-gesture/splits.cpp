/*
 * Arranges labelled strokes into groups and turns the groups into learning trials, by seeded
 * random draws or by holding back one subject at a time. Groups, trials and examples hold pointers
 * into the vector given to group_strokes, so that vector must outlive them and must not be
 * resized. Gesture indices follow labelled.gestures in every group.
 */
#include "splits.h"

#include <utility>

int gesture_index(const std::vector<std::string>& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

std::vector<gesture_example> examples_of(const std::vector<const stroke*>& strokes) {
  std::vector<gesture_example> examples;
  examples.reserve(strokes.size());
  for (const stroke* s : strokes)
    examples.push_back(
        gesture_example{s->gesture.c_str(), s->points.data(), static_cast<int>(s->points.size())});
  return examples;
}

labelled_strokes group_strokes(const std::vector<stroke>& strokes) {
  labelled_strokes labelled;
  // The gestures get a pass of their own because each new group sizes by_gesture from this list: a
  // gesture added later would have no place in the earlier groups.
  for (const stroke& s : strokes)
    if (s.gesture != "-" && gesture_index(labelled.gestures, s.gesture) < 0)
      labelled.gestures.push_back(s.gesture);
  for (const stroke& s : strokes) {
    if (s.gesture == "-") continue;
    const std::string name = s.subject + " " + s.speed;
    stroke_group* g = nullptr;
    for (stroke_group& candidate : labelled.groups)
      if (candidate.name == name) g = &candidate;
    if (g == nullptr) {
      labelled.groups.push_back(
          stroke_group{name, std::vector<std::vector<const stroke*>>(labelled.gestures.size())});
      // push_back may move the groups, so the pointer is taken afterwards, and looked up afresh
      // for the next stroke.
      g = &labelled.groups.back();
    }
    g->by_gesture[gesture_index(labelled.gestures, s.gesture)].push_back(&s);
  }
  return labelled;
}

std::vector<split_trial> leave_one_subject_out(const labelled_strokes& labelled) {
  // Every group holds at least one stroke, so this stays aligned with labelled.groups by index.
  std::vector<std::string> subjects;  // of each group
  for (const stroke_group& g : labelled.groups)
    for (const std::vector<const stroke*>& list : g.by_gesture)
      if (!list.empty()) {
        subjects.push_back(list[0]->subject);
        break;
      }
  std::vector<split_trial> trials;
  for (size_t gi = 0; gi < labelled.groups.size(); ++gi) {
    split_trial trial{gi, {}, {}};
    for (size_t other = 0; other < labelled.groups.size(); ++other) {
      // The same subject at another speed is left out of both sides: with groups "A slow", "A
      // fast" and "B slow", the trial of "A slow" trains on "B slow" alone.
      const bool same_subject = subjects[other] == subjects[gi];
      for (const std::vector<const stroke*>& list : labelled.groups[other].by_gesture) {
        if (other == gi) trial.tests.insert(trial.tests.end(), list.begin(), list.end());
        if (!same_subject) trial.training.insert(trial.training.end(), list.begin(), list.end());
      }
    }
    if (!trial.training.empty() && !trial.tests.empty()) trials.push_back(std::move(trial));
  }
  return trials;
}

std::vector<split_trial> draw_splits(const labelled_strokes& labelled, int examples, int splits,
                                     uint64_t seed) {
  const size_t train = static_cast<size_t>(examples);
  std::vector<split_trial> trials;
  // One generator runs through all splits and groups, so a change in loop order or in the number
  // of draws changes the later trials of a seed.
  random_source random{seed};
  for (int split = 0; split < splits; ++split) {
    for (size_t gi = 0; gi < labelled.groups.size(); ++gi) {
      split_trial trial{gi, {}, {}};
      for (const std::vector<const stroke*>& list : labelled.groups[gi].by_gesture) {
        if (list.size() < train + 1) continue;
        // Shuffles a copy, so that each split starts from the grouped order.
        std::vector<const stroke*> order = list;
        // The first T + 1 places of a Fisher-Yates shuffle.
        for (size_t i = 0; i <= train; ++i)
          std::swap(order[i], order[i + random.below(order.size() - i)]);
        // With examples = 3, places 0 to 2 train and place 3 is the test, so no stroke is on both
        // sides.
        trial.training.insert(trial.training.end(), order.begin(), order.begin() + examples);
        trial.tests.push_back(order[train]);
      }
      if (!trial.tests.empty()) trials.push_back(std::move(trial));
    }
  }
  return trials;
}
