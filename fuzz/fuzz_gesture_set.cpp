// Fuzz target: a gesture set can only be written when it reads back as
// itself. The first byte chooses what the rest is:
//   0  a gesture set file: a set that reads is writable, and writing it and
//      reading it again gives the same set and then the same bytes;
//   1  entries for add_gesture / add_gesture_word / set_gesture_cost /
//      set_gesture_size (a choice byte, a name and a word of up to 255 bytes
//      each, a weight of 8 bytes), then 4 bytes of `angles`: the set is
//      written exactly when gesture_set_writable says so, and then reads
//      back as itself;
//   2  labelled strokes for learn_gesture_set (the angles count and run unit
//      first, then a label and up to 16 points per example): the same, and
//      no learned word is longer than the angles it was learned from.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "travik_gesture.h"

namespace {

// Gesture g's own cost, NaN for none.
double own_cost(const gesture_set& set, int g) {
  return g < set.num_gesture_costs ? set.gesture_costs[g] : NAN;
}

bool same_set(const gesture_set& a, const gesture_set& b) {
  if (a.num_gestures != b.num_gestures || a.num_words != b.num_words || a.angles != b.angles ||
      !fuzz::same_double(a.none_weight, b.none_weight) || !fuzz::same_double(a.cost, b.cost) ||
      !fuzz::same_double(a.proportion_weight, b.proportion_weight) ||
      !fuzz::same_double(a.tap_radius, b.tap_radius))
    return false;
  for (int g = 0; g < a.num_gestures; ++g) {
    if (std::strcmp(a.names[g], b.names[g]) != 0 ||
        !fuzz::same_double(own_cost(a, g), own_cost(b, g)) ||
        !fuzz::same_double(gesture_size(a, g), gesture_size(b, g)))
      return false;
  }
  for (int k = 0; k < a.num_words; ++k) {
    if (std::strcmp(a.words[k], b.words[k]) != 0 || a.gestures[k] != b.gestures[k] ||
        !fuzz::same_double(a.weights[k], b.weights[k]))
      return false;
  }
  return true;
}

// What write_gesture_set writes, and whether it said it succeeded.
std::string written(const gesture_set& set, bool* ok) {
  char* bytes = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&bytes, &size);
  FUZZ_CHECK(out != nullptr);
  *ok = write_gesture_set(out, set);
  FUZZ_CHECK(std::fclose(out) == 0);
  std::string text(bytes, size);
  std::free(bytes);
  return text;
}

// Reads `text`, which must be a set.
gesture_set read_back(const std::string& text) {
  FILE* file = fuzz::open_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  gesture_set set{};
  load_error error{};
  const bool ok = read_gesture_set(file, &set, &error);
  std::fclose(file);
  if (!ok) std::fprintf(stderr, "written set does not read: %s\n", error.message);
  FUZZ_CHECK(ok);
  return set;
}

// The property itself: `set` is written exactly when it is writable, and
// then reads back as itself.
void check_round_trip(const gesture_set& set) {
  load_error error{};
  const bool writable = gesture_set_writable(set, &error);
  FUZZ_CHECK(std::memchr(error.message, '\0', sizeof error.message) != nullptr);
  FUZZ_CHECK(writable == (error.message[0] == '\0'));
  bool ok = false;
  const std::string text = written(set, &ok);
  FUZZ_CHECK(ok == writable);
  if (!writable) {
    FUZZ_CHECK(text.empty());
    return;
  }
  const gesture_set back = read_back(text);
  FUZZ_CHECK(same_set(set, back));
  bool again_ok = false;
  FUZZ_CHECK(written(back, &again_ok) == text && again_ok);
  free_gesture_set(back);
}

void check_findings(const gesture_set& set) {
  const gesture_warnings found = check_gesture_set(set);
  for (int i = 0; i < found.count; ++i) {
    const gesture_warning& w = found.items[i];
    FUZZ_CHECK(w.gesture >= -1 && w.gesture < set.num_gestures);
    FUZZ_CHECK(w.word >= -1 && w.word < set.num_words);
    FUZZ_CHECK(w.other >= -1 && w.other < set.num_words);
    FUZZ_CHECK(std::memchr(w.message, '\0', sizeof w.message) != nullptr);
  }
  free_gesture_warnings(found);
}

void from_file(const uint8_t* data, size_t size) {
  FILE* file = fuzz::open_bytes(data, size);
  gesture_set set{};
  load_error error{};
  const bool ok = read_gesture_set(file, &set, &error);
  std::fclose(file);
  FUZZ_CHECK(std::memchr(error.message, '\0', sizeof error.message) != nullptr);
  if (!ok) {
    FUZZ_CHECK(error.message[0] != '\0');
    FUZZ_CHECK(set.num_gestures == 0 && set.num_words == 0 && set.names == nullptr);
    return;
  }
  for (int k = 0; k < set.num_words; ++k)
    FUZZ_CHECK(std::strlen(set.words[k]) <= static_cast<size_t>(max_word_length));
  FUZZ_CHECK(gesture_set_writable(set, nullptr));
  check_round_trip(set);
  check_findings(set);
  free_gesture_set(set);
}

// Up to 255 bytes, cut at the first NUL as a C string would be.
std::string take_text(fuzz::byte_reader* in) {
  uint8_t length = 0;
  if (!in->take(&length, 1)) return "";
  std::string text(length < in->remaining() ? length : in->remaining(), '\0');
  in->take(text.data(), text.size());
  return text.c_str();
}

void from_entries(const uint8_t* data, size_t size) {
  fuzz::byte_reader in(data, size);
  gesture_set set = make_gesture_set();
  int32_t angles = 0;
  while (in.remaining() > sizeof angles) {
    uint8_t which = 0;
    in.take(&which, 1);
    const std::string name = take_text(&in);
    const std::string word = take_text(&in);
    double weight = 1;
    in.take(&weight, sizeof weight);
    const int g = add_gesture(&set, name.c_str());
    // Sometimes the word goes to an earlier gesture, or to none; sometimes
    // the weight is the gesture's own cost or size instead.
    if (which % 8 == 7)
      set_gesture_cost(&set, g, weight);
    else if (which % 8 == 4)
      set_gesture_size(&set, g, weight);
    else if (which % 4 != 0)
      add_gesture_word(&set, which % 4 == 1 ? g : which % set.num_gestures, word.c_str(), weight);
  }
  in.take(&angles, sizeof angles);
  set.angles = angles;
  check_round_trip(set);
  check_findings(set);
  free_gesture_set(set);
}

void from_examples(const uint8_t* data, size_t size) {
  fuzz::byte_reader in(data, size);
  uint8_t angles = 0;
  uint8_t run = 0;
  in.take(&angles, 1);
  in.take(&run, 1);
  std::vector<std::string> labels;
  std::vector<std::vector<stroke_point>> strokes;
  while (in.remaining() > 0) {
    labels.push_back(take_text(&in));
    uint8_t count = 0;
    in.take(&count, 1);
    std::vector<stroke_point> points;
    for (int i = 0; i < count % 17; ++i) {
      int8_t xy[2] = {0, 0};
      if (!in.take(xy, sizeof xy)) break;
      points.push_back(stroke_point{static_cast<double>(xy[0]), static_cast<double>(xy[1])});
    }
    strokes.push_back(points);
  }
  std::vector<gesture_example> examples;
  for (size_t i = 0; i < labels.size(); ++i)
    examples.push_back(
        gesture_example{labels[i].c_str(), strokes[i].data(), static_cast<int>(strokes[i].size())});
  learn_options options{};
  options.angles = 1 + angles % 64;
  options.run_unit = run % 4;  // 0: runs collapsed, else one symbol per run_unit angles
  options.y_down = true;
  options.word_share = 1;
  const gesture_set set =
      learn_gesture_set(examples.data(), static_cast<int>(examples.size()), options);
  for (int k = 0; k < set.num_words; ++k)
    FUZZ_CHECK(std::strlen(set.words[k]) <= static_cast<size_t>(options.angles));
  check_round_trip(set);
  free_gesture_set(set);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0:
      from_file(data + 1, size - 1);
      break;
    case 1:
      from_entries(data + 1, size - 1);
      break;
    default:
      from_examples(data + 1, size - 1);
      break;
  }
  return 0;
}
