#include "evaluate.h"

#include <cstdio>

#include "../common/report.h"
#include "json.h"
#include "live_report.h"
#include "parallel.h"
#include "recognition.h"
#include "rejection.h"
#include "splits.h"
#include "tally.h"
#include "template_matchers.h"

namespace {

// Recognises each stroke of `strokes` and adds its answer, as of group
// `group`, to `answers`.
void test_strokes(const gesture_recognizer& rec, const std::vector<const stroke*>& strokes,
                  const options& o, int angles, size_t group, const tally& t,
                  std::vector<answer>* answers) {
  for (const stroke* s : strokes) {
    gesture_result r = recognize(rec, *s, o.spacing, angles, 1, 0, o.y_down);
    // Without -c, the accuracy is that of the first gesture, rejection
    // aside (it has a report of its own, --reject).
    if (o.cost < 0 && r.count > 0) r.best = r.matches[0].gesture;
    answers->push_back(answer_of(t, group, s->gesture, rec, r));
    free_gesture_result(r);
  }
}

// How the strokes were turned into angles and decoded, for the report's title.
void describe_sampling(const options& o, int angles, char* text, size_t size) {
  int used = o.spacing > 0 ? std::snprintf(text, size, "spacing %g", o.spacing)
                           : std::snprintf(text, size, "%d angles", angles);
  const beam_options& d = o.decoding;
  const beam_options& standard = default_beam_options;
  if (used < 0 || static_cast<size_t>(used) >= size) return;
  // The decoding is named only when it is not the default.
  if (!d.prune)
    std::snprintf(text + used, size - used, ", full decoding");
  else if (d.beam != standard.beam || d.max_active != standard.max_active ||
           d.active_share != standard.active_share)
    std::snprintf(text + used, size - used, ", beam %g, cap %d or share %g", d.beam, d.max_active,
                  d.active_share);
}

// A fixed set: every stroke is a test, which is what random splits average
// to when nothing is learned.
void evaluate_set(const options& o, const labelled_strokes& labelled, const char* path, tally* t,
                  char* title, size_t title_size) {
  const gesture_set set = load_set(o.set_path, true);
  const int angles = set_angles(o, set);
  const gesture_recognizer rec = build_recognizer(o, set);
  free_gesture_set(set);
  // One task per group; the recognizer is only read.
  std::vector<std::vector<answer>> answers(labelled.groups.size());
  run_tasks(answers.size(), o.jobs, "groups", [&](size_t gi) {
    for (const std::vector<const stroke*>& list : labelled.groups[gi].by_gesture)
      test_strokes(rec, list, o, angles, gi, *t, &answers[gi]);
  });
  for (const std::vector<answer>& group : answers)
    for (const answer& a : group) count_answer(t, a);
  free_gesture_recognizer(rec);
  char how[64];
  describe_sampling(o, angles, how, sizeof how);
  std::snprintf(title, title_size, "gesture set %.200s on %.200s, %s%s", o.set_path, path, how,
                o.plain ? ", plain weights" : "");
}

// The answers of a template matcher to the tests of the same trials.
struct template_score {
  template_method method;
  long tests;
  long correct;
};

// Gives the templates of `method` the training strokes of `trial`; the
// number of its tests they answer right.
long test_templates(const labelled_strokes& labelled, const split_trial& trial,
                    template_method method) {
  template_matcher matcher = make_template_matcher(method);
  for (const stroke* s : trial.training)
    add_template(&matcher, gesture_index(labelled.gestures, s->gesture), s->points.data(),
                 static_cast<int>(s->points.size()));
  long correct = 0;
  for (const stroke* s : trial.tests) {
    const int answer =
        match_template(matcher, s->points.data(), static_cast<int>(s->points.size()));
    correct += answer == gesture_index(labelled.gestures, s->gesture);
  }
  return correct;
}

// What one trial gives: travik's answers and, per template method, the
// number of tests answered right.
struct trial_result {
  std::vector<answer> answers;
  std::vector<long> template_correct;
};

void print_template_scores(const template_score* scores, int count) {
  std::printf("\ntemplate matchers, same training strokes and tests:\n");
  for (int i = 0; i < count; ++i)
    std::printf("  %-12s %6.2f %% (%ld of %ld)\n", template_method_name(scores[i].method),
                percent(scores[i].correct, scores[i].tests), scores[i].correct, scores[i].tests);
}

// Learning: per subject and speed, T examples of each gesture train, one of
// the others is the test, over seeded random splits; or, leaving one
// subject out, every stroke of the other subjects trains. $1 and Protractor
// learn from the same strokes and answer the same tests.
void evaluate_learning(const options& o, const labelled_strokes& labelled, const char* path,
                       tally* t, template_score* scores, int num_scores, char* title,
                       size_t title_size) {
  const learn_options learn = learn_options_of(o);
  const int angles = learn.angles;
  const std::vector<split_trial> trials = learning_trials(o, labelled);
  std::vector<trial_result> results(trials.size());
  run_tasks(trials.size(), o.jobs, "trials", [&](size_t i) {
    const split_trial& trial = trials[i];
    const std::vector<gesture_example> examples = examples_of(trial.training);
    const gesture_set set = learn_set(o, examples, learn);
    const gesture_recognizer rec = build_recognizer(o, set);
    free_gesture_set(set);
    test_strokes(rec, trial.tests, o, angles, trial.group, *t, &results[i].answers);
    free_gesture_recognizer(rec);
    for (int m = 0; m < num_scores; ++m)
      results[i].template_correct.push_back(test_templates(labelled, trial, scores[m].method));
  });
  for (size_t i = 0; i < trials.size(); ++i) {
    for (const answer& a : results[i].answers) count_answer(t, a);
    for (int m = 0; m < num_scores; ++m) {
      scores[m].tests += static_cast<long>(trials[i].tests.size());
      scores[m].correct += results[i].template_correct[m];
    }
  }
  char how[64];
  describe_sampling(o, angles, how, sizeof how);
  char words[160];
  std::snprintf(words, sizeof words, "%s, run unit %g, word share %g", how, o.run_unit,
                o.spacing > 0 ? 1.0 : o.word_share);
  if (o.leave_one_out)
    std::snprintf(title, title_size, "learned from %.200s, each subject from the others, %s%s",
                  path, words, o.plain ? ", plain weights" : "");
  else
    std::snprintf(title, title_size, "learned from %.200s, T = %d, %s, %d splits from seed %llu%s",
                  path, o.examples, words, o.splits, static_cast<unsigned long long>(o.seed),
                  o.plain ? ", plain weights" : "");
}

// The report as one JSON object; `scores` is null when no template matcher
// took part.
void print_json(const tally& t, const char* title, const template_score* scores, int count) {
  std::printf("{\"title\": ");
  print_json_string(stdout, title);
  std::printf(",\n");
  print_report_json(t);
  if (scores != nullptr) {
    std::printf(",\n\"templates\": [");
    for (int i = 0; i < count; ++i) {
      std::printf("%s\n  {\"name\": ", i > 0 ? "," : "");
      print_json_string(stdout, template_method_name(scores[i].method));
      std::printf(", \"tests\": %ld, \"correct\": %ld}", scores[i].tests, scores[i].correct);
    }
    std::printf("]");
  }
  std::printf("}\n");
}

}  // namespace

int run_evaluate(const options& o) {
  if (o.files.size() != 1) usage_error(o, "evaluate takes one stroke file");
  if (o.count > 0 && o.spacing > 0) usage_error(o, "evaluate takes -n or -s, not both");
  const char* path = o.files[0];
  const std::vector<stroke> strokes = read_strokes(path);
  const labelled_strokes labelled = group_strokes(strokes);
  if (labelled.groups.empty()) fail("%s: no labelled strokes", path);
  if (o.set_path != nullptr && o.leave_one_out)
    usage_error(o, "evaluate takes --set or --leave-one-out, not both");
  if (o.reject_report && o.json) usage_error(o, "evaluate takes --reject or --json, not both");
  if (o.reject_report && o.live) usage_error(o, "evaluate takes --reject or --live, not both");
  if (o.live && o.json) usage_error(o, "evaluate takes --live or --json, not both");
  if (o.reject_report) {
    report_rejection(o, labelled, path);
    finish_output();
    return 0;
  }
  if (o.live) {
    report_live(o, labelled, path);
    return 0;
  }
  tally t = make_tally(labelled);
  template_score scores[] = {{template_method::one_dollar, 0, 0},
                             {template_method::protractor, 0, 0}};
  constexpr int num_scores = sizeof scores / sizeof scores[0];
  char title[512];
  if (o.set_path != nullptr)
    evaluate_set(o, labelled, path, &t, title, sizeof title);
  else
    evaluate_learning(o, labelled, path, &t, scores, num_scores, title, sizeof title);
  if (count_tests(t) == 0 && o.leave_one_out)
    fail("%s: leaving one subject out needs strokes of at least two subjects", path);
  if (count_tests(t) == 0)
    fail("%s: no gesture has %d strokes of one subject and speed to learn from and test on", path,
         o.examples + 1);
  if (o.json)
    print_json(t, title, o.set_path == nullptr ? scores : nullptr, num_scores);
  else
    print_report(t, title);
  if (!o.json && o.set_path == nullptr) print_template_scores(scores, num_scores);
  finish_output();
  return 0;
}
