// The commands that read strokes one at a time: angles, recognize, convert.
#include <cstdio>

#include "../common/report.h"
#include "commands.h"
#include "json.h"
#include "recognition.h"

int run_angles(const options& o) {
  if (o.files.empty() || o.files.size() > 2)
    usage_error(o, "angles takes a stroke file and a number");
  if (o.count > 0 && o.spacing > 0) usage_error(o, "angles takes -n or -s, not both");
  const char* path = o.files[0];
  const std::vector<stroke> strokes = read_strokes(path);
  const stroke& s =
      strokes[chosen_stroke(o, strokes, path, o.files.size() == 2 ? o.files[1] : nullptr)];
  const std::vector<double> angles =
      angles_of(s, o.spacing, o.count > 0 ? o.count : default_set_angles, o.y_down);
  std::printf("%zu\n", angles.size());
  for (double a : angles) std::printf("%.17g\n", a);
  finish_output();
  return 0;
}

namespace {

// One stroke's result as a JSON object: its number, its label (null when
// it has none), the answer (null for none), the best matches and, for a
// set that rejects, the probability of none of its gestures.
void print_result_json(int number, const stroke& s, const gesture_recognizer& rec,
                       const gesture_result& r) {
  std::printf("{\"number\": %d, \"label\": ", number);
  print_json_string(stdout, s.gesture == "-" ? nullptr : s.gesture.c_str());
  std::printf(", \"answer\": ");
  print_json_string(stdout, r.best >= 0 ? rec.names[r.best] : nullptr);
  std::printf(", \"matches\": [");
  for (int i = 0; i < r.count; ++i) {
    std::printf("%s{\"gesture\": ", i > 0 ? ", " : "");
    print_json_string(stdout, rec.names[r.matches[i].gesture]);
    std::printf(", \"confidence\": ");
    print_json_number(stdout, r.matches[i].confidence);
    std::printf("}");
  }
  std::printf("]");
  if (rec.rejects && r.count > 0) {
    std::printf(", \"none\": ");
    print_json_number(stdout, r.none);
  }
  std::printf("}");
}

}  // namespace

int run_recognize(const options& o) {
  if (o.files.size() != 2) usage_error(o, "recognize takes a gesture set and a stroke file");
  if (o.count > 0 && o.spacing > 0) usage_error(o, "recognize takes -n or -s, not both");
  // The strokes first: a failure while reading them ends the program, and
  // the set would not be released.
  const std::vector<stroke> strokes = read_strokes(o.files[1]);
  const gesture_set set = load_set(o.files[0], true);
  const int angles = set_angles(o, set);
  const gesture_recognizer rec = build_recognizer(o, set);
  free_gesture_set(set);
  if (o.json) std::printf("[");
  int number = 0;
  for (const stroke& s : strokes) {
    const gesture_result r =
        recognize(rec, s, o.spacing, angles, o.top, o.min_confidence, o.y_down);
    ++number;
    if (o.json) {
      std::printf(number > 1 ? ",\n " : "");
      print_result_json(number, s, rec, r);
    } else {
      std::printf("%d\t%s\t", number, s.gesture.c_str());
      print_result(rec, r);
    }
    free_gesture_result(r);
  }
  if (o.json) std::printf("]\n");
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
