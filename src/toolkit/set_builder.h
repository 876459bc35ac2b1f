// Building a gesture set entry by entry in time proportional to its size:
// the reader and learning look names and words up in hash tables instead of
// going through the set.
#ifndef TRAVIK_TOOLKIT_SET_BUILDER_H
#define TRAVIK_TOOLKIT_SET_BUILDER_H

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "toolkit.h"
#include "travik_gesture.h"

namespace {

// Gives `set` gesture `name`, without looking for it first. Returns its index.
inline int append_gesture(gesture_set* set, const char* name) {
  if (set->num_gestures == INT_MAX) throw std::bad_alloc();
  owned<char> copy;
  copy.block = copy_text(name);
  set->names = reallocate(set->names, static_cast<size_t>(set->num_gestures) + 1);
  set->names[set->num_gestures] = copy.take();
  return set->num_gestures++;
}

// Gives gesture `gesture` of `set` the word `word`, without looking for it
// first. Returns the index of the word.
inline int append_word(gesture_set* set, int gesture, const char* word, double weight) {
  if (set->num_words == INT_MAX) throw std::bad_alloc();
  const size_t n = static_cast<size_t>(set->num_words) + 1;
  owned<char> copy;
  copy.block = copy_text(word);
  // Each array grows on its own; one that has grown and is not yet used
  // only holds a spare entry.
  set->words = reallocate(set->words, n);
  set->weights = reallocate(set->weights, n);
  set->gestures = reallocate(set->gestures, n);
  set->words[n - 1] = copy.take();
  set->weights[n - 1] = weight;
  set->gestures[n - 1] = gesture;
  return set->num_words++;
}

// FNV-1a over the bytes of `text`, continuing from `hash`.
inline uint64_t hash_text(const char* text, uint64_t hash = 14695981039346656037ULL) {
  for (const char* p = text; *p != '\0'; ++p) {
    hash ^= static_cast<unsigned char>(*p);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// Open-addressing tables over the gestures and words of one set, which the
// builder alone changes while it lives. A slot holds an index plus one, 0
// when empty; a table is at most half full.
class set_builder {
 public:
  explicit set_builder(gesture_set* set) : set_(set) {}
  set_builder(const set_builder&) = delete;
  set_builder& operator=(const set_builder&) = delete;
  ~set_builder() {
    std::free(name_slots_.slots);
    std::free(word_slots_.slots);
  }

  // Like add_gesture.
  int gesture(const char* name) {
    reserve(&name_slots_, set_->num_gestures, [&](int g) { return name_hash(g); });
    const uint64_t hash = hash_text(name);
    size_t slot =
        find(name_slots_, hash, [&](int g) { return std::strcmp(set_->names[g], name) == 0; });
    if (name_slots_.slots[slot] != 0) return name_slots_.slots[slot] - 1;
    const int g = append_gesture(set_, name);
    name_slots_.slots[slot] = g + 1;
    return g;
  }

  // Like add_gesture_word.
  int word(int gesture, const char* word, double weight) {
    reserve(&word_slots_, set_->num_words, [&](int k) { return word_hash(k); });
    const uint64_t hash = pair_hash(gesture, word);
    const size_t slot = find(word_slots_, hash, [&](int k) {
      return set_->gestures[k] == gesture && std::strcmp(set_->words[k], word) == 0;
    });
    if (word_slots_.slots[slot] != 0) {
      const int k = word_slots_.slots[slot] - 1;
      set_->weights[k] += weight;
      return k;
    }
    const int k = append_word(set_, gesture, word, weight);
    word_slots_.slots[slot] = k + 1;
    return k;
  }

 private:
  struct table {
    int* slots = nullptr;
    size_t room = 0;  // a power of two
  };

  uint64_t name_hash(int g) const { return hash_text(set_->names[g]); }
  uint64_t word_hash(int k) const { return pair_hash(set_->gestures[k], set_->words[k]); }
  static uint64_t pair_hash(int gesture, const char* word) {
    return hash_text(
        word, 14695981039346656037ULL ^ (static_cast<uint64_t>(gesture) * 0x9e3779b97f4a7c15ULL));
  }

  // The slot of the entry that `same` accepts, or the empty slot where it
  // belongs.
  template <typename Same>
  static size_t find(const table& t, uint64_t hash, Same same) {
    size_t slot = hash & (t.room - 1);
    while (t.slots[slot] != 0 && !same(t.slots[slot] - 1)) slot = (slot + 1) & (t.room - 1);
    return slot;
  }

  // Makes room for one entry more than `count`, rehashing the `count`
  // entries there are.
  template <typename Hash>
  static void reserve(table* t, int count, Hash hash_of) {
    const size_t needed = 2 * (static_cast<size_t>(count) + 1);
    if (t->room >= needed) return;
    size_t room = 16;
    while (room < needed) room *= 2;
    int* slots = allocate<int>(room);
    for (size_t i = 0; i < room; ++i) slots[i] = 0;
    for (int e = 0; e < count; ++e) {
      size_t slot = hash_of(e) & (room - 1);
      while (slots[slot] != 0) slot = (slot + 1) & (room - 1);
      slots[slot] = e + 1;
    }
    std::free(t->slots);
    t->slots = slots;
    t->room = room;
  }

  gesture_set* set_;
  table name_slots_;
  table word_slots_;
};

}  // namespace

#endif
