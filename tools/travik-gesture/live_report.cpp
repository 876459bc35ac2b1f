/*
 * Replays recorded strokes point by point through the live recognizer and either prints each
 * reading as a JSON line or counts how the readings compare with the gesture drawn. Both ways feed
 * the samples of a stroke to add_live_point in order and then call finish_live_stroke, reusing one
 * live_stroke from stroke to stroke. When measuring, each task fills a live_counts of its own;
 * these are added up in task order once run_tasks returns, and the report is worked out from the
 * sums. With a fixed set the tasks share one recognizer, while in learning each trial builds and
 * frees its own.
 */
#include "live_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../common/report.h"
#include "json.h"
#include "parallel.h"
#include "recognition.h"
#include "tally.h"
#include "travik_toolkit.h"

namespace {

// ---- follow --json ------------------------------------------------------------------

// A probability for people: four significant digits.
void print_probability(double p) { std::printf("%.4g", p); }

// Probabilities shown: every gesture from this one on, and none.
constexpr double shown_probability = 0.01;

// The array `r.p` holds one probability per gesture and, at index num_gestures, that of none.
// `order` is scratch space owned by the caller, cleared here on each call so that its storage
// serves line after line.
void print_reading(const gesture_recognizer& rec, const live_reading& r, long number, long sample,
                   std::vector<int>* order) {
  std::printf("{\"stroke\": %ld, ", number);
  if (r.final)
    std::printf("\"final\": true, ");
  else
    std::printf("\"sample\": %ld, ", sample);
  std::printf("\"best\": ");
  print_json_string(stdout, r.best >= 0 ? rec.names[r.best] : nullptr);
  std::printf(", \"p\": {");
  order->clear();
  for (int g = 0; g < r.num_gestures; ++g)
    if (r.p[g] >= shown_probability) order->push_back(g);
  // The sort is stable, so gestures of equal probability stay in the order of the set.
  std::stable_sort(order->begin(), order->end(), [&](int a, int b) { return r.p[a] > r.p[b]; });
  // Stays empty until a gesture is printed, so that "none" standing alone gets no leading comma.
  const char* separator = "";
  for (int g : *order) {
    std::printf("%s", separator);
    print_json_string(stdout, rec.names[g]);
    std::printf(": ");
    print_probability(r.p[g]);
    separator = ", ";
  }
  if (r.p[r.num_gestures] >= shown_probability) {
    std::printf("%s\"none\": ", separator);
    print_probability(r.p[r.num_gestures]);
  }
  std::printf("}, \"commit\": ");
  print_json_string(stdout, r.commit >= 0 ? rec.names[r.commit] : nullptr);
  std::printf(", \"progress\": ");
  print_probability(r.progress);
  std::printf(", \"segments\": [");
  for (int i = 0; i < r.num_segments; ++i)
    std::printf("%s[\"%c\", %d, %d]", i > 0 ? ", " : "", r.segments[i].symbol, r.segments[i].first,
                r.segments[i].last);
  std::printf("]}\n");
}

// ---- evaluate --live ------------------------------------------------------------------

// The shares of the path at which the best gesture is checked.
constexpr double checkpoints[] = {0.5, 0.75, 0.9};
constexpr int num_checkpoints = sizeof checkpoints / sizeof checkpoints[0];

// Bins of the best gesture's probability, for the calibration error.
constexpr int bins = 10;

// What the tests of one task gave.
struct live_counts {
  long strokes = 0;
  long right_at[num_checkpoints] = {};
  long right_at_pen_up = 0;
  long commits = 0;
  long wrong_commits = 0;
  std::vector<double> commit_points;  // share of the path at commitment
  // Per bin of the best gesture's probability: events, the sum of the
  // probabilities, how many were right; [0] of the probability as it is,
  // [1] of it among the gestures (none left out).
  long events[2][bins] = {};
  double probability[2][bins] = {};
  long right[2][bins] = {};

  // Works because the counts are plain sums, not means or shares. The commitment points are only
  // appended here; print_live_report sorts them.
  void add(const live_counts& other) {
    strokes += other.strokes;
    for (int q = 0; q < num_checkpoints; ++q) right_at[q] += other.right_at[q];
    right_at_pen_up += other.right_at_pen_up;
    commits += other.commits;
    wrong_commits += other.wrong_commits;
    commit_points.insert(commit_points.end(), other.commit_points.begin(),
                         other.commit_points.end());
    for (int k = 0; k < 2; ++k)
      for (int b = 0; b < bins; ++b) {
        events[k][b] += other.events[k][b];
        probability[k][b] += other.probability[k][b];
        right[k][b] += other.right[k][b];
      }
  }
};

// Counts one reading's most probable gesture against the gesture drawn.
void count_event(const live_reading& r, int drawn, live_counts* c) {
  // Searched among the probabilities because r.best can be negative, when it names no gesture. A
  // tie keeps the lower index.
  int top = 0;
  for (int g = 1; g < r.num_gestures; ++g)
    if (r.p[g] > r.p[top]) top = g;
  const double none = r.p[r.num_gestures];
  // Without gestures, p[0] would be the probability of none, so 0 stands in for it.
  const double p = r.num_gestures > 0 ? r.p[top] : 0;
  // Shares out the probability that none leaves over. With p = 0.45 and none = 0.4 this gives 0.45
  // / 0.6 = 0.75, so the event goes to bin 4 as it is and to bin 7 among the gestures. When none
  // is 1 nothing is left to divide by, and the result is 0.
  const double among = none < 1 ? p / (1 - none) : 0;
  for (int k = 0; k < 2; ++k) {
    const double q = k == 0 ? p : among;
    // A probability of 1 would give index 10, one past the end; it belongs to the last bin.
    const int b = std::min(bins - 1, static_cast<int>(q * bins));
    ++c->events[k][b];
    c->probability[k][b] += q;
    // At probability 0 the top gesture is only the first index, not a choice, so it does not count
    // as right.
    c->right[k][b] += q > 0 && top == drawn;
  }
}

// The expected calibration error of one way of counting.
double calibration_error(const live_counts& c, int k) {
  long events = 0;
  double error = 0;
  for (int b = 0; b < bins; ++b) {
    events += c.events[k][b];
    // The usual formula weights each bin's gap between mean probability and share right by the
    // bin's part of the events. The bin's event count cancels out, so the sums are enough: 4
    // events with probabilities adding up to 3.0, of which 2 were right, contribute 1.0, and if
    // they are all the events the error is 0.25.
    error += std::fabs(c.probability[k][b] - static_cast<double>(c.right[k][b]));
  }
  return events > 0 ? error / static_cast<double>(events) : 0.0;
}

double path_length(const stroke& s) {
  double length = 0;
  const stroke_point* last = nullptr;
  for (const stroke_point& p : s.points) {
    // A point that is not finite is left out, and the length runs straight from the finite point
    // before it to the one after.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    if (last != nullptr) length += std::hypot(p.x - last->x, p.y - last->y);
    last = &p;
  }
  return length;
}

// Replays one labelled stroke and counts its readings.
void test_live(const live_setup& setup, live_stroke* ls, const stroke& s, int drawn,
               live_counts* c) {
  const double total = path_length(s);
  double along = 0;
  const stroke_point* last = nullptr;
  bool checked[num_checkpoints] = {};
  bool committed = false;
  for (const stroke_point& p : s.points) {
    const live_reading& r = *add_live_point(setup.live, ls, p);
    // Adds the same distances in the same order as path_length, so that `along` reaches `total` at
    // the last finite point and every checkpoint of a stroke with points is met before pen-up. A
    // change to one of the two sums has to be made in the other.
    if (std::isfinite(p.x) && std::isfinite(p.y)) {
      if (last != nullptr) along += std::hypot(p.x - last->x, p.y - last->y);
      last = &p;
    }
    count_event(r, drawn, c);
    for (int q = 0; q < num_checkpoints; ++q) {
      // The first reading at or past a checkpoint decides it, and one long step can settle
      // several: on a path of 200, a sample that moves from 90 to 160 passes both 100 and 150. On
      // a path of length 0 the first sample settles them all.
      if (checked[q] || along < checkpoints[q] * total) continue;
      checked[q] = true;
      c->right_at[q] += r.best == drawn;
    }
    // Only the first commitment of a stroke counts, so there are never more commits than strokes.
    if (!committed && r.commit >= 0) {
      committed = true;
      ++c->commits;
      c->wrong_commits += r.commit != drawn;
      // A path without length has no share to give, so its commitment is put at the end.
      c->commit_points.push_back(total > 0 ? along / total : 1);
    }
  }
  // A commitment that first shows in this last reading is not counted, as the report gives commits
  // before pen-up.
  const live_reading& r = *finish_live_stroke(setup.live, ls);
  count_event(r, drawn, c);
  c->right_at_pen_up += r.best == drawn;
  ++c->strokes;
}

void test_all(const live_setup& setup, const gesture_set& set,
              const std::vector<const stroke*>& strokes, bool y_down, live_counts* c) {
  // What changes during a replay is kept in this live_stroke, one per call, so tasks that share
  // `setup` each have their own.
  live_stroke ls = make_live_stroke(setup.live, y_down);
  for (const stroke* s : strokes)
    test_live(setup, &ls, *s, find_gesture(set, s->gesture.c_str()), c);
  free_live_stroke(ls);
}

void print_live_report(const live_counts& c, const char* title) {
  std::printf("live reading, %s\n", title);
  std::printf("strokes %ld\n\n", c.strokes);
  for (int q = 0; q < num_checkpoints; ++q)
    std::printf("best gesture after %2.0f %% of the path  %6.2f %%\n", 100 * checkpoints[q],
                percent(c.right_at[q], c.strokes));
  std::printf("best gesture at pen-up               %6.2f %%  (the finished stroke's answer)\n",
              percent(c.right_at_pen_up, c.strokes));
  std::printf("\nexpected calibration error of the best gesture's probability\n");
  std::printf("  among the gestures    %.4f\n", calibration_error(c, 1));
  std::printf("  with none             %.4f\n", calibration_error(c, 0));
  std::vector<double> points = c.commit_points;
  std::sort(points.begin(), points.end());
  std::printf("\ncommits before pen-up  %6.2f %% of the strokes\n", percent(c.commits, c.strokes));
  std::printf("wrong commits          %6.2f %% of the strokes, %.2f %% of the commits\n",
              percent(c.wrong_commits, c.strokes), percent(c.wrong_commits, c.commits));
  // With an even number of points this is the upper of the middle two: 0.4, 0.5, 0.7 and 0.8 print
  // 0.700.
  if (!points.empty())
    std::printf("median commitment      at %.3f of the path\n", points[points.size() / 2]);
  std::printf(
      "\nreliability (each sample and pen-up: the best gesture's probability among the\n"
      "gestures, the events, their mean probability and the share whose best gesture was\n"
      "drawn; then the same with none):\n");
  // Runs downwards to match the heading, which names the figures among the gestures first.
  for (int k = 1; k >= 0; --k) {
    for (int b = 0; b < bins; ++b) {
      // Skipping an empty bin also keeps the means below from dividing by zero.
      if (c.events[k][b] == 0) continue;
      const double events = static_cast<double>(c.events[k][b]);
      std::printf("  %-5s %.1f-%.1f  %8ld  %.3f  %.3f\n", k == 1 ? "among" : "with",
                  static_cast<double>(b) / bins, static_cast<double>(b + 1) / bins, c.events[k][b],
                  c.probability[k][b] / events, static_cast<double>(c.right[k][b]) / events);
    }
  }
}

}  // namespace

void print_live_json(const options& o) {
  // The strokes first: a failure while reading or choosing one ends the
  // program, and the set would not be released.
  const std::vector<stroke> strokes = read_strokes(o.files[1]);
  size_t first = 0;
  size_t end = strokes.size();
  if (o.files.size() == 3) {
    first = chosen_stroke(o, strokes, o.files[1], o.files[2]);
    end = first + 1;
  }
  const gesture_set set = load_set(o.files[0], true);
  const live_setup setup = make_live_setup(o, set);
  free_gesture_set(set);
  live_stroke ls = make_live_stroke(setup.live, o.y_down);
  std::vector<int> order;
  // `k` is the place in the file even when one stroke was chosen, so the printed number is the one
  // given on the command line. Strokes count from 1, samples from 0.
  for (size_t k = first; k < end; ++k) {
    const std::vector<stroke_point>& points = strokes[k].points;
    for (size_t i = 0; i < points.size(); ++i)
      print_reading(setup.rec, *add_live_point(setup.live, &ls, points[i]),
                    static_cast<long>(k + 1), static_cast<long>(i), &order);
    print_reading(setup.rec, *finish_live_stroke(setup.live, &ls), static_cast<long>(k + 1), -1,
                  &order);
  }
  free_live_stroke(ls);
  free_live_setup(setup);
  finish_output();
}

void report_live(const options& o, const labelled_strokes& labelled, const char* path) {
  live_counts total;
  // Each path is cut to 200 bytes below, so that two of them and the words around them fit.
  char title[512];
  if (o.set_path != nullptr) {
    const gesture_set set = load_set(o.set_path, true);
    const live_setup setup = make_live_setup(o, set);
    // Sized before the threads start and indexed by task, so that each task writes its own element
    // and the vector never moves under them.
    std::vector<live_counts> counts(labelled.groups.size());
    run_tasks(counts.size(), o.jobs, "groups", [&](size_t gi) {
      for (const std::vector<const stroke*>& list : labelled.groups[gi].by_gesture)
        test_all(setup, set, list, o.y_down, &counts[gi]);
    });
    for (const live_counts& c : counts) total.add(c);
    free_live_setup(setup);
    free_gesture_set(set);
    std::snprintf(title, sizeof title, "gesture set %.200s on %.200s", o.set_path, path);
  } else {
    const learn_options learn = learn_options_of(o);
    const std::vector<split_trial> trials = learning_trials(o, labelled);
    std::vector<live_counts> counts(trials.size());
    run_tasks(trials.size(), o.jobs, "trials", [&](size_t i) {
      const std::vector<gesture_example> examples = examples_of(trials[i].training);
      const gesture_set set = learn_set(o, examples, learn);
      const live_setup setup = make_live_setup(o, set);
      test_all(setup, set, trials[i].tests, o.y_down, &counts[i]);
      free_live_setup(setup);
      free_gesture_set(set);
    });
    // Adding in trial order, not in the order of finishing, keeps the sums of doubles the same for
    // any number of threads.
    for (const live_counts& c : counts) total.add(c);
    if (o.leave_one_out)
      std::snprintf(title, sizeof title, "learned from %.200s, each subject from the others", path);
    else
      std::snprintf(title, sizeof title, "learned from %.200s, T = %d, %d splits from seed %llu",
                    path, o.examples, o.splits, static_cast<unsigned long long>(o.seed));
  }
  if (total.strokes == 0) fail("%s: no strokes to test", path);
  print_live_report(total, title);
  finish_output();
}
