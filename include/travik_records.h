/* travik_records.h - the two records of decoding: the recognizer (the prefix
 * tree and its node-index table) and the decoding state of one observation
 * sequence. They sit below the decoding step (travik_label.h) and the calls
 * that build, update and read them (travik_api.h).
 */
#ifndef TRAVIK_RECORDS_H
#define TRAVIK_RECORDS_H

#include "travik_gentree.h"

/* The fixed model: the prefix tree of one dictionary, its root in a heap
 * record of its own (`tree`), and the node-index table (`nodes`): nodes[k]
 * is the node with id k. Owns both; released with free_recognizer. Decoding
 * never changes it, and it must outlive every step of every state made from
 * it. */
struct recognizer {
  prefix_tree* tree;
  prefix_tree** nodes;
};

/* The decoding state of one observation sequence: state k for tree node k.
 * `log_probs` holds each state's score (natural log; -1e9 marks a state no
 * path has reached), `labels` each state's label buffer of `capacity` bytes
 * whose first `len` bytes are the symbols of its best path, one per
 * transition, without terminator. `state_chars` holds the node symbols.
 * Owns all of these; holds no pointer into the recognizer. Released with
 * free_rec_state. */
struct rec_state {
  int num_states;
  int capacity;
  int len;
  double* log_probs;
  char** labels;
  char* state_chars;
};

#endif
