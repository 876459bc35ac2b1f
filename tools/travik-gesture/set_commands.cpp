// The commands that make or inspect a gesture set: learn, check, dictionary.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "../common/report.h"
#include "commands.h"
#include "recognition.h"

// Learns a set from the labelled strokes of one file and writes it to standard output.
int run_learn(const options& o) {
  if (o.files.size() != 1) usage_error(o, "learn takes one stroke file");
  if (o.count > 0 && o.spacing > 0) usage_error(o, "learn takes -n or -s, not both");
  const std::vector<stroke> strokes = read_strokes(o.files[0]);
  // These pointers, and the examples built from them, refer into strokes, which must stay alive
  // and unchanged until learn_set returns.
  std::vector<const stroke*> labelled;
  for (const stroke& s : strokes)
    if (s.gesture != "-") labelled.push_back(&s);
  if (labelled.empty()) fail("%s: no labelled strokes", o.files[0]);
  const std::vector<gesture_example> examples = examples_of(labelled);
  const gesture_set set = learn_set(o, examples, learn_options_of(o));
  load_error fault{};
  // Tested before the first byte is written, so that a refused set leaves nothing on standard
  // output. The set is freed first because fail ends the program.
  if (!gesture_set_writable(set, &fault)) {
    free_gesture_set(set);
    fail("%s: the learned set cannot be written as a gesture set: %s", o.files[0], fault.message);
  }
  warn_findings(o.files[0], set);
  const bool written = write_gesture_set(stdout, set);
  free_gesture_set(set);
  if (!written) fail("standard output: %s", std::strerror(errno));
  finish_output();
  return 0;
}

int run_check(const options& o) {
  if (o.files.size() != 1) usage_error(o, "check takes one gesture set");
  const gesture_set set = load_set(o.files[0], false);
  // Findings are only warnings here: their number goes into the summary line, and the command
  // still returns 0.
  const int found = warn_findings(o.files[0], set);
  std::printf("%s: %d gestures, %d words, %d warnings\n", o.files[0], set.num_gestures,
              set.num_words, found);
  free_gesture_set(set);
  finish_output();
  return 0;
}

int run_dictionary(const options& o) {
  if (o.files.size() != 1) usage_error(o, "dictionary takes one gesture set");
  const gesture_set set = load_set(o.files[0], true);
  const stringdist dist = gesture_dictionary(set, recognizer_options(o));
  // The count comes first, then one line for each string with its probability. 17 significant
  // digits are enough for a double to read back unchanged.
  std::printf("%d\n", dist.count);
  for (int i = 0; i < dist.count; ++i) std::printf("%s %.17g\n", dist.strings[i], dist.probs[i]);
  free_stringdist(dist);
  free_gesture_set(set);
  finish_output();
  return 0;
}
