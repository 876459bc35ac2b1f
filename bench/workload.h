// Seeded workloads for the benchmarks and the whole-run measurements:
// dictionaries shaped like shape-writing lexicons and noisy strokes that
// trace their words. Every generator is a pure function of its arguments,
// so a seed gives the same bytes on every machine.
#ifndef TRAVIK_BENCH_WORKLOAD_H
#define TRAVIK_BENCH_WORKLOAD_H

#include <cstdint>
#include <string>
#include <vector>

#include "travik_gentree.h"

namespace travik_bench {

// splitmix64: small, fast and the same sequence everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next();
  // Uniform in [0, n); n > 0.
  uint32_t below(uint32_t n);
  // Uniform in [0, 1).
  double uniform();
  // Standard normal (Box-Muller).
  double normal();

 private:
  uint64_t state_;
};

// A dictionary in file order: distinct words of 2 to 12 symbols over the
// eight directions, no symbol repeated back to back (a repeat would be the
// same stroke segment), six words in ten continuing a prefix of an earlier
// word. Weights follow Zipf's law over a shuffled rank.
struct Dictionary {
  std::vector<std::string> words;
  std::vector<double> weights;
  int num_states = 0;  // nodes of its prefix tree
};

// The first `num_words` words of the seed's stream.
Dictionary make_dictionary(int num_words, uint64_t seed);

// The shortest prefix of the seed's stream whose tree has at least
// `min_states` nodes.
Dictionary make_dictionary_of_states(int min_states, uint64_t seed);

// The dictionary as a distribution with normalised weights, in malloc
// blocks; released with free_stringdist.
stringdist to_stringdist(const Dictionary& dictionary);

// `count` angles (radians) of a stroke that writes words of `dictionary`
// one after another: each symbol held for 4 to 16 observations around its
// direction with normal noise of 0.3 rad, and one observation in forty an
// outlier anywhere on the circle.
std::vector<double> make_stroke(const Dictionary& dictionary, int count, uint64_t seed);

// The direction of a direction symbol, in radians.
double direction_of(char symbol);

}  // namespace travik_bench

#endif
