#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "set_builder.h"
#include "toolkit.h"
#include "travik_gesture.h"

// ---- Gesture sets --------------------------------------------------------------

gesture_set make_gesture_set() {
  return gesture_set{
      0,       nullptr, 0, nullptr, nullptr, nullptr, 0, default_none_weight, default_cost,
      nullptr, 0,       0, 0,       nullptr, 0};
}

int find_gesture(gesture_set set, const char* name) {
  for (int g = 0; g < set.num_gestures; ++g)
    if (std::strcmp(set.names[g], name) == 0) return g;
  return -1;
}

int add_gesture(gesture_set* set, const char* name) {
  const int found = find_gesture(*set, name);
  return found >= 0 ? found : append_gesture(set, name);
}

int add_gesture_word(gesture_set* set, int gesture, const char* word, double weight) {
  for (int k = 0; k < set->num_words; ++k) {
    if (set->gestures[k] == gesture && std::strcmp(set->words[k], word) == 0) {
      set->weights[k] += weight;
      return k;
    }
  }
  return append_word(set, gesture, word, weight);
}

namespace {

// Sets one entry of a per-gesture array whose unset entries are NaN,
// growing it to reach `gesture`.
void set_gesture_value(double** values, int* count, int gesture, double value) {
  if (gesture >= *count) {
    const int n = gesture + 1;
    *values = reallocate(*values, static_cast<size_t>(n));
    for (int g = *count; g < n; ++g) (*values)[g] = NAN;
    *count = n;
  }
  (*values)[gesture] = value;
}

// An entry of a per-gesture array, NaN where it is unset.
double gesture_value(const double* values, int count, int gesture) {
  return gesture >= 0 && gesture < count ? values[gesture] : NAN;
}

}  // namespace

void set_gesture_cost(gesture_set* set, int gesture, double cost) {
  set_gesture_value(&set->gesture_costs, &set->num_gesture_costs, gesture, cost);
}

double gesture_cost(gesture_set set, int gesture) {
  const double own = gesture_value(set.gesture_costs, set.num_gesture_costs, gesture);
  return std::isnan(own) ? set.cost : own;
}

void set_gesture_size(gesture_set* set, int gesture, double size) {
  set_gesture_value(&set->gesture_sizes, &set->num_gesture_sizes, gesture, size);
}

double gesture_size(gesture_set set, int gesture) {
  return gesture_value(set.gesture_sizes, set.num_gesture_sizes, gesture);
}

void free_gesture_set(gesture_set set) {
  for (int g = 0; g < set.num_gestures; ++g) std::free(set.names[g]);
  for (int k = 0; k < set.num_words; ++k) std::free(set.words[k]);
  std::free(set.names);
  std::free(set.words);
  std::free(set.weights);
  std::free(set.gestures);
  std::free(set.gesture_costs);
  std::free(set.gesture_sizes);
}

// ---- Gesture set file -------------------------------------------------------------

namespace {

static_assert(max_word_length == 999, "the messages name the longest word");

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

// The set-wide settings met so far, each allowed once.
struct settings_seen {
  bool angles;
  bool none;
  bool cost;
  bool proportions;
  bool tap;
};

// A setting that takes a number: the field it sets for the whole set and the
// flag of its having been met (null when it names a gesture always), the
// array and count it sets for a gesture it names (null when it never does),
// and what an error says it needs.
struct number_setting {
  const char* name;
  double gesture_set::*value;
  bool settings_seen::*seen;
  double* gesture_set::*per_gesture;
  int gesture_set::*num_per_gesture;
  const char* needs;
};

constexpr number_setting number_settings[] = {
    {"@none", &gesture_set::none_weight, &settings_seen::none, nullptr, nullptr, "one weight"},
    {"@cost", &gesture_set::cost, &settings_seen::cost, &gesture_set::gesture_costs,
     &gesture_set::num_gesture_costs, "a cost (or a gesture name and a cost)"},
    {"@proportions", &gesture_set::proportion_weight, &settings_seen::proportions, nullptr, nullptr,
     "one weight"},
    {"@tap", &gesture_set::tap_radius, &settings_seen::tap, nullptr, nullptr, "one radius"},
    {"@size", nullptr, nullptr, &gesture_set::gesture_sizes, &gesture_set::num_gesture_sizes,
     "a gesture name and a path length"},
};

const number_setting* find_number_setting(const char* name) {
  for (const number_setting& setting : number_settings)
    if (std::strcmp(setting.name, name) == 0) return &setting;
  return nullptr;
}

// Applies a line of the form "@none WEIGHT", "@proportions WEIGHT",
// "@tap RADIUS", "@cost [NAME] COST" or "@size NAME LENGTH".
bool apply_number_setting(const line_reader& reader, const number_setting& setting,
                          set_builder* builder, gesture_set* set, settings_seen* seen,
                          load_error* error) {
  const int n = reader.num_items;
  const int fewest = setting.value != nullptr ? 2 : 3;
  const int most = setting.per_gesture != nullptr ? 3 : 2;
  double value = 0;
  if (n < fewest || n > most || !parse_weight(reader.items[n - 1], &value)) {
    describe(error->message, "line %d: %s needs %s, a finite number >= 0", reader.number,
             setting.name, setting.needs);
    return false;
  }
  if (n == 3) {
    // A name on a word line cannot begin with @, so no gesture has such a name.
    if (reader.items[1][0] == '@') {
      describe(error->message, "line %d: gesture name \"%.100s\" begins with @", reader.number,
               reader.items[1]);
      return false;
    }
    const int gesture = builder->gesture(reader.items[1]);
    double*& values = set->*setting.per_gesture;
    int& count = set->*setting.num_per_gesture;
    if (!std::isnan(gesture_value(values, count, gesture))) {
      describe(error->message, "line %d: %s of \"%.100s\" given twice", reader.number, setting.name,
               reader.items[1]);
      return false;
    }
    set_gesture_value(&values, &count, gesture, value);
    return true;
  }
  if (seen->*setting.seen) {
    describe(error->message, "line %d: %s given twice", reader.number, setting.name);
    return false;
  }
  seen->*setting.seen = true;
  set->*setting.value = value;
  return true;
}

bool apply_setting(const line_reader& reader, set_builder* builder, gesture_set* set,
                   settings_seen* seen, load_error* error) {
  const char* setting = reader.items[0];
  if (const number_setting* number = find_number_setting(setting))
    return apply_number_setting(reader, *number, builder, set, seen, error);
  if (std::strcmp(setting, "@angles") != 0) {
    describe(error->message, "line %d: unknown setting \"%.100s\"", reader.number, setting);
    return false;
  }
  if (seen->angles) {
    describe(error->message, "line %d: @angles given twice", reader.number);
    return false;
  }
  if (reader.num_items != 2 || !parse_angles(reader.items[1], &set->angles)) {
    describe(error->message, "line %d: @angles needs one integer from 1 to %d", reader.number,
             max_angles_setting);
    return false;
  }
  seen->angles = true;
  return true;
}

// Applies one line; false with the fault described.
bool apply_line(const line_reader& reader, set_builder* builder, gesture_set* set,
                settings_seen* seen, load_error* error) {
  const int n = reader.num_items;
  if (n == 0) return true;
  const char* first = reader.items[0];
  if (first[0] == '@') return apply_setting(reader, builder, set, seen, error);
  if (n == 1) {
    describe(error->message, "line %d: gesture \"%.100s\" has no word", reader.number, first);
    return false;
  }
  if (n > 3) {
    describe(error->message, "line %d: more than a name, a word and a weight", reader.number);
    return false;
  }
  const char* word = reader.items[1];
  if (std::strlen(word) > static_cast<size_t>(max_word_length)) {
    describe(error->message, "line %d: word is longer than %d symbols", reader.number,
             max_word_length);
    return false;
  }
  double weight = 1;
  if (n == 3 && !parse_weight(reader.items[2], &weight)) {
    describe(error->message, "line %d: weight \"%.100s\" is not a finite number >= 0",
             reader.number, reader.items[2]);
    return false;
  }
  const int k = builder->word(builder->gesture(first), word, weight);
  if (!std::isfinite(set->weights[k])) {
    describe(error->message,
             "line %d: the weights of word \"%.100s\" of gesture \"%.100s\" add up to more "
             "than the largest double",
             reader.number, word, first);
    return false;
  }
  return true;
}

bool is_line_space(char c) { return c == '\n' || is_blank(static_cast<unsigned char>(c)); }

bool has_line_space(const char* text) {
  for (const char* p = text; *p != '\0'; ++p)
    if (is_line_space(*p)) return true;
  return false;
}

// What keeps name `name` from reading back as itself, or null.
const char* name_fault(const char* name) {
  if (name[0] == '\0') return "is empty";
  if (name[0] == '#' || name[0] == '@') return "begins with # or @";
  if (has_line_space(name)) return "holds white space";
  return nullptr;
}

// What keeps word `k` of `set` from reading back as itself, or null.
const char* word_fault(gesture_set set, int k) {
  const char* word = set.words[k];
  if (word[0] == '\0') return "is empty";
  if (word[0] == '#') return "begins with #";
  if (has_line_space(word)) return "holds white space";
  if (std::strlen(word) > static_cast<size_t>(max_word_length)) return "is longer than 999 symbols";
  if (!usable_weight(set.weights[k])) return "has a weight that is not a finite number >= 0";
  return nullptr;
}

// The first pair of entries that `same` says are equal, in an order that
// `less` sorts; false when there is none.
template <typename Less, typename Same>
bool find_twins(int count, Less less, Same same, int* a, int* b) {
  owned<int> order(count);
  for (int i = 0; i < count; ++i) order[i] = i;
  std::sort(order.block, order.block + count, less);
  for (int i = 1; i < count; ++i) {
    if (same(order[i - 1], order[i])) {
      *a = order[i - 1];
      *b = order[i];
      return true;
    }
  }
  return false;
}

bool has_own_cost(gesture_set set, int g) {
  return !std::isnan(gesture_value(set.gesture_costs, set.num_gesture_costs, g));
}

// Whether a line of gesture g's own cost or size can bring it in.
bool has_own_setting(gesture_set set, int g) {
  return has_own_cost(set, g) || !std::isnan(gesture_size(set, g));
}

bool writable(gesture_set set, char (&message)[256]) {
  if (set.angles < 0 || set.angles > max_angles_setting) {
    describe(message, "@angles %d is not from 1 to %d", set.angles, max_angles_setting);
    return false;
  }
  if (!usable_weight(set.none_weight) || !usable_weight(set.cost) ||
      !usable_weight(set.proportion_weight) || !usable_weight(set.tap_radius)) {
    describe(message,
             "the none weight, the cost, the proportion weight or the tap radius is not a finite "
             "number >= 0");
    return false;
  }
  for (int g = 0; g < set.num_gestures; ++g) {
    const double values[] = {gesture_value(set.gesture_costs, set.num_gesture_costs, g),
                             gesture_size(set, g)};
    const char* const what[] = {"cost", "size"};
    for (int i = 0; i < 2; ++i) {
      if (!std::isnan(values[i]) && !usable_weight(values[i])) {
        describe(message, "gesture \"%.100s\": the %s is not a finite number >= 0", set.names[g],
                 what[i]);
        return false;
      }
    }
  }
  for (int g = 0; g < set.num_gestures; ++g) {
    if (const char* fault = name_fault(set.names[g])) {
      describe(message, "gesture \"%.100s\": the name %s", set.names[g], fault);
      return false;
    }
  }
  int a = 0;
  int b = 0;
  const auto name_less = [&](int x, int y) { return std::strcmp(set.names[x], set.names[y]) < 0; };
  const auto same_name = [&](int x, int y) { return std::strcmp(set.names[x], set.names[y]) == 0; };
  if (find_twins(set.num_gestures, name_less, same_name, &a, &b)) {
    describe(message, "gestures %d and %d are both called \"%.100s\"", a, b, set.names[a]);
    return false;
  }
  // Reading numbers the gestures in the order they first come, with a word
  // or with a cost or size of their own (see write_gesture_set).
  int next_new = 0;
  for (int k = 0; k < set.num_words; ++k) {
    const int g = set.gestures[k];
    if (g < 0 || g >= set.num_gestures) {
      describe(message, "word %d belongs to no gesture", k);
      return false;
    }
    if (const char* fault = word_fault(set, k)) {
      describe(message, "gesture \"%.100s\": word \"%.100s\" %s", set.names[g], set.words[k],
               fault);
      return false;
    }
    for (; next_new < g; ++next_new) {
      if (!has_own_setting(set, next_new)) {
        describe(message, "gesture \"%.100s\" has a word before any of gesture \"%.100s\"",
                 set.names[g], set.names[next_new]);
        return false;
      }
    }
    if (g == next_new) ++next_new;
  }
  for (; next_new < set.num_gestures; ++next_new) {
    if (!has_own_setting(set, next_new)) {
      describe(message, "gesture \"%.100s\" has no word", set.names[next_new]);
      return false;
    }
  }
  const auto word_less = [&](int x, int y) {
    if (set.gestures[x] != set.gestures[y]) return set.gestures[x] < set.gestures[y];
    return std::strcmp(set.words[x], set.words[y]) < 0;
  };
  const auto same_word = [&](int x, int y) {
    return set.gestures[x] == set.gestures[y] && std::strcmp(set.words[x], set.words[y]) == 0;
  };
  if (find_twins(set.num_words, word_less, same_word, &a, &b)) {
    describe(message, "gesture \"%.100s\" has the word \"%.100s\" twice",
             set.names[set.gestures[a]], set.words[a]);
    return false;
  }
  return true;
}

// A setting whose line the writer leaves out: 0, as a set without the line
// reads. -0 is written, so that the set reads back bit for bit.
bool unset(double value) { return value == 0 && !std::signbit(value); }

}  // namespace

bool read_gesture_set(FILE* file, gesture_set* set, load_error* error) {
  *set = make_gesture_set();
  error->message[0] = '\0';
  line_reader reader{file, nullptr, 0, 0, 0, {}};
  settings_seen seen{false, false, false, false, false};
  bool ok = true;
  try {
    set_builder builder(set);
    while (ok && next_line(&reader)) ok = apply_line(reader, &builder, set, &seen, error);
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

bool gesture_set_writable(gesture_set set, load_error* error) {
  load_error fault{};
  const bool ok = writable(set, fault.message);
  if (error != nullptr) *error = fault;
  return ok;
}

bool write_gesture_set(FILE* out, gesture_set set) {
  if (!gesture_set_writable(set, nullptr)) return false;
  if (set.angles > 0) std::fprintf(out, "@angles %d\n", set.angles);
  if (set.none_weight != default_none_weight) std::fprintf(out, "@none %.17g\n", set.none_weight);
  if (set.cost != default_cost) std::fprintf(out, "@cost %.17g\n", set.cost);
  if (!unset(set.proportion_weight))
    std::fprintf(out, "@proportions %.17g\n", set.proportion_weight);
  if (!unset(set.tap_radius)) std::fprintf(out, "@tap %.17g\n", set.tap_radius);
  // Reading numbers the gestures in the order they first come. A gesture
  // that comes before the next word's gesture has no word yet and is brought
  // in by its own cost or size; every other gesture's follow the words.
  owned<bool> settings_written(set.num_gestures);
  for (int g = 0; g < set.num_gestures; ++g) settings_written[g] = false;
  const auto write_settings = [&](int g) {
    if (has_own_cost(set, g))
      std::fprintf(out, "@cost %s %.17g\n", set.names[g], set.gesture_costs[g]);
    const double size = gesture_size(set, g);
    if (!std::isnan(size)) std::fprintf(out, "@size %s %.17g\n", set.names[g], size);
    settings_written[g] = true;
  };
  int next_new = 0;
  for (int k = 0; k < set.num_words; ++k) {
    const int g = set.gestures[k];
    for (; next_new < g; ++next_new) write_settings(next_new);
    if (g == next_new) ++next_new;
    std::fprintf(out, "%s %s %.17g\n", set.names[g], set.words[k], set.weights[k]);
  }
  for (; next_new < set.num_gestures; ++next_new) write_settings(next_new);
  for (int g = 0; g < set.num_gestures; ++g)
    if (!settings_written[g]) write_settings(g);
  return std::ferror(out) == 0;
}
