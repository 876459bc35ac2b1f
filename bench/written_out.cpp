#include "written_out.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "travik_observation.h"

namespace travik_bench {

namespace {

double stay_probability(const prefix_tree& node, int id) {
  if (id == 0) return 1.0 - 0.95;
  if (node.ch == '*') return 0.99;
  if (node.num_children != 0) return 0.9;
  return 1.0 - 0.95;
}

double leave_probability(const prefix_tree& node, int id) {
  if (id == 0) return 0.95;
  if (node.ch == '*') return 0.01;
  return 0.1;
}

void grow_labels(rec_state* state) {
  const int n = state->len;
  if (n != state->capacity) return;
  const int grown = n > 0 ? 2 * n : 1;
  for (int k = 0; k < state->num_states; ++k) {
    char* buffer = static_cast<char*>(std::realloc(state->labels[k], grown));
    if (buffer == nullptr) throw std::bad_alloc();
    state->labels[k] = buffer;
  }
  state->capacity = grown;
}

// The normalised likelihood of every character code, R's for codes outside
// the alphabet.
void observation_shares(double angle, double (&share)[256]) {
  constexpr int alphabet_size = 11;
  double likelihood[alphabet_size];
  double sum = 0;
  for (int k = 0; k < alphabet_size; ++k) {
    likelihood[k] = prob_obs_given_char(angle, travik_alphabet[k]);
    sum = sum + likelihood[k];
  }
  for (double& entry : share) entry = likelihood[0] / sum;
  for (int k = 0; k < alphabet_size; ++k)
    share[static_cast<unsigned char>(travik_alphabet[k])] = likelihood[k] / sum;
}

prefix_tree written_out_node(stringdist dist, int* counter, char symbol, char end, int parent_id) {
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
    node.child_chars = static_cast<char*>(std::malloc(num_children));
    node.child_ids = static_cast<int*>(std::malloc(sizeof(int) * num_children));
    node.children = static_cast<prefix_tree*>(std::malloc(sizeof(prefix_tree) * num_children));
    node.child_probs = static_cast<double*>(std::malloc(sizeof(double) * num_children));
    if (node.child_chars == nullptr || node.child_ids == nullptr || node.children == nullptr ||
        node.child_probs == nullptr)
      throw std::bad_alloc();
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
      node.children[k] = written_out_node(below, counter, c, end, node.id);
      free_stringdist(below);
    }
    node.child_ids[k] = node.children[k].id;
    ++k;
  }
  return node;
}

}  // namespace

int written_out_update(recognizer rec, rec_state* state, double angle, WrittenOutScratch* scratch) {
  const int num_states = state->num_states;
  grow_labels(state);
  const size_t n = static_cast<size_t>(state->len);
  scratch->next.resize(num_states);
  // One byte more than the labels need, so that the snapshot has an address
  // even before the first step.
  scratch->snapshot.resize(n * num_states + 1);
  char* snapshot = scratch->snapshot.data();
  for (int k = 0; k < num_states; ++k) std::memcpy(snapshot + n * k, state->labels[k], n);

  const double* score = state->log_probs;
  double* next = scratch->next.data();
  int advanced = 0;
  for (int i = 0; i < num_states; ++i) {
    const prefix_tree& node = *rec.nodes[i];
    int from = i;
    if (i == 0) {
      next[0] = std::log(stay_probability(node, 0)) + score[0];
    } else {
      const int p = node.parent;
      const prefix_tree& parent = *rec.nodes[p];
      int j = 0;
      while (parent.child_ids[j] != i) ++j;
      const double stay = std::log(stay_probability(node, i)) + score[i];
      const double advance =
          (score[p] + std::log(leave_probability(parent, p))) + std::log(parent.child_probs[j]);
      if (stay > advance) {
        next[i] = stay;
      } else {
        next[i] = advance;
        from = p;
        ++advanced;
      }
    }
    std::memcpy(state->labels[i], snapshot + n * from, n);
    state->labels[i][n] = node.ch;
  }
  state->len += 1;
  std::memcpy(state->log_probs, next, sizeof(double) * num_states);

  double share[256];
  observation_shares(angle, share);
  for (int k = 0; k < num_states; ++k) {
    const unsigned char symbol = static_cast<unsigned char>(state->state_chars[k]);
    state->log_probs[k] = state->log_probs[k] + std::log(share[symbol]);
  }
  return advanced;
}

prefix_tree written_out_tree(stringdist dist) {
  int counter = 0;
  return written_out_node(dist, &counter, '^', '$', -1);
}

}  // namespace travik_bench
