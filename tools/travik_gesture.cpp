// travik-gesture: pointer strokes to angles, gesture sets learned from
// examples, recognition of strokes against a gesture set, and the accuracy
// of a set or of learning on labelled strokes.
//
// Every failure is one "travik-gesture: ..." line on standard error and exit
// status 1; wrong arguments print the usage text on standard error and exit
// with status 2.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "travik_toolkit.h"

namespace {

// Printed on standard output by --help and on standard error by usage. The options each command
// really takes are set by the list that run passes to parse_options, so a new option has to be
// added here, in that list and in parse_options itself.
constexpr char usage_text[] =
    "usage: travik-gesture angles [-n COUNT | -s SPACING] [--y-up] STROKES [NUMBER]\n"
    "       travik-gesture learn [-n COUNT | -s SPACING] [-r RUN] [--y-up] STROKES\n"
    "       travik-gesture check SET\n"
    "       travik-gesture dictionary [--plain] SET\n"
    "       travik-gesture recognize [-n COUNT | -s SPACING] [-k TOP] [-t MIN] [--plain]\n"
    "                                [--y-up] SET STROKES\n"
    "       travik-gesture follow [-n COUNT] [-s SPACING] [-m MARGIN] [-k TOP] [-t MIN]\n"
    "                             [--plain] [--y-up] SET STROKES [NUMBER]\n"
    "       travik-gesture evaluate [-T EXAMPLES] [-n COUNT | -s SPACING] [-r RUN]\n"
    "                               [--splits SPLITS] [--seed SEED] [--plain] [--y-up]\n"
    "                               [--set SET] STROKES\n"
    "       travik-gesture --help\n";

// Defaults: angles per stroke for a set that does not say, and for
// learning; the run unit of learning; the spacing and margin of `follow`.
constexpr int default_written_angles = 16;
constexpr int default_learned_angles = 32;
constexpr double default_run_unit = 1;
constexpr double default_follow_spacing = 8;
constexpr double default_margin = 5;
constexpr int default_splits = 100;
constexpr int default_examples = 1;
constexpr int max_count = 100000;

// ---- Failures ----------------------------------------------------------------

// A failure already reported; unwinds to main, which exits with `status`.
struct exit_request {
  int status;
};

// Throws instead of exiting, so that destructors run and read_strokes can close its file on the
// way to main. Standard output is flushed first, which keeps output already printed ahead of the
// message when both go to one terminal.
[[noreturn]] void fail(const char* format, ...) {
  std::fflush(stdout);
  std::fputs("travik-gesture: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  throw exit_request{1};
}

void warn(const char* path, const char* message) {
  std::fflush(stdout);
  std::fprintf(stderr, "travik-gesture: %s: warning: %s\n", path, message);
}

// Callers need no return after it, as it always throws. With nullptr for the problem it prints the
// usage text alone.
[[noreturn]] void usage(const char* problem) {
  std::fflush(stdout);
  if (problem != nullptr) std::fprintf(stderr, "travik-gesture: %s\n", problem);
  std::fputs(usage_text, stderr);
  throw exit_request{2};
}

// ---- Arguments -----------------------------------------------------------------

struct options {
  int count = 0;  // 0: not given
  // 0: not given. A spacing that was given is above 0, since -s accepts nothing under 1e-300, so
  // the code can test spacing > 0 to choose between tracking and resampling.
  double spacing = 0;
  double run_unit = default_run_unit;
  bool run_given = false;
  bool y_down = true;
  bool plain = false;
  int top = 3;
  double min_confidence = 0;
  double margin = default_margin;
  int examples = default_examples;
  int splits = default_splits;
  uint64_t seed = 1;
  const char* set_path = nullptr;
  std::vector<const char*> files;
};

// Accepts the text only when strtol consumes all of it: "12x" stops at the x and "" leaves end at
// text, and both end in usage. errno is cleared first because strtol sets it on overflow but does
// not reset it on success.
long parse_integer(const char* text, long low, long high, const char* what) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || value < low || value > high) {
    char problem[160];
    std::snprintf(problem, sizeof problem, "%s must be an integer from %ld to %ld", what, low,
                  high);
    usage(problem);
  }
  return value;
}

double parse_number(const char* text, double low, double high, const char* what) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // A negated range test, so that "nan", which strtod reads, is refused too: both comparisons are
  // false for it. A value too large for a double becomes infinite and fails the upper limit.
  if (end == text || *end != '\0' || !(value >= low && value <= high)) {
    char problem[160];
    std::snprintf(problem, sizeof problem, "%s must be a number from %g to %g", what, low, high);
    usage(problem);
  }
  return value;
}

// Reads the options after the subcommand; `allowed` lists the ones it takes
// by their letters or names.
options parse_options(int argc, char** argv, const char* allowed) {
  options o;
  auto takes = [&](const char* name) {
    // The blanks around list and name make only whole names match: "-s" is not found inside
    // "--splits" or "--seed".
    const std::string list = std::string(" ") + allowed + " ";
    return list.find(std::string(" ") + name + " ") != std::string::npos;
  };
  // argv[0] is the program and argv[1] the command, so the options start at 2. Options and files
  // may be mixed in any order, and a later value of an option replaces an earlier one.
  for (int i = 2; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone "-" is taken as a file name, not as an option.
    if (arg[0] != '-' || arg[1] == '\0') {
      o.files.push_back(arg);
      continue;
    }
    if (!takes(arg)) {
      char problem[160];
      std::snprintf(problem, sizeof problem, "unknown option \"%.100s\"", arg);
      usage(problem);
    }
    const bool flag = std::strcmp(arg, "--y-up") == 0 || std::strcmp(arg, "--plain") == 0;
    if (flag) {
      if (std::strcmp(arg, "--y-up") == 0) o.y_down = false;
      if (std::strcmp(arg, "--plain") == 0) o.plain = true;
      continue;
    }
    if (i + 1 >= argc) {
      char problem[160];
      std::snprintf(problem, sizeof problem, "option %s needs a value", arg);
      usage(problem);
    }
    // The next argument is the value whatever it looks like, so "-m -1" reaches parse_number and
    // is refused there for its range.
    const char* value = argv[++i];
    if (std::strcmp(arg, "-n") == 0) {
      o.count = static_cast<int>(parse_integer(value, 1, max_count, "-n"));
    } else if (std::strcmp(arg, "-s") == 0) {
      o.spacing = parse_number(value, 1e-300, 1e300, "-s");
    } else if (std::strcmp(arg, "-r") == 0) {
      o.run_unit = parse_number(value, 0, max_count, "-r");
      o.run_given = true;
    } else if (std::strcmp(arg, "-k") == 0) {
      o.top = static_cast<int>(parse_integer(value, 1, INT_MAX, "-k"));
    } else if (std::strcmp(arg, "-m") == 0) {
      o.margin = parse_number(value, 0, 1e300, "-m");
    } else if (std::strcmp(arg, "-t") == 0) {
      o.min_confidence = parse_number(value, 0, 1, "-t");
    } else if (std::strcmp(arg, "-T") == 0) {
      o.examples = static_cast<int>(parse_integer(value, 1, max_count, "-T"));
    } else if (std::strcmp(arg, "--splits") == 0) {
      o.splits = static_cast<int>(parse_integer(value, 1, 1000000, "--splits"));
    } else if (std::strcmp(arg, "--seed") == 0) {
      o.seed = static_cast<uint64_t>(parse_integer(value, 0, LONG_MAX, "--seed"));
    } else if (std::strcmp(arg, "--set") == 0) {
      o.set_path = value;
    }
  }
  return o;
}

// ---- Stroke files --------------------------------------------------------------

// One stroke of a stroke file. Empty label fields are "-".
struct stroke {
  std::string subject;
  std::string speed;
  std::string gesture;
  std::string repetition;
  std::vector<stroke_point> points;
  int line;
};

// Empty parts are kept: "1,,2" gives three parts and an empty text gives one empty part. The
// result therefore has at least one element, and fields.back() in read_strokes is valid for every
// line.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

bool parse_coordinate(const std::string& text, double* value) {
  // An empty text has to be refused here, since strtod would stop at its terminating zero and the
  // test at the end would pass it as 0. Text after the number, as in "3a", fails that last test.
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return *end == '\0';
}

// Reads the points field: blank-separated "x,y" or "x,y,t" items.
void parse_points(const char* path, int line, const std::string& field,
                  std::vector<stroke_point>* points) {
  // Walks the field item by item: i is the start and j the end of an item, and a run of blanks
  // counts as one separator. "1,2  3,4,50" adds (1,2) and (3,4). A field without items adds
  // nothing and is no error.
  size_t i = 0;
  int number = 0;
  while (i < field.size()) {
    while (i < field.size() && field[i] == ' ') ++i;
    if (i == field.size()) break;
    size_t j = i;
    while (j < field.size() && field[j] != ' ') ++j;
    ++number;
    const std::vector<std::string> parts = split(field.substr(i, j - i), ',');
    stroke_point point{0, 0};
    double time = 0;
    // The size is tested first, so that parts[0] and parts[1] exist when they are parsed. A time
    // must be a number but is not kept, as stroke holds points only.
    if ((parts.size() != 2 && parts.size() != 3) || !parse_coordinate(parts[0], &point.x) ||
        !parse_coordinate(parts[1], &point.y) ||
        (parts.size() == 3 && !parse_coordinate(parts[2], &time)))
      fail("%s: line %d: point %d is not x,y or x,y,t", path, line, number);
    points->push_back(point);
    i = j;
  }
}

// Reads a stroke file: one stroke per line, tab-separated fields
// "subject speed gesture repetition points", "gesture points" or "points";
// lines beginning with '#' and blank lines are skipped.
std::vector<stroke> read_strokes(const char* path) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) fail("%s: cannot open: %s", path, std::strerror(errno));
  std::vector<stroke> strokes;
  std::string text;
  int line = 0;
  int c = 0;
  bool open = true;
  try {
    while (open) {
      text.clear();
      while ((c = std::getc(file)) != EOF && c != '\n') text.push_back(static_cast<char>(c));
      // A last line without a newline still counts: after "a", a newline and "b", the second turn
      // meets EOF while holding "b", parses it and then ends the loop. With nothing held, EOF ends
      // the loop at once.
      if (c == EOF) {
        open = false;
        if (text.empty()) break;
      }
      // Counted before blank and comment lines are skipped, so that messages give the line's real
      // place in the file.
      ++line;
      // Drops the carriage return of files with CRLF line ends. It has to go before the blank
      // test, which knows blanks and tabs only.
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (text.find_first_not_of(" \t") == std::string::npos || text[0] == '#') continue;
      const std::vector<std::string> fields = split(text, '\t');
      stroke s;
      s.line = line;
      s.subject = s.speed = s.gesture = s.repetition = "-";
      // The number of fields decides the layout, and in all three layouts the points come last. A
      // line of two fields sets the gesture and leaves subject, speed and repetition as "-"; a
      // line of one field leaves all four.
      if (fields.size() == 5) {
        s.subject = fields[0];
        s.speed = fields[1];
        s.gesture = fields[2];
        s.repetition = fields[3];
      } else if (fields.size() == 2) {
        s.gesture = fields[0];
      } else if (fields.size() != 1) {
        fail("%s: line %d: expected 5, 2 or 1 tab-separated fields, found %zu", path, line,
             fields.size());
      }
      // learn and evaluate pass over strokes whose gesture is "-", so an empty label makes the
      // stroke unlabelled.
      if (s.gesture.empty()) s.gesture = "-";
      parse_points(path, line, fields.back(), &s.points);
      strokes.push_back(std::move(s));
    }
  } catch (...) {
    // Reached from fail as well as from a failed allocation; the file is closed before the
    // exception goes on to main.
    std::fclose(file);
    throw;
  }
  const bool unreadable = std::ferror(file) != 0;
  // Saved before fclose, which may change errno.
  const int read_errno = errno;
  std::fclose(file);
  if (unreadable) fail("%s: cannot read: %s", path, std::strerror(read_errno));
  return strokes;
}

// ---- Gesture sets --------------------------------------------------------------

gesture_set load_set(const char* path, bool warnings) {
  // The caller owns the returned set and must release it with free_gesture_set. With warnings
  // true, the findings of check_gesture_set go to standard error and the set is used all the same;
  // run_check passes false because it prints and counts them itself.
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) fail("%s: cannot open: %s", path, std::strerror(errno));
  gesture_set set{};
  load_error error{};
  const bool ok = read_gesture_set(file, &set, &error);
  const bool unreadable = std::ferror(file) != 0;
  const int read_errno = errno;
  std::fclose(file);
  // A read error is reported ahead of a parse error, because a file that breaks off can also fail
  // to parse, and the read error is then the cause.
  if (unreadable) {
    free_gesture_set(set);
    fail("%s: cannot read: %s", path, std::strerror(read_errno));
  }
  if (!ok) fail("%s: %s", path, error.message);
  if (warnings) {
    const gesture_warnings found = check_gesture_set(set);
    for (int i = 0; i < found.count; ++i) warn(path, found.items[i].message);
    free_gesture_warnings(found);
  }
  return set;
}

gesture_options recognizer_options(const options& o) {
  gesture_options g = default_gesture_options;
  g.length_neutral = !o.plain;
  return g;
}

// The -n option wins over the count stated in the set, and the fallback serves a set that states
// none. With -n 20 and a set of 32 the result is 20, without -n it is 32, and with set.angles 0 it
// is the fallback.
int set_angles(const options& o, const gesture_set& set, int fallback) {
  if (o.count > 0) return o.count;
  if (set.angles > 0) return set.angles;
  return fallback;
}

// The angles of stroke `s`: from a tracker with the spacing when one is
// given, else resampled to `count`.
std::vector<double> angles_of(const stroke& s, double spacing, int count, bool y_down) {
  std::vector<double> angles;
  if (spacing > 0) {
    stroke_tracker tracker = make_stroke_tracker(spacing, y_down);
    // One turn more than there are points: the extra turn calls finish_stroke, which can still
    // yield angles. The first n entries of tracker.angles are copied out after each call.
    for (size_t i = 0; i <= s.points.size(); ++i) {
      const int n =
          i < s.points.size() ? add_stroke_point(&tracker, s.points[i]) : finish_stroke(&tracker);
      angles.insert(angles.end(), tracker.angles, tracker.angles + n);
    }
    free_stroke_tracker(tracker);
  } else {
    angles.resize(count);
    // stroke_angles is evaluated first and writes into the buffer of count places; the resize
    // around it then sets the length to the number it returned.
    angles.resize(stroke_angles(s.points.data(), static_cast<int>(s.points.size()), count, y_down,
                                angles.data()));
  }
  return angles;
}

gesture_result recognize(const gesture_recognizer& rec, const stroke& s, double spacing, int count,
                         int top, double min_confidence, bool y_down) {
  // count matters only when spacing is 0. The caller releases the result with free_gesture_result.
  const std::vector<double> angles = angles_of(s, spacing, count, y_down);
  return recognize_angles(rec, angles.data(), static_cast<int>(angles.size()), top, min_confidence);
}

void finish_output() {
  // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
  // that failed earlier. The commands call this before they return 0, so that lost output does not
  // end in a status of success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    fail("standard output: %s", std::strerror(errno));
}

// ---- angles ----------------------------------------------------------------------

int run_angles(const options& o) {
  if (o.files.empty() || o.files.size() > 2) usage("angles takes a stroke file and a number");
  if (o.count > 0 && o.spacing > 0) usage("angles takes -n or -s, not both");
  const char* path = o.files[0];
  const std::vector<stroke> strokes = read_strokes(path);
  // Strokes are numbered from 1 in file order, with blank and comment lines not counted; the first
  // is the default. A file without strokes fails the test below, since 1 > 0.
  long number = 1;
  if (o.files.size() == 2) number = parse_integer(o.files[1], 1, INT_MAX, "the stroke number");
  if (number > static_cast<long>(strokes.size()))
    fail("%s: holds %zu strokes, not %ld", path, strokes.size(), number);
  const std::vector<double> angles = angles_of(
      strokes[number - 1], o.spacing, o.count > 0 ? o.count : default_written_angles, o.y_down);
  std::printf("%zu\n", angles.size());
  for (double a : angles) std::printf("%.17g\n", a);
  finish_output();
  return 0;
}

// ---- learn -------------------------------------------------------------------------

std::vector<gesture_example> examples_of(const std::vector<const stroke*>& strokes) {
  // The examples borrow the label text and the points, so the strokes must stay alive and
  // unchanged while the examples are in use.
  std::vector<gesture_example> examples;
  for (const stroke* s : strokes)
    examples.push_back(
        gesture_example{s->gesture.c_str(), s->points.data(), static_cast<int>(s->points.size())});
  return examples;
}

int run_learn(const options& o) {
  if (o.files.size() != 1) usage("learn takes one stroke file");
  if (o.count > 0 && o.spacing > 0) usage("learn takes -n or -s, not both");
  const std::vector<stroke> strokes = read_strokes(o.files[0]);
  std::vector<const stroke*> labelled;
  for (const stroke& s : strokes)
    if (s.gesture != "-") labelled.push_back(&s);
  if (labelled.empty()) fail("%s: no labelled strokes", o.files[0]);
  const std::vector<gesture_example> examples = examples_of(labelled);
  const learn_options learn{o.count > 0 ? o.count : default_learned_angles, o.run_unit, o.y_down,
                            o.spacing};
  const gesture_set set =
      learn_gesture_set(examples.data(), static_cast<int>(examples.size()), learn);
  const bool written = write_gesture_set(stdout, set);
  free_gesture_set(set);
  if (!written) fail("standard output: %s", std::strerror(errno));
  finish_output();
  return 0;
}

// ---- check and dictionary -------------------------------------------------------------

int run_check(const options& o) {
  if (o.files.size() != 1) usage("check takes one gesture set");
  const gesture_set set = load_set(o.files[0], false);
  const gesture_warnings found = check_gesture_set(set);
  for (int i = 0; i < found.count; ++i) warn(o.files[0], found.items[i].message);
  // Warnings go to standard error and this summary to standard output. Warnings do not change the
  // exit status, which is 0 for a set that loads.
  std::printf("%s: %d gestures, %d words, %d warnings\n", o.files[0], set.num_gestures,
              set.num_words, found.count);
  free_gesture_warnings(found);
  free_gesture_set(set);
  finish_output();
  return 0;
}

int run_dictionary(const options& o) {
  if (o.files.size() != 1) usage("dictionary takes one gesture set");
  const gesture_set set = load_set(o.files[0], true);
  const stringdist dist = gesture_dictionary(set, recognizer_options(o));
  std::printf("%d\n", dist.count);
  for (int i = 0; i < dist.count; ++i) std::printf("%s %.17g\n", dist.strings[i], dist.probs[i]);
  free_stringdist(dist);
  free_gesture_set(set);
  finish_output();
  return 0;
}

// ---- recognize -----------------------------------------------------------------------

// Ends a report line with the best gesture ("none" when there is none), a
// tab, and the best matches with their confidences.
void print_result(const gesture_recognizer& rec, const gesture_result& r) {
  std::printf("%s\t", r.best >= 0 ? rec.names[r.best] : "none");
  for (int i = 0; i < r.count; ++i)
    std::printf("%s%s %.4f", i > 0 ? " " : "", rec.names[r.matches[i].gesture],
                r.matches[i].confidence);
  std::printf("\n");
}

int run_recognize(const options& o) {
  if (o.files.size() != 2) usage("recognize takes a gesture set and a stroke file");
  if (o.count > 0 && o.spacing > 0) usage("recognize takes -n or -s, not both");
  const gesture_set set = load_set(o.files[0], true);
  const std::vector<stroke> strokes = read_strokes(o.files[1]);
  // Read while the set is still alive; once it is freed below, the names come from rec.
  const int angles = set_angles(o, set, default_written_angles);
  const gesture_recognizer rec = make_gesture_recognizer(set, recognizer_options(o));
  free_gesture_set(set);
  int number = 0;
  for (const stroke& s : strokes) {
    const gesture_result r =
        recognize(rec, s, o.spacing, angles, o.top, o.min_confidence, o.y_down);
    // This number is the one that angles and follow take as their NUMBER argument.
    std::printf("%d\t%s\t", ++number, s.gesture.c_str());
    print_result(rec, r);
    free_gesture_result(r);
  }
  free_gesture_recognizer(rec);
  finish_output();
  return 0;
}

// ---- follow -----------------------------------------------------------------------

// Replays one stroke event by event, as a program that recognizes while the
// stroke is drawn: after every sample that completes angles, the gestures
// still reachable; at the end, the result, from the finished stroke
// resampled to the set's count of angles when it states one (or -n gives
// one), else from the angles taken while drawing.
int run_follow(const options& o) {
  if (o.files.size() < 2 || o.files.size() > 3)
    usage("follow takes a gesture set, a stroke file and a number");
  const gesture_set set = load_set(o.files[0], true);
  const std::vector<stroke> strokes = read_strokes(o.files[1]);
  long number = 1;
  if (o.files.size() == 3) number = parse_integer(o.files[2], 1, INT_MAX, "the stroke number");
  if (number > static_cast<long>(strokes.size()))
    fail("%s: holds %zu strokes, not %ld", o.files[1], strokes.size(), number);
  const stroke& s = strokes[number - 1];
  const int final_angles = o.count > 0 ? o.count : set.angles;
  const gesture_recognizer rec = make_gesture_recognizer(set, recognizer_options(o));
  free_gesture_set(set);
  // The spacing is positive even when only -n is given: the hints need angles while the stroke is
  // still growing, which resampling a whole stroke cannot give.
  stroke_tracker tracker =
      make_stroke_tracker(o.spacing > 0 ? o.spacing : default_follow_spacing, o.y_down);
  lean_state state = init_lean_state(rec.model);
  int angles = 0;
  for (size_t i = 0; i <= s.points.size(); ++i) {
    const bool last = i == s.points.size();
    const int n = last ? finish_stroke(&tracker) : add_stroke_point(&tracker, s.points[i]);
    for (int k = 0; k < n; ++k) update(rec.model, &state, tracker.angles[k]);
    angles += n;
    if (n == 0) continue;
    const gesture_hints hints = reachable_gestures(rec, state.scores, state.num_states, o.margin);
    // A sample is numbered from 1, while the end line carries the count of samples: a stroke of 10
    // points can print "sample 10" and then "end 10". The angles figure is the running total, not
    // the number just added.
    std::printf("%s %zu\tangles %d\t", last ? "end" : "sample", last ? i : i + 1, angles);
    for (int h = 0; h < hints.count; ++h)
      std::printf("%s%s %.2f", h > 0 ? " " : "", rec.names[hints.items[h].gesture],
                  hints.items[h].gap);
    std::printf("\n");
    free_gesture_hints(hints);
  }
  free_stroke_tracker(tracker);
  // This closing transition comes after the last angle and before the scores are read for the
  // result; the hints in the loop read the scores without it.
  transition(rec.model, &state);
  // Spacing 0 makes angles_of resample the whole stroke instead of tracking it again.
  const gesture_result r =
      final_angles > 0
          ? recognize(rec, s, 0, final_angles, o.top, o.min_confidence, o.y_down)
          : read_gesture_result(rec, state.scores, state.num_states, o.top, o.min_confidence);
  free_lean_state(state);
  std::printf("result\t");
  print_result(rec, r);
  free_gesture_result(r);
  free_gesture_recognizer(rec);
  finish_output();
  return 0;
}

// ---- evaluate ------------------------------------------------------------------------

// splitmix64: a small generator whose sequence is the same everywhere, so
// that a seed names the same splits on every machine.
struct random_source {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n), without modulo bias.
  size_t below(size_t n) {
    // limit is a multiple of n, and draws from it upwards are repeated, so that each remainder has
    // equally many sources. If the largest value were 255, n = 10 would give limit 250, and 250 to
    // 255 would be drawn again. n must not be 0.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    uint64_t value = next();
    while (value >= limit) value = next();
    return static_cast<size_t>(value % n);
  }
};

// The running counts of an evaluation. names has to be complete before counts gets its size, since
// a row has names.size() + 1 places. groups, group_tests and group_correct share one index;
// confidences and correct share another, the number of the test.
struct tally {
  std::vector<std::string> names;         // gestures of the strokes, in order of appearance
  std::vector<std::vector<long>> counts;  // [drawn][answer], answer names.size() = none
  std::vector<std::string> groups;
  std::vector<long> group_tests;
  std::vector<long> group_correct;
  std::vector<double> confidences;  // of the first match of every test, 0 when none
  std::vector<bool> correct;

  int index(const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int>(i);
    return -1;
  }
};

// The strokes of one subject at one speed, by gesture.
struct group {
  std::string name;
  std::vector<std::vector<const stroke*>> by_gesture;  // index as tally.names
};

// Works in two passes, because the lists of a group are sized by t->names.size(): all names have
// to be known before the first group is made. Groups come out in order of first appearance. They
// hold pointers into strokes, which must outlive them.
std::vector<group> group_strokes(const std::vector<stroke>& strokes, tally* t) {
  std::vector<group> groups;
  for (const stroke& s : strokes) {
    if (s.gesture == "-") continue;
    if (t->index(s.gesture) < 0) t->names.push_back(s.gesture);
  }
  for (const stroke& s : strokes) {
    if (s.gesture == "-") continue;
    const std::string name = s.subject + " " + s.speed;
    group* g = nullptr;
    for (group& candidate : groups)
      if (candidate.name == name) g = &candidate;
    if (g == nullptr) {
      groups.push_back(group{name, std::vector<std::vector<const stroke*>>(t->names.size())});
      // Taken after push_back, which may move the groups; g is looked up afresh for each stroke,
      // so no pointer is used after a move.
      g = &groups.back();
    }
    g->by_gesture[t->index(s.gesture)].push_back(&s);
  }
  return groups;
}

void count_answer(tally* t, size_t group_index, const std::string& drawn,
                  const gesture_recognizer& rec, const gesture_result& r) {
  const char* answer = r.best >= 0 ? rec.names[r.best] : nullptr;
  t->confidences.push_back(r.count > 0 ? r.matches[0].confidence : 0);
  t->correct.push_back(answer != nullptr && drawn == answer);
  // drawn has to be one of t->names, since its index picks the row without a check.
  const int d = t->index(drawn);
  int a = answer == nullptr ? -1 : t->index(answer);
  // No answer and an answer whose name no labelled stroke bears both land in the last column; with
  // 3 gestures that is index 3.
  if (a < 0) a = static_cast<int>(t->names.size());
  ++t->counts[d][a];
  ++t->group_tests[group_index];
  if (a == d) ++t->group_correct[group_index];
}

void print_report(const tally& t, const char* title) {
  long tests = 0;
  long correct = 0;
  for (size_t g = 0; g < t.groups.size(); ++g) {
    tests += t.group_tests[g];
    correct += t.group_correct[g];
  }
  std::printf("%s\n", title);
  std::printf("accuracy %.2f %% (%ld of %ld)\n\n", tests > 0 ? 100.0 * correct / tests : 0.0,
              correct, tests);
  std::printf("by subject and speed:\n");
  for (size_t g = 0; g < t.groups.size(); ++g)
    if (t.group_tests[g] > 0)
      std::printf("  %-20s %6.2f %%\n", t.groups[g].c_str(),
                  100.0 * t.group_correct[g] / t.group_tests[g]);
  std::printf("\nby confidence threshold (answers at or above it; the rest are none):\n");
  constexpr double thresholds[] = {0, 0.5, 0.9, 0.99, 0.999};
  for (double threshold : thresholds) {
    long answered = 0;
    long right = 0;
    for (size_t i = 0; i < t.confidences.size(); ++i) {
      // Confidence 0 stands for a test without a match and is no answer even at threshold 0. With
      // confidences 0, 0.6 and 0.95, threshold 0.5 gives 2 answered of 3 tests, which prints as
      // 66.67 %.
      if (!(t.confidences[i] >= threshold) || t.confidences[i] == 0) continue;
      ++answered;
      right += t.correct[i];
    }
    std::printf("  %-6g answered %6.2f %%, of them right %6.2f %%\n", threshold,
                tests > 0 ? 100.0 * answered / tests : 0.0,
                answered > 0 ? 100.0 * right / answered : 0.0);
  }
  std::printf("\nby gesture:\n");
  const size_t n = t.names.size();
  for (size_t d = 0; d < n; ++d) {
    long row = 0;
    for (long c : t.counts[d]) row += c;
    if (row > 0)
      std::printf("  %-20s %6.2f %%\n", t.names[d].c_str(), 100.0 * t.counts[d][d] / row);
  }
  std::printf("\nconfusions (drawn -> recognised: share of the drawn gesture's tests):\n");
  bool any = false;
  for (size_t d = 0; d < n; ++d) {
    long row = 0;
    for (long c : t.counts[d]) row += c;
    for (size_t a = 0; a <= n; ++a) {
      if (a == d || t.counts[d][a] == 0) continue;
      any = true;
      std::printf("  %-20s -> %-20s %6.2f %%\n", t.names[d].c_str(),
                  a == n ? "none" : t.names[a].c_str(), 100.0 * t.counts[d][a] / row);
    }
  }
  if (!any) std::printf("  none\n");
  std::printf("\nconfusion table (rows drawn, columns recognised, in tests; column %zu is none):\n",
              n + 1);
  std::printf("%-18s", "");
  for (size_t a = 0; a <= n; ++a) std::printf(" %3zu", a + 1);
  std::printf("\n");
  for (size_t d = 0; d < n; ++d) {
    // Two digits, a blank and 15 characters fill the 18 columns that the heading line leaves free;
    // longer names are cut.
    std::printf("%2zu %-15.15s", d + 1, t.names[d].c_str());
    for (size_t a = 0; a <= n; ++a) std::printf(" %3ld", t.counts[d][a]);
    std::printf("\n");
  }
}

// Recognises each stroke of `strokes` and counts the answer under group
// `group_index`.
void test_strokes(const gesture_recognizer& rec, const std::vector<const stroke*>& strokes,
                  const options& o, int angles, size_t group_index, tally* t) {
  // Asks for one match and sets no minimum confidence, so that the confidences are recorded as
  // they come and the report can apply its thresholds to the same answers afterwards.
  for (const stroke* s : strokes) {
    const gesture_result r = recognize(rec, *s, o.spacing, angles, 1, 0, o.y_down);
    count_answer(t, group_index, s->gesture, rec, r);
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

int run_evaluate(const options& o) {
  if (o.files.size() != 1) usage("evaluate takes one stroke file");
  if (o.count > 0 && o.spacing > 0) usage("evaluate takes -n or -s, not both");
  const char* path = o.files[0];
  const std::vector<stroke> strokes = read_strokes(path);
  tally t;
  const std::vector<group> groups = group_strokes(strokes, &t);
  if (groups.empty()) fail("%s: no labelled strokes", path);
  t.counts.assign(t.names.size(), std::vector<long>(t.names.size() + 1, 0));
  for (const group& g : groups) t.groups.push_back(g.name);
  t.group_tests.assign(groups.size(), 0);
  t.group_correct.assign(groups.size(), 0);
  const gesture_options rec_options = recognizer_options(o);
  char title[512];

  if (o.set_path != nullptr) {
    // A fixed set: every stroke is a test, which is what random splits
    // average to when nothing is learned.
    const gesture_set set = load_set(o.set_path, true);
    const int angles = set_angles(o, set, default_written_angles);
    const gesture_recognizer rec = make_gesture_recognizer(set, rec_options);
    free_gesture_set(set);
    for (size_t gi = 0; gi < groups.size(); ++gi)
      for (const std::vector<const stroke*>& list : groups[gi].by_gesture)
        test_strokes(rec, list, o, angles, gi, &t);
    free_gesture_recognizer(rec);
    char how[64];
    describe_sampling(o, angles, how, sizeof how);
    std::snprintf(title, sizeof title, "gesture set %.200s on %.200s, %s%s", o.set_path, path, how,
                  o.plain ? ", plain weights" : "");
  } else {
    // Learning: per subject and speed, T examples of each gesture train, one
    // of the others is the test, over seeded random splits.
    const int angles = o.count > 0 ? o.count : default_learned_angles;
    const learn_options learn{angles, o.run_unit, o.y_down, o.spacing};
    // One generator runs through the splits, groups and gestures in this order; a change to the
    // order or number of draws changes which splits a seed stands for.
    random_source random{o.seed};
    for (int split = 0; split < o.splits; ++split) {
      for (size_t gi = 0; gi < groups.size(); ++gi) {
        std::vector<const stroke*> training;
        std::vector<const stroke*> tests;
        for (const std::vector<const stroke*>& list : groups[gi].by_gesture) {
          // A gesture needs T strokes to learn from and one more to test: with T = 2, a list of
          // fewer than 3 is left out for this group.
          if (list.size() < static_cast<size_t>(o.examples) + 1) continue;
          std::vector<const stroke*> order = list;
          // The first T + 1 places of a Fisher-Yates shuffle.
          for (size_t i = 0; i <= static_cast<size_t>(o.examples); ++i)
            std::swap(order[i], order[i + random.below(order.size() - i)]);
          // Places 0 to T - 1 train and place T is the test, so the tested stroke is not among
          // those the set is learned from. With T = 2, order[0] and order[1] train and order[2] is
          // tested.
          training.insert(training.end(), order.begin(), order.begin() + o.examples);
          tests.push_back(order[o.examples]);
        }
        // Nothing to learn or test in this group; its totals stay 0 and the report leaves it out.
        if (tests.empty()) continue;
        const std::vector<gesture_example> examples = examples_of(training);
        const gesture_set set =
            learn_gesture_set(examples.data(), static_cast<int>(examples.size()), learn);
        const gesture_recognizer rec = make_gesture_recognizer(set, rec_options);
        free_gesture_set(set);
        test_strokes(rec, tests, o, angles, gi, &t);
        free_gesture_recognizer(rec);
      }
    }
    char how[64];
    describe_sampling(o, angles, how, sizeof how);
    std::snprintf(title, sizeof title,
                  "learned from %.200s, T = %d, %s, run unit %g, %d splits from seed %llu%s", path,
                  o.examples, how, o.run_unit, o.splits, static_cast<unsigned long long>(o.seed),
                  o.plain ? ", plain weights" : "");
  }
  long tests = 0;
  for (long n : t.group_tests) tests += n;
  // Only learning can end here: with a fixed set, each group holds at least one stroke and every
  // stroke in it is a test.
  if (tests == 0)
    fail("%s: no gesture has %d strokes of one subject and speed to learn from and test on", path,
         o.examples + 1);
  print_report(t, title);
  finish_output();
  return 0;
}

int run(int argc, char** argv) {
  if (argc < 2) usage(nullptr);
  const char* command = argv[1];
  // Help that was asked for goes to standard output with status 0, unlike the same text after
  // wrong arguments.
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
    std::fputs(usage_text, stdout);
    finish_output();
    return 0;
  }
  if (std::strcmp(command, "angles") == 0)
    return run_angles(parse_options(argc, argv, "-n -s --y-up"));
  if (std::strcmp(command, "learn") == 0)
    return run_learn(parse_options(argc, argv, "-n -s -r --y-up"));
  if (std::strcmp(command, "check") == 0) return run_check(parse_options(argc, argv, ""));
  if (std::strcmp(command, "dictionary") == 0)
    return run_dictionary(parse_options(argc, argv, "--plain"));
  if (std::strcmp(command, "recognize") == 0)
    return run_recognize(parse_options(argc, argv, "-n -s -k -t --plain --y-up"));
  if (std::strcmp(command, "follow") == 0)
    return run_follow(parse_options(argc, argv, "-n -s -m -k -t --plain --y-up"));
  if (std::strcmp(command, "evaluate") == 0)
    return run_evaluate(
        parse_options(argc, argv, "-T -n -s -r --splits --seed --plain --y-up --set"));
  char problem[160];
  std::snprintf(problem, sizeof problem, "unknown command \"%.100s\"", command);
  usage(problem);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const exit_request& request) {
    return request.status;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("travik-gesture: out of memory\n", stderr);
    return 1;
  }
}
