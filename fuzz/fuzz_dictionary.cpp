// Fuzz target: the dictionary readers. The lax reader (read_stringdist) and
// the checked one (read_dictionary) read the same bytes; both must keep their
// promises about words, counts and probabilities, and must agree whenever the
// checked one accepts the file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz_support.h"
#include "travik_gentree.h"

namespace {

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_direction_symbol(unsigned char c) {
  return c != '\0' && std::strchr("R9U7L1D3*^$", c) != nullptr;
}

// The arrays of a distribution with `count` entries exist exactly when it
// has entries, and every word is a string.
void check_shape(const stringdist& dist) {
  FUZZ_CHECK(dist.count >= 0);
  if (dist.count == 0) return;
  FUZZ_CHECK(dist.strings != nullptr);
  FUZZ_CHECK(dist.probs != nullptr);
  for (int i = 0; i < dist.count; ++i) FUZZ_CHECK(dist.strings[i] != nullptr);
}

// A normalised distribution whose entries are all positive and finite came
// from weights of one sign, so nothing cancelled: the entries sum to 1.
void check_sum(const stringdist& dist) {
  if (dist.count <= 0) return;
  double total = 0;
  for (int i = 0; i < dist.count; ++i) {
    const double p = dist.probs[i];
    if (!(p > 0) || !std::isfinite(p)) return;
    total += p;
  }
  FUZZ_CHECK(std::fabs(total - 1.0) <= 1e-9);
}

// The entries a normalisation of `weights` gives: divided by their total,
// summed in index order, or uniform when the total is exactly zero.
double normalised(const double* weights, int count, int i) {
  double total = 0;
  for (int k = 0; k < count; ++k) total = total + weights[k];
  if (total != 0) return weights[i] / total;
  return 1.0 / count;
}

// Conditioning keeps, in order, the remainders of the words that begin with
// `symbol`, with their probabilities renormalised.
void check_conditioning(const stringdist& dist, char symbol) {
  const stringdist below = conditional_stringdist(symbol, dist);
  check_shape(below);
  int matching = 0;
  for (int i = 0; i < dist.count; ++i)
    if (symbol != '\0' && dist.strings[i][0] == symbol) ++matching;
  FUZZ_CHECK(below.count == matching);
  if (matching > 0) {
    double* weights = static_cast<double*>(std::malloc(sizeof(double) * matching));
    FUZZ_CHECK(weights != nullptr);
    int l = 0;
    for (int i = 0; i < dist.count; ++i) {
      if (dist.strings[i][0] != symbol) continue;
      FUZZ_CHECK(std::strcmp(below.strings[l], dist.strings[i] + 1) == 0);
      weights[l++] = dist.probs[i];
    }
    for (l = 0; l < matching; ++l)
      FUZZ_CHECK(fuzz::same_double(below.probs[l], normalised(weights, matching, l)));
    std::free(weights);
  } else {
    FUZZ_CHECK(below.strings == nullptr && below.probs == nullptr);
  }
  free_stringdist(below);
}

// Reads an accepted file a second time with the C library alone: its words
// are then plain direction symbols, so "%999s" and "%lf" see the same tokens
// the checked reader saw. The normalisation must be exact.
void check_against_stdio(const uint8_t* data, size_t size, const stringdist& dist) {
  FILE* file = fuzz::open_bytes(data, size);
  int announced = 0;
  FUZZ_CHECK(read_count(file, &announced) == count_status::ok);
  const int count = announced > 0 ? announced : 0;
  FUZZ_CHECK(dist.count == count);
  if (count > 0) {
    double* weights = static_cast<double*>(std::malloc(sizeof(double) * count));
    FUZZ_CHECK(weights != nullptr);
    char word[max_word_length + 1];
    for (int i = 0; i < count; ++i) {
      FUZZ_CHECK(std::fscanf(file, "%999s", word) == 1);
      FUZZ_CHECK(std::fscanf(file, "%lf", &weights[i]) == 1);
      FUZZ_CHECK(std::strcmp(word, dist.strings[i]) == 0);
    }
    bool positive = true;
    double total = 0;
    for (int i = 0; i < count; ++i) {
      FUZZ_CHECK(std::isfinite(weights[i]));
      FUZZ_CHECK(fuzz::same_double(dist.probs[i], normalised(weights, count, i)));
      positive = positive && weights[i] > 0;
      total += weights[i];
    }
    // Weights whose sum overflows are refused.
    FUZZ_CHECK(std::isfinite(total));
    if (positive) {
      double sum = 0;
      for (int i = 0; i < count; ++i) sum += dist.probs[i];
      FUZZ_CHECK(std::fabs(sum - 1.0) <= 1e-9);
    }
    std::free(weights);
  }
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // What the file announces, as both readers read it.
  FILE* file = fuzz::open_bytes(data, size);
  int announced = 0;
  const count_status count_read = read_count(file, &announced);
  std::fclose(file);

  // The lax reader: any bytes but white space in a word, never more pairs
  // than announced, and none without a readable count.
  file = fuzz::open_bytes(data, size);
  const stringdist lax = read_stringdist(file);
  std::fclose(file);
  check_shape(lax);
  if (count_read == count_status::ok)
    FUZZ_CHECK(lax.count <= (announced > 0 ? announced : 0));
  else
    FUZZ_CHECK(lax.count == 0);
  for (int i = 0; i < lax.count; ++i) {
    const size_t length = std::strlen(lax.strings[i]);
    FUZZ_CHECK(length <= static_cast<size_t>(max_word_length));
    for (size_t j = 0; j < length; ++j)
      FUZZ_CHECK(!is_space(static_cast<unsigned char>(lax.strings[i][j])));
  }
  check_sum(lax);

  // The checked reader: either a clean distribution over the direction
  // alphabet or an empty one with a message.
  file = fuzz::open_bytes(data, size);
  stringdist checked{reinterpret_cast<char**>(1), reinterpret_cast<double*>(1), -7};
  load_error error;
  std::memset(error.message, 'x', sizeof error.message);
  const bool accepted = read_dictionary(file, &checked, &error);
  std::fclose(file);
  FUZZ_CHECK(std::memchr(error.message, '\0', sizeof error.message) != nullptr);
  check_shape(checked);
  if (accepted) {
    FUZZ_CHECK(error.message[0] == '\0');
    FUZZ_CHECK(count_read == count_status::ok);
    for (int i = 0; i < checked.count; ++i) {
      const char* word = checked.strings[i];
      const size_t length = std::strlen(word);
      FUZZ_CHECK(length >= 1 && length <= static_cast<size_t>(max_word_length));
      for (size_t j = 0; j < length; ++j)
        FUZZ_CHECK(is_direction_symbol(static_cast<unsigned char>(word[j])));
    }
    check_sum(checked);
    check_against_stdio(data, size, checked);
    // Both readers took the same pairs.
    FUZZ_CHECK(lax.count == checked.count);
    for (int i = 0; i < checked.count; ++i) {
      FUZZ_CHECK(std::strcmp(lax.strings[i], checked.strings[i]) == 0);
      FUZZ_CHECK(fuzz::same_double(lax.probs[i], checked.probs[i]));
    }
  } else {
    FUZZ_CHECK(error.message[0] != '\0');
    FUZZ_CHECK(checked.count == 0 && checked.strings == nullptr && checked.probs == nullptr);
  }

  // Conditioning the lax distribution on a symbol it holds, on one of the
  // input and on NUL.
  if (lax.count > 0) check_conditioning(lax, lax.strings[0][0]);
  if (size > 0) check_conditioning(lax, static_cast<char>(data[size - 1]));
  check_conditioning(lax, '\0');

  free_stringdist(lax);
  free_stringdist(checked);
  return 0;
}
