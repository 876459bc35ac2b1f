#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "toolkit.h"
#include "travik_gesture.h"

// ---- Gesture sets --------------------------------------------------------------

gesture_set make_gesture_set() { return gesture_set{0, nullptr, 0, nullptr, nullptr, nullptr, 0}; }

int find_gesture(gesture_set set, const char* name) {
  for (int g = 0; g < set.num_gestures; ++g)
    if (std::strcmp(set.names[g], name) == 0) return g;
  return -1;
}

int add_gesture(gesture_set* set, const char* name) {
  const int found = find_gesture(*set, name);
  if (found >= 0) return found;
  if (set->num_gestures == INT_MAX) throw std::bad_alloc();
  char* copy = copy_text(name);
  char** names =
      static_cast<char**>(std::realloc(set->names, sizeof(char*) * (set->num_gestures + 1)));
  if (names == nullptr) {
    std::free(copy);
    throw std::bad_alloc();
  }
  set->names = names;
  set->names[set->num_gestures] = copy;
  return set->num_gestures++;
}

int add_gesture_word(gesture_set* set, int gesture, const char* word, double weight) {
  for (int k = 0; k < set->num_words; ++k) {
    if (set->gestures[k] == gesture && std::strcmp(set->words[k], word) == 0) {
      set->weights[k] += weight;
      return k;
    }
  }
  if (set->num_words == INT_MAX) throw std::bad_alloc();
  const size_t n = static_cast<size_t>(set->num_words) + 1;
  // Each array grows on its own; one that has grown and is not yet used
  // only holds a spare entry.
  set->words = reallocate(set->words, n);
  set->weights = reallocate(set->weights, n);
  set->gestures = reallocate(set->gestures, n);
  set->words[n - 1] = copy_text(word);
  set->weights[n - 1] = weight;
  set->gestures[n - 1] = gesture;
  return set->num_words++;
}

void free_gesture_set(gesture_set set) {
  for (int g = 0; g < set.num_gestures; ++g) std::free(set.names[g]);
  for (int k = 0; k < set.num_words; ++k) std::free(set.words[k]);
  std::free(set.names);
  std::free(set.words);
  std::free(set.weights);
  std::free(set.gestures);
}

// ---- Gesture set file -------------------------------------------------------------

namespace {

constexpr int max_angles_setting = 100000;

constexpr int max_items = 4;  // one more than an entry may hold, to tell it is too many

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// One line of the file, split into items in a buffer of its own.
struct line_reader {
  FILE* file;
  char* text;
  size_t room;
  int number;
  int num_items;
  char* items[max_items];
};

// Reads the next line into `reader`; false at the end of the file with
// nothing read.
bool next_line(line_reader* reader) {
  size_t used = 0;
  int c = std::getc(reader->file);
  if (c == EOF) return false;
  ++reader->number;
  while (c != EOF && c != '\n') {
    if (used + 2 > reader->room) {
      const size_t grown = reader->room == 0 ? 256 : 2 * reader->room;
      reader->text = reallocate(reader->text, grown);
      reader->room = grown;
    }
    // A NUL inside a line would cut an item short; it is kept as a byte that
    // no word may hold, for the check to find.
    reader->text[used++] = static_cast<char>(c == '\0' ? 0x7f : c);
    c = std::getc(reader->file);
  }
  if (reader->room == 0) {
    reader->text = allocate<char>(1);
    reader->room = 1;
  }
  reader->text[used] = '\0';
  // Split into items, cutting at a `#` that begins one.
  reader->num_items = 0;
  char* p = reader->text;
  while (true) {
    while (is_blank(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0' || *p == '#') break;
    if (reader->num_items < max_items) reader->items[reader->num_items++] = p;
    while (*p != '\0' && !is_blank(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') break;
    *p++ = '\0';
  }
  return true;
}

bool parse_weight(const char* item, double* weight) {
  char* end = nullptr;
  const double value = std::strtod(item, &end);
  if (end == item || *end != '\0' || !usable_weight(value)) return false;
  *weight = value;
  return true;
}

bool parse_angles(const char* item, int* angles) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(item, &end, 10);
  if (end == item || *end != '\0' || errno == ERANGE || value < 1 || value > max_angles_setting)
    return false;
  *angles = static_cast<int>(value);
  return true;
}

// Applies one line; false with the fault described.
bool apply_line(const line_reader& reader, gesture_set* set, bool* angles_seen, load_error* error) {
  const int n = reader.num_items;
  if (n == 0) return true;
  const char* first = reader.items[0];
  if (first[0] == '@') {
    if (std::strcmp(first, "@angles") != 0) {
      describe(error->message, "line %d: unknown setting \"%.100s\"", reader.number, first);
      return false;
    }
    if (*angles_seen) {
      describe(error->message, "line %d: @angles given twice", reader.number);
      return false;
    }
    if (n != 2 || !parse_angles(reader.items[1], &set->angles)) {
      describe(error->message, "line %d: @angles needs one integer from 1 to %d", reader.number,
               max_angles_setting);
      return false;
    }
    *angles_seen = true;
    return true;
  }
  if (n == 1) {
    describe(error->message, "line %d: gesture \"%.100s\" has no word", reader.number, first);
    return false;
  }
  if (n > 3) {
    describe(error->message, "line %d: more than a name, a word and a weight", reader.number);
    return false;
  }
  double weight = 1;
  if (n == 3 && !parse_weight(reader.items[2], &weight)) {
    describe(error->message, "line %d: weight \"%.100s\" is not a finite number >= 0",
             reader.number, reader.items[2]);
    return false;
  }
  const int gesture = add_gesture(set, first);
  add_gesture_word(set, gesture, reader.items[1], weight);
  return true;
}

}  // namespace

bool read_gesture_set(FILE* file, gesture_set* set, load_error* error) {
  *set = make_gesture_set();
  error->message[0] = '\0';
  line_reader reader{file, nullptr, 0, 0, 0, {}};
  bool angles_seen = false;
  bool ok = true;
  try {
    while (ok && next_line(&reader)) ok = apply_line(reader, set, &angles_seen, error);
  } catch (...) {
    std::free(reader.text);
    free_gesture_set(*set);
    *set = make_gesture_set();
    throw;
  }
  std::free(reader.text);
  if (!ok) {
    free_gesture_set(*set);
    *set = make_gesture_set();
  }
  return ok;
}

bool write_gesture_set(FILE* out, gesture_set set) {
  if (set.angles > 0) std::fprintf(out, "@angles %d\n", set.angles);
  for (int k = 0; k < set.num_words; ++k)
    std::fprintf(out, "%s %s %.17g\n", set.names[set.gestures[k]], set.words[k], set.weights[k]);
  return std::ferror(out) == 0;
}
