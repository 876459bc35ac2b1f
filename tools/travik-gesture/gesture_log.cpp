#include "gesture_log.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "../common/report.h"

namespace {

using attributes = std::vector<std::pair<std::string, std::string>>;

const std::string* find_attribute(const attributes& list, const char* name) {
  for (const auto& attribute : list)
    if (attribute.first == name) return &attribute.second;
  return nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the elements of an XML text one start tag at a time; everything but
// start tags and their attributes is skipped.
class xml_scanner {
 public:
  xml_scanner(const char* path, const std::string& text) : path_(path), text_(text) {}

  // The next start tag: false at the end of the text.
  bool next_tag(std::string* name, attributes* list, size_t* where) {
    while (true) {
      at_ = text_.find('<', at_);
      if (at_ == std::string::npos) return false;
      *where = at_;
      if (skip_markup("<!--", "-->") || skip_markup("<?", "?>") || skip_markup("<!", ">") ||
          skip_markup("</", ">"))
        continue;
      ++at_;
      *name = read_name();
      if (name->empty()) fail_at(*where, "a tag without a name");
      read_attributes(*where, list);
      return true;
    }
  }

  // The line of byte `where`, counted on from the last one asked for, so
  // that asking in file order reads the text once.
  int line_of(size_t where) const {
    if (where < counted_to_) {
      counted_to_ = 0;
      line_ = 1;
    }
    for (; counted_to_ < where && counted_to_ < text_.size(); ++counted_to_)
      line_ += text_[counted_to_] == '\n';
    return line_;
  }

  [[noreturn]] void fail_at(size_t where, const char* problem) const {
    fail("%s: line %d: %s", path_, line_of(where), problem);
  }

 private:
  // Skips a comment, declaration or end tag that begins here.
  bool skip_markup(const char* open, const char* close) {
    if (text_.compare(at_, std::strlen(open), open) != 0) return false;
    const size_t end = text_.find(close, at_ + std::strlen(open));
    if (end == std::string::npos) fail_at(at_, "markup that never ends");
    at_ = end + std::strlen(close);
    return true;
  }

  std::string read_name() {
    const size_t start = at_;
    while (at_ < text_.size() && !is_blank(text_[at_]) &&
           std::strchr("/>=\"'<", text_[at_]) == nullptr)
      ++at_;
    return text_.substr(start, at_ - start);
  }

  void skip_blanks() {
    while (at_ < text_.size() && is_blank(text_[at_])) ++at_;
  }

  void read_attributes(size_t where, attributes* list) {
    list->clear();
    while (true) {
      skip_blanks();
      if (at_ >= text_.size()) fail_at(where, "a tag that never ends");
      if (text_.compare(at_, 2, "/>") == 0 || text_[at_] == '>') {
        at_ += text_[at_] == '>' ? 1 : 2;
        return;
      }
      std::string name = read_name();
      skip_blanks();
      if (name.empty() || at_ >= text_.size() || text_[at_] != '=')
        fail_at(where, "a tag whose attributes are not name=\"value\"");
      ++at_;
      skip_blanks();
      const char quote = at_ < text_.size() ? text_[at_] : '\0';
      if (quote != '"' && quote != '\'') fail_at(where, "an attribute value without quotes");
      const size_t end = text_.find(quote, at_ + 1);
      if (end == std::string::npos) fail_at(where, "an attribute value that never ends");
      list->emplace_back(std::move(name), decode(text_.substr(at_ + 1, end - at_ - 1)));
      at_ = end + 1;
    }
  }

  // Replaces the five named entities and numeric character references
  // below 128; others are left as written.
  static std::string decode(const std::string& raw) {
    constexpr struct {
      const char* name;
      char value;
    } entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
      bool replaced = false;
      for (const auto& e : entities) {
        if (raw.compare(i, std::strlen(e.name), e.name) != 0) continue;
        out.push_back(e.value);
        i += std::strlen(e.name) - 1;
        replaced = true;
        break;
      }
      if (!replaced && raw.compare(i, 2, "&#") == 0) {
        char* end = nullptr;
        const bool hex = i + 2 < raw.size() && (raw[i + 2] == 'x' || raw[i + 2] == 'X');
        const long code = std::strtol(raw.c_str() + i + (hex ? 3 : 2), &end, hex ? 16 : 10);
        if (*end == ';' && code > 0 && code < 128) {
          out.push_back(static_cast<char>(code));
          i = static_cast<size_t>(end - raw.c_str());
          replaced = true;
        }
      }
      if (!replaced) out.push_back(raw[i]);
    }
    return out;
  }

  const char* path_;
  const std::string& text_;
  size_t at_ = 0;
  mutable size_t counted_to_ = 0;  // line_of's place
  mutable int line_ = 1;
};

// A label field: "-" when empty, blanks turned into '_' so that it stays
// one field of a stroke file, and so is a first '#' or '<', which would make
// a line of a stroke file a comment or the file a log; so are NUL bytes,
// which would cut the label short wherever it goes next.
std::string label(const std::string& text) {
  if (text.empty()) return "-";
  std::string out = text;
  for (char& c : out)
    if (is_blank(c) || c == '\0') c = '_';
  if (out[0] == '#' || out[0] == '<') out[0] = '_';
  return out;
}

std::string without_leading_zeros(const std::string& digits) {
  const size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

// "arrow01" as the gesture "arrow" and the repetition "1".
void split_numbered_name(const std::string& name, std::string* gesture, std::string* number) {
  size_t end = name.size();
  while (end > 0 && is_digit(name[end - 1])) --end;
  *gesture = name.substr(0, end);
  *number = end < name.size() ? without_leading_zeros(name.substr(end)) : "";
}

// The labels the folders of `path` give: a subject from a folder like "s01"
// or "s01 (pilot)", a speed from a folder named slow, medium or fast.
void labels_from_path(const std::string& path, std::string* subject, std::string* speed) {
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "slow" || part == "medium" || part == "fast") *speed = part;
    if (part.size() > 1 && (part[0] == 's' || part[0] == 'S') && is_digit(part[1])) {
      size_t digits = 1;
      while (digits < part.size() && is_digit(part[digits])) ++digits;
      *subject = without_leading_zeros(part.substr(1, digits - 1));
    }
    start = end + 1;
  }
}

double read_coordinate(const xml_scanner& scanner, size_t where, const attributes& list,
                       const char* name, bool* present) {
  const std::string* value = find_attribute(list, name);
  *present = value != nullptr;
  if (value == nullptr) return 0;
  char* end = nullptr;
  const double number = std::strtod(value->c_str(), &end);
  const bool parsed = !value->empty() && *end == '\0';
  if (!parsed || !std::isfinite(number)) {
    char problem[160];
    std::snprintf(problem, sizeof problem, "%s=\"%.60s\" is not a %snumber", name, value->c_str(),
                  parsed ? "finite " : "");
    scanner.fail_at(where, problem);
  }
  return number;
}

// A stroke with the labels of a <Gesture> element's attributes, and those
// of the path where the attributes say nothing.
stroke start_stroke(const std::string& path, const attributes& list, int line) {
  const size_t slash = path.rfind('/');
  std::string file_name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (file_name.size() > 4 && file_name.compare(file_name.size() - 4, 4, ".xml") == 0)
    file_name.resize(file_name.size() - 4);
  const std::string* name = find_attribute(list, "Name");
  std::string gesture;
  std::string number;
  split_numbered_name(name != nullptr && !name->empty() ? *name : file_name, &gesture, &number);
  std::string subject;
  std::string speed;
  labels_from_path(path, &subject, &speed);
  if (const std::string* given = find_attribute(list, "Subject")) subject = *given;
  if (const std::string* given = find_attribute(list, "Speed")) speed = *given;
  if (const std::string* given = find_attribute(list, "Number")) number = *given;
  stroke s;
  s.subject = label(subject);
  s.speed = label(speed);
  s.gesture = label(gesture);
  s.repetition = label(number);
  s.line = line;
  return s;
}

}  // namespace

bool looks_like_xml(const std::string& text) {
  size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (at < text.size() && is_blank(text[at])) ++at;
  return at < text.size() && text[at] == '<';
}

std::vector<stroke> parse_gesture_log(const char* path, const std::string& text) {
  xml_scanner scanner(path, text);
  std::vector<stroke> strokes;
  bool every_time = true;  // of the current stroke's points
  std::string name;
  attributes list;
  size_t where = 0;
  while (scanner.next_tag(&name, &list, &where)) {
    if (name == "Gesture") {
      if (!strokes.empty() && !every_time) strokes.back().times.clear();
      strokes.push_back(start_stroke(path, list, scanner.line_of(where)));
      every_time = true;
      continue;
    }
    if (name != "Point") continue;
    if (strokes.empty()) scanner.fail_at(where, "a <Point> outside a <Gesture>");
    bool has_x = false;
    bool has_y = false;
    bool has_t = false;
    const stroke_point point{read_coordinate(scanner, where, list, "X", &has_x),
                             read_coordinate(scanner, where, list, "Y", &has_y)};
    const double time = read_coordinate(scanner, where, list, "T", &has_t);
    if (!has_x || !has_y) scanner.fail_at(where, "a <Point> without X and Y");
    strokes.back().points.push_back(point);
    strokes.back().times.push_back(time);
    every_time = every_time && has_t;
  }
  if (strokes.empty()) fail("%s: no <Gesture> element", path);
  if (!every_time) strokes.back().times.clear();
  return strokes;
}
