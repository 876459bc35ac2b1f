// Fuzz target: the live reading of strokes drawn sample by sample.
//
//   bytes 0-1   gesture set length L, little endian, taken modulo 2049
//   next L      the gesture set file
//   the rest    operations, one byte each plus operands:
//                 op % 4 == 0   a sample with the next 16 bytes as x, y
//                 op % 4 == 1   a sample one step from the last (op / 4 picks
//                               the direction, in sixteenths of a turn)
//                 op % 4 == 2   a sample at a chosen odd place (op / 4 picks it)
//                 op % 4 == 3   pen-up
//
// Every reading is checked against what the header promises for any set and
// any samples: the probabilities lie in [0, 1] and sum to 1; best and
// commit are gestures or -1; a commit, once given, stays until pen-up;
// segments are in order, within the samples so far, and their symbols are
// directions of the word alphabet or the end of a word.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "fuzz_support.h"
#include "travik_toolkit.h"

namespace {

constexpr size_t max_set_bytes = 2048;
constexpr int max_samples = 600;
constexpr double step_length = 6;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double odd_places[][2] = {{nan, 0},     {0, nan},      {inf, 0},       {-inf, -inf},
                                    {DBL_MAX, 0}, {0, -DBL_MAX}, {1e300, 1e300}, {0, 0},
                                    {-0.0, 0},    {4.9e-324, 0}};
constexpr int num_odd_places = sizeof odd_places / sizeof odd_places[0];

void check_reading(const live_reading& r, int num_gestures, int samples, int commit_before) {
  FUZZ_CHECK(r.num_gestures == num_gestures);
  double total = 0;
  for (int g = 0; g <= num_gestures; ++g) {
    FUZZ_CHECK(r.p[g] >= 0 && r.p[g] <= 1);
    total += r.p[g];
  }
  FUZZ_CHECK(std::fabs(total - 1) < 1e-9);
  FUZZ_CHECK(r.best >= -1 && r.best < num_gestures);
  FUZZ_CHECK(r.commit >= -1 && r.commit < num_gestures);
  if (!r.final && commit_before >= 0) FUZZ_CHECK(r.commit == commit_before);
  int next = 0;
  for (int i = 0; i < r.num_segments; ++i) {
    const live_segment& s = r.segments[i];
    FUZZ_CHECK(std::strchr("R9U7L1D3*$", s.symbol) != nullptr && s.symbol != 0);
    FUZZ_CHECK(s.first <= s.last && s.first >= 0 && s.last < samples);
    FUZZ_CHECK(s.first >= next - 1);
    next = s.last;
  }
  FUZZ_CHECK(std::isfinite(r.progress) && r.progress >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::byte_reader in(data, size);
  uint16_t length = 0;
  in.take(&length, sizeof length);
  const size_t set_bytes = std::min<size_t>(length % (max_set_bytes + 1), in.remaining());
  FILE* file = fuzz::open_bytes(in.data(), set_bytes);
  in.skip(set_bytes);
  gesture_set set{};
  load_error error{};
  const bool read = read_gesture_set(file, &set, &error);
  std::fclose(file);
  if (!read) return 0;
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  const live_recognizer live =
      make_live_recognizer(rec, default_gesture_options, set.angles, nullptr, default_live_options);
  live_stroke stroke = make_live_stroke(live, true);
  stroke_point last{0, 0};
  int samples = 0;
  int commit = -1;
  for (int op_count = 0; op_count < max_samples && in.remaining() > 0; ++op_count) {
    uint8_t op = 0;
    in.take(&op, 1);
    stroke_point point = last;
    switch (op % 4) {
      case 0:
        if (!in.take(&point.x, sizeof point.x) || !in.take(&point.y, sizeof point.y)) point = last;
        break;
      case 1: {
        const double a = (op / 4 % 16) * 0.39269908169872414;
        point =
            stroke_point{last.x + step_length * std::cos(a), last.y + step_length * std::sin(a)};
        break;
      }
      case 2:
        point = stroke_point{odd_places[op / 4 % num_odd_places][0],
                             odd_places[op / 4 % num_odd_places][1]};
        break;
      default: {
        const live_reading& r = *finish_live_stroke(live, &stroke);
        check_reading(r, rec.num_gestures, samples > 0 ? samples : 1, commit);
        FUZZ_CHECK(r.final);
        if (commit >= 0) FUZZ_CHECK(r.commit == commit);
        samples = 0;
        commit = -1;
        continue;
      }
    }
    const live_reading& r = *add_live_point(live, &stroke, point);
    ++samples;
    check_reading(r, rec.num_gestures, samples, commit);
    FUZZ_CHECK(!r.final);
    commit = r.commit;
    if (std::isfinite(point.x) && std::isfinite(point.y)) last = point;
  }
  free_live_stroke(stroke);
  free_live_recognizer(live);
  free_gesture_recognizer(rec);
  free_gesture_set(set);
  return 0;
}
