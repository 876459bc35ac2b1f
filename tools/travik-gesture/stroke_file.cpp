#include "stroke_file.h"

#include <cstdio>
#include <cstdlib>

#include "../common/input_file.h"
#include "../common/report.h"

namespace {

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
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// Reads the points field: blank-separated "x,y" or "x,y,t" items.
void parse_points(const char* path, int line, const std::string& field,
                  std::vector<stroke_point>* points) {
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
    if ((parts.size() != 2 && parts.size() != 3) || !parse_coordinate(parts[0], &point.x) ||
        !parse_coordinate(parts[1], &point.y) ||
        (parts.size() == 3 && !parse_coordinate(parts[2], &time)))
      fail("%s: line %d: point %d is not x,y or x,y,t", path, line, number);
    points->push_back(point);
    i = j;
  }
}

// The stroke of one line that holds one.
stroke parse_stroke(const char* path, int line, const std::string& text) {
  const std::vector<std::string> fields = split(text, '\t');
  stroke s;
  s.line = line;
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
  if (s.gesture.empty()) s.gesture = "-";
  parse_points(path, line, fields.back(), &s.points);
  return s;
}

}  // namespace

std::vector<stroke> read_strokes(const char* path) {
  input_file file(path);
  std::vector<stroke> strokes;
  std::string text;
  int line = 0;
  int c = 0;
  bool open = true;
  while (open) {
    text.clear();
    while ((c = std::getc(file.stream())) != EOF && c != '\n') text.push_back(static_cast<char>(c));
    if (c == EOF) {
      open = false;
      if (text.empty()) break;
    }
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos || text[0] == '#') continue;
    strokes.push_back(parse_stroke(path, line, text));
  }
  file.close();
  return strokes;
}
