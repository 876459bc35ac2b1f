/*
 * Stores gestures as words over eight direction symbols and scores drawn strokes against them. A
 * set comes from a text file (next_line splits, apply_line stores) or from example strokes through
 * learn_gesture_set, and both paths end in add_gesture and add_gesture_word. build_dictionary
 * keeps the usable words, and make_gesture_recognizer builds a model from them, plus tables that
 * lead from each end-of-word state back to the gestures owning that word. read_gesture_result and
 * reachable_gestures use those tables to turn state scores into gesture scores, so the scores must
 * have one entry per model state. Blocks held in plain structs are released by hand in the catch
 * blocks, while `owned` covers the temporary ones.
 */
#include "travik_gesture.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "travik_alloc.h"
#include "travik_decode.h"
#include "travik_math.h"

namespace {

// The symbols a gesture word may hold: the eight directions and `*`.
constexpr char word_alphabet[] = "R9U7L1D3*";

// The eight directions in counter-clockwise order from 0, for quantising.
constexpr char directions[] = "R9U7L1D3";

// ln 9: what one further symbol of a word costs a path, log(0.9 / 0.1).
constexpr double log_nine = 2.1972245773362196;

// Upper limit that parse_angles accepts for `@angles`; apply_line also prints it in its error
// message.
constexpr int max_angles_setting = 100000;

// A malloc block released when the holder goes out of scope, unless taken.
template <typename T>
struct owned {
  T* block = nullptr;
  owned() = default;
  explicit owned(size_t count) : block(allocate<T>(count)) {}
  // A copy would leave two holders freeing the same block.
  owned(const owned&) = delete;
  owned& operator=(const owned&) = delete;
  ~owned() { std::free(block); }
  T& operator[](size_t i) const { return block[i]; }
  // After this the destructor frees nothing, so the caller has to free the block.
  T* take() {
    T* taken = block;
    block = nullptr;
    return taken;
  }
};

char* copy_text(const char* text) {
  const size_t length = std::strlen(text);
  char* copy = allocate<char>(length + 1);
  std::memcpy(copy, text, length + 1);
  return copy;
}

bool usable_weight(double weight) { return std::isfinite(weight) && weight >= 0; }

bool in_word_alphabet(char symbol) {
  // strchr also finds the terminator of the alphabet string, so without the first test '\0' would
  // pass as a symbol.
  return symbol != '\0' && std::strchr(word_alphabet, symbol) != nullptr;
}

// The first byte of `word` outside the word alphabet, or -1.
int foreign_byte(const char* word) {
  // The cast in the loop keeps a byte above 127 positive: 0xff comes back as 255 and cannot be
  // mistaken for the -1 that means none found.
  for (const char* p = word; *p != '\0'; ++p)
    if (!in_word_alphabet(*p)) return static_cast<unsigned char>(*p);
  return -1;
}

// A weight of 0 passes, so later code has to cope with words, or whole dictionaries, of zero
// weight.
bool usable_word(gesture_set set, int k) {
  return set.words[k][0] != '\0' && foreign_byte(set.words[k]) < 0 && usable_weight(set.weights[k]);
}

void describe(char (&message)[256], const char* format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf cuts the text at 255 bytes and still terminates it, so a long name shortens the
  // message instead of overrunning it.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
}

}  // namespace

// ---- Gesture sets --------------------------------------------------------------

gesture_set make_gesture_set() { return gesture_set{0, nullptr, 0, nullptr, nullptr, nullptr, 0}; }

int find_gesture(gesture_set set, const char* name) {
  for (int g = 0; g < set.num_gestures; ++g)
    if (std::strcmp(set.names[g], name) == 0) return g;
  return -1;
}

// Returns the id of the gesture with this name, adding it first if needed, so calling it again
// with a known name changes nothing.
int add_gesture(gesture_set* set, const char* name) {
  const int found = find_gesture(*set, name);
  if (found >= 0) return found;
  if (set->num_gestures == INT_MAX) throw std::bad_alloc();
  // Copied before the array grows, so a failure here leaves the set as it was.
  char* copy = copy_text(name);
  char** names =
      static_cast<char**>(std::realloc(set->names, sizeof(char*) * (set->num_gestures + 1)));
  // When realloc fails the old array is still valid and still belongs to the set, so only the new
  // copy is freed.
  if (names == nullptr) {
    std::free(copy);
    throw std::bad_alloc();
  }
  set->names = names;
  set->names[set->num_gestures] = copy;
  // The count goes up last, once the slot is filled, so free_gesture_set only meets finished
  // entries.
  return set->num_gestures++;
}

// A word is identified by its gesture and its text together. The same text under another gesture
// is a separate entry, which check_gesture_set reports as shared.
int add_gesture_word(gesture_set* set, int gesture, const char* word, double weight) {
  for (int k = 0; k < set->num_words; ++k) {
    if (set->gestures[k] == gesture && std::strcmp(set->words[k], word) == 0) {
      // Repeats add up: a word given with weight 1 and again with weight 2 stays one entry of
      // weight 3.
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
  // If this copy throws, num_words has not moved yet, so the new slot is never read or freed.
  set->words[n - 1] = copy_text(word);
  set->weights[n - 1] = weight;
  set->gestures[n - 1] = gesture;
  return set->num_words++;
}

// The set is passed by value, so the caller's struct still holds the old pointers afterwards and
// must be reset before it is used again, as read_gesture_set does.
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

constexpr int max_items = 4;  // one more than an entry may hold, to tell it is too many

// '\r' counts as blank, so lines ending in "\r\n" split the same as lines ending in "\n". Callers
// pass an unsigned char value.
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// One line of the file, split into items in a buffer of its own.
struct line_reader {
  FILE* file;
  // One buffer reused for every line; read_gesture_set frees it once reading stops.
  char* text;
  size_t room;
  // Number of the line last read, counting from 1, for the error messages.
  int number;
  // Stops at max_items, so 4 stands for four or more.
  int num_items;
  // Pointers into `text`, valid until the next call of next_line overwrites or moves it.
  char* items[max_items];
};

// Reads the next line into `reader`; false at the end of the file with
// nothing read.
bool next_line(line_reader* reader) {
  size_t used = 0;
  // Only an end of file before the first byte ends the reading, so a last line without a newline
  // is still returned.
  int c = std::getc(reader->file);
  if (c == EOF) return false;
  ++reader->number;
  while (c != EOF && c != '\n') {
    // Leaves space for this byte and for the terminator written after the loop.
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
  // Reached when the first lines of the file are empty and nothing has been allocated yet; the
  // terminator below still needs a byte.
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
    // The last item ends at the line's own terminator; stepping past it would read stale bytes
    // from a longer earlier line.
    if (*p == '\0') break;
    *p++ = '\0';
  }
  return true;
}

// The whole item has to be a number: "2x" fails because strtod stops at the x, and "1e400" fails
// because it becomes infinity. *weight is written only on success.
bool parse_weight(const char* item, double* weight) {
  char* end = nullptr;
  const double value = std::strtod(item, &end);
  if (end == item || *end != '\0' || !usable_weight(value)) return false;
  *weight = value;
  return true;
}

bool parse_angles(const char* item, int* angles) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old ERANGE would make a good number
  // look out of range.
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
  // Blank lines and lines holding only a `#` comment arrive with no items and count as success.
  if (n == 0) return true;
  const char* first = reader.items[0];
  // Tested before anything else, so a gesture name starting with `@` cannot come from a file.
  if (first[0] == '@') {
    if (std::strcmp(first, "@angles") != 0) {
      describe(error->message, "line %d: unknown setting \"%.100s\"", reader.number, first);
      return false;
    }
    if (*angles_seen) {
      describe(error->message, "line %d: @angles given twice", reader.number);
      return false;
    }
    // The count is tested first because items[1] is set only when the line has a second item.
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
  // Stays in force when the line gives just a name and a word.
  double weight = 1;
  if (n == 3 && !parse_weight(reader.items[2], &weight)) {
    describe(error->message, "line %d: weight \"%.100s\" is not a finite number >= 0",
             reader.number, reader.items[2]);
    return false;
  }
  // The word's symbols are not checked here. A word with a foreign byte is stored as it is,
  // reported by check_gesture_set and skipped by build_dictionary.
  const int gesture = add_gesture(set, first);
  add_gesture_word(set, gesture, reader.items[1], weight);
  return true;
}

}  // namespace

// Overwrites *set without freeing what it held, so pass a set that owns nothing. On success the
// message is empty.
bool read_gesture_set(FILE* file, gesture_set* set, load_error* error) {
  *set = make_gesture_set();
  error->message[0] = '\0';
  line_reader reader{file, nullptr, 0, 0, 0, {}};
  bool angles_seen = false;
  bool ok = true;
  try {
    while (ok && next_line(&reader)) ok = apply_line(reader, set, &angles_seen, error);
  } catch (...) {
    // Neither the reader nor the set frees itself, so both are released before the exception goes
    // on, and the caller is left with an empty set.
    std::free(reader.text);
    free_gesture_set(*set);
    *set = make_gesture_set();
    throw;
  }
  std::free(reader.text);
  // One bad line discards everything read before it: the caller gets an empty set and the message
  // about that line.
  if (!ok) {
    free_gesture_set(*set);
    *set = make_gesture_set();
  }
  return ok;
}

// One line per word in the format apply_line reads, so a gesture without words leaves no trace.
// Seventeen significant digits bring a double back exactly when it is read again.
bool write_gesture_set(FILE* out, gesture_set set) {
  if (set.angles > 0) std::fprintf(out, "@angles %d\n", set.angles);
  for (int k = 0; k < set.num_words; ++k)
    std::fprintf(out, "%s %s %.17g\n", set.names[set.gestures[k]], set.words[k], set.weights[k]);
  return std::ferror(out) == 0;
}

// ---- Checking a set ---------------------------------------------------------------

namespace {

struct warning_list {
  gesture_warnings found;
  int room;
};

// The pointer returned is good only until the next call, since growing may move the items; callers
// fill in the message at once.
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
    // Ties go by index, so within a run of equal words the lowest index comes first and the search
    // below finds the earliest match.
    std::sort(order.block, order.block + set.num_words, [&](int a, int b) {
      const int c = std::strcmp(set.words[a], set.words[b]);
      return c != 0 ? c < 0 : a < b;
    });
    // For each word, the first word with the same text in another gesture.
    owned<int> shared_with(set.num_words);
    for (int k = 0; k < set.num_words; ++k) shared_with[k] = -1;
    for (int i = 0; i < set.num_words;) {
      int j = i;
      while (j < set.num_words && std::strcmp(set.words[order[i]], set.words[order[j]]) == 0) ++j;
      // If equal words 0, 2 and 5 belong to gestures A, B and A, then shared_with becomes 2 for
      // word 0, 0 for word 2 and 2 for word 5. The reports come at word 2 (with 0) and at word 5
      // (with 2).
      for (int a = i; a < j; ++a)
        for (int b = i; b < j; ++b)
          if (set.gestures[order[b]] != set.gestures[order[a]]) {
            shared_with[order[a]] = order[b];
            break;
          }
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
      // Separate from the tests above, so one word can be reported for both its text and its
      // weight.
      if (!usable_weight(set.weights[k]))
        describe(add_warning(&list, gesture_issue::bad_weight, g, k, -1)->message,
                 "gesture \"%.80s\": word \"%.80s\" has a weight that is not a finite number >= 0",
                 name, word);
      const int other = shared_with[k];
      // Each pair is reported once, at its later word.
      if (other >= 0 && other < k)
        describe(add_warning(&list, gesture_issue::shared_word, g, k, other)->message,
                 "gestures \"%.80s\" and \"%.80s\" share the word \"%.80s\"",
                 set.names[set.gestures[other]], name, word);
    }

    // A gesture whose words were all found unusable gets this warning on top of theirs.
    for (int g = 0; g < set.num_gestures; ++g) {
      bool has_word = false;
      for (int k = 0; k < set.num_words && !has_word; ++k)
        has_word = set.gestures[k] == g && usable_word(set, k);
      if (!has_word)
        describe(add_warning(&list, gesture_issue::no_words, g, -1, -1)->message,
                 "gesture \"%.80s\" has no usable word", set.names[g]);
    }
  } catch (...) {
    std::free(list.found.items);
    throw;
  }
  // The caller now owns the items and releases them with free_gesture_warnings.
  return list.found;
}

void free_gesture_warnings(gesture_warnings warnings) { std::free(warnings.items); }

// ---- From a set to a dictionary ------------------------------------------------------

namespace {

// The dictionary of `set` and, for each of its words, the index of the set's
// word it came from (in `origin`, a new block).
stringdist build_dictionary(gesture_set set, gesture_options options, int** origin) {
  int count = 0;
  for (int k = 0; k < set.num_words; ++k) count += usable_word(set, k);
  *origin = nullptr;
  // With no usable word both the dictionary and *origin stay null.
  if (count == 0) return stringdist{nullptr, nullptr, 0};
  owned<int> from(count);
  owned<double> probs(count);
  owned<char*> strings(count);
  int n = 0;
  for (int k = 0; k < set.num_words; ++k)
    if (usable_word(set, k)) from[n++] = k;
  // Each weight is multiplied by 9 per symbol, which offsets what longer words cost. With weight
  // 1, "R" and "RU" have logs 2.197 and 4.394, and after the shift 1/9 and 1. Working in logs
  // keeps the power of 9 from overflowing on long words.
  if (options.length_neutral) {
    // log(weight) + length * ln 9, then shifted so that the largest is 0.
    double top = -HUGE_VAL;
    for (int i = 0; i < count; ++i) {
      const int k = from[i];
      probs[i] =
          std::log(set.weights[k]) + log_nine * static_cast<double>(std::strlen(set.words[k]));
      top = std::fmax(top, probs[i]);
    }
    // When every weight is 0 all logs are minus infinity, and subtracting them would give NaN; the
    // values are set to 0 instead.
    for (int i = 0; i < count; ++i) probs[i] = top == -HUGE_VAL ? 0 : std::exp(probs[i] - top);
  } else {
    for (int i = 0; i < count; ++i) probs[i] = set.weights[from[i]];
  }
  for (int i = 0; i < count; ++i) {
    try {
      strings[i] = copy_text(set.words[from[i]]);
    } catch (...) {
      // `strings` frees only the array of pointers, so the copies made so far are freed one by
      // one.
      for (int j = 0; j < i; ++j) std::free(strings[j]);
      throw;
    }
  }
  const stringdist dist{strings.take(), probs.take(), count};
  normalize(dist);
  *origin = from.take();
  return dist;
}

// The id of the end-of-word leaf of `word` in the tree below `root`, or -1.
int find_leaf(const prefix_tree& root, const char* word) {
  const prefix_tree* node = &root;
  for (const char* p = word;; ++p) {
    // The end of a word is a child of its own, marked `$`. So "R" and "RU" end on different leaves
    // although one begins the other.
    const char symbol = *p == '\0' ? '$' : *p;
    int j = 0;
    while (j < node->num_children && node->child_chars[j] != symbol) ++j;
    if (j == node->num_children) return -1;
    node = &node->children[j];
    if (*p == '\0') return node->id;
  }
}

}  // namespace

stringdist gesture_dictionary(gesture_set set, gesture_options options) {
  int* origin = nullptr;
  const stringdist dist = build_dictionary(set, options, &origin);
  std::free(origin);
  return dist;
}

// ---- Gesture recognizer ---------------------------------------------------------------

gesture_recognizer make_gesture_recognizer(gesture_set set, gesture_options options) {
  // Zeroed so that free_gesture_recognizer can run on it from the catch block, however far the
  // building got.
  gesture_recognizer gr{};
  int* origin_block = nullptr;
  const stringdist dist = build_dictionary(set, options, &origin_block);
  owned<int> origin;
  origin.block = origin_block;
  try {
    gr.rec = make_recognizer(dist);
    gr.model = make_lean_model(gr.rec);
    const int n = gr.model.num_states;
    gr.num_states = n;
    gr.num_gestures = set.num_gestures;
    gr.names = allocate<char*>(set.num_gestures);
    // All cleared before any is copied, so a failed copy leaves null entries, which free accepts,
    // and not stray pointers.
    for (int g = 0; g < set.num_gestures; ++g) gr.names[g] = nullptr;
    for (int g = 0; g < set.num_gestures; ++g) gr.names[g] = copy_text(set.names[g]);

    // The leaf of every dictionary word, then the entries grouped by leaf.
    owned<int> leaf(dist.count);
    // The entries of state k run from leaf_first[k] up to but not including leaf_first[k + 1],
    // hence one slot more than there are states.
    gr.leaf_first = allocate<int>(static_cast<size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) gr.leaf_first[k] = 0;
    for (int i = 0; i < dist.count; ++i) {
      leaf[i] = find_leaf(*gr.rec.tree, dist.strings[i]);
      // Counted one slot up so that the running sum gives starting positions. With 4 states and
      // words on leaves 1, 3 and 3 the counts 0 0 1 0 2 become 0 0 1 1 3: leaf 1 has entry 0, leaf
      // 3 has entries 1 and 2.
      if (leaf[i] >= 0) ++gr.leaf_first[leaf[i] + 1];
    }
    for (int k = 0; k < n; ++k) gr.leaf_first[k + 1] += gr.leaf_first[k];
    const int entries = gr.leaf_first[n];
    gr.entry_gesture = allocate<int>(entries);
    gr.entry_share = allocate<double>(entries);
    // Write positions that move as entries are placed, leaving leaf_first itself unchanged.
    owned<int> next(n);
    for (int k = 0; k < n; ++k) next[k] = gr.leaf_first[k];
    for (int i = 0; i < dist.count; ++i) {
      if (leaf[i] < 0) continue;
      const int e = next[leaf[i]]++;
      gr.entry_gesture[e] = set.gestures[origin[i]];
      // Words on one leaf are the same word, so their length factors are
      // equal: the raw weights give the split.
      gr.entry_share[e] = set.weights[origin[i]];
    }
    for (int k = 0; k < n; ++k) {
      const int first = gr.leaf_first[k];
      const int last = gr.leaf_first[k + 1];
      // Shares of one leaf sum to 1: weights 3 and 1 become 0.75 and 0.25. If all are 0 the leaf
      // is split evenly.
      double total = 0;
      for (int e = first; e < last; ++e) total += gr.entry_share[e];
      for (int e = first; e < last; ++e)
        gr.entry_share[e] = total > 0 ? gr.entry_share[e] / total : 1.0 / (last - first);
    }
  } catch (...) {
    free_stringdist(dist);
    free_gesture_recognizer(gr);
    throw;
  }
  free_stringdist(dist);
  return gr;
}

void free_gesture_recognizer(gesture_recognizer rec) {
  if (rec.rec.tree != nullptr) free_recognizer(rec.rec);
  free_lean_model(rec.model);
  // num_gestures is set before the names are allocated, so after a failure in between the count is
  // positive while the array is null.
  if (rec.names != nullptr)
    for (int g = 0; g < rec.num_gestures; ++g) std::free(rec.names[g]);
  std::free(rec.names);
  std::free(rec.leaf_first);
  std::free(rec.entry_gesture);
  std::free(rec.entry_share);
}

// ---- Word-level results ---------------------------------------------------------------

namespace {

// False for unreached_score itself and for NaN.
bool reached(double score) { return score > unreached_score; }

}  // namespace

gesture_result read_gesture_result(gesture_recognizer rec, const double* scores, int num_states,
                                   int max_matches, double min_confidence) {
  gesture_result result{-1, 0, nullptr, 0};
  if (num_states != rec.num_states || rec.num_gestures == 0) return result;
  double top = unreached_score;
  for (int k = 0; k < num_states; ++k)
    if (rec.leaf_first[k] < rec.leaf_first[k + 1] && reached(scores[k])) {
      // Counts end-of-word states, not gestures; a shared word counts once.
      ++result.reached;
      top = std::fmax(top, scores[k]);
    }
  if (result.reached == 0) return result;

  owned<gesture_match> held(rec.num_gestures);
  owned<bool> listed(rec.num_gestures);
  gesture_match* matches = held.block;
  for (int g = 0; g < rec.num_gestures; ++g) {
    matches[g] = gesture_match{g, 0, -HUGE_VAL};
    listed[g] = false;
  }
  double total = 0;
  for (int k = 0; k < num_states; ++k) {
    if (rec.leaf_first[k] == rec.leaf_first[k + 1] || !reached(scores[k])) continue;
    // Measured from the top score, so the best leaf weighs 1: the exponentials do not all vanish
    // for very low scores, and the total cannot be 0.
    const double weight = std::exp(scores[k] - top);
    total += weight;
    for (int e = rec.leaf_first[k]; e < rec.leaf_first[k + 1]; ++e) {
      gesture_match& m = matches[rec.entry_gesture[e]];
      m.confidence += rec.entry_share[e] * weight;
      m.score = std::fmax(m.score, scores[k]);
      listed[m.gesture] = true;
    }
  }
  int count = 0;
  for (int g = 0; g < rec.num_gestures; ++g) {
    if (!listed[g]) continue;
    // Packs the listed gestures to the front. count never exceeds g, so no entry is overwritten
    // before it is read.
    matches[count] = matches[g];
    // The shares of a leaf sum to 1, so this stays in [0, 1] up to rounding.
    matches[count].confidence = std::fmin(1.0, matches[g].confidence / total);
    ++count;
  }
  // Stable, so equal confidences keep the order of gesture ids.
  std::stable_sort(matches, matches + count, [](const gesture_match& a, const gesture_match& b) {
    return a.confidence > b.confidence;
  });
  // Cut only after sorting, so the strongest matches remain; 0 or less means no limit.
  if (max_matches > 0 && count > max_matches) count = max_matches;
  result.matches = held.take();
  result.count = count;
  // matches[0] exists because a reached leaf has at least one entry. Below the threshold best is
  // -1, but the matches are still returned.
  result.best = matches[0].confidence >= min_confidence ? matches[0].gesture : -1;
  return result;
}

void free_gesture_result(gesture_result result) { std::free(result.matches); }

gesture_hints reachable_gestures(gesture_recognizer rec, const double* scores, int num_states,
                                 double margin) {
  gesture_hints hints{nullptr, 0};
  if (num_states != rec.num_states || rec.num_gestures == 0) return hints;
  // Unlike in read_gesture_result, the top is taken over all states, including those in the middle
  // of a word.
  double top = unreached_score;
  for (int k = 0; k < num_states; ++k)
    if (reached(scores[k])) top = std::fmax(top, scores[k]);
  if (!reached(top)) return hints;
  // A negative or NaN margin becomes 0, which leaves only states that equal the top score.
  const double allowed = margin > 0 ? margin : 0;

  // The smallest gap of a qualifying state on the path from the root to
  // each node, parents first.
  owned<double> gap(num_states);
  for (int k = 0; k < num_states; ++k) {
    const double own =
        reached(scores[k]) && top - scores[k] <= allowed ? top - scores[k] : HUGE_VAL;
    // A gap passes down to all descendants: if the state for "R" has the top score, the leaf of
    // "RU" gets gap 0 even when it is unreached itself. This reads the parent's finished value, so
    // parents must have lower ids than their children.
    gap[k] = k == 0 ? own : std::fmin(own, gap[rec.model.parents[k]]);
  }
  owned<gesture_hint> held(rec.num_gestures);
  gesture_hint* items = held.block;
  for (int g = 0; g < rec.num_gestures; ++g) items[g] = gesture_hint{g, HUGE_VAL};
  for (int k = 0; k < num_states; ++k)
    for (int e = rec.leaf_first[k]; e < rec.leaf_first[k + 1]; ++e) {
      // A gesture with several words takes the gap of its nearest one.
      gesture_hint& h = items[rec.entry_gesture[e]];
      h.gap = std::fmin(h.gap, gap[k]);
    }
  int count = 0;
  for (int g = 0; g < rec.num_gestures; ++g)
    if (items[g].gap != HUGE_VAL) items[count++] = items[g];
  std::stable_sort(items, items + count,
                   [](const gesture_hint& a, const gesture_hint& b) { return a.gap < b.gap; });
  // With no hints items stays null and `held` frees the block.
  if (count > 0) hints.items = held.take();
  hints.count = count;
  return hints;
}

void free_gesture_hints(gesture_hints hints) { std::free(hints.items); }

gesture_result recognize_angles(gesture_recognizer rec, const double* angles, int count,
                                int max_matches, double min_confidence) {
  // Freed on both paths below; the result owns its own block and outlives the state.
  lean_state state = init_lean_state(rec.model);
  gesture_result result{-1, 0, nullptr, 0};
  try {
    for (int i = 0; i < count; ++i) update(rec.model, &state, angles[i]);
    transition(rec.model, &state);
    result = read_gesture_result(rec, state.scores, state.num_states, max_matches, min_confidence);
  } catch (...) {
    free_lean_state(state);
    throw;
  }
  free_lean_state(state);
  return result;
}

gesture_result recognize_stroke(gesture_recognizer rec, const stroke_point* points, int num_points,
                                int angles, bool y_down, int max_matches, double min_confidence) {
  owned<double> values(angles > 0 ? angles : 0);
  const int count = stroke_angles(points, num_points, angles, y_down, values.block);
  return recognize_angles(rec, values.block, count, max_matches, min_confidence);
}

// ---- Learning from examples ---------------------------------------------------------------

char* angles_to_word(const double* angles, int count, double run_unit) {
  // Directions of the finite angles, then runs.
  char* word = nullptr;
  size_t used = 0;
  size_t room = 0;
  const double sector = travik_two_pi / 8;
  // Without a positive run_unit each run of equal directions becomes a single symbol, whatever its
  // length.
  const bool keep_length = run_unit > 0;
  auto put = [&](char symbol, long times) {
    for (long t = 0; t < times; ++t) {
      // Keeps a byte spare for the terminator written at the end.
      if (used + 2 > room) {
        room = room == 0 ? 32 : 2 * room;
        word = reallocate(word, room);
      }
      word[used++] = symbol;
    }
  };
  try {
    char run_symbol = '\0';
    long run = 0;
    // Goes one step past the last angle: that extra pass has the symbol '\0', which differs from
    // any direction and so writes out the final run.
    for (int i = 0; i <= count; ++i) {
      char symbol = '\0';
      if (i < count) {
        // Skipped without ending the run, so equal directions on both sides of a non-finite angle
        // still count as one run.
        if (!std::isfinite(angles[i])) continue;
        double turn = std::fmod(angles[i], travik_two_pi);
        // fmod keeps the sign of its argument, and a negative turn would give a negative index.
        if (turn < 0) turn += travik_two_pi;
        // Each sector is centred on its direction. 350 degrees gives 7.78 + 0.5, floor 8, and % 8
        // wraps it to 0, `R`; -90 degrees becomes 270, index 6, `D`.
        symbol = directions[static_cast<int>(std::floor(turn / sector + 0.5)) % 8];
      }
      if (symbol == run_symbol) {
        ++run;
        continue;
      }
      if (run > 0) {
        long times = 1;
        // With run_unit 3 a run of 7 gives 2 symbols, and a run of 1 rounds to 0 but is kept as 1,
        // so no direction drops out.
        if (keep_length) times = std::max(1L, std::lround(static_cast<double>(run) / run_unit));
        put(run_symbol, times);
      }
      run_symbol = symbol;
      run = 1;
    }
    // No finite angle was seen; the empty word still needs a block for its terminator.
    if (word == nullptr) word = allocate<char>(1);
  } catch (...) {
    std::free(word);
    throw;
  }
  word[used] = '\0';
  return word;
}

namespace {

// The angles of one example as `options` say, in *values (grown as needed;
// *room counts its doubles). Returns their number.
int example_angles(const gesture_example& example, learn_options options, owned<double>* values,
                   int* room) {
  // Written this way so that NaN also takes this branch. Here the block is not grown, so the
  // caller must have sized it for options.angles.
  if (!(options.spacing > 0)) {
    return stroke_angles(example.points, example.num_points, options.angles, options.y_down,
                         values->block);
  }
  stroke_tracker tracker = make_stroke_tracker(options.spacing, options.y_down);
  int count = 0;
  try {
    // The extra last pass collects what finish_stroke still yields after the final point.
    for (int i = 0; i <= example.num_points; ++i) {
      const int n = i < example.num_points ? add_stroke_point(&tracker, example.points[i])
                                           : finish_stroke(&tracker);
      // Compared by subtraction, as count + n could overflow before the check below.
      if (n > *room - count) {
        if (n > INT_MAX - count) throw std::bad_alloc();
        const int wanted = count + n;
        values->block = reallocate(values->block, wanted);
        *room = wanted;
      }
      if (n == 0) continue;  // no block yet, and memcpy takes no null pointer
      std::memcpy(values->block + count, tracker.angles, sizeof(double) * n);
      count += n;
    }
  } catch (...) {
    free_stroke_tracker(tracker);
    throw;
  }
  free_stroke_tracker(tracker);
  return count;
}

}  // namespace

gesture_set learn_gesture_set(const gesture_example* examples, int count, learn_options options) {
  gesture_set set = make_gesture_set();
  const bool tracked = options.spacing > 0;
  // Recorded only when examples are resampled to a fixed number of angles; with spacing in use it
  // stays 0.
  set.angles = !tracked && options.angles > 0 ? options.angles : 0;
  try {
    int room = set.angles;
    owned<double> values(room);
    for (int i = 0; i < count; ++i) {
      if (examples[i].gesture == nullptr) continue;
      // Added before the angles are known, so a gesture whose examples yield none is still in the
      // set, without words, and check_gesture_set reports it.
      const int g = add_gesture(&set, examples[i].gesture);
      const int n = example_angles(examples[i], options, &values, &room);
      if (n == 0) continue;
      owned<char> word;
      word.block = angles_to_word(values.block, n, options.run_unit);
      // Each example adds weight 1, so three examples with the same word leave one entry of weight
      // 3. The word is empty when no angle was finite.
      if (word[0] != '\0') add_gesture_word(&set, g, word.block, 1);
    }
  } catch (...) {
    free_gesture_set(set);
    throw;
  }
  return set;
}
