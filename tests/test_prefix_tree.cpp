// The prefix tree: its construction, against worked examples, invariants
// and the written-out recursion, and its inspection.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "travik_gentree.h"
#include "written_out_tree.h"

namespace {

using namespace std::string_literals;
using namespace test_support;

// ---- Helpers -------------------------------------------------------------

// Owns a tree built into a root record of its own.
struct Tree {
  // Held by value: the arrays hanging off this record belong to the wrapper, and index tables
  // built from &t point at this very field.
  prefix_tree t;
  explicit Tree(prefix_tree from) : t(from) {}
  // A copy would share the node arrays with its source, and both destructors would pass them to
  // free_tree.
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() { free_tree(t); }
};

// Captures what print_tree writes in a memory stream. A null prefix selects the overload that
// takes none, so both forms go through the same capture and can be compared.
std::string Render(prefix_tree node, const char* prefix) {
  char* data = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&data, &size);
  if (out == nullptr) {
    ADD_FAILURE() << "open_memstream failed";
    return "";
  }
  if (prefix == nullptr) {
    print_tree(out, node);
  } else {
    print_tree(out, node, prefix);
  }
  // The stream sets data and size on a flush or close, so closing comes before the copy. The
  // buffer then belongs to the caller and is freed once copied.
  fclose(out);
  std::string text(data, size);
  free(data);
  return text;
}

std::string Render(prefix_tree node) { return Render(node, nullptr); }

// 512 bytes leave room for the widest double in this form: a sign, 309 digits, the point and two
// decimals make 313 characters and a terminator.
std::string Fixed2(double value) {
  char buffer[512];
  snprintf(buffer, sizeof buffer, "%1.2lf", value);
  return buffer;
}

// The table has one slot per node and index_tree writes at the node's id, so this fits only a root
// whose ids run from 0 to count - 1. For a subtree with larger ids the writes would land past the
// end.
std::vector<prefix_tree*> IndexOf(prefix_tree* root) {
  std::vector<prefix_tree*> table(count_nodes(*root), nullptr);
  index_tree(root, table.data());
  return table;
}

// The filler makes the terminator depend on get_string. With this buffer a path longer than 4095
// symbols comes back cut.
std::string PathTo(prefix_tree root, int id) {
  std::vector<char> buffer(4096, 'x');
  get_string(root, id, buffer.data(), static_cast<int>(buffer.size()));
  return buffer.data();
}

// One node as expected: an empty `chars` means a leaf.
struct Row {
  // Ids and parents are written as if the root had id 0; ExpectNode shifts them for trees numbered
  // from elsewhere.
  int id;
  char ch;
  int parent;
  std::string chars;
  // Runs parallel to chars and probs: position k in all three describes the same child.
  std::vector<int> ids;
  std::vector<double> probs;
};

// Ids are in pre-order: L's subtree takes 1 and 2, so R is 3. Probabilities are conditional on
// reaching the node: R holds 0.75 of the weight, and its split of 1/3 to 2/3 stands for 0.25 and
// 0.5 of the whole.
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
  // Has to stop the check here: the array reads below trust num_children. ASSERT leaves this
  // helper only, and the calling test goes on.
  ASSERT_EQ(node.num_children, static_cast<int>(row.chars.size()));
  // A leaf must have null arrays, not merely a count of zero.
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
  // record; the two copies must agree.
  for (int k = 0; k < node.num_children; ++k) {
    EXPECT_EQ(node.children[k].id, node.child_ids[k]);
    EXPECT_EQ(node.children[k].ch, node.child_chars[k]);
  }
}

void ExpectTree(prefix_tree root, const std::vector<Row>& rows, int offset = 0) {
  // Comes before the indexing because the table is sized from the expected rows; a tree with more
  // nodes would be written past its end.
  ASSERT_EQ(count_nodes(root), static_cast<int>(rows.size()));
  // Ids begin at offset, so the slots below it stay null. Eight rows with offset 10 would need 18
  // slots.
  std::vector<prefix_tree*> table(rows.size() + offset, nullptr);
  // The entry for the root is the address of this function's own parameter, so the table must not
  // outlive the call.
  index_tree(&root, table.data());
  for (const Row& row : rows) {
    ASSERT_NE(table[row.id + offset], nullptr) << "id " << row.id + offset;
    ExpectNode(*table[row.id + offset], row, offset);
  }
}

// ---- Prefix tree -------------------------------------------------------------

TEST(PrefixTree, EightNodeExample) {
  // Kept as a plain record rather than in a Dist, because it has to be released before the tree is
  // looked at.
  stringdist dict = make_dist(Example3());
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
  // The probabilities are written as the divisions that give them, as in 0.4 / (0.4 + 0.6). When a
  // word is a prefix of another, its node has both an end child and a letter child, and `$` sorts
  // before the letters. Repeated words share one path and one leaf, a `$` inside a word cuts off
  // the rest, and a word of weight 0 still gets its branch.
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
    Dist dict(make_dist(c.dict));
    Tree tree(make_prefix_tree(dict.d));
    ExpectTree(tree.t, c.rows);
  }
}

TEST(PrefixTree, RootWeightsAreTalliedAsGiven) {
  // Below the root the words are conditioned and so normalised; the root
  // keeps the raw totals.
  Dist dict(make_dist({{"R", 2}, {"U", 6}, {"R", 4}}));
  Tree tree(make_prefix_tree(dict.d));
  // R collects 2 + 4 = 6 and U has 6, so the root shows 6.0 and 6.0, not 0.5 and 0.5. One level
  // down, R's end child gets 6 / 6 = 1.
  ExpectTree(tree.t, {{0, '^', -1, "RU", {1, 3}, {6.0, 6.0}},
                      {1, 'R', 0, "$", {2}, {1.0}},
                      {2, '$', 1, "", {}, {}},
                      {3, 'U', 0, "$", {4}, {1.0}},
                      {4, '$', 3, "", {}, {}}});
}

TEST(PrefixTree, MakeTreeTakesIdsFromTheCounter) {
  Dist dict(make_dist(Example3()));
  int counter = 10;
  Tree tree(make_tree(dict.d, &counter, '#', '$'));
  // The root takes the counter's value, 10, and the counter ends one past the last id: eight nodes
  // use 10 to 17.
  EXPECT_EQ(counter, 18);
  std::vector<Row> rows = Example3Rows();
  rows[0].ch = '#';
  // Guards the table of 18 slots below against a tree that used more ids.
  ASSERT_EQ(count_nodes(tree.t), 8);
  // Ids 10..17: the table below is indexed by id.
  std::vector<prefix_tree*> table(18, nullptr);
  index_tree(&tree.t, table.data());
  // Slots below the first id must stay untouched, which shows that index_tree places nodes by id
  // and not by visiting order.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(table[i], nullptr);
  for (const Row& row : rows) ExpectNode(*table[row.id + 10], row, 10);
}

TEST(PrefixTree, MakeTreeUsesTheGivenEndSymbol) {
  // With U as the end symbol, a U ends the word and an empty remainder is
  // tallied under U.
  Dist dict(make_dist({{"RUL", 0.5}, {"L", 0.5}}));
  int counter = 0;
  Tree tree(make_tree(dict.d, &counter, '^', 'U'));
  EXPECT_EQ(counter, 5);
  // RUL is cut at its U and behaves like R: the L behind it gets no node. Ids run root 0, L 1, its
  // end 2, R 3, its end 4, which leaves the counter at 5.
  ExpectTree(tree.t, {{0, '^', -1, "LR", {1, 3}, {0.5, 0.5}},
                      {1, 'L', 0, "U", {2}, {1.0}},
                      {2, 'U', 1, "", {}, {}},
                      {3, 'R', 0, "U", {4}, {1.0}},
                      {4, 'U', 3, "", {}, {}}});
}

TEST(PrefixTree, HelperAndLeaf) {
  int counter = 5;
  // A leaf uses up one id, here 5, and records the parent id it is given without needing such a
  // node to exist.
  prefix_tree leaf = make_leaf(&counter, '$', 3);
  EXPECT_EQ(counter, 6);
  ExpectNode(leaf, {5, '$', 3, "", {}, {}});
  free_tree(leaf);

  Dist dict(make_dist({{"R", 1}}));
  counter = 20;
  // Unlike make_tree, the helper takes the parent's id from its caller. R needs three nodes, 20 to
  // 22, hence the counter at 23.
  Tree node(make_tree_helper(dict.d, &counter, 'Q', '$', 7));
  EXPECT_EQ(counter, 23);
  ExpectNode(node.t, {20, 'Q', 7, "R", {21}, {1.0}});
  ExpectNode(node.t.children[0], {21, 'R', 20, "$", {22}, {1.0}});
  ExpectNode(node.t.children[0].children[0], {22, '$', 21, "", {}, {}});
}

TEST(PrefixTree, IndexTreeFillsOnlyTheSubtree) {
  Dist dict(make_dist(Example3()));
  Tree tree(make_prefix_tree(dict.d));
  // Sized for the whole tree although a subtree is indexed first: a subtree's nodes keep the ids
  // they have in the full tree, here 3 to 7.
  std::vector<prefix_tree*> table(8, nullptr);
  // A null root is accepted and writes nothing.
  index_tree(nullptr, table.data());
  for (prefix_tree* entry : table) EXPECT_EQ(entry, nullptr);

  prefix_tree* r = &tree.t.children[1];
  index_tree(r, table.data());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(table[i], nullptr);
  EXPECT_EQ(table[3], r);
  EXPECT_EQ(table[4], &r->children[0]);
  EXPECT_EQ(table[5], &r->children[0].children[0]);
  EXPECT_EQ(table[6], &r->children[1]);
  EXPECT_EQ(table[7], &r->children[1].children[0]);

  // The root entry is the record passed in.
  index_tree(&tree.t, table.data());
  // The very record, not a copy of it, so the entries hold as long as that record stays where it
  // is.
  EXPECT_EQ(table[0], &tree.t);
  EXPECT_EQ(table[1], &tree.t.children[0]);
}

TEST(PrefixTree, EmptyDistributionGivesALoneRoot) {
  // A count of 0 with null arrays is a valid distribution.
  prefix_tree root = make_prefix_tree(stringdist{nullptr, nullptr, 0});
  ExpectNode(root, {0, '^', -1, "", {}, {}});
  EXPECT_EQ(count_nodes(root), 1);
  // The second slot exists to show that nothing is written beyond the lone root.
  prefix_tree* table[2] = {nullptr, nullptr};
  index_tree(&root, table);
  EXPECT_EQ(table[0], &root);
  EXPECT_EQ(table[1], nullptr);
  free_tree(root);

  // A file that cannot be opened yields a distribution that builds the same lone root as an empty
  // one.
  Dist unopenable(get_dist_from_file("/nonexistent-travik-dir/words.txt"));
  Tree tree(make_prefix_tree(unopenable.d));
  ExpectNode(tree.t, {0, '^', -1, "", {}, {}});
}

// Total weight of the words that begin with `prefix` (or equal it, when
// `whole` is set).
double Mass(const stringdist& dict, const std::string& prefix, bool whole) {
  // An empty prefix matches every word, so Mass(dict, "", false) is the total weight, the
  // denominator used at the root.
  double total = 0;
  for (int i = 0; i < dict.count; ++i) {
    std::string word = dict.strings[i];
    // For a word shorter than the prefix, compare looks at what there is and reports a difference,
    // so no length check is needed.
    if (whole ? word == prefix : word.compare(0, prefix.size(), prefix) == 0) {
      total += dict.probs[i];
    }
  }
  return total;
}

TEST(PrefixTree, InvariantsOfALoadedDictionary) {
  // Twelve entries but eleven distinct words, since RU comes twice. The words overlap as prefixes
  // (R, RU, RUL), and none contains `$`, which the node count and the expected shares below rely
  // on.
  Dist dict(
      read_accepted("12\n R 3\n RU 1\n RUL 2\n RD 0.5\n L 1\n LL 4\n 9 0.25\n 99* 1\n RU 2\n"
                    " D3 1\n D31 0.125\n ^R 1\n"));
  ASSERT_EQ(dict.d.count, 12);
  std::set<std::string> words, prefixes;
  size_t longest = 0;
  for (const std::string& word : WordsOf(dict.d)) {
    // Collects the distinct words and their distinct non-empty prefixes; the tree's size follows
    // from these two sets alone.
    words.insert(word);
    for (size_t n = 1; n <= word.size(); ++n) prefixes.insert(word.substr(0, n));
    longest = std::max(longest, word.size());
  }

  Tree tree(make_prefix_tree(dict.d));
  const int nodes = count_nodes(tree.t);
  // One root, a node for each distinct prefix and a leaf for each distinct word: 1 + 14 + 11 = 26
  // here.
  EXPECT_EQ(nodes, static_cast<int>(1 + prefixes.size() + words.size()));
  EXPECT_EQ(count_leaves(tree.t), static_cast<int>(words.size()));
  // The longest word has 3 symbols; the root and the end leaf add two levels, giving 5.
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
    // The path to a leaf is a word plus its end symbol. Dropping that symbol collects the words
    // the tree spells, compared with the dictionary's after the loop.
    if (node.num_children == 0) {
      EXPECT_EQ(node.ch, '$');
      ASSERT_FALSE(path.empty());
      EXPECT_EQ(path.back(), '$');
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
        // Compared as unsigned bytes, because a plain char may be signed and would then put bytes
        // above 127 first. Strict order also rules out two children with the same symbol.
        EXPECT_LT(static_cast<unsigned char>(node.child_chars[k - 1]),
                  static_cast<unsigned char>(node.child_chars[k]));
      }
      // At the root, child 9 has the five nodes 9, $, 9, *, $ with ids 1 to 5, so the next child,
      // D, must have id 6.
      next += count_nodes(child);
      const char c = node.child_chars[k];
      // The end child stands for words equal to the path, any other child for words that go on
      // with its symbol. At RU, the word RU weighs 1 + 2 = 3 and RUL 2, so `$` gets 3/5 and L 2/5.
      const double expected = c == '$' ? Mass(dict.d, path, true) / Mass(dict.d, path, false)
                                       : Mass(dict.d, path + c, false) / Mass(dict.d, path, false);
      EXPECT_NEAR(node.child_probs[k], expected, 1e-12) << "child " << c;
      sum += node.child_probs[k];
    }
    // The children's subtrees must fill the node's id range exactly, with no gap and no leftover.
    EXPECT_EQ(next, id + count_nodes(node));
    // Holds at the root too, where weights are tallied raw, so the loaded distribution must
    // already add up to 1.
    EXPECT_NEAR(sum, 1.0, 1e-12);
  }
  // Together with the leaf count, equal sets mean that each distinct word ends at exactly one
  // leaf.
  EXPECT_EQ(ended, words);
}

// The dictionary R^999 0.5, R^998 U 0.5: a chain of 998 single children,
// then a fork right above the longest words.
std::string DeepDictionary() {
  return "2\n" + std::string(999, 'R') + " 0.5\n" + std::string(998, 'R') + "U 0.5\n";
}

TEST(PrefixTree, WordsOf999BytesBuildPrintAndRelease) {
  Dist dict(read_accepted(DeepDictionary()));
  ASSERT_EQ(dict.d.count, 2);
  Tree tree(make_prefix_tree(dict.d));
  // Root 0, the shared R nodes 1 to 998, then the last R and its end (999, 1000) and U and its end
  // (1001, 1002).
  EXPECT_EQ(count_nodes(tree.t), 1003);
  EXPECT_EQ(count_leaves(tree.t), 2);
  EXPECT_EQ(get_depth(tree.t), 1001);

  std::vector<prefix_tree*> table = IndexOf(&tree.t);
  ExpectNode(*table[998], {998, 'R', 997, "RU", {999, 1001}, {0.5, 0.5}});
  ExpectNode(*table[1000], {1000, '$', 999, "", {}, {}});
  ExpectNode(*table[1002], {1002, '$', 1001, "", {}, {}});

  // The longest path is 999 symbols and the end symbol; 1001 bytes hold it with its terminator.
  std::vector<char> buffer(1001, 'x');
  get_string(tree.t, 1000, buffer.data(), 1001);
  EXPECT_EQ(std::string(buffer.data()), std::string(999, 'R') + "$");
  // One byte less than this path needs with its terminator: 999 symbols fit, so the closing `$` is
  // dropped and the text ends in U.
  get_string(tree.t, 1002, buffer.data(), 1000);
  EXPECT_EQ(std::string(buffer.data()), std::string(998, 'R') + "U");

  std::string first;
  // Builds the unforked part of the first line, one segment for each of the nodes 0 to 997; node
  // 998 is where the tree forks.
  for (int id = 0; id < 998; ++id) {
    first += std::to_string(id) + "--(" + (id == 0 ? '^' : 'R') + "-R, 1.00)->";
  }
  // Lines after the first are indented by the width of everything before the fork, so the bar and
  // the plus sign stand under node 998. The segment there is 18 characters wide: the bar and 17
  // blanks.
  const std::string indent(first.size(), ' ');
  const std::string expected = first + "998--(R-R, 0.50)->999--(R-$, 1.00)->1000\n" + indent + "|" +
                               std::string(17, ' ') + "\n" + indent +
                               "+--(R-U, 0.50)->1001--(U-$, 1.00)->1002\n";
  EXPECT_EQ(Render(tree.t), expected);
}

// Regression: building, walking, printing and releasing a tree recursed once
// per symbol, so a long enough word overflowed the call stack (a 60 000-symbol
// gesture word crashed the programs).
TEST(PrefixTree, LongWordsNeedNoDeepCallStack) {
  // Far more levels than a call stack would hold at one frame per symbol. The Tree destructor runs
  // on this depth as well, so releasing is covered too.
  constexpr int kLength = 1000000;
  Dist dict(
      make_dist({{std::string(kLength, 'R') + "U", 1}, {std::string(kLength, 'R') + "D", 3}}));
  Tree tree(make_prefix_tree(dict.d));
  // The root, kLength shared R nodes, and two nodes each for the D and U endings.
  const int nodes = kLength + 5;
  ASSERT_EQ(count_nodes(tree.t), nodes);
  EXPECT_EQ(count_leaves(tree.t), 2);
  EXPECT_EQ(get_depth(tree.t), kLength + 3);

  std::vector<prefix_tree*> table = IndexOf(&tree.t);
  for (int id = 1; id <= kLength; ++id) {
    // Assertions rather than expectations, so that a broken chain stops at its first bad node
    // instead of reporting up to a million.
    ASSERT_EQ(table[id]->id, id);
    ASSERT_EQ(table[id]->parent, id - 1);
    ASSERT_EQ(table[id]->ch, 'R');
  }
  // D sorts before U although its word is given second. It holds 3 of the weight 4, hence 0.75,
  // and with its leaf takes two ids, which puts U at kLength + 3.
  ExpectNode(*table[kLength],
             {kLength, 'R', kLength - 1, "DU", {kLength + 1, kLength + 3}, {0.75, 0.25}});
  ExpectNode(*table[nodes - 1], {nodes - 1, '$', nodes - 2, "", {}, {}});
  // A shallow id on purpose: PathTo's buffer is far too short for the deep ones.
  EXPECT_EQ(PathTo(tree.t, 3), "RRR");
}

TEST(PrintTree, LongWordsNeedNoDeepCallStack) {
  // A segment has up to 20 characters, so each of the three printed lines is about 2 MB.
  constexpr int kLength = 100000;
  Dist dict(
      make_dist({{std::string(kLength, 'R') + "U", 0.5}, {std::string(kLength, 'R') + "D", 0.5}}));
  Tree tree(make_prefix_tree(dict.d));
  std::string first;
  for (int id = 0; id < kLength; ++id)
    first += std::to_string(id) + "--(" + (id == 0 ? '^' : 'R') + "-R, 1.00)->";
  const std::string indent(first.size(), ' ');
  const std::string k = std::to_string(kLength);
  // D is the smaller symbol and stays on the first line, U hangs below it. The width of this
  // segment sets the blanks after the bar.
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

// The fork is at node 1, so the further lines are indented by the 16 characters of the segment
// before it.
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
    Dist dict(make_dist(c.dict));
    Tree tree(make_prefix_tree(dict.d));
    EXPECT_EQ(Render(tree.t), c.text);
    // An empty prefix must give the same text as the form without one.
    EXPECT_EQ(Render(tree.t, ""), c.text);
  }
}

TEST(PrintTree, StandardOutputForm) {
  Dist dict(make_dist(Example3()));
  Tree tree(make_prefix_tree(dict.d));
  testing::internal::CaptureStdout();
  print_tree(tree.t);
  // Pushes the text out of the stdio buffer before the capture is read.
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kExample3Text);
}

TEST(PrintTree, PrefixBeginsEveryFurtherLine) {
  Dist dict(make_dist(Example2()));
  Tree tree(make_prefix_tree(dict.d));
  // The first line goes without the prefix, so a caller can have put text in front of it; the
  // prefix then starts the lines below, ahead of their indentation.
  EXPECT_EQ(Render(tree.t, ">>"),
            "0--(^-R, 1.00)->1--(R-$, 0.40)->2\n"
            ">>                |               \n"
            ">>                +--(R-U, 0.60)->3--(U-$, 1.00)->4\n");
}

TEST(PrintTree, SubtreesAndLeaves) {
  Dist dict(make_dist(Example3()));
  Tree tree(make_prefix_tree(dict.d));
  // Printing starts at the given node: its id stays the one from the full tree, the edge from its
  // parent is left out, and the fork needs no indentation.
  EXPECT_EQ(Render(tree.t.children[1]),
            "3--(R-D, 0.33)->4--(D-$, 1.00)->5\n"
            "|               \n"
            "+--(R-U, 0.67)->6--(U-$, 1.00)->7\n");
  EXPECT_EQ(Render(tree.t.children[0].children[0]), "2\n");
  // A leaf prints a single line, so the prefix has no line to begin.
  EXPECT_EQ(Render(tree.t.children[0].children[0], "ignored "), "2\n");
}

TEST(PrintTree, LongSegmentsArePrintedWhole) {
  // Regression: a segment wider than 99 characters must not be cut off.
  for (double weight : {1e300, 1e308, -1e308, kInf, kNaN}) {
    SCOPED_TRACE(weight);
    Dist dict(make_dist({{"R", weight}, {"U", 1}}));
    Tree tree(make_prefix_tree(dict.d));
    // Whatever the weight, even a negative, infinite or NaN one, the word keeps its branch of two
    // nodes.
    ASSERT_EQ(count_nodes(tree.t), 5);
    ExpectDoubles({tree.t.child_probs[0], tree.t.child_probs[1]}, {weight, 1.0});
    // Formats the tree's own value the way the printer is expected to, so the spelling of infinity
    // and NaN comes from the same C library. The length of this text then sets the width of the
    // bar line.
    const std::string head = "0--(^-R, " + Fixed2(tree.t.child_probs[0]) + ")->";
    for (std::string prefix : {"", "~~"}) {
      // R's end probability is read from the tree and not assumed to be 1.00, since an infinite or
      // NaN weight need not give 1.
      const std::string expected = head + "1--(R-$, " + Fixed2(tree.t.children[0].child_probs[0]) +
                                   ")->2\n" + prefix + "|" + std::string(head.size() - 1, ' ') +
                                   "\n" + prefix + "+--(^-U, 1.00)->3--(U-$, 1.00)->4\n";
      EXPECT_EQ(Render(tree.t, prefix.c_str()), expected);
    }
  }
  // Huge weights on both sides of the fork line the second segment up under
  // the first.
  Dist dict(make_dist({{"R", 1e300}, {"U", 1e300}}));
  Tree tree(make_prefix_tree(dict.d));
  const std::string number = Fixed2(1e300);
  // 1e300 has 301 digits before the point; the point and two decimals make 304.
  ASSERT_EQ(number.size(), 304u);
  // The segment is 9 characters, the number and 3 more, that is size + 12. The bar takes one,
  // which leaves size + 11 blanks.
  EXPECT_EQ(Render(tree.t), "0--(^-R, " + number + ")->1--(R-$, 1.00)->2\n|" +
                                std::string(number.size() + 11, ' ') + "\n+--(^-U, " + number +
                                ")->3--(U-$, 1.00)->4\n");
}

TEST(GetString, PathsFromTheRootAndBelow) {
  Dist dict(make_dist(Example3()));
  Tree tree(make_prefix_tree(dict.d));
  const prefix_tree& r = tree.t.children[1];
  struct Case {
    const prefix_tree* from;
    int id;
    // Counts the terminator too, so size 4 holds all of `RU$` and size 3 only `RU`.
    int size;
    const char* expected;
  };
  // A path leaves out the symbol of the node it starts from: from R, id 6 gives U, and R's own id
  // gives an empty text.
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
    // The filler shows any write past the terminator. The fixed zero in byte 16, beyond the
    // largest size passed, keeps the comparisons inside the buffer if get_string writes no
    // terminator.
    memset(buffer, 'x', sizeof buffer);
    buffer[16] = '\0';
    get_string(*c.from, c.id, buffer, c.size);
    EXPECT_STREQ(buffer, c.expected);
    // Nothing is written past the terminator.
    const size_t end = strlen(c.expected) + 1;
    // For `RU$` the terminator is byte 3, so bytes 4 to 15 must still be the 12 filler characters.
    EXPECT_EQ(std::string(buffer + end), std::string(16 - end, 'x'));
  }
}

TEST(GetString, NoRoomWritesNothing) {
  Dist dict(make_dist(Example3()));
  Tree tree(make_prefix_tree(dict.d));
  // With no room even for a terminator, the buffer must stay as it was; negative sizes count as no
  // room.
  for (int size : {0, -1, INT_MIN}) {
    char buffer[4] = {'x', 'x', 'x', '\0'};
    get_string(tree.t, 7, buffer, size);
    EXPECT_STREQ(buffer, "xxx") << "size " << size;
  }
  // A buffer of exactly one byte gets its terminator only.
  char* one = static_cast<char*>(malloc(1));
  *one = 'x';
  // On the heap, a byte written past the block is one that an address sanitizer can report, which
  // a larger local array would hide.
  get_string(tree.t, 7, one, 1);
  EXPECT_EQ(*one, '\0');
  free(one);
  // A buffer exactly as long as the path and its terminator.
  char* exact = static_cast<char*>(malloc(4));
  // Three symbols and the terminator fill the four bytes exactly.
  get_string(tree.t, 7, exact, 4);
  EXPECT_STREQ(exact, "RU$");
  free(exact);
}

TEST(GetNode, FindsTheNodeByItsId) {
  Dist dict(make_dist(Example3()));
  Tree tree(make_prefix_tree(dict.d));
  const prefix_tree& r = tree.t.children[1];

  prefix_tree node = get_node(tree.t, 5);
  ExpectNode(node, Example3Rows()[5]);
  EXPECT_EQ(node.parent, 4);

  node = get_node(tree.t, 0);
  ExpectNode(node, Example3Rows()[0]);
  EXPECT_EQ(node.children, tree.t.children);  // the tree's own arrays

  // Searching from a subtree still uses the ids of the full tree.
  node = get_node(r, 6);
  ExpectNode(node, Example3Rows()[6]);
  // The returned record is a copy, but its arrays are the tree's. It must not be passed to
  // free_tree, and it is of use only while the tree lives.
  EXPECT_EQ(node.child_probs, r.children[1].child_probs);

  for (int id = 0; id < 8; ++id) EXPECT_EQ(get_node(tree.t, id).id, id);
}

TEST(GetNode, IdOutsideTheSubtreeStopsAtALeaf) {
  Dist dict(make_dist(Example3()));
  Tree tree(make_prefix_tree(dict.d));
  struct Case {
    const prefix_tree* from;
    int id;
    int leaf;
  };
  // An unknown id, too small or too large, leads down the last child at each level: from the root
  // through R and U to leaf 7, from L to its single leaf 2. A caller that needs to know whether
  // the id was found must compare the id of the result.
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

  // A lone root has no children and so counts as the leaf where the search stops; the path to it
  // is empty.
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
  // Depth counts nodes, with the root and the end leaf: RU gives 4. The lone root of an empty
  // dictionary is one leaf of depth 1, and `R$UUUU` ends at its `$`, which leaves three levels.
  const Case cases[] = {
      {Example3(), 3, 4},      {Example2(), 2, 4}, {{}, 1, 1}, {{{"RU", 0.5}, {"RU", 0.5}}, 1, 4},
      {{{"R$UUUU", 1}}, 1, 3},
  };
  for (const Case& c : cases) {
    Dist dict(make_dist(c.dict));
    Tree tree(make_prefix_tree(dict.d));
    EXPECT_EQ(count_leaves(tree.t), c.leaves);
    EXPECT_EQ(get_depth(tree.t), c.depth);
  }
  Dist dict(make_dist(Example3()));
  Tree tree(make_prefix_tree(dict.d));
  // Measured from the given node: R's subtree has lost the root's level and L's branch.
  EXPECT_EQ(count_leaves(tree.t.children[1]), 2);
  EXPECT_EQ(get_depth(tree.t.children[1]), 3);
  EXPECT_EQ(count_nodes(tree.t.children[1]), 5);
  EXPECT_EQ(count_leaves(tree.t.children[1].children[0].children[0]), 1);
  EXPECT_EQ(get_depth(tree.t.children[1].children[0].children[0]), 1);
}

// ---- Construction against the written-out recursion ---------------------------

// One node as a line: symbol, id, parent and each child's symbol, id and
// probability (in hexadecimal, every bit shown).
std::string Describe(const prefix_tree& node) {
  std::ostringstream text;
  // Symbols are printed as numbers, so a zero byte or one above 127 stays readable in a failure
  // message.
  text << "ch " << int{node.ch} << " id " << node.id << " parent " << node.parent << " children "
       << node.num_children;
  // A leaf that still carries arrays would otherwise print like a proper one, and the message
  // would show no difference.
  if (node.num_children == 0 && (node.child_chars != nullptr || node.child_ids != nullptr ||
                                 node.children != nullptr || node.child_probs != nullptr))
    text << " (a leaf with arrays)";
  for (int k = 0; k < node.num_children; ++k) {
    // The longest finite value in %a form, such as -0x1.fffffffffffffp+1023, takes 24 characters.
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
  // A null `actual` means that no difference was found; otherwise both pointers name the first
  // pair of nodes that differ.
  if (difference.actual == nullptr) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "got " << Describe(*difference.actual) << ", expected "
                                     << Describe(*difference.expected);
}

// Words that share prefixes, over the direction alphabet with now and then a
// `$` or `^` inside, a byte above 127, the empty word, a repeat of an earlier
// word or a long word (up to 999 bytes). Weights of one dictionary in three
// include zero, negative, huge, infinite and NaN values; one in eight has
// only zero weights, so every level is uniform.
Words RandomDictionary(Random& r, int max_words) {
  // Nine symbols and a terminator: the draw below 9 leaves the terminator out. The bounds used
  // with these four arrays are written as numbers and must change along with them.
  const char plain[] = "R9U7L1D3*";
  const char odd[] = {'$', '^', '\x80', '\xC8', '\xFF', 'R'};
  const double usual[] = {0.5, 1.0, 0.125, 0.3, 2.0, 0.0};
  const double wild[] = {0.0,    -0.0,  1e300, std::numeric_limits<double>::max(),
                         1e-300, -0.75, -3.0,  kInf,
                         -kInf,  kNaN,  7.25};
  // One mode for the whole dictionary: 0 makes all weights zero, 1 to 4 keep to the usual weights,
  // 5 to 7 mix in wild ones.
  const uint32_t mode = r.below(8);
  const int count = static_cast<int>(r.below(static_cast<uint32_t>(max_words) + 1));
  Words words;
  for (int w = 0; w < count; ++w) {
    std::string word;
    // Out of 20: 0 gives the empty word, 1 a repeat, 2 to 11 start from a prefix of an earlier
    // word, 12 to 18 start fresh, and 19 is a long word. While there is no earlier word, 1 to 11
    // start fresh too.
    const uint32_t kind = r.below(20);
    if (kind == 0) {
      // the empty word
    } else if (kind == 1 && !words.empty()) {
      word = words[r.below(static_cast<uint32_t>(words.size()))].first;
    } else {
      if (kind < 12 && !words.empty()) {
        const std::string& base = words[r.below(static_cast<uint32_t>(words.size()))].first;
        // The cut may be anywhere from nothing to the whole word, so paths fork at varied depths.
        word = base.substr(0, r.below(static_cast<uint32_t>(base.size()) + 1));
      }
      // A target for the whole word, not an amount to add: a prefix that is already this long is
      // kept as it is, so the new word may end inside an older one.
      const size_t length = kind == 19 ? r.below(1000) : 1 + r.below(12);
      while (word.size() < length) word += r.below(25) == 0 ? odd[r.below(6)] : plain[r.below(9)];
      if (word.size() > 999) word.resize(999);
    }
    double weight = usual[r.below(6)];
    if (mode == 0) weight = 0.0;
    // In these modes a word has one chance in three of a wild weight, so ordinary and extreme
    // values meet in the same tally.
    if (mode >= 5 && r.below(3) == 0) weight = wild[r.below(11)];
    words.emplace_back(word, weight);
  }
  return words;
}

TEST(PrefixTree, BuildsTheTreeOfTheWrittenOutRecursion) {
  struct Shape {
    uint32_t seeds;
    int max_words;
  };
  // Many small dictionaries for variety, and a few of up to 3000 words for wide nodes and many
  // repeats.
  const Shape shapes[] = {{400, 30}, {20, 3000}};
  // With R as end symbol, words are cut at their first R. The zero byte cannot occur in a C
  // string, so it cuts none. Byte 255 sorts the end child last instead of near the front.
  const char end_symbols[] = {'$', '$', 'R', '\0', '\xFF'};
  for (const Shape& shape : shapes) {
    for (uint32_t seed = 1; seed <= shape.seeds; ++seed) {
      // The word limit goes into the seed so that both shapes do not replay the same random
      // sequence.
      Random r(seed * 7919 + static_cast<uint32_t>(shape.max_words));
      Dist dict(make_dist(RandomDictionary(r, shape.max_words)));
      const std::vector<double> weights = ProbsOf(dict.d);
      const char end = end_symbols[seed % 5];
      const char root = seed % 2 == 0 ? '^' : '\xC8';
      const int start = static_cast<int>(r.below(3)) * 1000;
      // make_tree takes no parent and gives its root -1, so seeds divisible by 3 expect -1 and use
      // it below; the other seeds pass their own number to make_tree_helper.
      const int parent = seed % 3 == 0 ? -1 : static_cast<int>(seed);
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(dict.d.count) +
                   " words, end symbol " + std::to_string(int{end}));

      int expected_counter = start;
      Tree expected(
          travik_reference::written_out_tree(dict.d, &expected_counter, root, end, parent));
      // Starts from the same value as the reference's counter, so the ids match and the final
      // values can be compared.
      int counter = start;
      Tree actual(seed % 3 == 0 ? make_tree(dict.d, &counter, root, end)
                                : make_tree_helper(dict.d, &counter, root, end, parent));
      ASSERT_TRUE(SameTree(actual.t, expected.t));
      EXPECT_EQ(counter, expected_counter);
      // make_prefix_tree fixes all four of these choices, so it can be compared only when the seed
      // happened to pick them, as seeds 6 and 30 may if their start is 0.
      if (end == '$' && root == '^' && start == 0 && parent == -1) {
        Tree plain(make_prefix_tree(dict.d));
        ASSERT_TRUE(SameTree(plain.t, expected.t));
      }
      // The distribution stays as it was given.
      const std::vector<double> after = ProbsOf(dict.d);
      // Uses same_double because the weights may be NaN, which == reports as unequal even to
      // itself.
      for (size_t i = 0; i < weights.size(); ++i)
        ASSERT_TRUE(travik_reference::same_double(after[i], weights[i])) << "weight " << i;
    }
  }
}

}  // namespace
