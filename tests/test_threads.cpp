// Decoding in parallel as the headers allow it: one gesture recognizer, its
// lean model and a beam model made from it, shared by several threads, each
// with decoding states and a stroke tracker of its own. Every thread must
// get what one thread alone gets. .ci/tsan builds this test with the
// thread sanitizer, which also fails it on any data race.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "travik_beam.h"
#include "travik_gesture.h"
#include "travik_lean.h"
#include "travik_stroke.h"

namespace {

using test_support::kPi;
using test_support::Random;
using test_support::take;

constexpr int kThreads = 8;
constexpr int kRounds = 3;

// A stroke drawn along `word`: each symbol's direction held for a few
// samples, with noise.
std::vector<stroke_point> stroke_of(const char* word, Random& r) {
  std::vector<stroke_point> points{{0, 0}};
  for (const char* p = word; *p != '\0'; ++p) {
    const char* directions = "R9U7L1D3";
    const char* at = std::strchr(directions, *p);
    const double angle = at != nullptr ? (at - directions) * kPi / 4 : r.uniform(-kPi, kPi);
    for (int k = 0; k < 3; ++k) {
      const double a = angle + r.uniform(-0.3, 0.3);
      const stroke_point last = points.back();
      points.push_back({last.x + 4 * std::cos(a), last.y + 4 * std::sin(a)});
    }
  }
  return points;
}

std::string describe(const gesture_result& result) {
  std::ostringstream text;
  text.precision(17);
  text << "best " << result.best << " reached " << result.reached;
  for (int k = 0; k < result.count; ++k)
    text << " " << result.matches[k].gesture << ":" << result.matches[k].confidence;
  return text.str();
}

// Everything one thread computes for `stroke` on the shared models.
std::string decode(const gesture_recognizer& rec, const beam_model& beam, int angles,
                   const std::vector<stroke_point>& stroke) {
  std::string text;
  const int n = static_cast<int>(stroke.size());

  const gesture_result whole = recognize_stroke(rec, stroke.data(), n, angles, false, 3, 0);
  text += describe(whole) + "\n";
  free_gesture_result(whole);

  // While drawing: a tracker, the lean state with hints after each angle,
  // and a beam state beside it.
  stroke_tracker tracker = make_stroke_tracker(4, false);
  lean_state lean = init_lean_state(rec.model);
  beam_state pruned = init_beam_state(beam, default_beam_options, true);
  for (const stroke_point& point : stroke) {
    const int count = add_stroke_point(&tracker, point);
    for (int k = 0; k < count; ++k) {
      update(rec.model, &lean, tracker.angles[k]);
      beam_update(beam, &pruned, tracker.angles[k]);
    }
    if (count == 0) continue;
    const gesture_hints hints = reachable_gestures(rec, lean.scores, lean.num_states, 2);
    for (int k = 0; k < hints.count; ++k) text += std::to_string(hints.items[k].gesture) + " ";
    free_gesture_hints(hints);
    text +=
        take(get_best_sofar_labeling(rec.model, &lean)) + " " + beam_labeling(beam, &pruned) + "\n";
  }
  text += take(beam_final_labeling(beam, &pruned)) + "\n";
  text += take(get_best_final_labeling(rec.model, &lean)) + "\n";
  const gesture_result drawn = read_gesture_result(rec, lean.scores, lean.num_states, 3, 0);
  text += describe(drawn) + "\n";
  free_gesture_result(drawn);
  free_beam_state(pruned);
  free_lean_state(lean);
  free_stroke_tracker(tracker);
  return text;
}

TEST(Threads, ShareOneRecognizerAndItsModels) {
  std::FILE* set_file = std::fopen(TRAVIK_EXAMPLES "/unistroke/gestures.txt", "r");
  ASSERT_NE(set_file, nullptr);
  gesture_set set{};
  load_error error{};
  ASSERT_TRUE(read_gesture_set(set_file, &set, &error)) << error.message;
  std::fclose(set_file);
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  const beam_model beam = make_beam_model(rec.model);

  // Strokes along every word of the set, and a few scribbles.
  Random r(2026);
  std::vector<std::vector<stroke_point>> strokes;
  for (int k = 0; k < set.num_words; ++k) strokes.push_back(stroke_of(set.words[k], r));
  for (int k = 0; k < 4; ++k) strokes.push_back(stroke_of("********", r));
  const int angles = set.angles;
  free_gesture_set(set);

  std::vector<std::string> alone;
  for (const auto& stroke : strokes) alone.push_back(decode(rec, beam, angles, stroke));

  // Each thread starts at another stroke, so that all of them decode
  // different strokes on the same models at the same time.
  std::vector<std::vector<std::string>> seen(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      const size_t count = strokes.size();
      for (int round = 0; round < kRounds; ++round)
        for (size_t k = 0; k < count; ++k) {
          const size_t s = (k + static_cast<size_t>(t) * 3) % count;
          seen[t].push_back(decode(rec, beam, angles, strokes[s]));
        }
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    const size_t count = strokes.size();
    ASSERT_EQ(seen[t].size(), kRounds * count);
    for (size_t i = 0; i < seen[t].size(); ++i) {
      const size_t s = (i % count + static_cast<size_t>(t) * 3) % count;
      ASSERT_EQ(seen[t][i], alone[s]) << "thread " << t << ", stroke " << s;
    }
  }
  free_beam_model(beam);
  free_gesture_recognizer(rec);
}

}  // namespace
