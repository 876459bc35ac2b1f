/*
 * Turns the command line's options into calls of the gesture library, so that the commands read
 * sets, build recognizers and take angles in the same way. A set from load_set or learn_set goes
 * to build_recognizer or make_live_setup, and recognize then answers for single strokes, taking
 * angles by spacing or by count. Sets, recognizers and live setups are released by explicit calls,
 * so the caller has to free what it is given.
 */
#include "recognition.h"

#include <climits>
#include <cstdio>

#include "../common/input_file.h"
#include "../common/report.h"

gesture_set load_set(const char* path, bool warnings) {
  input_file file(path);
  gesture_set set{};
  load_error error{};
  const bool ok = read_gesture_set(file.stream(), &set, &error);
  if (file.read_failed()) free_gesture_set(set);
  file.close();
  if (!ok) fail("%s: %s", path, error.message);
  if (warnings) warn_findings(path, set);
  return set;
}

int warn_findings(const char* path, gesture_set set) {
  const gesture_warnings found = check_gesture_set(set);
  for (int i = 0; i < found.count; ++i) warn(path, found.items[i].message);
  // Read before the findings are released.
  const int count = found.count;
  free_gesture_warnings(found);
  return count;
}

size_t chosen_stroke(const options& o, const std::vector<stroke>& strokes, const char* path,
                     const char* text) {
  // With no text the number is 1, so an empty file fails below too, and the index returned is
  // within `strokes`. The text "3" gives index 2.
  const long number = text != nullptr ? parse_integer(o, text, 1, INT_MAX, "the stroke number") : 1;
  if (number > static_cast<long>(strokes.size()))
    fail("%s: holds %zu strokes, not %ld", path, strokes.size(), number);
  return static_cast<size_t>(number - 1);
}

gesture_options recognizer_options(const options& o) {
  gesture_options g = default_gesture_options;
  g.length_neutral = !o.plain;
  g.decoding = o.decoding;
  return g;
}

gesture_recognizer build_recognizer(const options& o, gesture_set set) {
  // `set` is a copy, so the caller's set keeps its own cost. A negative o.cost means that none was
  // given.
  if (o.cost >= 0) set.cost = o.cost;
  return make_gesture_recognizer(set, recognizer_options(o));
}

int set_angles(const options& o, const gesture_set& set) {
  if (o.count > 0) return o.count;
  if (set.angles > 0) return set.angles;
  return default_set_angles;
}

live_setup make_live_setup(const options& o, gesture_set set) {
  live_setup s{};
  s.rec = build_recognizer(o, set);
  // Built from s.rec, which therefore has to be made first.
  s.live = make_live_recognizer(s.rec, recognizer_options(o), set_angles(o, set), nullptr,
                                o.live_reading);
  return s;
}

void free_live_setup(live_setup s) {
  // Released in the reverse order of making, as the live tables were made from the recognizer.
  free_live_recognizer(s.live);
  free_gesture_recognizer(s.rec);
}

std::vector<double> angles_of(const stroke& s, double spacing, int count, bool y_down) {
  std::vector<double> angles;
  if (spacing > 0) {
    stroke_tracker tracker = make_stroke_tracker(spacing, y_down);
    // Runs one round past the last point, in which finish_stroke gives the angles still due: 3
    // points take 4 rounds. Each call leaves its `n` new angles at the start of tracker.angles, so
    // they are copied before the next.
    for (size_t i = 0; i <= s.points.size(); ++i) {
      const int n =
          i < s.points.size() ? add_stroke_point(&tracker, s.points[i]) : finish_stroke(&tracker);
      angles.insert(angles.end(), tracker.angles, tracker.angles + n);
    }
    free_stroke_tracker(tracker);
  } else {
    // Makes room for `count` angles for the library to fill, then cuts the vector to the number it
    // returned.
    angles.resize(count);
    angles.resize(stroke_angles(s.points.data(), static_cast<int>(s.points.size()), count, y_down,
                                angles.data()));
  }
  return angles;
}

gesture_result recognize(const gesture_recognizer& rec, const stroke& s, double spacing, int count,
                         int top, double min_confidence, bool y_down) {
  if (spacing <= 0)
    return recognize_stroke(rec, s.points.data(), static_cast<int>(s.points.size()), count, y_down,
                            top, min_confidence);
  const std::vector<double> angles = angles_of(s, spacing, count, y_down);
  gesture_result result =
      recognize_angles(rec, angles.data(), static_cast<int>(angles.size()), top, min_confidence);
  // recognize_angles sees angles only, so the check for a tap, which takes the points, is a step
  // of its own here.
  reject_tap(rec, s.points.data(), static_cast<int>(s.points.size()), &result);
  return result;
}

learn_options learn_options_of(const options& o) {
  const int angles = o.count > 0 ? o.count : default_learned_angles;
  // Filled by position, so the values must stay in the order of the fields of learn_options.
  learn_options learn{angles, o.run_unit, o.y_down, o.spacing, o.word_share, default_validate_from};
  // A weight given with -p needs no choosing.
  if (o.proportion_weight >= 0) learn.validate_from = 0;
  return learn;
}

std::vector<split_trial> learning_trials(const options& o, const labelled_strokes& labelled) {
  return o.leave_one_out ? leave_one_subject_out(labelled)
                         : draw_splits(labelled, o.examples, o.splits, o.seed);
}

gesture_set learn_set(const options& o, const std::vector<gesture_example>& examples,
                      const learn_options& learn) {
  gesture_set set = learn_gesture_set(examples.data(), static_cast<int>(examples.size()), learn);
  if (o.proportion_weight >= 0 && set.angles > 0 && learn.run_unit > 0)
    set.proportion_weight = o.proportion_weight;
  return set;
}

void print_result(const gesture_recognizer& rec, const gesture_result& r) {
  std::printf("%s\t", r.best >= 0 ? rec.names[r.best] : "none");
  for (int i = 0; i < r.count; ++i)
    std::printf("%s%s %.4f", i > 0 ? " " : "", rec.names[r.matches[i].gesture],
                r.matches[i].confidence);
  if (rec.rejects && r.count > 0) std::printf(" none %.4f", r.none);
  std::printf("\n");
}
