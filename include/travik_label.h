/* travik_label.h - the decoding step: transition and condition.
 *
 * Concurrency: transition keeps one scratch array of next-step scores in
 * static storage, shared by every decoding state of the process. Only one
 * decoding step (transition, update, get_best_final_labeling) may run at a
 * time in a process; steps of different states may be interleaved on one
 * thread. A caller that steps states from several threads serialises them.
 */
#ifndef TRAVIK_LABEL_H
#define TRAVIK_LABEL_H

#include "travik_records.h"

/* One transition of every state of `state` at once: each path either stays
 * in its node or moves from its parent into it, whichever scores higher
 * (equal scores and NaN comparisons move). Stay probabilities: root and
 * childless nodes 1.0 - 0.95, `*` nodes 0.99, other nodes 0.9. Leave
 * probabilities of a parent: root 0.95, `*` 0.01, others 0.1; times the
 * child's probability. Every label grows by the state's own symbol and `len`
 * by one; label buffers double when full. Only `rec.nodes` is read. */
void transition(recognizer rec, rec_state* state);

/* Adds to every state's score the log of the normalised likelihood of its
 * symbol given `angle` (radians, any range). Labels and `len` stay. */
void condition(rec_state* state, double angle);

/* The number of doubles in the shared scratch of transition: 0 before the
 * first transition of the process, then 1000, growing to 2 x N when a state
 * of N > size states is stepped. It only grows and is never released. */
int transition_scratch_size();

#endif
