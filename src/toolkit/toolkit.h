// What the toolkit's modules share: owned blocks, copies of names and words,
// and what makes a word or weight usable.
#ifndef TRAVIK_TOOLKIT_INTERNAL_H
#define TRAVIK_TOOLKIT_INTERNAL_H

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/alloc.h"
#include "travik_gesture.h"

namespace {

// The symbols a gesture word may hold: the eight directions and `*`.
constexpr char word_alphabet[] = "R9U7L1D3*";

// A malloc block released when the holder goes out of scope, unless taken.
template <typename T>
struct owned {
  T* block = nullptr;
  owned() = default;
  explicit owned(size_t count) : block(allocate<T>(count)) {}
  owned(const owned&) = delete;
  owned& operator=(const owned&) = delete;
  ~owned() { std::free(block); }
  T& operator[](size_t i) const { return block[i]; }
  T* take() {
    T* taken = block;
    block = nullptr;
    return taken;
  }
};

inline char* copy_text(const char* text) {
  const size_t length = std::strlen(text);
  char* copy = allocate<char>(length + 1);
  std::memcpy(copy, text, length + 1);
  return copy;
}

inline bool usable_weight(double weight) { return std::isfinite(weight) && weight >= 0; }

inline bool in_word_alphabet(char symbol) {
  return symbol != '\0' && std::strchr(word_alphabet, symbol) != nullptr;
}

// The first byte of `word` outside the word alphabet, or -1.
inline int foreign_byte(const char* word) {
  for (const char* p = word; *p != '\0'; ++p)
    if (!in_word_alphabet(*p)) return static_cast<unsigned char>(*p);
  return -1;
}

inline bool usable_word(gesture_set set, int k) {
  return set.words[k][0] != '\0' && foreign_byte(set.words[k]) < 0 && usable_weight(set.weights[k]);
}

inline void describe(char (&message)[256], const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
}

}  // namespace

#endif
