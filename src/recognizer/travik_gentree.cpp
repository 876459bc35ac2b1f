#include "travik_gentree.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "common/alloc.h"

namespace {

// ---- Reading the dictionary file ------------------------------------------

// A word is read into a buffer of this many bytes, so it has at most one
// byte less.
constexpr int word_buffer_size = 1000;

constexpr char end_symbol = '$';
constexpr char root_symbol = '^';

// White space as the C locale's formatted input skips it.
bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int skip_space(FILE* file) {
  int c = std::getc(file);
  while (c != EOF && is_space(c)) c = std::getc(file);
  return c;
}

enum class word_status { ok, missing, too_long };

// Reads one white-space delimited token as "%999s" would, recording its true
// length (a token may hold NUL bytes).
word_status read_word(FILE* file, char (&word)[word_buffer_size], int* length) {
  int c = skip_space(file);
  if (c == EOF) return word_status::missing;
  int n = 0;
  while (c != EOF && !is_space(c)) {
    if (n == word_buffer_size - 1) return word_status::too_long;
    word[n++] = static_cast<char>(c);
    c = std::getc(file);
  }
  word[n] = '\0';
  *length = n;
  if (c != EOF) std::ungetc(c, file);
  return word_status::ok;
}

bool is_direction_symbol(unsigned char byte) {
  return byte != '\0' && std::strchr("R9U7L1D3*^$", byte) != nullptr;
}

// The first byte of a token of `length` bytes that no dictionary word may
// hold, or -1 when every byte is a direction symbol.
int first_foreign_byte(const char* word, int length) {
  for (int i = 0; i < length; ++i)
    if (!is_direction_symbol(static_cast<unsigned char>(word[i])))
      return static_cast<unsigned char>(word[i]);
  return -1;
}

// `word` with every byte outside printable ASCII written as \xHH, so that a
// message stays one readable line.
void escape_word(const char* word, int length, char* out, size_t size) {
  size_t used = 0;
  for (int i = 0; i < length && used + 5 < size; ++i) {
    const unsigned char byte = static_cast<unsigned char>(word[i]);
    if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\')
      out[used++] = static_cast<char>(byte);
    else
      used += std::snprintf(out + used, size - used, "\\x%02x", byte);
  }
  out[used] = '\0';
}

void describe(load_error* error, const char* format, ...) {
  if (error == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(error->message, sizeof error->message, format, args);
  va_end(args);
}

stringdist empty_dist() { return stringdist{nullptr, nullptr, 0}; }

// Copies the first `length` bytes of `text` into a block of its own with a
// terminating NUL.
char* copy_string(const char* text, size_t length) {
  char* copy = allocate<char>(length + 1);
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// Appends one pair to `dist`, whose arrays hold `*room` entries; the arrays
// grow with the pairs that arrive, never by the announced count alone.
void append_pair(stringdist* dist, int* room, const char* word, double prob) {
  if (dist->count == *room) {
    const int grown = *room < 16 ? 16 : (*room > INT_MAX / 2 ? INT_MAX : *room * 2);
    dist->strings = reallocate(dist->strings, grown);
    dist->probs = reallocate(dist->probs, grown);
    *room = grown;
  }
  dist->strings[dist->count] = copy_string(word, std::strlen(word));
  dist->probs[dist->count] = prob;
  dist->count++;
}

// Trims both arrays to exactly `count` entries.
void fit_arrays(stringdist* dist) {
  if (dist->count == 0) {
    std::free(dist->strings);
    std::free(dist->probs);
    dist->strings = nullptr;
    dist->probs = nullptr;
    return;
  }
  dist->strings = reallocate(dist->strings, dist->count);
  dist->probs = reallocate(dist->probs, dist->count);
}

// The one dictionary parser. Reads pairs until the announced count or the
// first fault and returns the complete pairs read before it, normalised.
// When `error` is given the reading is strict: the fault is described there,
// and words with bytes outside the direction alphabet and probabilities that
// are not finite are faults too.
stringdist parse_dictionary(FILE* file, load_error* error) {
  int announced = 0;
  switch (read_count(file, &announced)) {
    case count_status::ok:
      break;
    case count_status::missing:
      describe(error, "word count is missing or not an integer");
      return empty_dist();
    case count_status::out_of_range:
      describe(error, "word count does not fit a 32-bit signed integer");
      return empty_dist();
  }
  stringdist dist = empty_dist();
  int room = 0;
  char word[word_buffer_size];
  for (int i = 0; i < announced; ++i) {
    const int pair = i + 1;
    int length = 0;
    const word_status status = read_word(file, word, &length);
    if (status == word_status::missing) {
      describe(error, "pair %d of %d: word is missing", pair, announced);
      break;
    }
    if (status == word_status::too_long) {
      describe(error, "pair %d of %d: word is longer than %d bytes", pair, announced,
               word_buffer_size - 1);
      break;
    }
    const int foreign = error != nullptr ? first_foreign_byte(word, length) : -1;
    if (foreign >= 0) {
      char shown[4 * word_buffer_size + 1];
      escape_word(word, length, shown, sizeof shown);
      describe(error,
               "pair %d of %d: word \"%s\" holds the byte 0x%02x, which is not a direction symbol "
               "(R 9 U 7 L 1 D 3 * ^ $)",
               pair, announced, shown, foreign);
      break;
    }
    double prob = 0;
    if (std::fscanf(file, "%lf", &prob) != 1) {
      describe(error, "pair %d of %d: probability is missing or not a number", pair, announced);
      break;
    }
    if (error != nullptr && !std::isfinite(prob)) {
      describe(error, "pair %d of %d: probability is not a finite number", pair, announced);
      break;
    }
    append_pair(&dist, &room, word, prob);
  }
  fit_arrays(&dist);
  normalize(dist);
  return dist;
}

}  // namespace

// ---- Word distributions ------------------------------------------------------

count_status read_count(FILE* file, int* count) {
  int c = skip_space(file);
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = std::getc(file);
  }
  int base = 10;
  bool any_digit = false;
  if (c == '0') {
    any_digit = true;
    base = 8;
    c = std::getc(file);
    if (c == 'x' || c == 'X') {
      base = 16;
      c = std::getc(file);
    }
  }
  // Accumulate with saturation: anything past 2^31 is out of range anyway.
  constexpr unsigned long long limit = 1ULL << 32;
  unsigned long long value = 0;
  for (;; c = std::getc(file)) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      break;
    if (digit >= base) break;
    any_digit = true;
    value = value * base + digit;
    if (value > limit) value = limit;
  }
  if (c != EOF) std::ungetc(c, file);
  if (!any_digit) return count_status::missing;
  if (negative ? value > 1ULL << 31 : value > INT_MAX) return count_status::out_of_range;
  *count = negative ? static_cast<int>(-static_cast<long long>(value)) : static_cast<int>(value);
  return count_status::ok;
}

stringdist read_stringdist(FILE* file) { return parse_dictionary(file, nullptr); }

stringdist get_dist_from_file(const char* path) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return empty_dist();
  const stringdist dist = read_stringdist(file);
  std::fclose(file);
  return dist;
}

bool read_dictionary(FILE* file, stringdist* dist, load_error* error) {
  load_error fault{};
  *dist = parse_dictionary(file, &fault);
  if (error != nullptr) *error = fault;
  if (fault.message[0] == '\0') return true;
  free_stringdist(*dist);
  *dist = empty_dist();
  return false;
}

void normalize(stringdist dist) {
  if (dist.count <= 0) return;
  double total = 0;
  for (int i = 0; i < dist.count; ++i) total = total + dist.probs[i];
  // A NaN total compares unequal to zero too, and spreads NaN.
  if (total != 0) {
    for (int i = 0; i < dist.count; ++i) dist.probs[i] = dist.probs[i] / total;
  } else {
    for (int i = 0; i < dist.count; ++i) dist.probs[i] = 1.0 / dist.count;
  }
}

stringdist conditional_stringdist(char symbol, stringdist dist) {
  const auto matches = [&](int k) {
    return dist.strings[k][0] != '\0' && dist.strings[k][0] == symbol;
  };
  int m = 0;
  for (int k = 0; k < dist.count; ++k)
    if (matches(k)) ++m;
  if (m == 0) return empty_dist();
  stringdist result{allocate<char*>(m), allocate<double>(m), m};
  int l = 0;
  for (int k = 0; k < dist.count; ++k) {
    if (!matches(k)) continue;
    result.probs[l] = dist.probs[k];
    const char* rest = dist.strings[k] + 1;
    result.strings[l] = copy_string(rest, std::strlen(rest));
    ++l;
  }
  normalize(result);
  return result;
}

void free_stringdist(stringdist dist) {
  for (int i = 0; i < dist.count; ++i) std::free(dist.strings[i]);
  std::free(dist.strings);
  std::free(dist.probs);
}

// ---- Prefix tree ----------------------------------------------------------------

namespace {

// One word on its way down the tree: the part not yet placed, and its
// probability given the prefix already placed.
struct word_entry {
  const char* rest;
  double prob;
};

// Releases a malloc block when the builder leaves, also by an exception.
template <typename T>
struct scoped_block {
  T* data;
  ~scoped_block() { std::free(data); }
};

// Builds a node and its subtree from the words below it, exactly as
// make_tree_helper defines it, without copying remainders. The words of a
// node occupy one range of `entries`, in the order of the distribution; the
// words of each child form a subrange in the same order, so conditioning a
// child rescales that subrange in place. The tallies live in one table for
// the whole build, and only the entries a node touched are cleared again.
class tree_builder {
 public:
  tree_builder(word_entry* entries, word_entry* spare, int* counter, char end)
      : entries_(entries), spare_(spare), counter_(counter), end_(end) {}

  prefix_tree build(int lo, int hi, char symbol, int parent_id) {
    // Tally by first byte, in word order; an empty remainder counts under
    // the end symbol.
    int num_children = 0;
    for (int i = lo; i < hi; ++i) {
      const unsigned char key = key_of(entries_[i]);
      if (counts_[key] == 0) keys_[num_children++] = key;
      counts_[key] += 1;
      totals_[key] += entries_[i].prob;
    }
    sort_keys(num_children);

    prefix_tree node{};
    node.ch = symbol;
    node.id = (*counter_)++;
    node.parent = parent_id;
    node.num_children = num_children;
    node.child_chars = allocate<char>(num_children);
    node.children = allocate<prefix_tree>(num_children);
    node.child_probs = allocate<double>(num_children);
    node.child_ids = allocate<int>(num_children);

    // Until child k is built, child_ids[k] holds the number of its words.
    for (int k = 0; k < num_children; ++k) {
      const unsigned char key = keys_[k];
      node.child_chars[k] = static_cast<char>(key);
      node.child_probs[k] = totals_[key];
      node.child_ids[k] = counts_[key];
    }
    if (num_children > 1) group_by_key(lo, hi, num_children);
    for (int k = 0; k < num_children; ++k) {
      counts_[keys_[k]] = 0;
      totals_[keys_[k]] = 0;
    }

    int first = lo;
    for (int k = 0; k < num_children; ++k) {
      const int size = node.child_ids[k];
      const char child_symbol = node.child_chars[k];
      if (child_symbol == end_) {
        node.children[k] = make_leaf(counter_, end_, node.id);
      } else {
        // The total of the group is the tally just made: the same sum of
        // the same values in the same order.
        condition_group(first, first + size, node.child_probs[k]);
        node.children[k] = build(first, first + size, child_symbol, node.id);
      }
      node.child_ids[k] = node.children[k].id;
      first += size;
    }
    return node;
  }

 private:
  unsigned char key_of(const word_entry& entry) const {
    const char first = entry.rest[0];
    return static_cast<unsigned char>(first != '\0' ? first : end_);
  }

  // A node has few distinct keys, so insertion sort is enough.
  void sort_keys(int n) {
    for (int i = 1; i < n; ++i) {
      const unsigned char key = keys_[i];
      int j = i;
      for (; j > 0 && keys_[j - 1] > key; --j) keys_[j] = keys_[j - 1];
      keys_[j] = key;
    }
  }

  // Reorders entries[lo, hi) stably into one run per key, in key order.
  void group_by_key(int lo, int hi, int num_keys) {
    int start = lo;
    for (int k = 0; k < num_keys; ++k) {
      const int count = counts_[keys_[k]];
      counts_[keys_[k]] = start;  // now the next free slot of the key's run
      start += count;
    }
    for (int i = lo; i < hi; ++i) spare_[counts_[key_of(entries_[i])]++] = entries_[i];
    std::memcpy(entries_ + lo, spare_ + lo, sizeof(word_entry) * static_cast<size_t>(hi - lo));
  }

  // What conditional_stringdist does to the words of one child: drop the
  // first byte and normalise by the total, uniform when it is exactly zero
  // (a NaN total compares unequal and spreads NaN).
  void condition_group(int lo, int hi, double total) {
    for (int i = lo; i < hi; ++i) entries_[i].rest += 1;
    if (total != 0) {
      for (int i = lo; i < hi; ++i) entries_[i].prob = entries_[i].prob / total;
    } else {
      const int count = hi - lo;
      for (int i = lo; i < hi; ++i) entries_[i].prob = 1.0 / count;
    }
  }

  word_entry* entries_;
  word_entry* spare_;
  int* counter_;
  char end_;
  int counts_[256] = {};
  double totals_[256] = {};
  unsigned char keys_[256] = {};
};

}  // namespace

prefix_tree make_prefix_tree(stringdist dist) {
  int counter = 0;
  return make_tree(dist, &counter, root_symbol, end_symbol);
}

prefix_tree make_tree(stringdist dist, int* counter, char root, char end) {
  return make_tree_helper(dist, counter, root, end, -1);
}

prefix_tree make_tree_helper(stringdist dist, int* counter, char symbol, char end, int parent_id) {
  const int count = dist.count > 0 ? dist.count : 0;
  scoped_block<word_entry> entries{allocate<word_entry>(count)};
  scoped_block<word_entry> spare{allocate<word_entry>(count)};
  for (int i = 0; i < count; ++i) entries.data[i] = word_entry{dist.strings[i], dist.probs[i]};
  tree_builder builder(entries.data, spare.data, counter, end);
  return builder.build(0, count, symbol, parent_id);
}

prefix_tree make_leaf(int* counter, char symbol, int parent_id) {
  prefix_tree leaf{};
  leaf.ch = symbol;
  leaf.id = (*counter)++;
  leaf.parent = parent_id;
  return leaf;
}

int count_nodes(prefix_tree node) {
  int total = 1;
  for (int k = 0; k < node.num_children; ++k) total += count_nodes(node.children[k]);
  return total;
}

void index_tree(prefix_tree* node, prefix_tree** table) {
  if (node == nullptr) return;
  table[node->id] = node;
  for (int k = 0; k < node->num_children; ++k) index_tree(&node->children[k], table);
}

void free_tree(prefix_tree node) {
  if (node.num_children == 0) return;
  for (int k = 0; k < node.num_children; ++k) free_tree(node.children[k]);
  std::free(node.children);
  std::free(node.child_ids);
  std::free(node.child_chars);
  std::free(node.child_probs);
}

// ---- Tree inspection --------------------------------------------------------------

namespace {

// Formats into a new block, as long as the text needs.
char* format_string(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  char* text = allocate<char>(static_cast<size_t>(length) + 1);
  std::vsnprintf(text, static_cast<size_t>(length) + 1, format, again);
  va_end(again);
  return text;
}

// The child to descend into towards `id`: the last child whose id is at most
// `id`, since a child's subtree holds the ids up to the next child's.
int child_towards(const prefix_tree& node, int id) {
  for (int k = 0; k + 1 < node.num_children; ++k)
    if (node.child_ids[k] <= id && node.child_ids[k + 1] > id) return k;
  return node.num_children - 1;
}

}  // namespace

void print_tree(FILE* out, prefix_tree node, const char* prefix) {
  if (node.num_children == 0) {
    std::fprintf(out, "%i\n", node.id);
    return;
  }
  for (int i = 0; i < node.num_children; ++i) {
    const bool last = i == node.num_children - 1;
    char head[16];
    if (i == 0)
      std::snprintf(head, sizeof head, "%i--", node.id);
    else
      std::snprintf(head, sizeof head, "+--");
    char* segment = format_string("%s(%c-%c, %1.2lf)->", head, node.ch, node.child_chars[i],
                                  node.child_probs[i]);
    if (i > 0) std::fprintf(out, "%s", prefix);
    std::fprintf(out, "%s", segment);
    // Under the segment the children's lines carry blanks, with a bar in its
    // first column while further siblings follow.
    const size_t width = std::strlen(segment);
    std::memset(segment, ' ', width);
    segment[0] = last ? ' ' : '|';
    char* child_prefix = format_string("%s%s", prefix, segment);
    std::free(segment);
    print_tree(out, node.children[i], child_prefix);
    if (!last) std::fprintf(out, "%s\n", child_prefix);
    std::free(child_prefix);
  }
}

void print_tree(FILE* out, prefix_tree node) { print_tree(out, node, ""); }

void print_tree(prefix_tree node) { print_tree(stdout, node, ""); }

prefix_tree get_node(prefix_tree node, int id) {
  while (node.id != id && node.num_children > 0) node = node.children[child_towards(node, id)];
  return node;
}

void get_string(prefix_tree node, int id, char* buffer, int size) {
  for (;;) {
    if (size < 1) return;
    if (size == 1 || node.id == id || node.num_children == 0) {
      *buffer = '\0';
      return;
    }
    const int k = child_towards(node, id);
    *buffer++ = node.child_chars[k];
    --size;
    node = node.children[k];
  }
}

int count_leaves(prefix_tree node) {
  if (node.num_children == 0) return 1;
  int total = 0;
  for (int k = 0; k < node.num_children; ++k) total += count_leaves(node.children[k]);
  return total;
}

int get_depth(prefix_tree node) {
  int deepest = 0;
  for (int k = 0; k < node.num_children; ++k) {
    const int depth = get_depth(node.children[k]);
    if (depth > deepest) deepest = depth;
  }
  return 1 + deepest;
}
