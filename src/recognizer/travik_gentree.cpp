#include "travik_gentree.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "common/alloc.h"

namespace {

// ---- Reading the dictionary file ------------------------------------------

// A word is read into a buffer with room for its terminating NUL.
constexpr int word_buffer_size = max_word_length + 1;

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

// The sum of the probabilities in index order, as normalize takes it.
double total_of(stringdist dist) {
  double total = 0;
  for (int i = 0; i < dist.count; ++i) total = total + dist.probs[i];
  return total;
}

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
               max_word_length);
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
  // Finite weights whose sum overflows would all normalise to 0.
  if (error != nullptr && error->message[0] == '\0' && !std::isfinite(total_of(dist)))
    describe(error, "probabilities add up to more than the largest double");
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
  const double total = total_of(dist);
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

// A last-in first-out list of malloc blocks. The tree's walks keep their
// path here rather than on the call stack: the longest word sets the depth.
template <typename T>
class work_stack {
 public:
  work_stack() = default;
  work_stack(const work_stack&) = delete;
  work_stack& operator=(const work_stack&) = delete;
  ~work_stack() { std::free(items_); }

  void push(const T& item) {
    if (size_ == room_) {
      room_ = room_ == 0 ? 64 : 2 * room_;
      items_ = reallocate(items_, room_);
    }
    items_[size_++] = item;
  }
  T& top() { return items_[size_ - 1]; }
  void pop() { --size_; }
  bool empty() const { return size_ == 0; }

 private:
  T* items_ = nullptr;
  size_t size_ = 0;
  size_t room_ = 0;
};

// Calls visit(node, depth) for `root` (depth 1) and every node below it, in
// pre-order.
template <typename Visit>
void walk_tree(prefix_tree* root, Visit visit) {
  struct place {
    prefix_tree* node;
    int depth;
  };
  work_stack<place> pending;
  pending.push(place{root, 1});
  while (!pending.empty()) {
    const place here = pending.top();
    pending.pop();
    visit(here.node, here.depth);
    // Pushed last to first, so the first child comes off next.
    for (int k = here.node->num_children - 1; k >= 0; --k)
      pending.push(place{&here.node->children[k], here.depth + 1});
  }
}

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

// Builds a subtree exactly as make_tree_helper defines it, without copying
// remainders and without recursion. The words of a node occupy one range of
// `entries`, in the order of the distribution; the words of each child form
// a subrange in the same order, so conditioning a child rescales that
// subrange in place. Nodes are made in pre-order, each taking its id before
// any node below it. The tallies live in one table for the whole build, and
// only the entries a node touched are cleared again.
class tree_builder {
 public:
  tree_builder(word_entry* entries, word_entry* spare, int* counter, char end)
      : entries_(entries), spare_(spare), counter_(counter), end_(end) {}

  // The subtree of the first `count` entries. When an allocation fails,
  // what was built is released before the failure goes on.
  prefix_tree build(int count, char symbol, int parent_id) {
    try {
      grow(count, symbol, parent_id);
    } catch (...) {
      free_tree(root_);
      throw;
    }
    return root_;
  }

 private:
  // Builds into root_, which is a tree that free_tree releases at every
  // moment.
  void grow(int count, char symbol, int parent_id) {
    prefix_tree* root = &root_;
    make_node(root, 0, count, symbol, parent_id);
    // The nodes whose children are still being built, deepest last.
    struct unfinished {
      prefix_tree* node;
      int next_child;
      int next_word;
    };
    work_stack<unfinished> path;
    path.push(unfinished{root, 0, 0});
    while (!path.empty()) {
      unfinished& top = path.top();
      prefix_tree* node = top.node;
      if (top.next_child == node->num_children) {
        path.pop();
        continue;
      }
      const int k = top.next_child++;
      const int first = top.next_word;
      // Until child k is made, child_ids[k] holds the number of its words.
      const int size = node->child_ids[k];
      top.next_word += size;
      prefix_tree* child = &node->children[k];
      const char child_symbol = node->child_chars[k];
      if (child_symbol == end_) {
        *child = make_leaf(counter_, end_, node->id);
      } else {
        // The total of the group is the tally just made: the same sum of
        // the same values in the same order.
        condition_group(first, first + size, node->child_probs[k]);
        make_node(child, first, first + size, child_symbol, node->id);
        path.push(unfinished{child, 0, first});
      }
      node->child_ids[k] = child->id;
    }
  }

  // Makes the node of the words entries[lo, hi) in *node, its children
  // still childless records, and groups the words by child.
  void make_node(prefix_tree* node, int lo, int hi, char symbol, int parent_id) {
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

    node->ch = symbol;
    node->id = (*counter_)++;
    node->parent = parent_id;
    try {
      allocate_arrays(node, num_children);
    } catch (...) {
      clear_tallies(num_children);
      throw;
    }
    for (int k = 0; k < num_children; ++k) {
      const unsigned char key = keys_[k];
      node->child_chars[k] = static_cast<char>(key);
      node->child_probs[k] = totals_[key];
      node->child_ids[k] = counts_[key];
      node->children[k] = prefix_tree{};
    }
    if (num_children > 1) group_by_key(lo, hi, num_children);
    clear_tallies(num_children);
  }

  // The four child arrays, all or none; num_children is set once they are
  // there, so that free_tree finds every block.
  static void allocate_arrays(prefix_tree* node, int num_children) {
    scoped_block<char> chars{allocate<char>(num_children)};
    scoped_block<prefix_tree> children{allocate<prefix_tree>(num_children)};
    scoped_block<double> probs{allocate<double>(num_children)};
    scoped_block<int> ids{allocate<int>(num_children)};
    node->child_chars = chars.data;
    node->children = children.data;
    node->child_probs = probs.data;
    node->child_ids = ids.data;
    chars.data = nullptr;
    children.data = nullptr;
    probs.data = nullptr;
    ids.data = nullptr;
    node->num_children = num_children;
  }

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

  void clear_tallies(int num_keys) {
    for (int k = 0; k < num_keys; ++k) {
      counts_[keys_[k]] = 0;
      totals_[keys_[k]] = 0;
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
  prefix_tree root_{};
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
  return builder.build(count, symbol, parent_id);
}

prefix_tree make_leaf(int* counter, char symbol, int parent_id) {
  prefix_tree leaf{};
  leaf.ch = symbol;
  leaf.id = (*counter)++;
  leaf.parent = parent_id;
  return leaf;
}

int count_nodes(prefix_tree node) {
  int total = 0;
  walk_tree(&node, [&](prefix_tree*, int) { ++total; });
  return total;
}

void index_tree(prefix_tree* node, prefix_tree** table) {
  if (node == nullptr) return;
  walk_tree(node, [&](prefix_tree* here, int) { table[here->id] = here; });
}

// Takes no memory, so that it cannot fail: the way back up is kept in the
// records being released. On the way down each node's side arrays go at
// once; its child_chars field then holds the address of its parent and its
// id field the next child to visit. A node's children array goes when its
// last child is done.
void free_tree(prefix_tree node) {
  if (node.num_children == 0) return;
  const auto enter = [](prefix_tree* here, prefix_tree* parent) {
    std::free(here->child_ids);
    std::free(here->child_chars);
    std::free(here->child_probs);
    here->child_chars = reinterpret_cast<char*>(parent);
    here->id = 0;
  };
  prefix_tree* here = &node;
  enter(here, nullptr);
  while (here != nullptr) {
    if (here->id < here->num_children) {
      prefix_tree* child = &here->children[here->id++];
      if (child->num_children == 0) continue;
      enter(child, here);
      here = child;
    } else {
      std::free(here->children);
      here = reinterpret_cast<prefix_tree*>(here->child_chars);
    }
  }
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

// The line prefix of the node being printed and of every node above it, one
// after the other in one buffer: each node's own prefix is the buffer's
// first bytes, up to a length of its own.
class prefix_buffer {
 public:
  explicit prefix_buffer(const char* prefix) { append(prefix, std::strlen(prefix)); }
  prefix_buffer(const prefix_buffer&) = delete;
  prefix_buffer& operator=(const prefix_buffer&) = delete;
  ~prefix_buffer() { std::free(text_); }

  size_t length() const { return length_; }

  // Cuts the buffer back to `length` bytes, then appends `size` bytes.
  void replace_after(size_t length, const char* bytes, size_t size) {
    length_ = length;
    append(bytes, size);
  }

  // The first `length` bytes as a string.
  const char* text(size_t length) {
    text_[length] = '\0';
    return text_;
  }

 private:
  void append(const char* bytes, size_t size) {
    if (length_ + size + 1 > room_) {
      room_ = std::max(2 * room_, length_ + size + 1);
      text_ = reallocate(text_, room_);
    }
    std::memcpy(text_ + length_, bytes, size);
    length_ += size;
  }

  char* text_ = nullptr;
  size_t length_ = 0;
  size_t room_ = 0;
};

}  // namespace

// Every line after the first of a node's subtree begins with the node's
// prefix; under an edge's segment the lines of the subtree it leads to carry
// blanks, with a bar in the first column while further siblings follow.
void print_tree(FILE* out, prefix_tree node, const char* prefix) {
  prefix_buffer lines(prefix);
  // The nodes being printed, deepest last: the prefix length of the node's
  // own lines and of its current child's.
  struct printing {
    const prefix_tree* node;
    int next_child;
    size_t prefix_length;
    size_t child_prefix_length;
  };
  work_stack<printing> path;
  path.push(printing{&node, 0, lines.length(), 0});
  while (!path.empty()) {
    printing& top = path.top();
    const prefix_tree& here = *top.node;
    if (here.num_children == 0) {
      std::fprintf(out, "%i\n", here.id);
      path.pop();
      continue;
    }
    // The subtree of the child before has been printed.
    if (top.next_child > 0 && top.next_child < here.num_children)
      std::fprintf(out, "%s\n", lines.text(top.child_prefix_length));
    if (top.next_child == here.num_children) {
      path.pop();
      continue;
    }
    const int i = top.next_child++;
    char head[16];
    if (i == 0)
      std::snprintf(head, sizeof head, "%i--", here.id);
    else
      std::snprintf(head, sizeof head, "+--");
    char* segment = format_string("%s(%c-%c, %1.2lf)->", head, here.ch, here.child_chars[i],
                                  here.child_probs[i]);
    if (i > 0) std::fprintf(out, "%s", lines.text(top.prefix_length));
    std::fprintf(out, "%s", segment);
    const size_t width = std::strlen(segment);
    std::memset(segment, ' ', width);
    segment[0] = i == here.num_children - 1 ? ' ' : '|';
    try {
      lines.replace_after(top.prefix_length, segment, width);
    } catch (...) {
      std::free(segment);
      throw;
    }
    std::free(segment);
    top.child_prefix_length = lines.length();
    path.push(printing{&here.children[i], 0, top.child_prefix_length, 0});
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
  int total = 0;
  walk_tree(&node, [&](prefix_tree* here, int) { total += here->num_children == 0; });
  return total;
}

int get_depth(prefix_tree node) {
  int deepest = 0;
  walk_tree(&node, [&](prefix_tree*, int depth) { deepest = std::max(deepest, depth); });
  return deepest;
}
