// Fuzz target: the whole recognition path. The input holds a dictionary and
// a stream of operations:
//
//   bytes 0-1   dictionary length L, little endian, taken modulo 4097
//   next L      the dictionary file, read with the lax reader
//   the rest    operations, one byte each plus operands:
//                 op % 4 == 0   update with the next 8 bytes as an angle
//                 op % 4 == 1   update with the next 16 bytes as dx, dy
//                 op % 4 == 2   update with a chosen angle (op / 4 picks it)
//                 op % 4 == 3   op & 4: query get_node / get_string with the
//                               next 7 bytes; otherwise check the best
//                               labeling so far
//
// The tree, the state and every read-out are checked against properties
// that hold for any dictionary and any angles (the labelings are walks of
// the tree while no share exceeds 1); the record step must give the
// written-out step's state and the lean decoder its scores, exactly.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz_support.h"
#include "travik_api.h"
#include "travik_gentree.h"
#include "travik_label.h"
#include "travik_lean.h"
#include "written_out_step.h"
#include "written_out_tree.h"

namespace {

constexpr size_t max_dictionary_bytes = 4096;
constexpr int max_updates = 200;
constexpr double unreached_score = -1e9;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double quarter_turn = 1.5707963267948966;

// Angles worth trying by name; op / 4 beyond the table gives k * pi/8.
constexpr double chosen_angles[] = {nan,
                                    -nan,
                                    inf,
                                    -inf,
                                    1e300,
                                    -1e300,
                                    DBL_MAX,
                                    -DBL_MAX,
                                    DBL_MIN,
                                    4.9e-324,
                                    -4.9e-324,
                                    0.0,
                                    -0.0,
                                    6.283185307179586,
                                    12.566370614359172,
                                    -1e-20,
                                    1e20,
                                    -1e20,
                                    62831.853071795864,
                                    -62831.85307179586};
constexpr int chosen_count = sizeof chosen_angles / sizeof chosen_angles[0];

double chosen_angle(int index) {
  if (index < chosen_count) return chosen_angles[index];
  return (index - chosen_count) * (quarter_turn / 4);
}

FILE* null_stream() {
  static FILE* stream = std::fopen("/dev/null", "w");
  FUZZ_CHECK(stream != nullptr);
  return stream;
}

// Checks that `node` is the tree the written-out construction gives for
// `dist`, node for node, the probabilities bit for bit.
void check_construction(const prefix_tree& node, stringdist dist, int first_id, char symbol,
                        char end) {
  int counter = first_id;
  prefix_tree expected = travik_reference::written_out_tree(dist, &counter, symbol, end, -1);
  FUZZ_CHECK(travik_reference::first_difference(node, expected).actual == nullptr);
  free_tree(expected);
}

// What the tree looks like, read off the node-index table once.
struct tree_facts {
  int num_nodes = 0;
  std::vector<int> subtree_size;  // nodes in the subtree of node k
  std::vector<int> depth;         // levels above node k; 0 at the root
  bool symbol_used[256] = {};     // the node symbols that occur
  int leaves = 0;
  int levels = 0;
  // Negative weights can give a child a share above 1. Its log is then
  // positive and lifts states no path has reached above the floor of
  // unreached states, so their labelings, which are no walks, can win.
  bool share_above_one = false;
};

// Checks the structure of the tree behind `rec` and gathers its facts.
tree_facts check_tree(const recognizer& rec) {
  FUZZ_CHECK(rec.tree != nullptr && rec.nodes != nullptr);
  tree_facts facts;
  const int n = count_nodes(*rec.tree);
  FUZZ_CHECK(n >= 1);
  facts.num_nodes = n;
  facts.subtree_size.assign(n, 1);
  facts.depth.assign(n, 0);

  const prefix_tree& root = *rec.tree;
  FUZZ_CHECK(rec.nodes[0] == rec.tree);
  FUZZ_CHECK(root.ch == '^' && root.id == 0 && root.parent == -1);

  for (int k = 0; k < n; ++k) {
    const prefix_tree* node = rec.nodes[k];
    FUZZ_CHECK(node != nullptr);
    FUZZ_CHECK(node->id == k);
    FUZZ_CHECK(node->ch != '\0');
    facts.symbol_used[static_cast<unsigned char>(node->ch)] = true;
    if (k > 0) {
      FUZZ_CHECK(node->parent >= 0 && node->parent < k);
      facts.depth[k] = facts.depth[node->parent] + 1;
    }
    FUZZ_CHECK(node->num_children >= 0);
    if (node->num_children == 0) {
      FUZZ_CHECK(node->child_chars == nullptr && node->child_ids == nullptr &&
                 node->children == nullptr && node->child_probs == nullptr);
      // Every leaf ends a word, but for the root of an empty dictionary.
      FUZZ_CHECK(node->ch == '$' || (k == 0 && n == 1));
      ++facts.leaves;
      if (facts.depth[k] + 1 > facts.levels) facts.levels = facts.depth[k] + 1;
      continue;
    }
    FUZZ_CHECK(node->ch != '$');
    FUZZ_CHECK(node->child_chars != nullptr && node->child_ids != nullptr &&
               node->children != nullptr && node->child_probs != nullptr);
    FUZZ_CHECK(node->child_ids[0] == k + 1);
    for (int j = 0; j < node->num_children; ++j) {
      const prefix_tree& child = node->children[j];
      FUZZ_CHECK(node->child_ids[j] > k && node->child_ids[j] < n);
      FUZZ_CHECK(rec.nodes[node->child_ids[j]] == &child);
      FUZZ_CHECK(child.id == node->child_ids[j]);
      FUZZ_CHECK(child.ch == node->child_chars[j]);
      FUZZ_CHECK(child.parent == k);
      if (node->child_probs[j] > 1) facts.share_above_one = true;
      if (j > 0) {
        FUZZ_CHECK(static_cast<unsigned char>(node->child_chars[j - 1]) <
                   static_cast<unsigned char>(node->child_chars[j]));
        FUZZ_CHECK(node->child_ids[j - 1] < node->child_ids[j]);
      }
    }
  }
  // Sizes bottom-up (children have larger ids), then the pre-order layout:
  // the subtrees of the children follow one another without gaps.
  for (int k = n - 1; k > 0; --k) facts.subtree_size[rec.nodes[k]->parent] += facts.subtree_size[k];
  FUZZ_CHECK(facts.subtree_size[0] == n);
  for (int k = 0; k < n; ++k) {
    const prefix_tree* node = rec.nodes[k];
    for (int j = 0; j + 1 < node->num_children; ++j)
      FUZZ_CHECK(node->child_ids[j + 1] ==
                 node->child_ids[j] + facts.subtree_size[node->child_ids[j]]);
    if (node->num_children > 0) {
      const int last = node->child_ids[node->num_children - 1];
      FUZZ_CHECK(last + facts.subtree_size[last] == k + facts.subtree_size[k]);
    }
  }
  FUZZ_CHECK(count_leaves(root) == facts.leaves);
  FUZZ_CHECK(get_depth(root) == facts.levels);
  return facts;
}

// The symbols on the path from node `from` (excluded) down to node `to`,
// which lies in its subtree.
std::vector<char> path_symbols(const recognizer& rec, int from, int to) {
  std::vector<char> path;
  for (int k = to; k != from; k = rec.nodes[k]->parent) {
    FUZZ_CHECK(k > from);
    path.push_back(rec.nodes[k]->ch);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

bool in_subtree(const tree_facts& facts, int node, int id) {
  return id >= node && id - node < facts.subtree_size[node];
}

// get_node and get_string from node `start` towards `id`, with a buffer of
// `size` bytes between canaries that must stay untouched.
void check_query(const recognizer& rec, const tree_facts& facts, int start, int id, int size) {
  const prefix_tree& from = *rec.nodes[start];
  const prefix_tree found = get_node(from, id);
  FUZZ_CHECK(found.id >= 0 && found.id < facts.num_nodes);
  const prefix_tree& original = *rec.nodes[found.id];
  FUZZ_CHECK(found.ch == original.ch && found.parent == original.parent &&
             found.num_children == original.num_children && found.child_ids == original.child_ids &&
             found.children == original.children);
  FUZZ_CHECK(in_subtree(facts, start, found.id));
  const bool inside = in_subtree(facts, start, id);
  if (inside)
    FUZZ_CHECK(found.id == id);
  else
    FUZZ_CHECK(found.num_children == 0);

  constexpr int canary = 32;
  constexpr unsigned char canary_byte = 0xA5;
  const int room = size > 0 ? size : 0;
  std::vector<unsigned char> block(room + 2 * canary, canary_byte);
  char* buffer = reinterpret_cast<char*>(block.data() + canary);
  get_string(from, id, buffer, size);
  for (int i = 0; i < canary; ++i) {
    FUZZ_CHECK(block[i] == canary_byte);
    FUZZ_CHECK(block[canary + room + i] == canary_byte);
  }
  if (size <= 0) return;
  const void* end = std::memchr(buffer, '\0', size);
  FUZZ_CHECK(end != nullptr);
  const size_t length = static_cast<const char*>(end) - buffer;
  // The symbols name a walk down from `start` that ends at the target, at
  // the leaf where the descent stopped, or where the buffer ran out.
  std::vector<char> expected = path_symbols(rec, start, found.id);
  if (expected.size() > static_cast<size_t>(size - 1)) expected.resize(size - 1);
  FUZZ_CHECK(length == expected.size());
  FUZZ_CHECK(std::equal(expected.begin(), expected.end(), buffer));
}

// Every id from the root, each node from its parent, and ids outside a
// subtree; in a large tree every stride-th node and the last, to keep an
// input fast.
void check_every_node(const recognizer& rec, const tree_facts& facts) {
  const int n = facts.num_nodes;
  const auto check_node = [&](int k) {
    check_query(rec, facts, 0, k, facts.depth[k] + 1);
    if (k > 0) {
      check_query(rec, facts, rec.nodes[k]->parent, k, 2);
      check_query(rec, facts, k, k - 1, 3);
    }
    check_query(rec, facts, k, k + facts.subtree_size[k], 1 + (k % 4));
  };
  const int stride = n > 128 ? n / 128 : 1;
  for (int k = 0; k < n; k += stride) check_node(k);
  if ((n - 1) % stride != 0) check_node(n - 1);
}

// Whether `label` (`length` symbols) can be the labeling of a path that
// starts in the root and, at every transition, stays in its node or moves to
// a child, each symbol being the node's after the step. On success `ends`
// holds the nodes where such a path can be.
bool is_walk(const recognizer& rec, const tree_facts& facts, const char* label, size_t length,
             std::vector<int>* ends) {
  std::vector<int> current{0};
  std::vector<int> next;
  std::vector<int> seen(facts.num_nodes, -1);
  for (size_t t = 0; t < length; ++t) {
    next.clear();
    const char symbol = label[t];
    const auto add = [&](int k) {
      if (seen[k] == static_cast<int>(t)) return;
      seen[k] = static_cast<int>(t);
      next.push_back(k);
    };
    for (int k : current) {
      const prefix_tree* node = rec.nodes[k];
      if (node->ch == symbol) add(k);
      for (int j = 0; j < node->num_children; ++j)
        if (node->child_chars[j] == symbol) add(node->child_ids[j]);
    }
    if (next.empty()) return false;
    current.swap(next);
  }
  *ends = current;
  return true;
}

void check_symbols(const tree_facts& facts, const char* label, size_t length) {
  FUZZ_CHECK(std::strlen(label) == length);
  for (size_t t = 0; t < length; ++t)
    FUZZ_CHECK(facts.symbol_used[static_cast<unsigned char>(label[t])]);
}

// The best labeling so far: `len` node symbols along a walk of the tree; the
// state is left as it was.
void check_sofar(const recognizer& rec, const tree_facts& facts, const rec_state& state,
                 const lean_model& model, const lean_state& lean) {
  std::vector<double> before(state.log_probs, state.log_probs + state.num_states);
  char* label = get_best_sofar_labeling(rec, &state);
  FUZZ_CHECK(label != nullptr);
  check_symbols(facts, label, state.len);
  std::vector<int> ends;
  FUZZ_CHECK(facts.share_above_one || is_walk(rec, facts, label, state.len, &ends));
  FUZZ_CHECK(std::memcmp(before.data(), state.log_probs, sizeof(double) * state.num_states) == 0);

  char* lean_label = get_best_sofar_labeling(model, &lean);
  FUZZ_CHECK(lean_label != nullptr && std::strcmp(label, lean_label) == 0);
  std::free(lean_label);
  std::free(label);
}

// The final labeling after `steps` transitions before it: one symbol per
// step, along a walk whose next step reaches the end of a word, or the
// root's label when no end was reached.
void check_final(const recognizer& rec, const tree_facts& facts, rec_state* state,
                 const lean_model& model, lean_state* lean, int steps) {
  char* label = get_best_final_labeling(rec, state);
  FUZZ_CHECK(label != nullptr);
  FUZZ_CHECK(state->len == steps + 1);
  check_symbols(facts, label, steps);
  std::vector<int> ends;
  const bool walks = !facts.share_above_one;
  FUZZ_CHECK(!walks || is_walk(rec, facts, label, steps, &ends));
  bool only_root = true;
  for (int t = 0; t < steps; ++t) only_root = only_root && label[t] == '^';
  bool ends_word = false;
  for (int k : ends) {
    const prefix_tree* node = rec.nodes[k];
    if (node->num_children == 0) ends_word = true;
    for (int j = 0; j < node->num_children; ++j)
      if (node->children[j].num_children == 0) ends_word = true;
  }
  FUZZ_CHECK(!walks || ends_word || only_root);

  char* lean_label = get_best_final_labeling(model, lean);
  FUZZ_CHECK(lean_label != nullptr && std::strcmp(label, lean_label) == 0);
  FUZZ_CHECK(lean->len == state->len);
  std::free(lean_label);
  std::free(label);
}

// Every score bit for bit and every label.
void check_same_state(const rec_state& state, const rec_state& expected) {
  FUZZ_CHECK(state.num_states == expected.num_states && state.len == expected.len &&
             state.capacity == expected.capacity);
  for (int k = 0; k < state.num_states; ++k) {
    FUZZ_CHECK(fuzz::same_double(state.log_probs[k], expected.log_probs[k]));
    FUZZ_CHECK(std::memcmp(state.labels[k], expected.labels[k], state.len) == 0);
  }
}

void check_scores_agree(const rec_state& state, const lean_state& lean) {
  FUZZ_CHECK(lean.num_states == state.num_states && lean.len == state.len);
  for (int k = 0; k < state.num_states; ++k)
    FUZZ_CHECK(fuzz::same_double(state.log_probs[k], lean.scores[k]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::byte_reader input(data, size);
  uint16_t announced_length = 0;
  input.take(&announced_length, sizeof announced_length);
  size_t dictionary_length = announced_length % (max_dictionary_bytes + 1);
  if (dictionary_length > input.remaining()) dictionary_length = input.remaining();

  FILE* file = fuzz::open_bytes(input.data(), dictionary_length);
  const stringdist dist = read_stringdist(file);
  std::fclose(file);
  input.skip(dictionary_length);

  const recognizer rec = make_recognizer(dist);
  const tree_facts facts = check_tree(rec);
  const int n = facts.num_nodes;
  check_construction(*rec.tree, dist, 0, '^', '$');

  // Other symbols and a counter that does not start at 0: the first byte
  // of the first word ends words.
  char end = dist.count > 0 ? dist.strings[0][0] : '$';
  if (end == '\0') end = '$';
  constexpr int first_id = 1000;
  int counter = first_id;
  const prefix_tree other = make_tree(dist, &counter, 'R', end);
  FUZZ_CHECK(counter == first_id + count_nodes(other));
  check_construction(other, dist, first_id, 'R', end);
  free_tree(other);
  free_stringdist(dist);  // the recognizer keeps nothing of it

  print_tree(null_stream(), *rec.tree);
  print_tree(null_stream(), *rec.nodes[n - 1], "|  ");
  check_every_node(rec, facts);

  rec_state state = init_rec_state(rec);
  FUZZ_CHECK(state.num_states == n && state.len == 0 && state.capacity == 100);
  for (int k = 0; k < n; ++k) {
    FUZZ_CHECK(state.state_chars[k] == rec.nodes[k]->ch);
    FUZZ_CHECK(state.log_probs[k] == (k == 0 ? 0.0 : unreached_score));
  }
  const lean_model model = make_lean_model(rec);
  FUZZ_CHECK(model.num_states == n);
  lean_state lean = init_lean_state(model);
  check_scores_agree(state, lean);

  rec_state written_out = init_rec_state(rec);
  travik_reference::written_out_scratch scratch;
  int steps = 0;
  uint8_t op = 0;
  while (steps < max_updates && input.take(&op, 1)) {
    switch (op % 4) {
      case 0: {
        double angle;
        if (!input.take(&angle, sizeof angle)) break;
        update(rec, &state, angle);
        update(model, &lean, angle);
        travik_reference::written_out_update(rec, &written_out, angle, &scratch);
        ++steps;
        break;
      }
      case 1: {
        double d[2];
        if (!input.take(d, sizeof d)) break;
        update(rec, &state, d[0], d[1]);
        update(model, &lean, d[0], d[1]);
        travik_reference::written_out_update(rec, &written_out, std::atan2(d[1], d[0]), &scratch);
        ++steps;
        break;
      }
      case 2: {
        const double angle = chosen_angle(op / 4);
        update(rec, &state, angle);
        update(model, &lean, angle);
        travik_reference::written_out_update(rec, &written_out, angle, &scratch);
        ++steps;
        break;
      }
      default: {
        if ((op & 4) == 0) {
          check_sofar(rec, facts, state, model, lean);
          break;
        }
        uint8_t query[7];
        if (!input.take(query, sizeof query)) break;
        int32_t id;
        int16_t room;
        std::memcpy(&id, query, sizeof id);
        std::memcpy(&room, query + 4, sizeof room);
        check_query(rec, facts, query[6] % n, id, room);
        break;
      }
    }
    FUZZ_CHECK(state.len == steps);
    check_same_state(state, written_out);
    check_scores_agree(state, lean);
  }
  free_rec_state(written_out);
  if (steps > 0) FUZZ_CHECK(transition_scratch_size() >= n);
  FUZZ_CHECK(state.capacity >= state.len);

  check_sofar(rec, facts, state, model, lean);
  check_final(rec, facts, &state, model, &lean, steps);
  // Closing again applies one more transition: one more symbol.
  check_final(rec, facts, &state, model, &lean, steps + 1);
  check_scores_agree(state, lean);

  free_lean_state(lean);
  free_lean_model(model);
  free_rec_state(state);
  free_recognizer(rec);
  return 0;
}
