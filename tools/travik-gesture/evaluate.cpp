#include "evaluate.h"

#include <cstdio>

#include "../common/report.h"
#include "recognition.h"
#include "splits.h"
#include "tally.h"

namespace {

// Recognises each stroke of `strokes` and counts the answer under group
// `group`.
void test_strokes(const gesture_recognizer& rec, const std::vector<const stroke*>& strokes,
                  const options& o, int angles, size_t group, tally* t) {
  for (const stroke* s : strokes) {
    const gesture_result r = recognize(rec, *s, o.spacing, angles, 1, 0, o.y_down);
    count_answer(t, group, s->gesture, rec, r);
    free_gesture_result(r);
  }
}

// How the strokes were turned into angles, for the report's title.
void describe_sampling(const options& o, int angles, char* text, size_t size) {
  if (o.spacing > 0)
    std::snprintf(text, size, "spacing %g", o.spacing);
  else
    std::snprintf(text, size, "%d angles", angles);
}

// A fixed set: every stroke is a test, which is what random splits average
// to when nothing is learned.
void evaluate_set(const options& o, const labelled_strokes& labelled, const char* path, tally* t,
                  char* title, size_t title_size) {
  const gesture_set set = load_set(o.set_path, true);
  const int angles = set_angles(o, set, default_set_angles);
  const gesture_recognizer rec = make_gesture_recognizer(set, recognizer_options(o));
  free_gesture_set(set);
  for (size_t gi = 0; gi < labelled.groups.size(); ++gi)
    for (const std::vector<const stroke*>& list : labelled.groups[gi].by_gesture)
      test_strokes(rec, list, o, angles, gi, t);
  free_gesture_recognizer(rec);
  char how[64];
  describe_sampling(o, angles, how, sizeof how);
  std::snprintf(title, title_size, "gesture set %.200s on %.200s, %s%s", o.set_path, path, how,
                o.plain ? ", plain weights" : "");
}

// Learning: per subject and speed, T examples of each gesture train, one of
// the others is the test, over seeded random splits.
void evaluate_learning(const options& o, const labelled_strokes& labelled, const char* path,
                       tally* t, char* title, size_t title_size) {
  const int angles = o.count > 0 ? o.count : default_learned_angles;
  const learn_options learn{angles, o.run_unit, o.y_down, o.spacing};
  const gesture_options rec_options = recognizer_options(o);
  for (const split_trial& trial : draw_splits(labelled, o.examples, o.splits, o.seed)) {
    const std::vector<gesture_example> examples = examples_of(trial.training);
    const gesture_set set =
        learn_gesture_set(examples.data(), static_cast<int>(examples.size()), learn);
    const gesture_recognizer rec = make_gesture_recognizer(set, rec_options);
    free_gesture_set(set);
    test_strokes(rec, trial.tests, o, angles, trial.group, t);
    free_gesture_recognizer(rec);
  }
  char how[64];
  describe_sampling(o, angles, how, sizeof how);
  std::snprintf(title, title_size,
                "learned from %.200s, T = %d, %s, run unit %g, %d splits from seed %llu%s", path,
                o.examples, how, o.run_unit, o.splits, static_cast<unsigned long long>(o.seed),
                o.plain ? ", plain weights" : "");
}

}  // namespace

int run_evaluate(const options& o) {
  if (o.files.size() != 1) usage_error(o, "evaluate takes one stroke file");
  if (o.count > 0 && o.spacing > 0) usage_error(o, "evaluate takes -n or -s, not both");
  const char* path = o.files[0];
  const std::vector<stroke> strokes = read_strokes(path);
  const labelled_strokes labelled = group_strokes(strokes);
  if (labelled.groups.empty()) fail("%s: no labelled strokes", path);
  tally t = make_tally(labelled);
  char title[512];
  if (o.set_path != nullptr)
    evaluate_set(o, labelled, path, &t, title, sizeof title);
  else
    evaluate_learning(o, labelled, path, &t, title, sizeof title);
  if (count_tests(t) == 0)
    fail("%s: no gesture has %d strokes of one subject and speed to learn from and test on", path,
         o.examples + 1);
  print_report(t, title);
  finish_output();
  return 0;
}
