// The prefix tree built as the public pieces define it, without any of the
// library's shortcuts, and a node-by-node comparison: the reference that
// make_prefix_tree and make_tree must equal, used by the unit tests, the
// benchmark's check and the pipeline fuzz target.
#ifndef TRAVIK_TESTS_WRITTEN_OUT_TREE_H
#define TRAVIK_TESTS_WRITTEN_OUT_TREE_H

#include <cstdlib>
#include <new>

#include "same_double.h"
#include "travik_gentree.h"

namespace travik_reference {

template <typename T>
T* allocate_array(int count) {
  void* block = std::malloc(sizeof(T) * static_cast<size_t>(count));
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<T*>(block);
}

// Tally the first bytes in word order (an empty word under `end`), then for
// each byte value in ascending order a leaf for `end` or a subtree of the
// words conditioned with conditional_stringdist. Ids come from *counter in
// pre-order. Released with free_tree.
inline prefix_tree written_out_tree(stringdist dist, int* counter, char symbol, char end,
                                    int parent_id) {
  int counts[256] = {};
  double totals[256] = {};
  for (int i = 0; i < dist.count; ++i) {
    const char first = dist.strings[i][0];
    const unsigned char key = static_cast<unsigned char>(first != '\0' ? first : end);
    counts[key] += 1;
    totals[key] += dist.probs[i];
  }
  int num_children = 0;
  for (int count : counts)
    if (count > 0) ++num_children;
  prefix_tree node{};
  node.ch = symbol;
  node.id = (*counter)++;
  node.parent = parent_id;
  node.num_children = num_children;
  if (num_children > 0) {
    node.child_chars = allocate_array<char>(num_children);
    node.child_ids = allocate_array<int>(num_children);
    node.children = allocate_array<prefix_tree>(num_children);
    node.child_probs = allocate_array<double>(num_children);
  }
  int k = 0;
  for (int v = 0; v < 256; ++v) {
    if (counts[v] == 0) continue;
    const char c = static_cast<char>(v);
    node.child_chars[k] = c;
    node.child_probs[k] = totals[v];
    if (c == end) {
      node.children[k] = make_leaf(counter, end, node.id);
    } else {
      const stringdist below = conditional_stringdist(c, dist);
      node.children[k] = written_out_tree(below, counter, c, end, node.id);
      free_stringdist(below);
    }
    node.child_ids[k] = node.children[k].id;
    ++k;
  }
  return node;
}

// The tree make_prefix_tree gives: root `^`, end `$`, ids from 0.
inline prefix_tree written_out_tree(stringdist dist) {
  int counter = 0;
  return written_out_tree(dist, &counter, '^', '$', -1);
}

// Symbol, id, parent and child lists equal, probabilities bit for bit; a
// leaf holds no arrays.
inline bool same_node(const prefix_tree& a, const prefix_tree& b) {
  if (a.ch != b.ch || a.id != b.id || a.parent != b.parent || a.num_children != b.num_children)
    return false;
  if (a.num_children == 0)
    return a.child_chars == nullptr && a.child_ids == nullptr && a.children == nullptr &&
           a.child_probs == nullptr;
  for (int k = 0; k < a.num_children; ++k) {
    if (a.child_chars[k] != b.child_chars[k] || a.child_ids[k] != b.child_ids[k] ||
        !same_double(a.child_probs[k], b.child_probs[k]))
      return false;
  }
  return true;
}

// Where two trees first differ, in pre-order: the node of each, or two null
// pointers when they are the same tree.
struct tree_difference {
  const prefix_tree* actual = nullptr;
  const prefix_tree* expected = nullptr;
};

inline tree_difference first_difference(const prefix_tree& actual, const prefix_tree& expected) {
  if (!same_node(actual, expected)) return {&actual, &expected};
  for (int k = 0; k < actual.num_children; ++k) {
    const tree_difference below = first_difference(actual.children[k], expected.children[k]);
    if (below.actual != nullptr) return below;
  }
  return {};
}

}  // namespace travik_reference

#endif
