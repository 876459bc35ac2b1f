// Fuzz target: travik-gesture's stroke reader (stroke files and XML gesture
// logs). A file either fails with one report or gives strokes whose fields
// hold no tab or line break and whose lines count up; written out again in
// the five-field form, every number in the fewest digits that read back the
// same, they read back as the same strokes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tools/common/report.h"
#include "../tools/travik-gesture/gesture_log.h"
#include "../tools/travik-gesture/stroke_file.h"
#include "fuzz_support.h"

extern const char program_name[] = "fuzz_stroke_file";

namespace {

// The strokes of a file holding `bytes`, or false when the reader refused it.
bool read_bytes(const uint8_t* data, size_t size, std::vector<stroke>* strokes) {
  const int fd = memfd_create("strokes", 0);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  bool ok = true;
  try {
    *strokes = read_strokes(path.c_str());
  } catch (const exit_request& request) {
    FUZZ_CHECK(request.status == 1);
    ok = false;
  }
  close(fd);
  return ok;
}

bool clean_field(const std::string& field) {
  return field.find_first_of("\t\n") == std::string::npos;
}

// The strokes as write_strokes writes them.
std::string written(const std::vector<stroke>& strokes) {
  char* bytes = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&bytes, &size);
  FUZZ_CHECK(out != nullptr);
  write_strokes(out, strokes);
  FUZZ_CHECK(std::fclose(out) == 0);
  std::string text(bytes, size);
  std::free(bytes);
  return text;
}

bool same_numbers(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!fuzz::same_double(a[i], b[i])) return false;
  return true;
}

bool same_strokes(const std::vector<stroke>& a, const std::vector<stroke>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].subject != b[i].subject || a[i].speed != b[i].speed || a[i].gesture != b[i].gesture ||
        a[i].repetition != b[i].repetition || a[i].points.size() != b[i].points.size() ||
        !same_numbers(a[i].times, b[i].times))
      return false;
    for (size_t j = 0; j < a[i].points.size(); ++j)
      if (!fuzz::same_double(a[i].points[j].x, b[i].points[j].x) ||
          !fuzz::same_double(a[i].points[j].y, b[i].points[j].y))
        return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<stroke> strokes;
  if (!read_bytes(data, size, &strokes)) return 0;
  // Strokes come in file order: a stroke file's one a line, a log's one a
  // <Gesture>, several of which may share a line.
  const bool log = looks_like_xml(std::string(reinterpret_cast<const char*>(data), size));
  int line = 0;
  for (const stroke& s : strokes) {
    FUZZ_CHECK(log ? s.line >= line : s.line > line);
    line = s.line;
    FUZZ_CHECK(clean_field(s.subject) && clean_field(s.speed) && clean_field(s.gesture) &&
               clean_field(s.repetition));
    FUZZ_CHECK(!s.gesture.empty());
  }
  const std::string text = written(strokes);
  std::vector<stroke> again;
  FUZZ_CHECK(read_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &again));
  FUZZ_CHECK(same_strokes(strokes, again));
  return 0;
}
