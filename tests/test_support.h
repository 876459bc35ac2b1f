// Helpers shared by the unit tests: common constants, bit-exact comparison
// of doubles, and dictionaries built by hand the way callers build them.
#ifndef TRAVIK_TEST_SUPPORT_H
#define TRAVIK_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "same_double.h"
#include "travik_api.h"
#include "travik_gentree.h"

namespace test_support {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kUniform = 0.15915494309189535;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();

using travik_reference::same_double;

inline ::testing::AssertionResult SameBits(double expected, double actual) {
  if (same_double(expected, actual)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << std::setprecision(17) << "expected " << expected << ", got " << actual;
}

using Words = std::vector<std::pair<std::string, double>>;

// A distribution owning malloc copies of `words`, for free_stringdist.
inline stringdist make_dist(const Words& words) {
  stringdist dist{nullptr, nullptr, static_cast<int>(words.size())};
  if (words.empty()) return dist;
  dist.strings = static_cast<char**>(std::malloc(words.size() * sizeof(char*)));
  dist.probs = static_cast<double*>(std::malloc(words.size() * sizeof(double)));
  for (size_t k = 0; k < words.size(); ++k) {
    const std::string& word = words[k].first;
    dist.strings[k] = static_cast<char*>(std::malloc(word.size() + 1));
    std::memcpy(dist.strings[k], word.c_str(), word.size() + 1);
    dist.probs[k] = words[k].second;
  }
  return dist;
}

// A recognizer of `words` with their weights as given, not normalised.
inline recognizer make_rec(const Words& words) {
  const stringdist dist = make_dist(words);
  const recognizer rec = make_recognizer(dist);
  free_stringdist(dist);
  return rec;
}

// Deterministic on every standard library: only the engine's raw output is
// used.
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  uint32_t below(uint32_t n) { return engine_() % n; }
  double uniform(double lo, double hi) { return lo + (hi - lo) * (engine_() / 4294967296.0); }

 private:
  std::mt19937 engine_;
};

}  // namespace test_support

#endif
