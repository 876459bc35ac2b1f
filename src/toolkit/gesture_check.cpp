/*
 * Checks a gesture set and returns its problems as a list of warnings, each with an issue, the
 * indices it concerns and a message. Word indices are first sorted by text to find words that
 * gestures share; then each word is checked in the set's own order, and last each gesture, which
 * needs at least one usable word. Every warning goes into one growing array, which the caller
 * receives and gives back to free_gesture_warnings.
 */
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "toolkit.h"
#include "travik_gesture.h"

// ---- Checking a set ---------------------------------------------------------------

namespace {

// The array has space for `room` items, of which the first found.count are in use.
struct warning_list {
  gesture_warnings found;
  int room;
};

// The returned pointer holds only until the next call, which may move the array, so callers write
// the message at once. Word and other are -1 where the warning concerns none.
gesture_warning* add_warning(warning_list* list, gesture_issue issue, int gesture, int word,
                             int other) {
  if (list->found.count == list->room) {
    // Doubling a larger room would overflow int.
    if (list->room > INT_MAX / 2) throw std::bad_alloc();
    list->room = list->room == 0 ? 8 : 2 * list->room;
    list->found.items = reallocate(list->found.items, list->room);
  }
  gesture_warning* warning = &list->found.items[list->found.count++];
  warning->issue = issue;
  warning->gesture = gesture;
  warning->word = word;
  warning->other = other;
  warning->message[0] = '\0';
  return warning;
}

}  // namespace

gesture_warnings check_gesture_set(gesture_set set) {
  warning_list list{{nullptr, 0}, 0};
  try {
    // Words sorted by text, so equal words sit side by side.
    owned<int> order(set.num_words);
    for (int k = 0; k < set.num_words; ++k) order[k] = k;
    // Ties go by index, so a run of equal words starts with its lowest index; the once-per-pair
    // report below relies on that.
    std::sort(order.block, order.block + set.num_words, [&](int a, int b) {
      const int c = std::strcmp(set.words[a], set.words[b]);
      return c != 0 ? c < 0 : a < b;
    });
    // For each word, the first word with the same text in another gesture:
    // in a run of equal words, the run's first word, or for the words of
    // that word's gesture the first word of another gesture.
    owned<int> shared_with(set.num_words);
    // Equal words 2, 5 and 7 of gestures 0, 0 and 1 give other = 7, so words 2 and 5 get 7 and
    // word 7 gets 2. Only word 7 has a partner before it, which makes one warning. A run within
    // one gesture keeps -1.
    for (int i = 0; i < set.num_words;) {
      int j = i;
      int other = -1;
      for (; j < set.num_words && std::strcmp(set.words[order[i]], set.words[order[j]]) == 0; ++j)
        if (other < 0 && set.gestures[order[j]] != set.gestures[order[i]]) other = order[j];
      for (int a = i; a < j; ++a)
        shared_with[order[a]] = set.gestures[order[a]] != set.gestures[order[i]] ? order[i] : other;
      i = j;
    }

    for (int k = 0; k < set.num_words; ++k) {
      const char* name = set.names[set.gestures[k]];
      const char* word = set.words[k];
      const int g = set.gestures[k];
      if (word[0] == '\0') {
        describe(add_warning(&list, gesture_issue::empty_word, g, k, -1)->message,
                 "gesture \"%.80s\": empty word", name);
      } else if (const int byte = foreign_byte(word); byte >= 0) {
        describe(add_warning(&list, gesture_issue::foreign_symbol, g, k, -1)->message,
                 "gesture \"%.80s\": word \"%.80s\" holds the byte 0x%02x, which is not one of "
                 "R 9 U 7 L 1 D 3 *",
                 name, word, byte);
      }
      // Tested apart from the text, so one word can draw several warnings.
      if (!usable_weight(set.weights[k]))
        describe(add_warning(&list, gesture_issue::bad_weight, g, k, -1)->message,
                 "gesture \"%.80s\": word \"%.80s\" has a weight that is not a finite number >= 0",
                 name, word);
      const size_t length = std::strlen(word);
      if (set.angles > 0 && length > static_cast<size_t>(set.angles))
        describe(add_warning(&list, gesture_issue::too_long, g, k, -1)->message,
                 "gesture \"%.80s\": word \"%.80s\" has %zu symbols, more than the set's %d "
                 "angles per stroke, so it is never recognised",
                 name, word, length, set.angles);
      const int other = shared_with[k];
      // Each pair is reported once, at its later word.
      if (other >= 0 && other < k)
        describe(add_warning(&list, gesture_issue::shared_word, g, k, other)->message,
                 "gestures \"%.80s\" and \"%.80s\" share the word \"%.80s\"",
                 set.names[set.gestures[other]], name, word);
    }

    owned<bool> has_word(set.num_gestures);
    for (int g = 0; g < set.num_gestures; ++g) has_word[g] = false;
    for (int k = 0; k < set.num_words; ++k)
      if (usable_word(set, k)) has_word[set.gestures[k]] = true;
    // A gesture without any words is reported here too.
    for (int g = 0; g < set.num_gestures; ++g) {
      if (!has_word[g])
        describe(add_warning(&list, gesture_issue::no_words, g, -1, -1)->message,
                 "gesture \"%.80s\" has no usable word", set.names[g]);
      // Programs answer "none" for a stroke that is no gesture of the set.
      if (std::strcmp(set.names[g], "none") == 0)
        describe(add_warning(&list, gesture_issue::named_none, g, -1, -1)->message,
                 "gesture \"none\" has the name of the answer for no gesture, so the two "
                 "cannot be told apart");
    }
  } catch (...) {
    // The list has no destructor to release its items.
    std::free(list.found.items);
    throw;
  }
  return list.found;
}

// A set without warnings has null items, which free accepts.
void free_gesture_warnings(gesture_warnings warnings) { std::free(warnings.items); }
