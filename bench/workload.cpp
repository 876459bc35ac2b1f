/*
 * Generates dictionaries and angle strokes from a seed. A WordStream draws distinct words, and
 * finish then continues the same generator to shuffle the weights, so these depend on how many
 * words came before. make_stroke starts a generator of its own. Adding, dropping or reordering a
 * single draw changes everything drawn after it, and with it the data a seed stands for.
 */
#include "workload.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <unordered_set>

namespace travik_bench {

uint64_t Random::next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

uint32_t Random::below(uint32_t n) { return static_cast<uint32_t>((next() >> 32) % n); }

// Keeps the top 53 bits, as many as a double's significand holds, so the largest result is 1 -
// 2^-53 and never rounds up to 1.
double Random::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

double Random::normal() {
  constexpr double two_pi = 6.283185307179586;
  // Turning the range around keeps 0 out of the logarithm. Each call uses exactly two draws, u
  // before v; the second normal value the method could give is not kept.
  const double u = 1.0 - uniform();  // (0, 1]
  const double v = uniform();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(two_pi * v);
}

namespace {

constexpr char directions[] = "R9U7L1D3";
constexpr int min_length = 2;
constexpr int max_length = 12;

// Produces the words of one seed, one at a time, and counts the nodes of
// the tree of the words so far: one root, one node per distinct non-empty
// prefix and one end leaf per distinct word.
class WordStream {
 public:
  explicit WordStream(uint64_t seed) : random_(seed) {}

  // Retries until the word is new; a rejected duplicate has still used up its draws. The returned
  // reference holds only until the next call, because push_back may move the strings.
  const std::string& next_word() {
    for (;;) {
      std::string word;
      // 2 to 12 symbols, most often 6 to 8, as words of a lexicon are.
      const int length = min_length + static_cast<int>(random_.below(6) + random_.below(6));
      if (!words_.empty() && random_.below(10) < 6) {
        const std::string& base = words_[random_.below(static_cast<uint32_t>(words_.size()))];
        // Keeps between one symbol and the whole base word.
        word = base.substr(0, 1 + random_.below(static_cast<uint32_t>(base.size())));
      }
      // Asks for at least one symbol beyond the prefix: a kept prefix of 8 with a drawn length of
      // 5 gives 9. A kept prefix of 12 cannot grow, so it repeats its base and is rejected below.
      const int target = std::min(max_length, std::max(length, static_cast<int>(word.size()) + 1));
      while (static_cast<int>(word.size()) < target) {
        // Any of the seven directions that differ from the last one.
        char symbol = directions[random_.below(8)];
        while (!word.empty() && symbol == word.back()) symbol = directions[random_.below(8)];
        word += symbol;
      }
      if (!seen_.insert(word).second) continue;
      for (size_t n = 1; n <= word.size(); ++n) prefixes_.insert(word.substr(0, n));
      words_.push_back(word);
      return words_.back();
    }
  }

  // For the words RU and RUL: one root, the prefixes R, RU and RUL, and two end leaves make 6.
  int num_states() const { return 1 + static_cast<int>(prefixes_.size() + words_.size()); }
  const std::vector<std::string>& words() const { return words_; }
  Random& random() { return random_; }

 private:
  Random random_;
  std::vector<std::string> words_;
  std::unordered_set<std::string> seen_;
  std::unordered_set<std::string> prefixes_;
};

Dictionary finish(WordStream& stream) {
  Dictionary dictionary;
  dictionary.words = stream.words();
  dictionary.num_states = stream.num_states();
  const size_t n = dictionary.words.size();
  std::vector<uint32_t> rank(n);
  std::iota(rank.begin(), rank.end(), 0u);
  // Fisher-Yates shuffle from the back, giving each word a distinct rank from 0 to n - 1.
  for (size_t i = n; i > 1; --i)
    std::swap(rank[i - 1], rank[stream.random().below(static_cast<uint32_t>(i))]);
  dictionary.weights.resize(n);
  // Rank 0 weighs 1 and rank 3 weighs 0.25; the weights are left unnormalised here.
  for (size_t i = 0; i < n; ++i) dictionary.weights[i] = 1.0 / (1.0 + rank[i]);
  return dictionary;
}

}  // namespace

Dictionary make_dictionary(int num_words, uint64_t seed) {
  WordStream stream(seed);
  for (int i = 0; i < num_words; ++i) stream.next_word();
  return finish(stream);
}

// Every new word adds at least its end leaf, so the loop ends, though the last word may overshoot
// the target. A target of 1 or less gives no words.
Dictionary make_dictionary_of_states(int min_states, uint64_t seed) {
  WordStream stream(seed);
  while (stream.num_states() < min_states) stream.next_word();
  return finish(stream);
}

stringdist to_stringdist(const Dictionary& dictionary) {
  const int n = static_cast<int>(dictionary.words.size());
  stringdist dist{nullptr, nullptr, n};
  // An empty dictionary keeps null arrays and a count of 0.
  if (n == 0) return dist;
  dist.strings = static_cast<char**>(std::malloc(sizeof(char*) * n));
  dist.probs = static_cast<double*>(std::malloc(sizeof(double) * n));
  if (dist.strings == nullptr || dist.probs == nullptr) throw std::bad_alloc();
  for (int i = 0; i < n; ++i) {
    const std::string& word = dictionary.words[i];
    dist.strings[i] = static_cast<char*>(std::malloc(word.size() + 1));
    if (dist.strings[i] == nullptr) throw std::bad_alloc();
    std::memcpy(dist.strings[i], word.c_str(), word.size() + 1);
    dist.probs[i] = dictionary.weights[i];
  }
  normalize(dist);
  return dist;
}

double direction_of(char symbol) {
  // Index times a quarter of pi: U at index 2 gives about 1.571 and 3 at index 7 about 5.498, so
  // angles are not wrapped to [-pi, pi]. An unlisted symbol other than NUL gives 0, as R does.
  const char* at = std::strchr(directions, symbol);
  return at == nullptr ? 0.0 : (at - directions) * 0.7853981633974483;
}

std::vector<double> make_stroke(const Dictionary& dictionary, int count, uint64_t seed) {
  constexpr double pi = 3.141592653589793;
  Random random(seed);
  std::vector<double> angles;
  angles.reserve(count);
  const uint32_t num_words = static_cast<uint32_t>(dictionary.words.size());
  while (static_cast<int>(angles.size()) < count) {
    // An empty dictionary still yields a stroke, built from R alone.
    const std::string word = num_words > 0 ? dictionary.words[random.below(num_words)] : "R";
    for (char symbol : word) {
      const int hold = 4 + static_cast<int>(random.below(13));
      // The second condition stops at exactly `count` angles, even in the middle of a symbol.
      for (int k = 0; k < hold && static_cast<int>(angles.size()) < count; ++k) {
        if (random.below(40) == 0)
          angles.push_back(-pi + 2 * pi * random.uniform());
        else
          angles.push_back(direction_of(symbol) + 0.3 * random.normal());
      }
    }
  }
  return angles;
}

}  // namespace travik_bench
