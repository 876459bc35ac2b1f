#include "rejection.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "negatives.h"
#include "recognition.h"
#include "tally.h"
#include "travik_live.h"

namespace {

// Generated strokes of each kind per fixed set, and per learning trial.
constexpr int negatives_per_set = 500;
constexpr int negatives_per_trial = 1;

// One answer: what was drawn, the first gesture (empty when nothing was
// reached) and its firing margin.
struct answer {
  std::string drawn;
  std::string first;
  double margin;
};

// Strokes that should be none, replayed while drawn: how many committed
// to a gesture before pen-up, and how many of those pen-up rejected.
struct early_commits {
  long strokes = 0;
  long committed = 0;
  long rejected = 0;
};

struct rejection_tally {
  std::vector<answer> in_set;    // strokes of a gesture of the set
  std::vector<answer> left_out;  // strokes of a gesture the set lacks
  std::vector<double> negatives[num_negative_kinds];
  early_commits live_left_out;
  early_commits live_negatives[num_negative_kinds];
};

// How far the first gesture of `r` is from being rejected: it fires when
// the set's costs, multiplied by k, leave it worth firing, that is when the
// margin is at least log k. -infinity when nothing was reached.
double firing_margin(const gesture_recognizer& rec, const gesture_result& r) {
  if (r.count == 0) return -HUGE_VAL;
  if (!rec.rejects) return HUGE_VAL;
  const gesture_match& first = r.matches[0];
  const double odds = std::log1p(-r.none) - std::log(r.none);
  return std::log(first.confidence) + odds - rec.log_costs[first.gesture];
}

answer test_points(const gesture_recognizer& rec, const std::vector<stroke_point>& points,
                   const std::string& drawn, const options& o, int angles) {
  stroke s{};
  s.points = points;
  const gesture_result r = recognize(rec, s, o.spacing, angles, 1, 0, o.y_down);
  answer a{drawn, r.count > 0 ? rec.names[r.matches[0].gesture] : "", firing_margin(rec, r)};
  free_gesture_result(r);
  return a;
}

// Whether the live reading of `points` commits before pen-up.
bool commits_early(const live_recognizer& live, const std::vector<stroke_point>& points,
                   bool y_down) {
  live_stroke ls = make_live_stroke(live, y_down);
  bool committed = false;
  for (size_t i = 0; i < points.size() && !committed; ++i)
    committed = add_live_point(live, &ls, points[i])->commit >= 0;
  free_live_stroke(ls);
  return committed;
}

// Tests a stroke that should be none, finished and while drawn.
answer test_negative(const live_setup& tested, const std::vector<stroke_point>& points,
                     const std::string& drawn, const options& o, int angles, early_commits* live) {
  answer a = test_points(tested.rec, points, drawn, o, angles);
  const bool committed = commits_early(tested.live, points, o.y_down);
  ++live->strokes;
  live->committed += committed;
  live->rejected += committed && a.margin < 0;
  return a;
}

// `set` without the words of gesture `left_out`, which keeps its name (and
// index) but can no longer be recognised.
gesture_set without_gesture(const gesture_set& set, int left_out) {
  gesture_set smaller = make_gesture_set();
  smaller.angles = set.angles;
  smaller.none_weight = set.none_weight;
  smaller.cost = set.cost;
  smaller.proportion_weight = set.proportion_weight;
  smaller.tap_radius = set.tap_radius;
  for (int g = 0; g < set.num_gestures; ++g) {
    add_gesture(&smaller, set.names[g]);
    if (g < set.num_gesture_costs) set_gesture_cost(&smaller, g, set.gesture_costs[g]);
    set_gesture_size(&smaller, g, gesture_size(set, g));
  }
  for (int k = 0; k < set.num_words; ++k)
    if (set.gestures[k] != left_out)
      add_gesture_word(&smaller, set.gestures[k], set.words[k], set.weights[k]);
  return smaller;
}

void test_generated(const live_setup& tested, int per_kind, const options& o, int angles,
                    random_source* random, rejection_tally* t) {
  for (negative_kind kind : generated_kinds) {
    const int k = static_cast<int>(kind);
    for (int i = 0; i < per_kind; ++i)
      t->negatives[k].push_back(test_negative(tested, generate_negative(kind, random), "-", o,
                                              angles, &t->live_negatives[k])
                                    .margin);
  }
}

void test_reversed(const live_setup& tested, const std::vector<const stroke*>& strokes,
                   const options& o, int angles, rejection_tally* t) {
  const int k = static_cast<int>(negative_kind::reversed);
  for (const stroke* s : strokes)
    t->negatives[k].push_back(
        test_negative(tested, reversed(s->points), s->gesture, o, angles, &t->live_negatives[k])
            .margin);
}

std::vector<const stroke*> all_strokes(const labelled_strokes& labelled) {
  std::vector<const stroke*> strokes;
  for (const stroke_group& group : labelled.groups)
    for (const std::vector<const stroke*>& list : group.by_gesture)
      strokes.insert(strokes.end(), list.begin(), list.end());
  return strokes;
}

// The fixed set: every stroke is tested on the set, and on the set without
// its gesture. Returns the set's cost.
double test_fixed_set(const options& o, const labelled_strokes& labelled, rejection_tally* t) {
  const gesture_set set = load_set(o.set_path, true);
  const int angles = set_angles(o, set);
  const live_setup tested = make_live_setup(o, set);
  const std::vector<const stroke*> strokes = all_strokes(labelled);
  for (const stroke* s : strokes) {
    if (find_gesture(set, s->gesture.c_str()) >= 0)
      t->in_set.push_back(test_points(tested.rec, s->points, s->gesture, o, angles));
    else
      t->left_out.push_back(
          test_negative(tested, s->points, s->gesture, o, angles, &t->live_left_out));
  }
  for (int g = 0; g < set.num_gestures; ++g) {
    const gesture_set smaller = without_gesture(set, g);
    const live_setup without = make_live_setup(o, smaller);
    free_gesture_set(smaller);
    for (const stroke* s : strokes)
      if (s->gesture == set.names[g])
        t->left_out.push_back(
            test_negative(without, s->points, s->gesture, o, angles, &t->live_left_out));
    free_live_setup(without);
  }
  random_source random{o.seed};
  test_generated(tested, negatives_per_set, o, angles, &random, t);
  test_reversed(tested, strokes, o, angles, t);
  const double cost = set.cost;
  free_gesture_set(set);
  free_live_setup(tested);
  return cost;
}

live_setup learn_setup(const options& o, const std::vector<const stroke*>& training,
                       const learn_options& learn) {
  const std::vector<gesture_example> examples = examples_of(training);
  const gesture_set set = learn_set(o, examples, learn);
  const live_setup tested = make_live_setup(o, set);
  free_gesture_set(set);
  return tested;
}

// Learning: each trial's tests on the set learned from its training
// strokes, and the tests of each gesture on the set learned without that
// gesture's strokes. The trials are those of the accuracy report: random
// splits, or with --leave-one-out one per subject.
void test_learning(const options& o, const labelled_strokes& labelled, rejection_tally* t) {
  const learn_options learn = learn_options_of(o);
  const int angles = learn.angles;
  random_source random{o.seed};
  const std::vector<split_trial> trials = learning_trials(o, labelled);
  for (const split_trial& trial : trials) {
    const live_setup tested = learn_setup(o, trial.training, learn);
    for (const stroke* s : trial.tests)
      t->in_set.push_back(test_points(tested.rec, s->points, s->gesture, o, angles));
    test_generated(tested, negatives_per_trial, o, angles, &random, t);
    test_reversed(tested, trial.tests, o, angles, t);
    free_live_setup(tested);
    for (const std::string& gesture : labelled.gestures) {
      std::vector<const stroke*> others;
      for (const stroke* example : trial.training)
        if (example->gesture != gesture) others.push_back(example);
      const live_setup without = learn_setup(o, others, learn);
      for (const stroke* s : trial.tests)
        if (s->gesture == gesture)
          t->left_out.push_back(
              test_negative(without, s->points, s->gesture, o, angles, &t->live_left_out));
      free_live_setup(without);
    }
  }
}

long fired(const std::vector<answer>& answers, double log_factor) {
  long count = 0;
  for (const answer& a : answers) count += a.margin >= log_factor;
  return count;
}

long fired(const std::vector<double>& margins, double log_factor) {
  long count = 0;
  for (double margin : margins) count += margin >= log_factor;
  return count;
}

// The share of `tests` (answers or margins) that fired at `log_factor`.
template <typename Test>
double percent_fired(const std::vector<Test>& tests, double log_factor) {
  return percent(fired(tests, log_factor), static_cast<long>(tests.size()));
}

std::vector<double> generated_margins(const rejection_tally& t) {
  std::vector<double> all;
  for (negative_kind kind : generated_kinds) {
    const std::vector<double>& some = t.negatives[static_cast<int>(kind)];
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

// The curve: for costs from a thousandth to a thousand times the set's.
void print_curve(const rejection_tally& t, double base_cost) {
  const std::vector<double> generated = generated_margins(t);
  const std::vector<double>& backwards = t.negatives[static_cast<int>(negative_kind::reversed)];
  std::printf("%-10s %12s %12s %12s %12s\n", "cost", "in set", "left out", "generated", "reversed");
  std::printf("%-10s %12s %12s %12s %12s\n", "", "rejected %", "accepted %", "accepted %",
              "accepted %");
  for (int step = -12; step <= 12; ++step) {
    const double log_factor = step * std::log(10.0) / 4;
    std::printf("%-10.4g %12.2f %12.2f %12.2f %12.2f\n", base_cost * std::exp(log_factor),
                100 - percent_fired(t.in_set, log_factor), percent_fired(t.left_out, log_factor),
                percent_fired(generated, log_factor), percent_fired(backwards, log_factor));
  }
}

// For each gesture drawn, the share of its strokes accepted (with what they
// were taken as) or, with `rejected`, the share rejected.
void print_by_gesture(const std::vector<answer>& answers, bool rejected) {
  std::vector<std::string> drawn;
  for (const answer& a : answers) {
    bool seen = false;
    for (const std::string& name : drawn) seen = seen || name == a.drawn;
    if (!seen) drawn.push_back(a.drawn);
  }
  for (const std::string& name : drawn) {
    long tests = 0;
    long counted = 0;
    std::vector<std::string> as;
    std::vector<long> as_count;
    for (const answer& a : answers) {
      if (a.drawn != name) continue;
      ++tests;
      if ((a.margin >= 0) == rejected) continue;
      ++counted;
      if (rejected) continue;
      size_t i = 0;
      while (i < as.size() && as[i] != a.first) ++i;
      if (i == as.size()) {
        as.push_back(a.first);
        as_count.push_back(0);
      }
      ++as_count[i];
    }
    std::printf("  %-20s %6.2f %%", name.c_str(), percent(counted, tests));
    for (size_t i = 0; i < as.size(); ++i)
      std::printf("%s %s %.2f %%", i == 0 ? "  as" : ",", as[i].c_str(),
                  percent(as_count[i], tests));
    std::printf("\n");
  }
}

void print_default(const rejection_tally& t, double base_cost) {
  long right = 0;
  long accepted_right = 0;
  for (const answer& a : t.in_set) {
    right += a.first == a.drawn;
    accepted_right += a.first == a.drawn && a.margin >= 0;
  }
  const long accepted = fired(t.in_set, 0);
  std::printf("\nat cost %g:\n", base_cost);
  std::printf(
      "strokes of the set's gestures: rejected %.2f %% (%ld of %zu); of the accepted, "
      "right %.2f %% (without rejection %.2f %%)\n",
      100 - percent_fired(t.in_set, 0), static_cast<long>(t.in_set.size()) - accepted,
      t.in_set.size(), percent(accepted_right, accepted),
      percent(right, static_cast<long>(t.in_set.size())));
  print_by_gesture(t.in_set, true);
  std::printf("strokes of a gesture left out of the set: accepted %.2f %% (%ld of %zu)\n",
              percent_fired(t.left_out, 0), fired(t.left_out, 0), t.left_out.size());
  print_by_gesture(t.left_out, false);
  const std::vector<double> generated = generated_margins(t);
  std::printf("generated strokes that are no gesture: accepted %.2f %% (%ld of %zu)\n",
              percent_fired(generated, 0), fired(generated, 0), generated.size());
  for (int kind = 0; kind < num_negative_kinds; ++kind)
    std::printf("  %-20s %6.2f %% of %zu\n", negative_name(static_cast<negative_kind>(kind)),
                percent_fired(t.negatives[kind], 0), t.negatives[kind].size());
}

// "live" keeps these lines apart from the finished strokes' of the same kinds.
void print_early(const char* kind, const early_commits& c) {
  const std::string name = std::string("live ") + kind;
  std::printf("  %-22s %6.2f %% (%ld of %ld), %ld of them none at pen-up\n", name.c_str(),
              percent(c.committed, c.strokes), c.committed, c.strokes, c.rejected);
}

// An application acts on a commit: one on a stroke that should be none is
// a false action, even when pen-up rejects the stroke.
void print_live(const rejection_tally& t) {
  std::printf("strokes that should be none, read while drawn: committed before pen-up\n");
  print_early("left out", t.live_left_out);
  for (int kind = 0; kind < num_negative_kinds; ++kind)
    print_early(negative_name(static_cast<negative_kind>(kind)), t.live_negatives[kind]);
}

}  // namespace

void report_rejection(const options& o, const labelled_strokes& labelled, const char* path) {
  rejection_tally t;
  double base_cost = default_cost;
  if (o.set_path != nullptr) {
    base_cost = test_fixed_set(o, labelled, &t);
    std::printf("rejection: gesture set %s on %s\n", o.set_path, path);
  } else {
    test_learning(o, labelled, &t);
    if (o.leave_one_out)
      std::printf("rejection: learned from %s, each subject on a set learned from the others\n",
                  path);
    else
      std::printf("rejection: learned from %s, T = %d, %d splits from seed %llu\n", path,
                  o.examples, o.splits, static_cast<unsigned long long>(o.seed));
  }
  if (o.cost >= 0) base_cost = o.cost;
  std::printf(
      "in set: strokes of the set's gestures; left out: strokes of a gesture, on the set "
      "without it; generated: random walks, wandering curves, scribbles, lines, dots, "
      "coils; reversed: the strokes drawn backwards\n\n");
  print_curve(t, base_cost);
  print_default(t, base_cost);
  print_live(t);
}
