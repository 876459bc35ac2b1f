// The commands that read strokes one at a time: angles, recognize, convert.
#include <climits>
#include <cstdio>

#include "../common/report.h"
#include "commands.h"
#include "recognition.h"

int run_angles(const options& o) {
  if (o.files.empty() || o.files.size() > 2)
    usage_error(o, "angles takes a stroke file and a number");
  if (o.count > 0 && o.spacing > 0) usage_error(o, "angles takes -n or -s, not both");
  const char* path = o.files[0];
  const std::vector<stroke> strokes = read_strokes(path);
  long number = 1;
  if (o.files.size() == 2) number = parse_integer(o, o.files[1], 1, INT_MAX, "the stroke number");
  if (number > static_cast<long>(strokes.size()))
    fail("%s: holds %zu strokes, not %ld", path, strokes.size(), number);
  const std::vector<double> angles = angles_of(
      strokes[number - 1], o.spacing, o.count > 0 ? o.count : default_set_angles, o.y_down);
  std::printf("%zu\n", angles.size());
  for (double a : angles) std::printf("%.17g\n", a);
  finish_output();
  return 0;
}

int run_recognize(const options& o) {
  if (o.files.size() != 2) usage_error(o, "recognize takes a gesture set and a stroke file");
  if (o.count > 0 && o.spacing > 0) usage_error(o, "recognize takes -n or -s, not both");
  const gesture_set set = load_set(o.files[0], true);
  const std::vector<stroke> strokes = read_strokes(o.files[1]);
  const int angles = set_angles(o, set, default_set_angles);
  const gesture_recognizer rec = build_recognizer(o, set);
  free_gesture_set(set);
  int number = 0;
  for (const stroke& s : strokes) {
    const gesture_result r =
        recognize(rec, s, o.spacing, angles, o.top, o.min_confidence, o.y_down);
    std::printf("%d\t%s\t", ++number, s.gesture.c_str());
    print_result(rec, r);
    free_gesture_result(r);
  }
  free_gesture_recognizer(rec);
  finish_output();
  return 0;
}

int run_convert(const options& o) {
  if (o.files.size() != 1) usage_error(o, "convert takes one stroke file, log or folder of logs");
  write_strokes(stdout, read_strokes(o.files[0]));
  finish_output();
  return 0;
}
