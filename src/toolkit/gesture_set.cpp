#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "set_builder.h"
#include "toolkit.h"
#include "travik_gesture.h"

// ---- Gesture sets --------------------------------------------------------------

gesture_set make_gesture_set() {
  return gesture_set{
      0,       nullptr, 0, nullptr, nullptr, nullptr, 0, default_none_weight, default_cost,
      nullptr, 0,       0, 0};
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

void set_gesture_cost(gesture_set* set, int gesture, double cost) {
  if (gesture >= set->num_gesture_costs) {
    const int n = gesture + 1;
    set->gesture_costs = reallocate(set->gesture_costs, static_cast<size_t>(n));
    for (int g = set->num_gesture_costs; g < n; ++g) set->gesture_costs[g] = NAN;
    set->num_gesture_costs = n;
  }
  set->gesture_costs[gesture] = cost;
}

double gesture_cost(gesture_set set, int gesture) {
  if (gesture >= 0 && gesture < set.num_gesture_costs && !std::isnan(set.gesture_costs[gesture]))
    return set.gesture_costs[gesture];
  return set.cost;
}

void free_gesture_set(gesture_set set) {
  for (int g = 0; g < set.num_gestures; ++g) std::free(set.names[g]);
  for (int k = 0; k < set.num_words; ++k) std::free(set.words[k]);
  std::free(set.names);
  std::free(set.words);
  std::free(set.weights);
  std::free(set.gestures);
  std::free(set.gesture_costs);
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

// A setting that takes a number: the field it sets, the flag of its having
// been met, what an error says it needs, and whether it may name a gesture.
struct number_setting {
  const char* name;
  double gesture_set::*value;
  bool settings_seen::*seen;
  const char* needs;
  bool per_gesture;
};

constexpr number_setting number_settings[] = {
    {"@none", &gesture_set::none_weight, &settings_seen::none, "one weight", false},
    {"@cost", &gesture_set::cost, &settings_seen::cost, "a cost (or a gesture name and a cost)",
     true},
    {"@proportions", &gesture_set::proportion_weight, &settings_seen::proportions, "one weight",
     false},
    {"@tap", &gesture_set::tap_radius, &settings_seen::tap, "one radius", false},
};

const number_setting* find_number_setting(const char* name) {
  for (const number_setting& setting : number_settings)
    if (std::strcmp(setting.name, name) == 0) return &setting;
  return nullptr;
}

// Applies a line of the form "@none WEIGHT", "@proportions WEIGHT",
// "@tap RADIUS" or "@cost [NAME] COST".
bool apply_number_setting(const line_reader& reader, const number_setting& setting,
                          set_builder* builder, gesture_set* set, settings_seen* seen,
                          load_error* error) {
  const int n = reader.num_items;
  double value = 0;
  if (n < 2 || n > (setting.per_gesture ? 3 : 2) || !parse_weight(reader.items[n - 1], &value)) {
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
    if (gesture < set->num_gesture_costs && !std::isnan(set->gesture_costs[gesture])) {
      describe(error->message, "line %d: @cost of \"%.100s\" given twice", reader.number,
               reader.items[1]);
      return false;
    }
    set_gesture_cost(set, gesture, value);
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
  return g < set.num_gesture_costs && !std::isnan(set.gesture_costs[g]);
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
  for (int g = 0; g < set.num_gesture_costs && g < set.num_gestures; ++g) {
    if (!std::isnan(set.gesture_costs[g]) && !usable_weight(set.gesture_costs[g])) {
      describe(message, "gesture \"%.100s\": the cost is not a finite number >= 0", set.names[g]);
      return false;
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
  // or with a cost of their own (see write_gesture_set).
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
      if (!has_own_cost(set, next_new)) {
        describe(message, "gesture \"%.100s\" has a word before any of gesture \"%.100s\"",
                 set.names[g], set.names[next_new]);
        return false;
      }
    }
    if (g == next_new) ++next_new;
  }
  for (; next_new < set.num_gestures; ++next_new) {
    if (!has_own_cost(set, next_new)) {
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
  if (set.proportion_weight != 0) std::fprintf(out, "@proportions %.17g\n", set.proportion_weight);
  if (set.tap_radius != 0) std::fprintf(out, "@tap %.17g\n", set.tap_radius);
  // Reading numbers the gestures in the order they first come. A gesture
  // that comes before the next word's gesture has no word yet and is brought
  // in by its own cost; every other own cost follows the words.
  owned<bool> cost_written(set.num_gestures);
  for (int g = 0; g < set.num_gestures; ++g) cost_written[g] = false;
  const auto write_cost = [&](int g) {
    std::fprintf(out, "@cost %s %.17g\n", set.names[g], set.gesture_costs[g]);
    cost_written[g] = true;
  };
  int next_new = 0;
  for (int k = 0; k < set.num_words; ++k) {
    const int g = set.gestures[k];
    for (; next_new < g; ++next_new) write_cost(next_new);
    if (g == next_new) ++next_new;
    std::fprintf(out, "%s %s %.17g\n", set.names[g], set.words[k], set.weights[k]);
  }
  for (; next_new < set.num_gestures; ++next_new) write_cost(next_new);
  for (int g = 0; g < set.num_gestures; ++g)
    if (has_own_cost(set, g) && !cost_written[g]) write_cost(g);
  return std::ferror(out) == 0;
}
