/* travik_lean.h - the lean decoder.
 *
 * The decoder of travik_label.h and travik_api.h, for large dictionaries and
 * long strokes: instead of copying every label, each state records per step one bit saying whether
 * its best path stayed or moved in from the parent, and a labeling is read
 * out by tracing back from the chosen state. Every score and every labeling
 * is exactly the one the records above give for the same input. It keeps no
 * static state: lean states may be stepped from different threads, each
 * state by one thread at a time.
 */
#ifndef TRAVIK_LEAN_H
#define TRAVIK_LEAN_H

#include <cstdint>

#include "travik_records.h"

/* Flat per-node tables of one recognizer, in id order, built once. The
 * logarithms of the stay, leave and child probabilities are kept as
 * separate terms, so that each candidate is summed in the same order as by
 * transition. Owns its arrays; released with free_lean_model. It refers to
 * nothing in the recognizer, which may be released first. */
struct lean_model {
  int num_states;
  int* parents;           /* parent id; -1 at the root */
  char* symbols;          /* node symbol */
  unsigned char* is_leaf; /* 1 for a node without children */
  double* log_stay;       /* log of the node's stay probability */
  double* log_leave;      /* log of the node's leave probability, as a parent */
  double* log_child;      /* log of the node's probability given its parent; 0 at the root */
};

/* The decoding state of one observation sequence under a lean model: the
 * scores of the N states (as rec_state::log_probs), their next-step scratch,
 * and one stay-or-advance bit per state per step (`steps` rows of
 * `words_per_step` 64-bit words, room for `step_capacity` rows). `len`
 * counts the transitions so far. Released with free_lean_state. */
struct lean_state {
  int num_states;
  int len;
  double* scores;
  double* next_scores;
  uint64_t* moves;
  int words_per_step;
  int step_capacity;
};

/* Builds the flat tables of `rec`. The caller frees them with
 * free_lean_model. */
lean_model make_lean_model(recognizer rec);

/* Releases the tables of `model`. */
void free_lean_model(lean_model model);

/* A fresh lean state: len 0, the root scored 0, every other state -1e9. */
lean_state init_lean_state(lean_model model);

/* Releases every block `state` owns. */
void free_lean_state(lean_state state);

/* One transition of every state without observation, as transition does;
 * the move bits of the step are recorded. */
void transition(lean_model model, lean_state* state);

/* One observation: transition, then the scores conditioned on `angle`, as
 * update does for a rec_state. */
void update(lean_model model, lean_state* state, double angle);

/* Like update, but for a displacement: the angle is atan2(dy, dx). */
void update(lean_model model, lean_state* state, double dx, double dy);

/* The labeling of the best state now, chosen and shaped exactly as
 * get_best_sofar_labeling chooses and shapes it; a new block the caller
 * frees. The state is not changed. */
char* get_best_sofar_labeling(lean_model model, const lean_state* state);

/* Closes the sequence as get_best_final_labeling does: one more transition,
 * then the best end-of-word state's labeling without its last symbol; a new
 * block the caller frees. */
char* get_best_final_labeling(lean_model model, lean_state* state);

#endif
