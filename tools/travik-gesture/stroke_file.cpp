/*
 * Reads strokes from a tab-separated text file, a gesture log or a folder of logs, and writes them
 * as tab-separated text. read_strokes tells folder from file, read_file picks the format by
 * content, and the text parser goes line by line through parse_stroke to parse_points. Malformed
 * text ends in fail with the path and line number instead of a partial stroke.
 */
#include "stroke_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "../common/input_file.h"
#include "../common/report.h"
#include "gesture_log.h"

namespace {

// Empty parts are kept and there is at least one part: "a,,b" gives three, and an empty text gives
// one empty part. The checks on field and coordinate counts rely on this.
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

// The whole of `text` must be the number: strtod stops at a NUL byte, which
// is part of the text here.
bool parse_coordinate(const std::string& text, double* value) {
  // For an empty text strtod consumes nothing, which would leave end at the end of the text and
  // pass the test below.
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// Reads the points field: blank-separated "x,y" or "x,y,t" items.
void parse_points(const char* path, int line, const std::string& field, stroke* s) {
  size_t i = 0;
  int number = 0;
  bool every_time = true;
  while (i < field.size()) {
    while (i < field.size() && field[i] == ' ') ++i;
    if (i == field.size()) break;
    size_t j = i;
    while (j < field.size() && field[j] != ' ') ++j;
    ++number;
    const std::vector<std::string> parts = split(field.substr(i, j - i), ',');
    stroke_point point{0, 0};
    double time = 0;
    if ((parts.size() != 2 && parts.size() != 3) || !parse_coordinate(parts[0], &point.x) ||
        !parse_coordinate(parts[1], &point.y) ||
        (parts.size() == 3 && !parse_coordinate(parts[2], &time)))
      fail("%s: line %d: point %d is not x,y or x,y,t", path, line, number);
    // The recognizer passes over samples that are not finite, as a pointer
    // may give them; in a file they are a fault of the file.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(time))
      fail("%s: line %d: point %d is not finite", path, line, number);
    s->points.push_back(point);
    // An untimed point stores 0 here to keep times in step with points until the whole field is
    // read.
    s->times.push_back(time);
    every_time = every_time && parts.size() == 3;
    i = j;
  }
  // Times are kept for the whole stroke or not at all: "1,2,0 3,4" gives two points and no times.
  if (!every_time) s->times.clear();
}

// The stroke of one line that holds one.
stroke parse_stroke(const char* path, int line, const std::string& text) {
  // A label is a C string wherever it goes next: a NUL would cut it short.
  if (text.find('\0') != std::string::npos) fail("%s: line %d: holds a NUL byte", path, line);
  const std::vector<std::string> fields = split(text, '\t');
  stroke s;
  s.line = line;
  // Fields that the shorter layouts lack stay "-", which as a gesture means no label.
  s.subject = s.speed = s.gesture = s.repetition = "-";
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
  // An empty label counts as no label, so later code has only "-" to test for.
  if (s.gesture.empty()) s.gesture = "-";
  // The points are the last field in all three layouts.
  parse_points(path, line, fields.back(), &s);
  return s;
}

std::vector<stroke> parse_stroke_file(const char* path, const std::string& text) {
  std::vector<stroke> strokes;
  int line = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string content = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank and comment lines are skipped, so that messages give the line's place
    // in the file.
    ++line;
    // With CRLF line ends the '\r' would stay attached to the last coordinate, and
    // parse_coordinate would refuse it.
    if (!content.empty() && content.back() == '\r') content.pop_back();
    // A line of blanks is caught by the first test, which also keeps content[0] from being read on
    // an empty line. A '#' starts a comment only in the first column.
    if (content.find_first_not_of(" \t") == std::string::npos || content[0] == '#') continue;
    strokes.push_back(parse_stroke(path, line, content));
  }
  return strokes;
}

std::string read_text(const char* path) {
  input_file file(path);
  // Appended by length and not as a C string, so NUL bytes survive to be reported by parse_stroke.
  std::string text;
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.stream())) > 0) text.append(buffer, got);
  file.close();
  return text;
}

std::vector<stroke> read_file(const char* path) {
  const std::string text = read_text(path);
  return looks_like_xml(text) ? parse_gesture_log(path, text) : parse_stroke_file(path, text);
}

// The .xml files under the folder `path`, in path order.
std::vector<std::string> logs_in(const char* path) {
  namespace fs = std::filesystem;
  std::vector<std::string> logs;
  std::error_code error;
  fs::recursive_directory_iterator it(path, error);
  // An error in opening or stepping the iterator ends the loop and is reported after it, so an
  // unreadable folder is not taken for an empty one.
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& file = it->path();
    if (file.extension() == ".xml" && it->is_regular_file(error)) logs.push_back(file.string());
  }
  if (error) fail("%s: cannot read: %s", path, error.message().c_str());
  // Directory iteration has no specified order; sorting fixes the order of the strokes, on which
  // stroke numbers and seeded splits depend.
  std::sort(logs.begin(), logs.end());
  return logs;
}

// A number as written in logs: whole numbers in full, others in the fewest
// significant digits that read back as the same double.
void print_number(FILE* file, double value) {
  char text[32];
  // Whole numbers need their own branch: the search below would accept one digit for 100 and print
  // 1e+02.
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    std::fprintf(file, "%.0f", value);
    return;
  }
  // 0.25 fails at one digit and stops at two. 17 digits are enough for any finite double, so the
  // loop ends with a text that reads back exactly.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  std::fputs(text, file);
}

}  // namespace

std::vector<stroke> read_strokes(const char* path) {
  std::error_code error;
  // A path that cannot be examined also counts as no folder and goes on to read_file.
  if (!std::filesystem::is_directory(path, error)) return read_file(path);
  std::vector<stroke> strokes;
  for (const std::string& log : logs_in(path)) {
    std::vector<stroke> more = read_file(log.c_str());
    // Moves the strokes, so their point vectors are handed over and not copied.
    strokes.insert(strokes.end(), std::make_move_iterator(more.begin()),
                   std::make_move_iterator(more.end()));
  }
  if (strokes.empty()) fail("%s: a folder without .xml gesture logs", path);
  return strokes;
}

void write_strokes(FILE* file, const std::vector<stroke>& strokes) {
  // The heading starts with '#', so parse_stroke_file skips it when the output is read back.
  std::fputs(
      "# subject\tspeed\tgesture\trepetition\tpoints (x,y,t in screen pixels, y grows downward; "
      "t in ms)\n",
      file);
  for (const stroke& s : strokes) {
    std::fprintf(file, "%s\t%s\t%s\t%s\t", s.subject.c_str(), s.speed.c_str(), s.gesture.c_str(),
                 s.repetition.c_str());
    for (size_t i = 0; i < s.points.size(); ++i) {
      if (i > 0) std::fputc(' ', file);
      print_number(file, s.points[i].x);
      std::fputc(',', file);
      print_number(file, s.points[i].y);
      // times must be empty or hold one entry for each point, since it is indexed by the point's
      // place.
      if (s.times.empty()) continue;
      std::fputc(',', file);
      print_number(file, s.times[i]);
    }
    std::fputc('\n', file);
  }
}
