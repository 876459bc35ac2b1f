// Word distributions, the dictionary readers, the prefix tree and its
// inspection.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "travik_gentree.h"
#include "written_out_tree.h"

namespace {

using namespace std::string_literals;

// Both serve as input weights and as expected results. NaN compares unequal to itself, so an
// expected value of kNaN has to go through ExpectDoubles, which tests for it with isnan; a plain
// EXPECT_EQ would fail even on a correct result.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- Helpers -------------------------------------------------------------

struct FileCloser {
  void operator()(FILE* file) const {
    if (file != nullptr) fclose(file);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A stream positioned at the start of exactly these bytes (NUL included).
File StreamOf(const std::string& text) {
  // A tmpfile is opened for update in binary mode and disappears when it is closed, so the File
  // returned here is the only handle a test needs to manage.
  File file(tmpfile());
  // ASSERT macros need a function returning void, so the helper records the failure and aborts;
  // returning a null stream would crash the reader under test instead and hide the cause.
  if (file == nullptr) {
    ADD_FAILURE() << "tmpfile failed";
    std::abort();
  }
  // Writing by length rather than as a C string keeps bytes after a NUL. The inputs with a NUL
  // inside a word, such as "1 R\0U 1", depend on it.
  fwrite(text.data(), 1, text.size(), file.get());
  // An update stream must be repositioned or flushed between writing and reading. The rewind does
  // both jobs: it pushes the text out and puts the reader at byte 0.
  rewind(file.get());
  return file;
}

// A file on disk holding `text`, removed again when the holder goes.
class TempPath {
 public:
  explicit TempPath(const std::string& text) {
    std::string name = testing::TempDir() + "/gentree_XXXXXX";
    // mkstemp replaces the six X characters in place, so it needs a writable, terminated buffer.
    // The final name is known only after the call, which is why path_ is filled from the buffer at
    // the end.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    int fd = mkstemp(buffer.data());
    if (fd < 0) {
      ADD_FAILURE() << "mkstemp failed";
      std::abort();
    }
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      ADD_FAILURE() << "write failed";
    }
    close(fd);
    path_ = buffer.data();
  }
  // The destructor unlinks the file, so a copy would remove it while the other holder still hands
  // out its path.
  TempPath(const TempPath&) = delete;
  TempPath& operator=(const TempPath&) = delete;
  ~TempPath() { unlink(path_.c_str()); }
  const char* c_str() const { return path_.c_str(); }

 private:
  std::string path_;
};

// Owns a distribution and releases it once.
struct Dist {
  stringdist d{nullptr, nullptr, 0};
  // The constructor takes over the arrays of `from`. The caller may go on reading its own copy of
  // the record while the Dist lives, but must not pass it to free_stringdist as well.
  explicit Dist(stringdist from) : d(from) {}
  // A copied record would point at the same blocks, and both destructors would free them.
  Dist(const Dist&) = delete;
  Dist& operator=(const Dist&) = delete;
  ~Dist() { free_stringdist(d); }
};

// Owns a tree built into a root record of its own.
struct Tree {
  prefix_tree t;
  // The root record is copied by value, yet its child arrays stay where they are. Node addresses
  // below the root therefore stay the same, while the root's own address becomes that of `t`.
  explicit Tree(prefix_tree from) : t(from) {}
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() { free_tree(t); }
};

using Words = std::vector<std::pair<std::string, double>>;

// A distribution built by hand, in malloc'd blocks the library may free.
stringdist MakeDist(const Words& words) {
  stringdist dist{nullptr, nullptr, static_cast<int>(words.size())};
  // With no words both arrays stay null, which avoids malloc(0) and gives the tests the same shape
  // they expect from the library for an empty distribution.
  if (words.empty()) return dist;
  dist.strings = static_cast<char**>(malloc(sizeof(char*) * words.size()));
  dist.probs = static_cast<double*>(malloc(sizeof(double) * words.size()));
  for (size_t i = 0; i < words.size(); ++i) {
    // Each word gets a block of its own, with one extra byte for the terminator that the memcpy
    // below brings along from c_str().
    dist.strings[i] = static_cast<char*>(malloc(words[i].first.size() + 1));
    memcpy(dist.strings[i], words[i].first.c_str(), words[i].first.size() + 1);
    dist.probs[i] = words[i].second;
  }
  return dist;
}

// The loop is bounded by the signed count, so zero or a negative count gives an empty list and the
// possibly null arrays are not touched. ProbsOf works the same way.
std::vector<std::string> WordsOf(const stringdist& dist) {
  std::vector<std::string> words;
  for (int i = 0; i < dist.count; ++i) words.emplace_back(dist.strings[i]);
  return words;
}

std::vector<double> ProbsOf(const stringdist& dist) {
  std::vector<double> probs;
  for (int i = 0; i < dist.count; ++i) probs.push_back(dist.probs[i]);
  return probs;
}

// Exact comparison; an expected NaN matches any NaN.
void ExpectDoubles(const std::vector<double>& actual, const std::vector<double>& expected) {
  // A fatal assertion leaves this helper but not the test that called it. Here it protects the
  // indexing below; callers that index afterwards need a check of their own.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << "entry " << i << " is " << actual[i];
    } else {
      // The comparison is exact, so expected values have to be written with the same operations
      // the library performs, for example 0.4 / (0.4 + 0.6) instead of 0.4. Zeros of either sign
      // compare equal, so -0.0 passes for 0.0.
      EXPECT_EQ(actual[i], expected[i]) << "entry " << i;
    }
  }
}

void ExpectDist(const stringdist& dist, const std::vector<std::string>& words,
                const std::vector<double>& probs) {
  ASSERT_EQ(dist.count, static_cast<int>(words.size()));
  EXPECT_EQ(WordsOf(dist), words);
  ExpectDoubles(ProbsOf(dist), probs);
}

enum class Loader { kStream, kPath, kChecked };
constexpr Loader kAllLoaders[] = {Loader::kStream, Loader::kPath, Loader::kChecked};
// The two readers that keep what they could read. Inputs that read_dictionary must refuse are run
// through these alone, because Load reports a refusal as a test failure.
constexpr Loader kLenientLoaders[] = {Loader::kStream, Loader::kPath};

const char* NameOf(Loader loader) {
  switch (loader) {
    case Loader::kStream:
      return "read_stringdist";
    case Loader::kPath:
      return "get_dist_from_file";
    case Loader::kChecked:
      return "read_dictionary";
  }
  return "?";
}

// Loads `text` through one of the three readers; the checked reader must
// accept it.
stringdist Load(Loader loader, const std::string& text) {
  switch (loader) {
    case Loader::kStream: {
      // The stream closes as soon as this case returns, so the distribution must own its words.
      // The path case has the same property: its file is unlinked before the caller looks at the
      // result.
      File file = StreamOf(text);
      return read_stringdist(file.get());
    }
    case Loader::kPath: {
      TempPath path(text);
      return get_dist_from_file(path.c_str());
    }
    case Loader::kChecked: {
      File file = StreamOf(text);
      // The count -7 and the message "stale" are values a correct reader does not leave behind.
      // After a success the message must be the empty string, so a reader that forgets to clear it
      // is caught.
      stringdist dist{nullptr, nullptr, -7};
      load_error error;
      strcpy(error.message, "stale");
      EXPECT_TRUE(read_dictionary(file.get(), &dist, &error)) << error.message;
      EXPECT_STREQ(error.message, "");
      return dist;
    }
  }
  return stringdist{nullptr, nullptr, 0};
}

// The checked reader on `text`; returns whether it accepted, with the result
// and message.
bool Check(const std::string& text, stringdist* dist, std::string* message) {
  File file = StreamOf(text);
  load_error error;
  // Both outputs start with recognisable leftovers. A test that finds count 0 and a fresh message
  // after a refusal therefore knows that the reader wrote them, and not that they happened to be
  // right beforehand.
  strcpy(error.message, "stale");
  *dist = stringdist{nullptr, nullptr, -7};
  bool ok = read_dictionary(file.get(), dist, &error);
  *message = error.message;
  return ok;
}

std::string Render(prefix_tree node, const char* prefix) {
  char* data = nullptr;
  size_t size = 0;
  // The stream grows its buffer as needed, so output of several megabytes fits. The data and size
  // variables are dependable only after a flush or close, hence the fclose before the string is
  // built, and the buffer must be freed by hand.
  FILE* out = open_memstream(&data, &size);
  if (out == nullptr) {
    ADD_FAILURE() << "open_memstream failed";
    return "";
  }
  // A null prefix selects the two-argument form of print_tree, so that form is tested as well as
  // the one with an explicit prefix.
  if (prefix == nullptr) {
    print_tree(out, node);
  } else {
    print_tree(out, node, prefix);
  }
  fclose(out);
  std::string text(data, size);
  free(data);
  return text;
}

std::string Render(prefix_tree node) { return Render(node, nullptr); }

std::string Fixed2(double value) {
  // The largest finite double has 309 digits before the point; with a sign, the point and two
  // decimals that makes 313 characters, so 512 bytes hold every value without truncation.
  char buffer[512];
  snprintf(buffer, sizeof buffer, "%1.2lf", value);
  return buffer;
}

std::vector<prefix_tree*> IndexOf(prefix_tree* root) {
  // The table has one slot per node and index_tree stores by id, so the ids must run from 0 to
  // count - 1. That holds for a tree from make_prefix_tree, but not for a subtree or for a tree
  // whose counter started elsewhere.
  std::vector<prefix_tree*> table(count_nodes(*root), nullptr);
  index_tree(root, table.data());
  return table;
}

std::string PathTo(prefix_tree root, int id) {
  // The buffer is filled with 'x' so that a missing terminator would show up as extra characters.
  // Paths longer than 4095 symbols come back cut, so callers ask only for short ones.
  std::vector<char> buffer(4096, 'x');
  get_string(root, id, buffer.data(), static_cast<int>(buffer.size()));
  return buffer.data();
}

// The dictionary RU 0.5, RD 0.25, L 0.25, and R 0.4, RU 0.6.
Words Example3() { return {{"RU", 0.5}, {"RD", 0.25}, {"L", 0.25}}; }
Words Example2() { return {{"R", 0.4}, {"RU", 0.6}}; }

// One node as expected: an empty `chars` means a leaf.
struct Row {
  int id;
  char ch;
  int parent;
  // The symbols of the children in ascending unsigned byte order; `ids` and `probs` run parallel
  // to it. Its length is also the expected number of children.
  std::string chars;
  std::vector<int> ids;
  std::vector<double> probs;
};

std::vector<Row> Example3Rows() {
  return {
      {0, '^', -1, "LR", {1, 3}, {0.25, 0.75}},
      {1, 'L', 0, "$", {2}, {1.0}},
      {2, '$', 1, "", {}, {}},
      {3, 'R', 0, "DU", {4, 6}, {1.0 / 3, 2.0 / 3}},
      {4, 'D', 3, "$", {5}, {1.0}},
      {5, '$', 4, "", {}, {}},
      {6, 'U', 3, "$", {7}, {1.0}},
      {7, '$', 6, "", {}, {}},
  };
}

// Checks `node` against `row`, its ids and parent shifted by `offset` (the
// root's parent -1 stays).
void ExpectNode(const prefix_tree& node, const Row& row, int offset = 0) {
  SCOPED_TRACE("node " + std::to_string(row.id + offset));
  EXPECT_EQ(node.ch, row.ch);
  EXPECT_EQ(node.id, row.id + offset);
  EXPECT_EQ(node.parent, row.parent < 0 ? row.parent : row.parent + offset);
  // This has to be fatal: the comparisons below read num_children entries from each array, and a
  // wrong count would run past their ends.
  ASSERT_EQ(node.num_children, static_cast<int>(row.chars.size()));
  // A leaf must have all four array pointers null, not just a child count of zero.
  if (row.chars.empty()) {
    EXPECT_EQ(node.child_chars, nullptr);
    EXPECT_EQ(node.child_ids, nullptr);
    EXPECT_EQ(node.children, nullptr);
    EXPECT_EQ(node.child_probs, nullptr);
    return;
  }
  EXPECT_EQ(std::string(node.child_chars, node.num_children), row.chars);
  std::vector<int> ids(node.child_ids, node.child_ids + node.num_children);
  std::vector<int> expected_ids;
  for (int id : row.ids) expected_ids.push_back(id + offset);
  EXPECT_EQ(ids, expected_ids);
  ExpectDoubles(std::vector<double>(node.child_probs, node.child_probs + node.num_children),
                row.probs);
  // A child's id and symbol are stored twice, in the parent's arrays and in the child's own
  // record. Code may read either, so the two must agree.
  for (int k = 0; k < node.num_children; ++k) {
    EXPECT_EQ(node.children[k].id, node.child_ids[k]);
    EXPECT_EQ(node.children[k].ch, node.child_chars[k]);
  }
}

void ExpectTree(prefix_tree root, const std::vector<Row>& rows, int offset = 0) {
  // The node count is checked before index_tree runs, because the table is sized from the expected
  // rows and a larger tree would write beyond it.
  ASSERT_EQ(count_nodes(root), static_cast<int>(rows.size()));
  // The first `offset` slots stay null and unused, so a node's id can serve directly as its index.
  // With 8 rows and an offset of 10 the table would have 18 slots for the ids 10 to 17.
  std::vector<prefix_tree*> table(rows.size() + offset, nullptr);
  index_tree(&root, table.data());
  for (const Row& row : rows) {
    ASSERT_NE(table[row.id + offset], nullptr) << "id " << row.id + offset;
    ExpectNode(*table[row.id + offset], row, offset);
  }
}

std::string Repeat(char c, int n) { return std::string(n, c); }

// ---- Loading ---------------------------------------------------------------

TEST(LoadDictionary, NormalisesTheWeights) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
    std::vector<double> probs;
  };
  // Weights are divided by their sum: 007 and 1 give 7/8 and 1/8, and 0.5e1 and 15E-1 give 5 and
  // 1.5 over 6.5. When the sum is zero, as with three zeros or with 1 and -1, every entry gets
  // 1/count instead. The words keep the order of the file.
  const Case cases[] = {
      {"2\nR 1\nU 3\n", {"R", "U"}, {0.25, 0.75}},
      {"3\nRU 0.5\nRD 0.25\nL 0.25\n", {"RU", "RD", "L"}, {0.5, 0.25, 0.25}},
      {"3 R 0 U 0 L 0", {"R", "U", "L"}, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
      {"2 R 1 U -1", {"R", "U"}, {0.5, 0.5}},
      // A repeated word stays two entries with their own weights.
      {"2 RU 1 RU 3", {"RU", "RU"}, {0.25, 0.75}},
      // Weights are decimal numbers: a leading zero is no octal prefix.
      {"2 R 007 U 1", {"R", "U"}, {0.875, 0.125}},
      {"2 R 0.5e1 U 15E-1", {"R", "U"}, {5.0 / 6.5, 1.5 / 6.5}},
      {"2 R +.5 U 1.", {"R", "U"}, {0.5 / 1.5, 1.0 / 1.5}},
  };
  for (Loader loader : kAllLoaders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(loader)) + " on \"" + c.text + "\"");
      Dist dist(Load(loader, c.text));
      ExpectDist(dist.d, c.words, c.probs);
    }
  }
  // Finite but huge: the total overflows, so every weight becomes 0 (the
  // checked reader refuses such a file).
  for (Loader loader : {Loader::kStream, Loader::kPath}) {
    SCOPED_TRACE(NameOf(loader));
    Dist dist(Load(loader, "2 R 1e308 U 1e308"));
    ExpectDist(dist.d, {"R", "U"}, {0.0, 0.0});
  }
}

TEST(LoadDictionary, CountNotations) {
  // Twenty pairs follow every count, so a count read in the wrong base shows.
  std::string pairs;
  std::vector<std::string> all;
  const char symbols[] = "R9U7L1D3";
  for (int i = 0; i < 20; ++i) {
    // Index i is written as two digits in base 8: 0 gives "RR", 1 gives "9R", 8 gives "R9" and 19
    // gives "7U". The twenty words are therefore distinct, and all use symbols the checked reader
    // accepts.
    std::string word = {symbols[i % 8], symbols[i / 8]};
    all.push_back(word);
    pairs += " " + word + " 1";
  }
  struct Case {
    const char* count;
    int expected;
  };
  // The count follows C integer notation, unlike the weights: 010 is octal 8 and 0x10 is 16. Read
  // as decimal, 010 would load ten words. All pairs weigh 1, so n loaded words have 1/n each.
  const Case cases[] = {{"3", 3}, {"+3", 3}, {"010", 8}, {"0x10", 16}, {"0X10", 16}, {"0xa", 10}};
  for (Loader loader : kAllLoaders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(loader)) + " count " + c.count);
      Dist dist(Load(loader, std::string(c.count) + pairs));
      std::vector<std::string> words(all.begin(), all.begin() + c.expected);
      ExpectDist(dist.d, words, std::vector<double>(c.expected, 1.0 / c.expected));
    }
  }
}

TEST(LoadDictionary, LayoutDoesNotMatter) {
  // Any run of white space separates two tokens, including vertical tabs, form feeds and carriage
  // returns, and line ends have no meaning of their own: a word and its weight may stand on
  // different lines.
  const std::string layouts[] = {
      "3\nRU 0.5\nRD 0.25\nL 0.25\n",
      "3 RU 0.5 RD 0.25 L 0.25",
      "  \n\t3\r\n\vRU\t0.5\fRD\r0.25\n\n\nL   0.25   \n\n",
      "3\nRU\n0.5\nRD\n0.25\nL\n0.25",
      // More pairs than announced: the rest is ignored.
      "3 RU 0.5 RD 0.25 L 0.25 U 7 D 9\n",
  };
  for (Loader loader : kAllLoaders) {
    for (const std::string& text : layouts) {
      SCOPED_TRACE(std::string(NameOf(loader)) + " on \"" + text + "\"");
      Dist dist(Load(loader, text));
      ExpectDist(dist.d, {"RU", "RD", "L"}, {0.5, 0.25, 0.25});
    }
  }
}

TEST(LoadDictionary, StopsAfterTheLastAnnouncedPair) {
  File lenient = StreamOf("2 R 1 U 1 L 1");
  Dist loaded(read_stringdist(lenient.get()));
  ExpectDist(loaded.d, {"R", "U"}, {0.5, 0.5});
  char next[8] = "";
  // Reading the next token from the same stream shows where the reader stopped. It must not
  // consume the word after the last announced pair; the width 7 leaves room for the terminator in
  // the 8-byte buffer.
  ASSERT_EQ(fscanf(lenient.get(), "%7s", next), 1);
  EXPECT_STREQ(next, "L");

  File checked = StreamOf("2 R 1 U 1 L 1");
  stringdist dist{nullptr, nullptr, 0};
  load_error error;
  ASSERT_TRUE(read_dictionary(checked.get(), &dist, &error)) << error.message;
  // Ownership passes to the holder only once the reader has accepted. `dist` then remains usable
  // as a second view of the same arrays, and only `owned` releases them.
  Dist owned(dist);
  ExpectDist(dist, {"R", "U"}, {0.5, 0.5});
  ASSERT_EQ(fscanf(checked.get(), "%7s", next), 1);
  EXPECT_STREQ(next, "L");
}

TEST(LoadDictionary, WordsUpTo999BytesAreStoredWhole) {
  // The weights 1, 1 and 2 give 0.25, 0.25 and 0.5. 999 bytes is the longest word the readers
  // take; the tests for malformed input use 1000 to show the other side of the limit.
  const std::string longest = Repeat('9', 999);
  const std::string text = "3 R 1 RUL 1 " + longest + " 2";
  for (Loader loader : kAllLoaders) {
    SCOPED_TRACE(NameOf(loader));
    Dist dist(Load(loader, text));
    ExpectDist(dist.d, {"R", "RUL", longest}, {0.25, 0.25, 0.5});
    // ExpectDist returns only from itself when the count is wrong, so this check keeps the lines
    // below from indexing words that do not exist.
    if (dist.d.count != 3) continue;
    EXPECT_EQ(strlen(dist.d.strings[2]), 999u);
    // Every word needs storage of its own; a reader that stored its scratch buffer for each entry
    // would repeat one pointer.
    EXPECT_NE(dist.d.strings[0], dist.d.strings[1]);
    EXPECT_NE(dist.d.strings[1], dist.d.strings[2]);
  }
}

TEST(LoadDictionary, UnopenablePathGivesTheEmptyDistribution) {
  stringdist dist = get_dist_from_file("/nonexistent-travik-dir/words.txt");
  EXPECT_EQ(dist.count, 0);
  EXPECT_EQ(dist.strings, nullptr);
  EXPECT_EQ(dist.probs, nullptr);
  // Releasing the empty result must be harmless, so callers can free whatever get_dist_from_file
  // returns without looking at it first.
  free_stringdist(dist);

  // A directory opens but yields no count.
  Dist directory(get_dist_from_file(testing::TempDir().c_str()));
  EXPECT_EQ(directory.d.count, 0);
}

TEST(ReadStringdist, AcceptsAnyByteButWhiteSpace) {
  // Control characters, bytes above 127, lower-case letters and symbols with a meaning in the tree
  // all pass here, while read_dictionary refuses a word with a byte outside its alphabet.
  const std::string text = "4 R\x01\x7f 1 \x80\xff 1 a^$b 1 r#! 1";
  for (Loader loader : kLenientLoaders) {
    SCOPED_TRACE(NameOf(loader));
    Dist dist(Load(loader, text));
    ExpectDist(dist.d, {"R\x01\x7f", "\x80\xff", "a^$b", "r#!"}, {0.25, 0.25, 0.25, 0.25});
  }
}

TEST(ReadStringdist, MalformedFileKeepsTheCompletePairsBeforeTheFault) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
    std::vector<double> probs;
  };
  // Reading stops at the first fault, and the weights of the complete pairs before it are then
  // normalised among themselves. In "3 R 1 U x L 1" the weight x is no number, so U is dropped, L
  // is not reached, and R alone gets 1.0. The resulting count is the number of pairs kept, not the
  // number announced.
  const Case cases[] = {
      {"", {}, {}},
      {"   \n", {}, {}},
      {"R 1 U 1", {}, {}},
      {"3 R 1 U", {"R"}, {1.0}},
      {"3 R 1 U x L 1", {"R"}, {1.0}},
      {"3 R 1 U 3", {"R", "U"}, {0.25, 0.75}},
      // A word over 999 bytes is a fault, read without overflowing.
      {"2 R 1 " + Repeat('U', 1000) + " 1", {"R"}, {1.0}},
      {"1 " + Repeat('U', 5000) + " 1", {}, {}},
      // A huge count in a short file: no allocation by the count up front.
      {"2147483647 R 1 U 3", {"R", "U"}, {0.25, 0.75}},
  };
  for (Loader loader : kLenientLoaders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(loader)) + " on \"" + c.text.substr(0, 40) + "\"");
      Dist dist(Load(loader, c.text));
      ExpectDist(dist.d, c.words, c.probs);
    }
  }
}

TEST(ReadStringdist, NonFiniteWeightsGoThroughTheNormalisation) {
  struct Case {
    const char* text;
    std::vector<double> probs;
  };
  // The results follow from dividing by the sum. With inf and 1 the sum is inf, so inf / inf is
  // NaN and 1 / inf is 0. With -inf the second result is -0.0, which compares equal to 0.0.
  // Opposite infinities sum to NaN and spoil both entries, and 1e400 is too large for a double and
  // reads as inf.
  const Case cases[] = {
      {"2 R nan U 1", {kNaN, kNaN}},  {"2 R inf U 1", {kNaN, 0.0}},
      {"2 R -inf U 1", {kNaN, 0.0}},  {"2 R infinity U -inf", {kNaN, kNaN}},
      {"2 R 1e400 U 1", {kNaN, 0.0}},
  };
  for (Loader loader : kLenientLoaders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(loader)) + " on \"" + c.text + "\"");
      Dist dist(Load(loader, c.text));
      ExpectDist(dist.d, {"R", "U"}, c.probs);
    }
  }
}

TEST(ReadCount, ReadsLikePercentIWithoutTruncation) {
  struct Case {
    std::string text;
    count_status status;
    int value;
  };
  // The sign counts when the range is checked: 2147483648 is too large, but -2147483648 is exactly
  // INT_MIN. Values that would look plausible after truncation to 32 bits must be reported as
  // well: 4294967297 would become 1 and 0xffffffff would become -1. A sign has to be followed
  // directly by a digit, so "+ 3" counts as missing.
  const Case cases[] = {
      {"3", count_status::ok, 3},
      {"+3", count_status::ok, 3},
      {"-3", count_status::ok, -3},
      {"0", count_status::ok, 0},
      {"-0", count_status::ok, 0},
      {"010", count_status::ok, 8},
      {"0x10", count_status::ok, 16},
      {"0X1f", count_status::ok, 31},
      {"-0x10", count_status::ok, -16},
      {" \t\n 7\n", count_status::ok, 7},
      {"12abc", count_status::ok, 12},
      // Octal stops at the first digit that is not octal.
      {"08", count_status::ok, 0},
      {"2147483647", count_status::ok, INT_MAX},
      {"-2147483648", count_status::ok, INT_MIN},
      {"0x7fffffff", count_status::ok, INT_MAX},
      {"017777777777", count_status::ok, INT_MAX},
      {"2147483648", count_status::out_of_range, 0},
      {"-2147483649", count_status::out_of_range, 0},
      {"4294967297", count_status::out_of_range, 0},
      {"99999999999", count_status::out_of_range, 0},
      {"0x80000000", count_status::out_of_range, 0},
      {"0xffffffff", count_status::out_of_range, 0},
      {"020000000000", count_status::out_of_range, 0},
      {"123456789012345678901234567890", count_status::out_of_range, 0},
      {"", count_status::missing, 0},
      {"  \n\t", count_status::missing, 0},
      {"x", count_status::missing, 0},
      {"R 1", count_status::missing, 0},
      {"-", count_status::missing, 0},
      {"+ 3", count_status::missing, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    File file = StreamOf(c.text);
    // 777 stands for a caller's old value. On any status other than ok the output must be left
    // untouched, which the second expectation checks.
    int count = 777;
    EXPECT_EQ(read_count(file.get(), &count), c.status);
    EXPECT_EQ(count, c.status == count_status::ok ? c.value : 777);
  }
}

TEST(ReadCount, LeavesTheFollowingTokenInTheStream) {
  File file = StreamOf("0x1f RU 1");
  int count = 0;
  // The hexadecimal digits end at the blank, so 0x1f gives 31 and the word that follows is still
  // there for the next read.
  ASSERT_EQ(read_count(file.get(), &count), count_status::ok);
  EXPECT_EQ(count, 31);
  char next[8] = "";
  ASSERT_EQ(fscanf(file.get(), "%7s", next), 1);
  EXPECT_STREQ(next, "RU");
}

TEST(ReadDictionary, RefusesMalformedInputAndNamesThePair) {
  struct Case {
    std::string text;
    int pair;  // the pair the message names; 0 when the count is at fault
  };
  // Pairs are numbered from 1. In "2 R 1" the second pair is missing altogether, in "2 R 1 U" it
  // lacks its weight, and both are reported as pair 2. Three weights of 1e308, 1e308 and -1e308
  // are refused although their exact sum is finite, because the running total has already become
  // infinite after the second.
  const Case cases[] = {
      {"", 0},
      {"  \n", 0},
      {"R 1", 0},
      {"3.5 R 1", 0},
      {"4294967297 R 1", 0},
      {"99999999999 R 1", 0},
      {"-2147483649", 0},
      {"2 R 1", 2},
      {"2 R 1 U", 2},
      {"2 R 1 U x", 2},
      {"3 R 1 U 1 L", 3},
      {"2 R nan U 1", 1},
      {"2 R 1 U -nan", 2},
      {"2 R inf U 1", 1},
      {"2 R 1 U -infinity", 2},
      {"2 R 1 U 1e400", 2},
      // Regression: finite weights whose sum overflows normalised to all 0.
      {"2 RU 1e308 RD 1e308", 0},
      {"3 R 1e308 U 1e308 D -1e308", 0},
      {"2 R 1 " + Repeat('U', 1000) + " 1", 2},
      {"1 " + Repeat('U', 5000) + " 1", 1},
      {"2 R 1 RX 1", 2},
      {"1 r 1", 1},
      {"1 R\x80 1", 1},
      {"1 R\xff 1", 1},
      {"2 R 1 U\x01 1", 2},
      {"1 R\0U 1"s, 1},
      {"1 \0 1"s, 1},
      // Every byte of the word is checked, also after an end symbol.
      {"1 R$x 1", 1},
      {"1 R$\x80 1", 1},
      // A huge count in a short file fails at the first missing pair.
      {"2147483647 R 1 U 3", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text.substr(0, 40) + "\"");
    stringdist dist;
    std::string message;
    EXPECT_FALSE(Check(c.text, &dist, &message));
    // A refusal must leave an empty distribution instead of the pairs read so far, and that result
    // must still be acceptable to free_stringdist below.
    EXPECT_EQ(dist.count, 0);
    EXPECT_FALSE(message.empty());
    // Where no single pair is at fault, as with a bad count or an overflowing total, only the
    // presence of a message is required and its wording stays free.
    if (c.pair > 0) {
      EXPECT_NE(message.find("pair " + std::to_string(c.pair)), std::string::npos) << message;
    }
    free_stringdist(dist);
  }
}

TEST(ReadDictionary, AcceptsTheWholeAlphabetAndNonPositiveCounts) {
  stringdist dist;
  std::string message;
  ASSERT_TRUE(Check("2 R9U7L1D3*^$ 1 $ 3", &dist, &message)) << message;
  EXPECT_EQ(message, "");
  ExpectDist(dist, {"R9U7L1D3*^$", "$"}, {0.25, 0.75});
  free_stringdist(dist);

  // A count of zero or less is accepted and no pair is read. The test asks only for a count that
  // is not positive, so the reader may store either 0 or the negative number.
  for (const char* text : {"0", "0 R 1", "-4 R 1", "-2147483648"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(Check(text, &dist, &message)) << message;
    EXPECT_EQ(message, "");
    EXPECT_LE(dist.count, 0);
    // Check overwrites the record on every call, so each result has to be released before the next
    // round.
    free_stringdist(dist);
  }
}

// ---- Normalisation and conditioning --------------------------------------

TEST(Normalize, RescalesByTheTotal) {
  struct Case {
    std::vector<double> in;
    std::vector<double> out;
  };
  // Each entry is divided by the plain sum, also when entries are negative: 1e308, -1e308 and 2
  // sum to 2 and are halved. The denormal weights 1e-320 still sum to something above zero and are
  // divided normally; they give 0.5 each just as a zero total would.
  const Case cases[] = {
      {{1, 3}, {0.25, 0.75}},
      {{0.5, 0.25, 0.25}, {0.5, 0.25, 0.25}},
      {{2, 2, 4}, {0.25, 0.25, 0.5}},
      {{7}, {1.0}},
      {{0, 0, 0}, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
      {{1, -1}, {0.5, 0.5}},
      // A total of zero of either sign makes the distribution uniform.
      {{0.0, -0.0}, {0.5, 0.5}},
      {{-0.0, -0.0}, {0.5, 0.5}},
      {{1e-320, 1e-320}, {0.5, 0.5}},
      {{kNaN, 1}, {kNaN, kNaN}},
      {{1, kNaN}, {kNaN, kNaN}},
      {{kInf, 1}, {kNaN, 0.0}},
      {{-kInf, 1}, {kNaN, -0.0}},
      {{kInf, -kInf}, {kNaN, kNaN}},
      {{1e308, 1e308}, {0.0, 0.0}},
      {{1e308, -1e308, 2}, {1e308 / 2, -1e308 / 2, 1.0}},
  };
  for (const Case& c : cases) {
    std::vector<double> probs = c.in;
    // A borrowed view without words: normalize works on the weights alone, so a null `strings`
    // must be acceptable. The vector keeps ownership, and the view is not freed.
    stringdist view{nullptr, probs.data(), static_cast<int>(probs.size())};
    normalize(view);
    SCOPED_TRACE(testing::PrintToString(c.in));
    ExpectDoubles(probs, c.out);
  }
}

TEST(Normalize, SumsInIndexOrder) {
  // 1 + 1e16 rounds back to 1e16, so the running total ends at exactly zero
  // and the distribution becomes uniform; summed backwards or with
  // compensation the total would be 1.
  std::vector<double> probs = {1, 1e16, -1e16};
  normalize(stringdist{nullptr, probs.data(), 3});
  ExpectDoubles(probs, {1.0 / 3, 1.0 / 3, 1.0 / 3});
}

TEST(Normalize, NonPositiveCountChangesNothing) {
  normalize(stringdist{nullptr, nullptr, 0});
  normalize(stringdist{nullptr, nullptr, -5});
  std::vector<double> probs = {5, 5};
  // Here real weights stand behind a count that is not positive. They must stay 5 and 5;
  // normalising them anyway would give 0.5 each.
  normalize(stringdist{nullptr, probs.data(), 0});
  normalize(stringdist{nullptr, probs.data(), -2});
  ExpectDoubles(probs, {5, 5});
}

TEST(ConditionalStringdist, RemaindersOfTheMatchingWords) {
  struct Case {
    Words dist;
    char symbol;
    std::vector<std::string> words;
    std::vector<double> probs;
  };
  // Words beginning with the symbol lose that first byte and keep their relative order, and their
  // weights are rescaled to sum to 1. For R in the first case RU and RD remain as U and D with 0.5
  // / 0.75 and 0.25 / 0.75. A word consisting of just the symbol leaves the empty word. `$` is
  // treated like any other byte here: "$R" matches on its first symbol, "R$" does not.
  const Case cases[] = {
      {Example3(), 'R', {"U", "D"}, {2.0 / 3, 1.0 / 3}},
      {Example3(), 'L', {""}, {1.0}},
      {Example2(), 'R', {"", "U"}, {0.4 / (0.4 + 0.6), 0.6 / (0.4 + 0.6)}},
      {{{"RU", 0}, {"L", 0}, {"RD", 0}, {"R", 0}},
       'R',
       {"U", "D", ""},
       {1.0 / 3, 1.0 / 3, 1.0 / 3}},
      {{{"\x80R", 1}, {"R", 2}, {"\x80", 3}}, '\x80', {"R", ""}, {0.25, 0.75}},
      {{{"$R", 1}, {"R$", 3}}, '$', {"R"}, {1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("on '") + c.symbol + "'");
    Dist source(MakeDist(c.dist));
    Dist result(conditional_stringdist(c.symbol, source.d));
    ExpectDist(result.d, c.words, c.probs);
    // The source is left as it was.
    ASSERT_EQ(source.d.count, static_cast<int>(c.dist.size()));
    for (size_t i = 0; i < c.dist.size(); ++i) {
      EXPECT_EQ(source.d.strings[i], c.dist[i].first);
      EXPECT_EQ(source.d.probs[i], c.dist[i].second);
    }
  }
}

TEST(ConditionalStringdist, NoMatchGivesTheEmptyDistribution) {
  struct Case {
    Words dist;
    char symbol;
  };
  // An empty word holds only its terminator, and that byte equals the symbol '\0'. Comparing first
  // bytes alone would match it and then take a remainder from beyond the end of the word.
  const Case cases[] = {
      {Example3(), 'U'},
      {Example3(), '\0'},
      // Empty words never match, not even the NUL symbol.
      {{{"", 1}, {"R", 1}}, '\0'},
      {{{"", 1}}, 'R'},
      {{}, 'R'},
  };
  for (const Case& c : cases) {
    Dist source(MakeDist(c.dist));
    stringdist result = conditional_stringdist(c.symbol, source.d);
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(result.strings, nullptr);
    EXPECT_EQ(result.probs, nullptr);
    free_stringdist(result);
  }
}

TEST(ConditionalStringdist, RemaindersAreCopiesOfTheirOwn) {
  const std::string longest = Repeat('U', 998);
  stringdist source = MakeDist({{"RUL", 1}, {"L9", 1}, {"R" + longest, 1}, {"R", 1}});
  stringdist result = conditional_stringdist('R', source);
  ASSERT_EQ(result.count, 3);
  for (int i = 0; i < result.count; ++i) {
    for (int k = 0; k < source.count; ++k) {
      // Pointing one byte into the source word would give the right text without a copy, but it
      // would dangle once the source is freed. The comparison covers every pair of remainder and
      // source word.
      EXPECT_NE(result.strings[i], source.strings[k] + 1) << "remainder " << i;
    }
  }
  // The remainders outlive the distribution they were taken from.
  free_stringdist(source);
  // Reading the remainders after the source is gone confirms that they are copies. The order is
  // that of the source, with the non-matching L9 left out, and three equal weights give 1/3 each.
  ExpectDist(result, {"UL", longest, ""}, {1.0 / 3, 1.0 / 3, 1.0 / 3});
  EXPECT_EQ(strlen(result.strings[1]), 998u);
  free_stringdist(result);
}

TEST(FreeStringdist, EmptyDistributionsAreHarmless) {
  free_stringdist(stringdist{nullptr, nullptr, 0});
  free_stringdist(stringdist{nullptr, nullptr, -3});
  // Arrays of a distribution without words are still released.
  stringdist no_words{static_cast<char**>(malloc(sizeof(char*))),
                      static_cast<double*>(malloc(sizeof(double))), 0};
  free_stringdist(no_words);
}

// ---- Prefix tree -------------------------------------------------------------

TEST(PrefixTree, EightNodeExample) {
  stringdist dict = MakeDist(Example3());
  prefix_tree root = make_prefix_tree(dict);
  // The tree keeps nothing of the distribution.
  free_stringdist(dict);
  Tree tree(root);
  ExpectTree(tree.t, Example3Rows());
}

TEST(PrefixTree, SmallDictionaries) {
  struct Case {
    const char* name;
    Words dict;
    std::vector<Row> rows;
  };
  // Duplicate words share one path and their weights are added, so "RU RU" has a single leaf. A
  // word that ends where another goes on gets a `$` child beside the longer branch, and `$` sorts
  // before the letters. An end symbol inside a word cuts it there: "R$U" builds the same tree as
  // "R". A word of weight 0 still gets its nodes; its lone remainder has a zero total and so
  // becomes 1.0.
  const Case cases[] = {
      {"R 0.4, RU 0.6",
       Example2(),
       {{0, '^', -1, "R", {1}, {0.4 + 0.6}},
        {1, 'R', 0, "$U", {2, 3}, {0.4 / (0.4 + 0.6), 0.6 / (0.4 + 0.6)}},
        {2, '$', 1, "", {}, {}},
        {3, 'U', 1, "$", {4}, {1.0}},
        {4, '$', 3, "", {}, {}}}},
      {"RU RU",
       {{"RU", 0.5}, {"RU", 0.5}},
       {{0, '^', -1, "R", {1}, {1.0}},
        {1, 'R', 0, "U", {2}, {1.0}},
        {2, 'U', 1, "$", {3}, {1.0}},
        {3, '$', 2, "", {}, {}}}},
      {"R",
       {{"R", 1}},
       {{0, '^', -1, "R", {1}, {1.0}}, {1, 'R', 0, "$", {2}, {1.0}}, {2, '$', 1, "", {}, {}}}},
      {"R$U",
       {{"R$U", 1}},
       {{0, '^', -1, "R", {1}, {1.0}}, {1, 'R', 0, "$", {2}, {1.0}}, {2, '$', 1, "", {}, {}}}},
      {"R 0, U 1",
       {{"R", 0}, {"U", 1}},
       {{0, '^', -1, "RU", {1, 3}, {0.0, 1.0}},
        {1, 'R', 0, "$", {2}, {1.0}},
        {2, '$', 1, "", {}, {}},
        {3, 'U', 0, "$", {4}, {1.0}},
        {4, '$', 3, "", {}, {}}}},
      {"empty", {}, {{0, '^', -1, "", {}, {}}}},
      {"^R (a root symbol inside a word is ordinary)",
       {{"^R", 1}},
       {{0, '^', -1, "^", {1}, {1.0}},
        {1, '^', 0, "R", {2}, {1.0}},
        {2, 'R', 1, "$", {3}, {1.0}},
        {3, '$', 2, "", {}, {}}}},
      // Bytes above 127 sort by their unsigned value, after every letter.
      {"R, byte 200",
       {{"\xC8", 0.5}, {"R", 0.5}},
       {{0, '^', -1, "R\xC8", {1, 3}, {0.5, 0.5}},
        {1, 'R', 0, "$", {2}, {1.0}},
        {2, '$', 1, "", {}, {}},
        {3, '\xC8', 0, "$", {4}, {1.0}},
        {4, '$', 3, "", {}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dist dict(MakeDist(c.dict));
    Tree tree(make_prefix_tree(dict.d));
    ExpectTree(tree.t, c.rows);
  }
}

TEST(PrefixTree, RootWeightsAreTalliedAsGiven) {
  // Below the root the words are conditioned and so normalised; the root
  // keeps the raw totals.
  Dist dict(MakeDist({{"R", 2}, {"U", 6}, {"R", 4}}));
  Tree tree(make_prefix_tree(dict.d));
  ExpectTree(tree.t, {{0, '^', -1, "RU", {1, 3}, {6.0, 6.0}},
                      {1, 'R', 0, "$", {2}, {1.0}},
                      {2, '$', 1, "", {}, {}},
                      {3, 'U', 0, "$", {4}, {1.0}},
                      {4, '$', 3, "", {}, {}}});
}

TEST(PrefixTree, MakeTreeTakesIdsFromTheCounter) {
  Dist dict(MakeDist(Example3()));
  int counter = 10;
  Tree tree(make_tree(dict.d, &counter, '#', '$'));
  // Eight nodes take the ids 10 to 17, and the counter ends at the next free id. A further tree
  // built with the same counter would therefore not reuse any of them.
  EXPECT_EQ(counter, 18);
  std::vector<Row> rows = Example3Rows();
  rows[0].ch = '#';
  // Fatal on purpose: more nodes than expected would make index_tree write past the 18 slots.
  ASSERT_EQ(count_nodes(tree.t), 8);
  // Ids 10..17: the table below is indexed by id.
  std::vector<prefix_tree*> table(18, nullptr);
  index_tree(&tree.t, table.data());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(table[i], nullptr);
  for (const Row& row : rows) ExpectNode(*table[row.id + 10], row, 10);
}

TEST(PrefixTree, MakeTreeUsesTheGivenEndSymbol) {
  // With U as the end symbol, a U ends the word and an empty remainder is
  // tallied under U.
  Dist dict(MakeDist({{"RUL", 0.5}, {"L", 0.5}}));
  int counter = 0;
  Tree tree(make_tree(dict.d, &counter, '^', 'U'));
  // The L after the U in "RUL" gets no node: the word contributes R and the end leaf U, and "L"
  // contributes L and its own end leaf. With the root that makes five.
  EXPECT_EQ(counter, 5);
  ExpectTree(tree.t, {{0, '^', -1, "LR", {1, 3}, {0.5, 0.5}},
                      {1, 'L', 0, "U", {2}, {1.0}},
                      {2, 'U', 1, "", {}, {}},
                      {3, 'R', 0, "U", {4}, {1.0}},
                      {4, 'U', 3, "", {}, {}}});
}

TEST(PrefixTree, HelperAndLeaf) {
  int counter = 5;
  // A leaf takes the counter's current value as its id and then advances it. It is a complete tree
  // by itself and is released with free_tree like any other.
  prefix_tree leaf = make_leaf(&counter, '$', 3);
  EXPECT_EQ(counter, 6);
  ExpectNode(leaf, {5, '$', 3, "", {}, {}});
  free_tree(leaf);

  Dist dict(MakeDist({{"R", 1}}));
  counter = 20;
  Tree node(make_tree_helper(dict.d, &counter, 'Q', '$', 7));
  // Three ids are used: one for the node itself, one for R and one for its end leaf. The given
  // parent 7 is stored without a check that such a node exists, so the result can be hung below
  // another tree.
  EXPECT_EQ(counter, 23);
  ExpectNode(node.t, {20, 'Q', 7, "R", {21}, {1.0}});
  ExpectNode(node.t.children[0], {21, 'R', 20, "$", {22}, {1.0}});
  ExpectNode(node.t.children[0].children[0], {22, '$', 21, "", {}, {}});
}

TEST(PrefixTree, IndexTreeFillsOnlyTheSubtree) {
  Dist dict(MakeDist(Example3()));
  Tree tree(make_prefix_tree(dict.d));
  std::vector<prefix_tree*> table(8, nullptr);
  // A null root is allowed and leaves the table as it was.
  index_tree(nullptr, table.data());
  for (prefix_tree* entry : table) EXPECT_EQ(entry, nullptr);

  prefix_tree* r = &tree.t.children[1];
  // Ids are not renumbered for a subtree. R has id 3, so its nodes fill the slots 3 to 7, and the
  // table must be large enough for the highest id and not just for the number of nodes below R.
  index_tree(r, table.data());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(table[i], nullptr);
  EXPECT_EQ(table[3], r);
  EXPECT_EQ(table[4], &r->children[0]);
  EXPECT_EQ(table[5], &r->children[0].children[0]);
  EXPECT_EQ(table[6], &r->children[1]);
  EXPECT_EQ(table[7], &r->children[1].children[0]);

  // The root entry is the record passed in.
  index_tree(&tree.t, table.data());
  // The table holds addresses of live records, not copies. It remains valid only while the tree
  // exists and the root record stays in place.
  EXPECT_EQ(table[0], &tree.t);
  EXPECT_EQ(table[1], &tree.t.children[0]);
}

TEST(PrefixTree, EmptyDistributionGivesALoneRoot) {
  prefix_tree root = make_prefix_tree(stringdist{nullptr, nullptr, 0});
  ExpectNode(root, {0, '^', -1, "", {}, {}});
  EXPECT_EQ(count_nodes(root), 1);
  prefix_tree* table[2] = {nullptr, nullptr};
  index_tree(&root, table);
  EXPECT_EQ(table[0], &root);
  EXPECT_EQ(table[1], nullptr);
  free_tree(root);

  // The failure of one step flows into the next without a special case: an unreadable file gives
  // the empty distribution, and that builds a lone root.
  Dist unopenable(get_dist_from_file("/nonexistent-travik-dir/words.txt"));
  Tree tree(make_prefix_tree(unopenable.d));
  ExpectNode(tree.t, {0, '^', -1, "", {}, {}});
}

// Total weight of the words that begin with `prefix` (or equal it, when
// `whole` is set).
double Mass(const stringdist& dict, const std::string& prefix, bool whole) {
  double total = 0;
  for (int i = 0; i < dict.count; ++i) {
    std::string word = dict.strings[i];
    // compare looks at no more bytes than the word has, so a word shorter than the prefix does not
    // match. The empty prefix matches every word and yields the total weight of the dictionary.
    if (whole ? word == prefix : word.compare(0, prefix.size(), prefix) == 0) {
      total += dict.probs[i];
    }
  }
  return total;
}

TEST(PrefixTree, InvariantsOfALoadedDictionary) {
  // RU appears twice, so the twelve entries are eleven distinct words. They include words that are
  // prefixes of others and a root symbol in first place, but no `$` and no empty word, because the
  // counting formulas below rely on that.
  Dist dict(Load(Loader::kChecked,
                 "12\n R 3\n RU 1\n RUL 2\n RD 0.5\n L 1\n LL 4\n 9 0.25\n 99* 1\n RU 2\n"
                 " D3 1\n D31 0.125\n ^R 1\n"));
  ASSERT_EQ(dict.d.count, 12);
  std::set<std::string> words, prefixes;
  size_t longest = 0;
  for (const std::string& word : WordsOf(dict.d)) {
    words.insert(word);
    for (size_t n = 1; n <= word.size(); ++n) prefixes.insert(word.substr(0, n));
    longest = std::max(longest, word.size());
  }

  Tree tree(make_prefix_tree(dict.d));
  const int nodes = count_nodes(tree.t);
  // One root, one node for each distinct non-empty prefix and one end leaf for each distinct word:
  // 1 + 14 + 11 = 26 here. The depth counts nodes, so the longest word of 3 symbols gives 5 with
  // the root and the end leaf.
  EXPECT_EQ(nodes, static_cast<int>(1 + prefixes.size() + words.size()));
  EXPECT_EQ(count_leaves(tree.t), static_cast<int>(words.size()));
  EXPECT_EQ(get_depth(tree.t), static_cast<int>(longest + 2));

  std::vector<prefix_tree*> table = IndexOf(&tree.t);
  std::set<std::string> ended;
  for (int id = 0; id < nodes; ++id) {
    SCOPED_TRACE("node " + std::to_string(id));
    ASSERT_NE(table[id], nullptr);
    const prefix_tree& node = *table[id];
    EXPECT_EQ(node.id, id);
    EXPECT_EQ(get_node(tree.t, id).id, id);
    const std::string path = PathTo(tree.t, id);
    if (node.num_children == 0) {
      EXPECT_EQ(node.ch, '$');
      ASSERT_FALSE(path.empty());
      EXPECT_EQ(path.back(), '$');
      // Without its final `$`, a leaf's path is a dictionary word. At the end this set must equal
      // the words put in, so none is lost and none is invented.
      ended.insert(path.substr(0, path.size() - 1));
      continue;
    }
    // Pre-order: each child's subtree starts right after its elder siblings'.
    int next = id + 1;
    double sum = 0;
    for (int k = 0; k < node.num_children; ++k) {
      const prefix_tree& child = node.children[k];
      EXPECT_EQ(node.child_ids[k], next);
      EXPECT_EQ(child.id, node.child_ids[k]);
      EXPECT_EQ(child.parent, id);
      EXPECT_EQ(child.ch, node.child_chars[k]);
      if (k > 0) {
        EXPECT_LT(static_cast<unsigned char>(node.child_chars[k - 1]),
                  static_cast<unsigned char>(node.child_chars[k]));
      }
      // The child's whole subtree is skipped, which gives the id its next sibling must have. After
      // the last child, `next` is the first id beyond this node's own subtree.
      next += count_nodes(child);
      const char c = node.child_chars[k];
      // A child's probability is conditional on having reached its parent. At path "R" the file's
      // weights for words beginning with R total 3 + 1 + 2 + 0.5 + 2 = 8.5, so `$` gets 3 / 8.5
      // and U gets 5 / 8.5. The loader's scaling cancels out in the quotient.
      const double expected = c == '$' ? Mass(dict.d, path, true) / Mass(dict.d, path, false)
                                       : Mass(dict.d, path + c, false) / Mass(dict.d, path, false);
      // The tree normalises again at each level while Mass sums the original weights, so the two
      // may differ in the last bits and are compared with a tolerance.
      EXPECT_NEAR(node.child_probs[k], expected, 1e-12) << "child " << c;
      sum += node.child_probs[k];
    }
    EXPECT_EQ(next, id + count_nodes(node));
    // This holds at the root as well, because the loader has already normalised the dictionary;
    // raw weights would show up there as their plain total.
    EXPECT_NEAR(sum, 1.0, 1e-12);
  }
  EXPECT_EQ(ended, words);
}

// The dictionary R^999 0.5, R^998 U 0.5: a chain of 998 single children,
// then a fork right above the longest words.
std::string DeepDictionary() {
  return "2\n" + Repeat('R', 999) + " 0.5\n" + Repeat('R', 998) + "U 0.5\n";
}

TEST(PrefixTree, WordsOf999BytesBuildPrintAndRelease) {
  Dist dict(Load(Loader::kChecked, DeepDictionary()));
  ASSERT_EQ(dict.d.count, 2);
  Tree tree(make_prefix_tree(dict.d));
  // The root, 998 shared R nodes, and then two branches of a symbol and its end leaf: 1 + 998 + 4
  // = 1003. The deepest path has the root, 999 symbols and the leaf, which is 1001.
  EXPECT_EQ(count_nodes(tree.t), 1003);
  EXPECT_EQ(count_leaves(tree.t), 2);
  EXPECT_EQ(get_depth(tree.t), 1001);

  std::vector<prefix_tree*> table = IndexOf(&tree.t);
  ExpectNode(*table[998], {998, 'R', 997, "RU", {999, 1001}, {0.5, 0.5}});
  ExpectNode(*table[1000], {1000, '$', 999, "", {}, {}});
  ExpectNode(*table[1002], {1002, '$', 1001, "", {}, {}});

  // Exactly enough for 999 symbols, the `$` and the terminator. The second call offers one byte
  // less, so its path is cut after the U and still terminated.
  std::vector<char> buffer(1001, 'x');
  get_string(tree.t, 1000, buffer.data(), 1001);
  EXPECT_EQ(std::string(buffer.data()), Repeat('R', 999) + "$");
  get_string(tree.t, 1002, buffer.data(), 1000);
  EXPECT_EQ(std::string(buffer.data()), Repeat('R', 998) + "U");

  std::string first;
  for (int id = 0; id < 998; ++id) {
    first += std::to_string(id) + "--(" + (id == 0 ? '^' : 'R') + "-R, 1.00)->";
  }
  const std::string indent(first.size(), ' ');
  // The segment "998--(R-R, 0.50)->" is 18 characters wide, so the line between the branches has
  // its bar and 17 blanks. Both further lines are indented by the width of everything printed
  // before the fork.
  const std::string expected = first + "998--(R-R, 0.50)->999--(R-$, 1.00)->1000\n" + indent + "|" +
                               std::string(17, ' ') + "\n" + indent +
                               "+--(R-U, 0.50)->1001--(U-$, 1.00)->1002\n";
  EXPECT_EQ(Render(tree.t), expected);
}

// Regression: building, walking, printing and releasing a tree recursed once
// per symbol, so a long enough word overflowed the call stack (a 60 000-symbol
// gesture word crashed the programs).
TEST(PrefixTree, LongWordsNeedNoDeepCallStack) {
  constexpr int kLength = 1000000;
  Dist dict(MakeDist({{Repeat('R', kLength) + "U", 1}, {Repeat('R', kLength) + "D", 3}}));
  Tree tree(make_prefix_tree(dict.d));
  // The root, one million shared R nodes and two branches of two nodes each. The depth is the
  // root, the million, the branching symbol and the end leaf.
  const int nodes = kLength + 5;
  ASSERT_EQ(count_nodes(tree.t), nodes);
  EXPECT_EQ(count_leaves(tree.t), 2);
  EXPECT_EQ(get_depth(tree.t), kLength + 3);

  std::vector<prefix_tree*> table = IndexOf(&tree.t);
  for (int id = 1; id <= kLength; ++id) {
    // These are fatal so that a broken chain stops at its first bad node instead of reporting up
    // to a million failures.
    ASSERT_EQ(table[id]->id, id);
    ASSERT_EQ(table[id]->parent, id - 1);
    ASSERT_EQ(table[id]->ch, 'R');
  }
  // D comes before U although it was given second, because siblings are sorted. The weights 3 and
  // 1 become 0.75 and 0.25.
  ExpectNode(*table[kLength],
             {kLength, 'R', kLength - 1, "DU", {kLength + 1, kLength + 3}, {0.75, 0.25}});
  ExpectNode(*table[nodes - 1], {nodes - 1, '$', nodes - 2, "", {}, {}});
  EXPECT_EQ(PathTo(tree.t, 3), "RRR");
}

TEST(PrintTree, LongWordsNeedNoDeepCallStack) {
  // Shorter than in the building test because every further output line repeats the indentation. A
  // segment is about 20 characters wide, so each line already runs to roughly two megabytes.
  constexpr int kLength = 100000;
  Dist dict(MakeDist({{Repeat('R', kLength) + "U", 0.5}, {Repeat('R', kLength) + "D", 0.5}}));
  Tree tree(make_prefix_tree(dict.d));
  std::string first;
  for (int id = 0; id < kLength; ++id)
    first += std::to_string(id) + "--(" + (id == 0 ? '^' : 'R') + "-R, 1.00)->";
  const std::string indent(first.size(), ' ');
  const std::string k = std::to_string(kLength);
  const std::string fork = k + "--(R-D, 0.50)->";
  const std::string expected =
      first + fork + std::to_string(kLength + 1) + "--(D-$, 1.00)->" + std::to_string(kLength + 2) +
      "\n" + indent + "|" + std::string(fork.size() - 1, ' ') + "\n" + indent + "+--(R-U, 0.50)->" +
      std::to_string(kLength + 3) + "--(U-$, 1.00)->" + std::to_string(kLength + 4) + "\n";
  // Lines of megabytes: compared without printing them.
  EXPECT_TRUE(Render(tree.t) == expected);
}

// ---- Inspection ------------------------------------------------------------

const char kExample3Text[] =
    "0--(^-L, 0.25)->1--(L-$, 1.00)->2\n"
    "|               \n"
    "+--(^-R, 0.75)->3--(R-D, 0.33)->4--(D-$, 1.00)->5\n"
    "                |               \n"
    "                +--(R-U, 0.67)->6--(U-$, 1.00)->7\n";

// The root has a single child, so nothing branches in column 0. The fork under node 1 starts after
// the 16 characters of "0--(^-R, 1.00)->". The blanks after the bar pad it to the width of the
// segment and belong to the expected output.
const char kExample2Text[] =
    "0--(^-R, 1.00)->1--(R-$, 0.40)->2\n"
    "                |               \n"
    "                +--(R-U, 0.60)->3--(U-$, 1.00)->4\n";

TEST(PrintTree, WorkedExamples) {
  struct Case {
    Words dict;
    const char* text;
  };
  const Case cases[] = {
      {Example3(), kExample3Text},
      {Example2(), kExample2Text},
      {{}, "0\n"},
      {{{"R", 1}}, "0--(^-R, 1.00)->1--(R-$, 1.00)->2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Dist dict(MakeDist(c.dict));
    Tree tree(make_prefix_tree(dict.d));
    EXPECT_EQ(Render(tree.t), c.text);
    // An empty prefix and no prefix at all must print the same text.
    EXPECT_EQ(Render(tree.t, ""), c.text);
  }
}

TEST(PrintTree, StandardOutputForm) {
  Dist dict(MakeDist(Example3()));
  Tree tree(make_prefix_tree(dict.d));
  testing::internal::CaptureStdout();
  print_tree(tree.t);
  // The tree is written through C stdio, so its buffer is flushed before the captured text is
  // fetched.
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kExample3Text);
}

TEST(PrintTree, PrefixBeginsEveryFurtherLine) {
  Dist dict(MakeDist(Example2()));
  Tree tree(make_prefix_tree(dict.d));
  // The first line carries no prefix, because the caller is taken to have printed whatever stands
  // before it. On the other lines the prefix comes ahead of the indentation and does not shorten
  // it.
  EXPECT_EQ(Render(tree.t, ">>"),
            "0--(^-R, 1.00)->1--(R-$, 0.40)->2\n"
            ">>                |               \n"
            ">>                +--(R-U, 0.60)->3--(U-$, 1.00)->4\n");
}

TEST(PrintTree, SubtreesAndLeaves) {
  Dist dict(MakeDist(Example3()));
  Tree tree(make_prefix_tree(dict.d));
  // A subtree prints like a tree of its own, starting in column 0, but keeps its original ids. A
  // leaf is just its id, with no further line on which a prefix could appear.
  EXPECT_EQ(Render(tree.t.children[1]),
            "3--(R-D, 0.33)->4--(D-$, 1.00)->5\n"
            "|               \n"
            "+--(R-U, 0.67)->6--(U-$, 1.00)->7\n");
  EXPECT_EQ(Render(tree.t.children[0].children[0]), "2\n");
  EXPECT_EQ(Render(tree.t.children[0].children[0], "ignored "), "2\n");
}

TEST(PrintTree, LongSegmentsArePrintedWhole) {
  // Regression: a segment wider than 99 characters must not be cut off.
  for (double weight : {1e300, 1e308, -1e308, kInf, kNaN}) {
    SCOPED_TRACE(weight);
    Dist dict(MakeDist({{"R", weight}, {"U", 1}}));
    // The root keeps weights as given, so the long number appears in the first segment. One level
    // down the single remainder is normalised: 1e300 becomes 1.00, while an infinite or NaN weight
    // becomes NaN.
    Tree tree(make_prefix_tree(dict.d));
    ASSERT_EQ(count_nodes(tree.t), 5);
    ExpectDoubles({tree.t.child_probs[0], tree.t.child_probs[1]}, {weight, 1.0});
    // The expected text is formatted from the values stored in the tree, so the way the C library
    // spells infinity and NaN, including a sign, need not be assumed.
    const std::string head = "0--(^-R, " + Fixed2(tree.t.child_probs[0]) + ")->";
    for (std::string prefix : {"", "~~"}) {
      const std::string expected = head + "1--(R-$, " + Fixed2(tree.t.children[0].child_probs[0]) +
                                   ")->2\n" + prefix + "|" + std::string(head.size() - 1, ' ') +
                                   "\n" + prefix + "+--(^-U, 1.00)->3--(U-$, 1.00)->4\n";
      EXPECT_EQ(Render(tree.t, prefix.c_str()), expected);
    }
  }
  // Huge weights on both sides of the fork line the second segment up under
  // the first.
  Dist dict(MakeDist({{"R", 1e300}, {"U", 1e300}}));
  Tree tree(make_prefix_tree(dict.d));
  const std::string number = Fixed2(1e300);
  // 1e300 has 301 digits before the point, plus the point and two decimals.
  ASSERT_EQ(number.size(), 304u);
  // Around the number the first segment has 9 characters before and 3 after, 12 in all. The bar
  // takes one of them, which leaves number.size() + 11 blanks.
  EXPECT_EQ(Render(tree.t), "0--(^-R, " + number + ")->1--(R-$, 1.00)->2\n|" +
                                std::string(number.size() + 11, ' ') + "\n+--(^-U, " + number +
                                ")->3--(U-$, 1.00)->4\n");
}

TEST(GetString, PathsFromTheRootAndBelow) {
  Dist dict(MakeDist(Example3()));
  Tree tree(make_prefix_tree(dict.d));
  const prefix_tree& r = tree.t.children[1];
  struct Case {
    const prefix_tree* from;
    int id;
    int size;
    const char* expected;
  };
  // The path leaves out the symbol of the starting node: from the root, node 6 would be RU, but
  // from R it is U. At most size - 1 symbols are written, so a size of 3 turns "RU$" into "RU".
  // For an id that is not in the subtree, too small or too large, the walk takes the last child at
  // each fork until it reaches a leaf.
  const Case cases[] = {
      {&tree.t, 7, 16, "RU$"},
      {&tree.t, 4, 16, "RD"},
      {&tree.t, 3, 16, "R"},
      {&tree.t, 0, 16, ""},
      {&tree.t, 2, 16, "L$"},
      {&tree.t, 5, 16, "RD$"},
      {&tree.t, 7, 4, "RU$"},
      {&tree.t, 7, 3, "RU"},
      {&tree.t, 7, 2, "R"},
      {&tree.t, 7, 1, ""},
      {&r, 6, 16, "U"},
      {&r, 7, 16, "U$"},
      {&r, 3, 16, ""},
      // Ids outside the subtree: the symbols walked until a leaf.
      {&tree.t, 99, 16, "RU$"},
      {&tree.t, -1, 16, "RU$"},
      {&tree.t, INT_MAX, 16, "RU$"},
      {&tree.t, INT_MIN, 16, "RU$"},
      {&tree.t, 99, 3, "RU"},
      {&r, 1, 16, "U$"},
      {&r, 0, 2, "U"},
      {&tree.t.children[0], 5, 16, "$"},
      {&tree.t.children[0].children[0], 5, 16, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.from->id) + " to " + std::to_string(c.id) + ", size " +
                 std::to_string(c.size));
    char buffer[17];
    memset(buffer, 'x', sizeof buffer);
    // The fixed NUL in the seventeenth byte lies beyond every size used here, so the comparisons
    // below stay inside the array even if get_string wrote no terminator.
    buffer[16] = '\0';
    get_string(*c.from, c.id, buffer, c.size);
    EXPECT_STREQ(buffer, c.expected);
    // Nothing is written past the terminator.
    const size_t end = strlen(c.expected) + 1;
    // For "RU$" the terminator is byte 3, so the twelve bytes from 4 to 15 must still be 'x'.
    // Clearing the whole buffer first would fail here.
    EXPECT_EQ(std::string(buffer + end), std::string(16 - end, 'x'));
  }
}

TEST(GetString, NoRoomWritesNothing) {
  Dist dict(MakeDist(Example3()));
  Tree tree(make_prefix_tree(dict.d));
  // With no room even for a terminator the buffer must not be touched. The negative sizes would
  // turn into huge ones if they were converted to an unsigned type.
  for (int size : {0, -1, INT_MIN}) {
    char buffer[4] = {'x', 'x', 'x', '\0'};
    get_string(tree.t, 7, buffer, size);
    EXPECT_STREQ(buffer, "xxx") << "size " << size;
  }
  // A buffer of exactly one byte gets its terminator only.
  char* one = static_cast<char*>(malloc(1));
  *one = 'x';
  get_string(tree.t, 7, one, 1);
  EXPECT_EQ(*one, '\0');
  free(one);
  // A buffer exactly as long as the path and its terminator.
  char* exact = static_cast<char*>(malloc(4));
  get_string(tree.t, 7, exact, 4);
  EXPECT_STREQ(exact, "RU$");
  free(exact);
}

TEST(GetNode, FindsTheNodeByItsId) {
  Dist dict(MakeDist(Example3()));
  Tree tree(make_prefix_tree(dict.d));
  const prefix_tree& r = tree.t.children[1];

  // The result is a copy of the node's record that shares its child arrays with the tree. It must
  // therefore not be passed to free_tree and is usable only as long as the tree lives.
  prefix_tree node = get_node(tree.t, 5);
  ExpectNode(node, Example3Rows()[5]);
  EXPECT_EQ(node.parent, 4);

  node = get_node(tree.t, 0);
  ExpectNode(node, Example3Rows()[0]);
  EXPECT_EQ(node.children, tree.t.children);  // the tree's own arrays

  node = get_node(r, 6);
  ExpectNode(node, Example3Rows()[6]);
  EXPECT_EQ(node.child_probs, r.children[1].child_probs);

  for (int id = 0; id < 8; ++id) EXPECT_EQ(get_node(tree.t, id).id, id);
}

TEST(GetNode, IdOutsideTheSubtreeStopsAtALeaf) {
  Dist dict(MakeDist(Example3()));
  Tree tree(make_prefix_tree(dict.d));
  struct Case {
    const prefix_tree* from;
    int id;
    int leaf;
  };
  // The walk ends at the last leaf of the subtree it starts in: 7 from the root or from R, 2 from
  // L. Nothing signals that the id was not found, so a caller who is unsure has to compare the
  // returned id with the one asked for.
  const Case cases[] = {
      {&tree.t, 8, 7},
      {&tree.t, 99, 7},
      {&tree.t, -1, 7},
      {&tree.t, INT_MAX, 7},
      {&tree.t, INT_MIN, 7},
      {&tree.t.children[1], 1, 7},
      {&tree.t.children[1], 0, 7},
      {&tree.t.children[0], 5, 2},
      {&tree.t.children[0].children[0], 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.from->id) + " to " + std::to_string(c.id));
    prefix_tree node = get_node(*c.from, c.id);
    EXPECT_EQ(node.id, c.leaf);
    EXPECT_EQ(node.num_children, 0);
  }

  // A lone root is also a leaf, so any id leads to the root itself, and the path to it is empty.
  prefix_tree root = make_prefix_tree(stringdist{nullptr, nullptr, 0});
  EXPECT_EQ(get_node(root, 5).id, 0);
  char buffer[4] = "xxx";
  get_string(root, 5, buffer, 4);
  EXPECT_STREQ(buffer, "");
  free_tree(root);
}

TEST(Measures, LeavesAndDepth) {
  struct Case {
    Words dict;
    int leaves;
    int depth;
  };
  // Depth counts nodes, not edges: the path ^ R U $ has depth 4. The lone root counts as one leaf
  // of depth 1. Repeated words share a leaf, and in "R$UUUU" everything after the `$` is dropped,
  // which leaves ^ R $ with depth 3.
  const Case cases[] = {
      {Example3(), 3, 4},      {Example2(), 2, 4}, {{}, 1, 1}, {{{"RU", 0.5}, {"RU", 0.5}}, 1, 4},
      {{{"R$UUUU", 1}}, 1, 3},
  };
  for (const Case& c : cases) {
    Dist dict(MakeDist(c.dict));
    Tree tree(make_prefix_tree(dict.d));
    EXPECT_EQ(count_leaves(tree.t), c.leaves);
    EXPECT_EQ(get_depth(tree.t), c.depth);
  }
  Dist dict(MakeDist(Example3()));
  Tree tree(make_prefix_tree(dict.d));
  EXPECT_EQ(count_leaves(tree.t.children[1]), 2);
  EXPECT_EQ(get_depth(tree.t.children[1]), 3);
  EXPECT_EQ(count_nodes(tree.t.children[1]), 5);
  EXPECT_EQ(count_leaves(tree.t.children[1].children[0].children[0]), 1);
  EXPECT_EQ(get_depth(tree.t.children[1].children[0].children[0]), 1);
}

}  // namespace

// ---- Construction against the written-out recursion ---------------------------

namespace {

// One node as a line: symbol, id, parent and each child's symbol, id and
// probability (in hexadecimal, every bit shown).
std::string Describe(const prefix_tree& node) {
  std::ostringstream text;
  // Symbols are shown as numbers because the end symbol can be a NUL or a byte above 127, which
  // would be unreadable or invisible in a failure message.
  text << "ch " << int{node.ch} << " id " << node.id << " parent " << node.parent << " children "
       << node.num_children;
  // Without this note a leaf that wrongly holds arrays would print exactly like a correct one, and
  // the two halves of the failure message would look the same.
  if (node.num_children == 0 && (node.child_chars != nullptr || node.child_ids != nullptr ||
                                 node.children != nullptr || node.child_probs != nullptr))
    text << " (a leaf with arrays)";
  for (int k = 0; k < node.num_children; ++k) {
    char prob[40];
    snprintf(prob, sizeof prob, "%a", node.child_probs[k]);
    text << " [" << int{node.child_chars[k]} << " id " << node.child_ids[k] << " p " << prob << "]";
  }
  return text.str();
}

// Every field of every node, the probabilities bit for bit.
testing::AssertionResult SameTree(const prefix_tree& actual, const prefix_tree& expected) {
  const travik_reference::tree_difference difference =
      travik_reference::first_difference(actual, expected);
  // A null `actual` in the result means that no node differs. Otherwise both pointers are
  // followed, so the message shows the first differing node from each side.
  if (difference.actual == nullptr) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "got " << Describe(*difference.actual) << ", expected "
                                     << Describe(*difference.expected);
}

// A small seeded generator (splitmix64), the same sequence everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // Gives a value from 0 to n - 1, so n must not be 0. Callers that pass a size therefore either
  // add 1 or make sure first that the list is not empty.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() >> 32) % n; }

 private:
  uint64_t Next() {
    // Unsigned arithmetic wraps in a defined way, so overflow in the addition and the
    // multiplications is part of the generator and gives the same bits on every platform.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  uint64_t state_;
};

// Words that share prefixes, over the direction alphabet with now and then a
// `$` or `^` inside, a byte above 127, the empty word, a repeat of an earlier
// word or a long word (up to 999 bytes). Weights of one dictionary in three
// include zero, negative, huge, infinite and NaN values; one in eight has
// only zero weights, so every level is uniform.
Words RandomDictionary(Random& r, int max_words) {
  const char plain[] = "R9U7L1D3*";
  const char odd[] = {'$', '^', '\x80', '\xC8', '\xFF', 'R'};
  const double usual[] = {0.5, 1.0, 0.125, 0.3, 2.0, 0.0};
  const double wild[] = {0.0,    -0.0,  1e300, std::numeric_limits<double>::max(),
                         1e-300, -0.75, -3.0,  kInf,
                         -kInf,  kNaN,  7.25};
  // Modes 0 to 7 set the character of the whole dictionary: 0 makes all weights zero, 1 to 4 keep
  // to the usual weights, and 5 to 7 replace about one weight in three with a wild one. Every draw
  // advances the generator, so adding, removing or reordering draws changes the dictionaries of
  // all seeds.
  const uint32_t mode = r.Below(8);
  const int count = static_cast<int>(r.Below(static_cast<uint32_t>(max_words) + 1));
  Words words;
  for (int w = 0; w < count; ++w) {
    std::string word;
    // Out of twenty, 0 gives the empty word, 1 repeats an earlier word, 2 to 11 start from a
    // prefix of an earlier word, 12 to 18 start afresh, and 19 is the long kind. While the list is
    // still empty, the kinds that need an earlier word start afresh as well.
    const uint32_t kind = r.Below(20);
    if (kind == 0) {
      // the empty word
    } else if (kind == 1 && !words.empty()) {
      word = words[r.Below(static_cast<uint32_t>(words.size()))].first;
    } else {
      if (kind < 12 && !words.empty()) {
        const std::string& base = words[r.Below(static_cast<uint32_t>(words.size()))].first;
        // The prefix may have any length from 0 up to the whole word, so the new word can branch
        // off early, extend the earlier one or, if nothing is appended below, end inside it.
        word = base.substr(0, r.Below(static_cast<uint32_t>(base.size()) + 1));
      }
      // This is the length to reach, not the number of symbols to add. A prefix that is already
      // that long stays as it is, which produces words that are prefixes of other words.
      const size_t length = kind == 19 ? r.Below(1000) : 1 + r.Below(12);
      while (word.size() < length) word += r.Below(25) == 0 ? odd[r.Below(6)] : plain[r.Below(9)];
      if (word.size() > 999) word.resize(999);
    }
    // The usual weight is drawn even when the mode then replaces it, so a zero-weight dictionary
    // uses up the same draws per word as one with the usual weights.
    double weight = usual[r.Below(6)];
    if (mode == 0) weight = 0.0;
    if (mode >= 5 && r.Below(3) == 0) weight = wild[r.Below(11)];
    words.emplace_back(word, weight);
  }
  return words;
}

TEST(PrefixTree, BuildsTheTreeOfTheWrittenOutRecursion) {
  struct Shape {
    uint32_t seeds;
    int max_words;
  };
  // Many small dictionaries cover the combinations of symbols, ids and weights; a few large ones
  // bring wide forks and many shared prefixes.
  const Shape shapes[] = {{400, 30}, {20, 3000}};
  // The end symbol varies with the seed. 'R' also occurs inside ordinary words and cuts them
  // there, '\0' coincides with the terminator of every word, and '\xFF' sorts last by its unsigned
  // value, while `$` sorts ahead of the letters and digits.
  const char end_symbols[] = {'$', '$', 'R', '\0', '\xFF'};
  for (const Shape& shape : shapes) {
    for (uint32_t seed = 1; seed <= shape.seeds; ++seed) {
      // The word limit is added so that the two shapes do not repeat each other's sequences: the
      // limits differ by 2970, which is no multiple of 7919, so no two seeds coincide.
      Random r(seed * 7919 + static_cast<uint64_t>(shape.max_words));
      Dist dict(MakeDist(RandomDictionary(r, shape.max_words)));
      // Copied before anything is built, so that the comparison at the end of the round can show
      // that neither construction changed its input.
      const std::vector<double> weights = ProbsOf(dict.d);
      const char end = end_symbols[seed % 5];
      const char root = seed % 2 == 0 ? '^' : '\xC8';
      const int start = static_cast<int>(r.Below(3)) * 1000;
      const int parent = seed % 3 == 0 ? -1 : static_cast<int>(seed);
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(dict.d.count) +
                   " words, end symbol " + std::to_string(int{end}));

      // Each construction gets a counter of its own with the same start. Sharing one would shift
      // the second tree's ids and make every node differ.
      int expected_counter = start;
      Tree expected(
          travik_reference::written_out_tree(dict.d, &expected_counter, root, end, parent));
      int counter = start;
      // make_tree takes no parent and gives its root -1, so it stands in exactly for the seeds
      // whose parent is -1; the others go through make_tree_helper.
      Tree actual(seed % 3 == 0 ? make_tree(dict.d, &counter, root, end)
                                : make_tree_helper(dict.d, &counter, root, end, parent));
      ASSERT_TRUE(SameTree(actual.t, expected.t));
      EXPECT_EQ(counter, expected_counter);
      // make_prefix_tree fixes all four choices: `$`, `^`, ids from 0 and parent -1. Its tree can
      // be compared with the expected one only in rounds where the seed happened to pick the same
      // values.
      if (end == '$' && root == '^' && start == 0 && parent == -1) {
        Tree plain(make_prefix_tree(dict.d));
        ASSERT_TRUE(SameTree(plain.t, expected.t));
      }
      // The distribution stays as it was given.
      const std::vector<double> after = ProbsOf(dict.d);
      for (size_t i = 0; i < weights.size(); ++i)
        ASSERT_TRUE(travik_reference::same_double(after[i], weights[i])) << "weight " << i;
    }
  }
}

}  // namespace
