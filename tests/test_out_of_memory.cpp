// Every allocation failure path of the toolkit, the way SQLite tests its
// out-of-memory paths: each entry point runs again and again on a small
// input, with its first, second, third ... allocation failing, once with
// that one allocation failing and once with it and every later one failing,
// until a run needs fewer allocations than the one that was to fail. Each
// run must either give the result of a run without failures or throw
// std::bad_alloc, and leave no block of its own allocated; a crash fails
// the test (under the sanitizers, so does any bad access on the way).
//
// The test program is linked with --wrap for malloc, calloc, realloc and
// free, so that every call from the library and from this file goes
// through the counting versions below; the standard library's own
// allocations (std::string, gtest) do not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "travik_beam.h"
#include "travik_gesture.h"
#include "travik_stroke.h"

namespace {

// What the allocation functions do while a run is watched. Zero-initialised
// before main: no constructor runs.
struct allocation_watch {
  bool watching;
  long calls;        // allocating calls since the run began
  long fail_at;      // the call that fails
  bool fail_after;   // every later call fails too
  bool failed;       // a call was made to fail
  long live_blocks;  // blocks allocated in the run and not yet freed
};

allocation_watch watch;

bool fails_now() {
  if (!watch.watching) return false;
  ++watch.calls;
  if (watch.calls == watch.fail_at || (watch.fail_after && watch.calls > watch.fail_at)) {
    watch.failed = true;
    return true;
  }
  return false;
}

}  // namespace

extern "C" {

void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void __real_free(void* block);

void* __wrap_malloc(size_t size) {
  if (fails_now()) return nullptr;
  void* block = __real_malloc(size);
  if (block != nullptr && watch.watching) ++watch.live_blocks;
  return block;
}

void* __wrap_calloc(size_t count, size_t size) {
  if (fails_now()) return nullptr;
  void* block = __real_calloc(count, size);
  if (block != nullptr && watch.watching) ++watch.live_blocks;
  return block;
}

void* __wrap_realloc(void* block, size_t size) {
  if (fails_now()) return nullptr;
  void* moved = __real_realloc(block, size);
  if (watch.watching) {
    if (block == nullptr && moved != nullptr) ++watch.live_blocks;
    // realloc(block, 0) may release the block and give nothing back.
    if (block != nullptr && moved == nullptr && size == 0) --watch.live_blocks;
  }
  return moved;
}

void __wrap_free(void* block) {
  if (block != nullptr && watch.watching) --watch.live_blocks;
  __real_free(block);
}

}  // extern "C"

namespace {

using test_support::stream_of;

struct Run {
  bool failure_injected = false;
  bool out_of_memory = false;  // threw std::bad_alloc
  long live_blocks = 0;
  std::string result;  // what the operation gave, when it completed
};

// Runs `operation` with allocation `fail_at` failing (and every later one
// when `fail_after`); fail_at 0 fails nothing. Any other exception than
// std::bad_alloc escapes and fails the test.
template <typename Operation>
Run run_failing(long fail_at, bool fail_after, Operation operation) {
  watch = allocation_watch{true, 0, fail_at, fail_after, false, 0};
  Run run;
  try {
    run.result = operation();
  } catch (const std::bad_alloc&) {
    run.out_of_memory = true;
  }
  watch.watching = false;
  run.failure_injected = watch.failed;
  run.live_blocks = watch.live_blocks;
  return run;
}

// The loop over every allocation of `operation`, which releases whatever
// it makes and returns a description of its result.
template <typename Operation>
void expect_every_failure_handled(Operation operation) {
  const Run clean = run_failing(0, false, operation);
  ASSERT_FALSE(clean.out_of_memory);
  ASSERT_EQ(clean.live_blocks, 0) << "blocks left by a run without failures";
  for (const bool fail_after : {false, true}) {
    SCOPED_TRACE(fail_after ? "that allocation and every later one failing"
                            : "that allocation alone failing");
    long fail_at = 1;
    for (;; ++fail_at) {
      const Run run = run_failing(fail_at, fail_after, operation);
      SCOPED_TRACE("allocation " + std::to_string(fail_at) + " failing");
      ASSERT_EQ(run.live_blocks, 0) << "blocks left behind";
      if (!run.failure_injected) {
        EXPECT_FALSE(run.out_of_memory);
        EXPECT_EQ(run.result, clean.result);
        break;
      }
      if (!run.out_of_memory) {
        EXPECT_EQ(run.result, clean.result) << "a failure went unnoticed";
      }
    }
    // A run that allocated nothing through the counting functions tests
    // nothing (a shared library is not wrapped).
    EXPECT_GT(fail_at, 1) << "no allocation was seen";
  }
}

// ---- descriptions of results ----

std::string describe(const gesture_set& set) {
  std::ostringstream text;
  text.precision(17);
  text << "angles " << set.angles << "; gestures";
  for (int g = 0; g < set.num_gestures; ++g) text << " " << set.names[g];
  text << "; words";
  for (int k = 0; k < set.num_words; ++k)
    text << " " << set.gestures[k] << ":" << set.words[k] << ":" << set.weights[k];
  return text.str();
}

std::string describe(const gesture_result& result) {
  std::ostringstream text;
  text.precision(17);
  text << "best " << result.best << " reached " << result.reached;
  for (int k = 0; k < result.count; ++k)
    text << " " << result.matches[k].gesture << ":" << result.matches[k].confidence << ":"
         << result.matches[k].score;
  return text.str();
}

std::string describe(const double* values, int count) {
  std::ostringstream text;
  text.precision(17);
  for (int k = 0; k < count; ++k) text << values[k] << " ";
  return text.str();
}

// ---- inputs ----

constexpr char kSetText[] =
    "# a set with every kind of line\n"
    "@angles 12\n"
    "l_turn RRRUUU\n"
    "v 333999 2\n"
    "l_turn RU 0.5   # a second word\n"
    "v 333999 1\n"
    "square RRUULLDD\n"
    "any *R 0.25\n";

// Hand-made samples of an L drawn on a screen: right, then down.
std::vector<stroke_point> l_stroke() {
  std::vector<stroke_point> points;
  for (int k = 0; k <= 10; ++k) points.push_back({10.0 * k, 0});
  for (int k = 1; k <= 10; ++k) points.push_back({100, 10.0 * k});
  return points;
}

std::vector<stroke_point> v_stroke() {
  std::vector<stroke_point> points;
  for (int k = 0; k <= 8; ++k) points.push_back({5.0 * k, 5.0 * k});
  for (int k = 1; k <= 8; ++k) points.push_back({40 + 5.0 * k, 40 - 5.0 * k});
  return points;
}

// The set of kSetText, read without watching.
gesture_set sample_set() {
  const test_support::File file = stream_of(kSetText);
  gesture_set set{};
  load_error error{};
  EXPECT_TRUE(read_gesture_set(file.get(), &set, &error)) << error.message;
  return set;
}

// A set that check_gesture_set has something to say about on every line.
gesture_set troubled_set() {
  gesture_set set = make_gesture_set();
  const int a = add_gesture(&set, "a");
  const int b = add_gesture(&set, "b");
  add_gesture(&set, "lonely");
  add_gesture_word(&set, a, "RU", 1);
  add_gesture_word(&set, b, "RU", 2);
  add_gesture_word(&set, a, "RX", 1);
  add_gesture_word(&set, b, "", 1);
  add_gesture_word(&set, b, "L", -1);
  add_gesture_word(&set, b, "D3", 1);
  return set;
}

// ---- gesture sets and their file ----

TEST(OutOfMemory, ReadingASet) {
  // The second's long line grows the line buffer twice; the third is
  // refused at its third line.
  const std::string texts[] = {kSetText, "long " + std::string(700, 'R') + "\nshort U\n",
                               std::string("a R\nb U 2\nc L nan\n")};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    expect_every_failure_handled([&] {
      const test_support::File file = stream_of(text);
      gesture_set set{};
      load_error error{};
      const bool read = read_gesture_set(file.get(), &set, &error);
      const std::string result = read ? describe(set) : std::string("refused: ") + error.message;
      free_gesture_set(set);
      return result;
    });
  }
}

// A set being built stays a set that free_gesture_set releases, whichever
// addition ran out of memory.
TEST(OutOfMemory, BuildingASet) {
  expect_every_failure_handled([] {
    gesture_set set = make_gesture_set();
    try {
      const int a = add_gesture(&set, "alpha");
      add_gesture_word(&set, a, "RU", 1);
      const int b = add_gesture(&set, "beta");
      add_gesture_word(&set, b, "LD", 2);
      add_gesture_word(&set, a, "RU", 1);
      add_gesture_word(&set, add_gesture(&set, "gamma"), "9", 0.5);
      add_gesture_word(&set, a, "R", 3);
    } catch (...) {
      free_gesture_set(set);
      throw;
    }
    const std::string result = describe(set);
    free_gesture_set(set);
    return result;
  });
}

TEST(OutOfMemory, WritingASet) {
  const gesture_set set = sample_set();
  expect_every_failure_handled([&] {
    const test_support::File file = stream_of("");
    load_error error{};
    const bool writable = gesture_set_writable(set, &error);
    const bool written = write_gesture_set(file.get(), set);
    return std::to_string(writable) + std::to_string(written) + error.message +
           std::to_string(std::ftell(file.get()));
  });
  free_gesture_set(set);
}

TEST(OutOfMemory, CheckingASet) {
  const gesture_set set = troubled_set();
  expect_every_failure_handled([&] {
    const gesture_warnings warnings = check_gesture_set(set);
    std::string result;
    for (int k = 0; k < warnings.count; ++k)
      result += warnings.items[k].message + std::string("\n");
    free_gesture_warnings(warnings);
    return result;
  });
  free_gesture_set(set);
}

TEST(OutOfMemory, LearningASet) {
  const std::vector<stroke_point> l = l_stroke();
  const std::vector<stroke_point> v = v_stroke();
  const gesture_example examples[] = {{"l_turn", l.data(), static_cast<int>(l.size())},
                                      {"v", v.data(), static_cast<int>(v.size())},
                                      {"l_turn", l.data(), static_cast<int>(l.size())},
                                      {"dot", l.data(), 1},
                                      {nullptr, v.data(), static_cast<int>(v.size())}};
  learn_options resampled{};
  resampled.angles = 12;
  resampled.run_unit = 1;
  resampled.y_down = true;
  resampled.word_share = default_word_share;
  learn_options tracked = resampled;
  tracked.spacing = 15;
  for (const learn_options& options : {resampled, tracked}) {
    SCOPED_TRACE(options.spacing > 0 ? "angles from a tracker" : "resampled angles");
    expect_every_failure_handled([&] {
      const gesture_set set = learn_gesture_set(examples, 5, options);
      const std::string result = describe(set);
      free_gesture_set(set);
      return result;
    });
  }
}

TEST(OutOfMemory, WordsFromAngles) {
  const double angles[] = {0, 0.1, 0, 1.6, 1.5, 1.57, 3.1, 3.2, -1.6};
  expect_every_failure_handled([&] {
    char* word = angles_to_word(angles, 9, 1);
    const std::string result = word;
    std::free(word);
    return result;
  });
}

// ---- from a set to a recognizer and results ----

TEST(OutOfMemory, Dictionary) {
  const gesture_set set = sample_set();
  expect_every_failure_handled([&] {
    const stringdist dist = gesture_dictionary(set, default_gesture_options);
    std::string result;
    for (int k = 0; k < dist.count; ++k)
      result += std::string(dist.strings[k]) + " " + std::to_string(dist.probs[k]) + "\n";
    free_stringdist(dist);
    return result;
  });
  free_gesture_set(set);
}

// Regression: when an allocation failed early in make_gesture_recognizer,
// its catch block released recognizer fields that were never set (SIGSEGV
// with a 10 000-gesture set under ulimit -v 8000).
TEST(OutOfMemory, MakingARecognizer) {
  const gesture_set sets[] = {sample_set(), troubled_set(), make_gesture_set()};
  for (const gesture_set& set : sets) {
    SCOPED_TRACE(describe(set));
    expect_every_failure_handled([&] {
      const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
      std::string result = std::to_string(rec.num_states) + " states, entries";
      for (int k = 0; k <= rec.num_states; ++k) result += " " + std::to_string(rec.leaf_first[k]);
      free_gesture_recognizer(rec);
      return result;
    });
  }
  for (const gesture_set& set : sets) free_gesture_set(set);
}

// init_rec_state once left the blocks it had allocated behind when a later
// one failed.
TEST(OutOfMemory, RecordDecodingState) {
  const gesture_set set = sample_set();
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  expect_every_failure_handled([&] {
    const rec_state state = init_rec_state(rec.rec);
    const std::string result = std::to_string(state.num_states) + " states";
    free_rec_state(state);
    return result;
  });
  free_gesture_recognizer(rec);
  free_gesture_set(set);
}

TEST(OutOfMemory, RecognizingAStroke) {
  const gesture_set set = sample_set();
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  free_gesture_set(set);
  const std::vector<stroke_point> l = l_stroke();
  expect_every_failure_handled([&] {
    const gesture_result result =
        recognize_stroke(rec, l.data(), static_cast<int>(l.size()), 12, true, 0, 0);
    const std::string text = describe(result);
    free_gesture_result(result);
    return text;
  });
  free_gesture_recognizer(rec);
}

// The calls a page makes while a stroke is drawn: hints after every angle,
// then the result.
TEST(OutOfMemory, FollowingAStroke) {
  const gesture_set set = sample_set();
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  free_gesture_set(set);
  const double angles[] = {0, 0, 0.1, 1.5, 1.6, 1.57};
  expect_every_failure_handled([&] {
    lean_state state = init_lean_state(rec.model);
    std::string text;
    try {
      for (double angle : angles) {
        update(rec.model, &state, angle);
        const gesture_hints hints = reachable_gestures(rec, state.scores, state.num_states, 3);
        for (int k = 0; k < hints.count; ++k) text += std::to_string(hints.items[k].gesture) + " ";
        free_gesture_hints(hints);
        text += "| ";
      }
      transition(rec.model, &state);
      const gesture_result result = read_gesture_result(rec, state.scores, state.num_states, 2, 0);
      text += describe(result);
      free_gesture_result(result);
    } catch (...) {
      free_lean_state(state);
      throw;
    }
    free_lean_state(state);
    return text;
  });
  free_gesture_recognizer(rec);
}

TEST(OutOfMemory, BeamDecoding) {
  const gesture_set set = sample_set();
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  free_gesture_set(set);
  const double angles[] = {0, 0, 0.1, 1.5, 1.6, 1.57, 1.5};
  expect_every_failure_handled([&] {
    const beam_model model = make_beam_model(rec.model);
    std::string text;
    try {
      beam_state state = init_beam_state(model, default_beam_options, true);
      try {
        for (double angle : angles) {
          beam_update(model, &state, angle);
          text += std::string(beam_labeling(model, &state)) + " ";
        }
        char* final_labeling = beam_final_labeling(model, &state);
        text += final_labeling;
        std::free(final_labeling);
      } catch (...) {
        free_beam_state(state);
        throw;
      }
      free_beam_state(state);
    } catch (...) {
      free_beam_model(model);
      throw;
    }
    free_beam_model(model);
    return text;
  });
  free_gesture_recognizer(rec);
}

// ---- strokes ----

TEST(OutOfMemory, ResamplingAStroke) {
  const std::vector<stroke_point> v = v_stroke();
  expect_every_failure_handled([&] {
    double angles[16];
    const int count = stroke_angles(v.data(), static_cast<int>(v.size()), 16, true, angles);
    return describe(angles, count);
  });
}

// A tracker whose buffer could not grow is still released by
// free_stroke_tracker.
TEST(OutOfMemory, TrackingAStroke) {
  const std::vector<stroke_point> l = l_stroke();
  expect_every_failure_handled([&] {
    stroke_tracker tracker = make_stroke_tracker(4, true);
    std::string text;
    try {
      for (const stroke_point& point : l) {
        const int count = add_stroke_point(&tracker, point);
        text += describe(tracker.angles, count) + "| ";
      }
      const int count = finish_stroke(&tracker);
      text += describe(tracker.angles, count);
    } catch (...) {
      free_stroke_tracker(tracker);
      throw;
    }
    free_stroke_tracker(tracker);
    return text;
  });
}

}  // namespace
