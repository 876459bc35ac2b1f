// The follow command: one stroke replayed event by event.
#include <cstdio>

#include "../common/report.h"
#include "commands.h"
#include "live_report.h"
#include "recognition.h"
#include "travik.h"

// Replays one stroke event by event, as a program that recognizes while the
// stroke is drawn: after every sample that completes angles, the gestures
// still reachable; at the end, the result, from the finished stroke
// resampled to the set's count of angles when it states one (or -n gives
// one), else from the angles taken while drawing. With --json, the live
// reading of every sample instead (live_report.h).
int run_follow(const options& o) {
  if (o.files.size() < 2 || o.files.size() > 3)
    usage_error(o, "follow takes a gesture set, a stroke file and a number");
  if (o.json) {
    print_live_json(o);
    return 0;
  }
  // The strokes first: a failure while reading or choosing one ends the
  // program, and the set would not be released.
  const std::vector<stroke> strokes = read_strokes(o.files[1]);
  const stroke& s =
      strokes[chosen_stroke(o, strokes, o.files[1], o.files.size() == 3 ? o.files[2] : nullptr)];
  const gesture_set set = load_set(o.files[0], true);
  const int final_angles = o.count > 0 ? o.count : set.angles;
  const gesture_recognizer rec = build_recognizer(o, set);
  free_gesture_set(set);
  stroke_tracker tracker =
      make_stroke_tracker(o.spacing > 0 ? o.spacing : default_follow_spacing, o.y_down);
  lean_state state = init_lean_state(rec.model);
  background_path background = make_background_path();
  int angles = 0;
  for (size_t i = 0; i <= s.points.size(); ++i) {
    const bool last = i == s.points.size();
    const int n = last ? finish_stroke(&tracker) : add_stroke_point(&tracker, s.points[i]);
    for (int k = 0; k < n; ++k) {
      update(rec.model, &state, tracker.angles[k]);
      update_background(&background, tracker.angles[k]);
    }
    angles += n;
    if (n == 0) continue;
    const gesture_hints hints = reachable_gestures(rec, state.scores, state.num_states, o.margin);
    std::printf("%s %zu\tangles %d\t", last ? "end" : "sample", last ? i : i + 1, angles);
    for (int h = 0; h < hints.count; ++h)
      std::printf("%s%s %.2f", h > 0 ? " " : "", rec.names[hints.items[h].gesture],
                  hints.items[h].gap);
    std::printf("\n");
    free_gesture_hints(hints);
  }
  free_stroke_tracker(tracker);
  transition(rec.model, &state);
  const gesture_result r =
      final_angles > 0 ? recognize(rec, s, 0, final_angles, o.top, o.min_confidence, o.y_down)
                       : read_gesture_result(rec, state.scores, state.num_states,
                                             background_score(background), o.top, o.min_confidence);
  free_lean_state(state);
  std::printf("result\t");
  print_result(rec, r);
  free_gesture_result(r);
  free_gesture_recognizer(rec);
  finish_output();
  return 0;
}
