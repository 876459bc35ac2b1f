// Allocation failures: this program's malloc and realloc can be told to
// fail from the N-th call on, so that every failure path of one operation is
// taken in turn. It replaces the C library's functions by defining them, so
// it is built only without sanitizers, which replace them too.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>

#include "travik_gesture.h"

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);

namespace {

// Calls left before the failures begin; negative: never fail.
long calls_before_failure = -1;

bool next_call_fails() {
  if (calls_before_failure < 0) return false;
  if (calls_before_failure == 0) return true;
  --calls_before_failure;
  return false;
}

// Runs `operation` with the n-th allocation and every later one failing, for
// n = 0, 1, ... until it completes; each run must either complete or throw
// std::bad_alloc. Returns the number of runs that failed.
template <typename Operation>
int fail_each_allocation(Operation operation) {
  for (long n = 0;; ++n) {
    calls_before_failure = n;
    bool completed = false;
    try {
      operation();
      completed = true;
    } catch (const std::bad_alloc&) {
    }
    calls_before_failure = -1;
    if (completed) return static_cast<int>(n);
  }
}

gesture_set sample_set() {
  gesture_set set = make_gesture_set();
  const char* const words[] = {"RU", "RD", "L", "RUL", "7L1D3R9U", "*D"};
  int k = 0;
  for (const char* name : {"up", "down", "left", "circle"})
    for (int i = 0; i < 3; ++i, ++k)
      add_gesture_word(&set, add_gesture(&set, name), words[k % 6], 1 + k);
  return set;
}

// Regression: when an allocation failed early in make_gesture_recognizer, its
// catch block released recognizer fields that were never set (SIGSEGV with a
// 10 000-gesture set under ulimit -v 8000).
TEST(OutOfMemory, MakeGestureRecognizerFailsCleanly) {
  const gesture_set set = sample_set();
  const int failures = fail_each_allocation([&] {
    const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
    free_gesture_recognizer(rec);
  });
  EXPECT_GT(failures, 10);
  free_gesture_set(set);
}

}  // namespace

extern "C" void* malloc(size_t size) { return next_call_fails() ? nullptr : __libc_malloc(size); }

extern "C" void* realloc(void* block, size_t size) {
  return next_call_fails() ? nullptr : __libc_realloc(block, size);
}
