/* travik_beam.h - pruned decoding for the gesture toolkit.
 *
 * The lean decoder steps every state of the tree for every angle. A beam
 * search steps only the active states, those a path is in, and after each
 * step keeps the ones whose merit is within a beam of the best, at most a
 * set number of them (token passing with pruning, as speech decoders
 * search): the work per angle follows the active states, not the tree.
 *
 * A state's merit is what its path has explained so far plus the best
 * prior it may still earn: its score with every advance scored as a stay
 * (ln 9 back for each symbol of a word), its prefix's share of the tree
 * taken out, and the share, net of the same credit, of the best word below
 * it put in. So a path that keeps pace with a long word does not fall
 * behind one that lingers in its first symbol, and a path into a short
 * word does not fall behind one into a long word for the tree's share
 * alone (length-neutral weights give long words' prefixes by far the
 * largest): states are ranked as their words' final scores would rank
 * them, whatever the words' lengths. At a leaf, merit and score agree.
 *
 *   beam_model bm = make_beam_model(lean);          // once per lean model
 *   beam_state st = init_beam_state(bm, default_beam_options, true);
 *   for each angle: beam_update(bm, &st, angle);
 *     const char* text = beam_labeling(bm, &st);   // best labeling so far
 *   beam_transition(bm, &st);                       // the final read-out
 *   ... st.active[0 .. st.num_active-1] with st.scores[id] ...
 *   reset_beam_state(&st);                          // next stroke
 *   free_beam_state(st); free_beam_model(bm);
 *
 * With pruning off (full_beam_options) every state a path reached is kept
 * and the observations are scored exactly as the lean decoder scores them:
 * the score of every reached state, and every labeling, is then the lean
 * decoder's, bit for bit; a state no path reached is not active. With
 * pruning on, a path that leaves the beam is lost, and the observation
 * shares come from a table (within 1e-7 of the exact ones), so scores and
 * answers may differ from full decoding.
 *
 * Memory comes from malloc; an allocation failure throws std::bad_alloc. A
 * state allocates its arrays when made; updates only grow the labeling's
 * record, which a reset keeps. No static state: states may be stepped from
 * different threads, each state by one thread at a time, on one model.
 */
#ifndef TRAVIK_BEAM_H
#define TRAVIK_BEAM_H

#include "travik_lean.h"

/* How the search prunes. */
struct beam_options {
  /* false: nothing is pruned and observations are scored exactly; the other
   * fields are ignored. */
  bool prune;
  /* States whose merit is more than `beam` (natural log), plus the model's
   * prior_spread, below the best after a step are dropped; infinity keeps
   * every reached state. */
  double beam;
  /* At most this many states stay active after a step, those of highest
   * merit (ties keep the earlier found); 0 or less: no limit. */
  int max_active;
  /* The cap grows to this share of the model's states when that is more
   * than max_active (0 or less, or not a number: it does not grow). Within
   * the beam about 3 % of a learned set's states stay active, whatever its
   * size: a fixed cap that suits a few hundred words drops, for thousands,
   * states whose words' weight decides between gestures. */
  double active_share;
};

/* The pruning the toolkit decodes with: on the shared strokes it changed no
 * accuracy figure by more than 0.05 points against full decoding, for sets
 * learned in every way travik-gesture learns them and the hand-written one. */
constexpr beam_options default_beam_options = {true, 12.0, 128, 1.0 / 16};

/* No pruning: the lean decoder's scores and labelings. */
constexpr beam_options full_beam_options = {false, 0, 0, 0};

/* One state as a step reads it, in one record: its stay, leave and child
 * log terms and its parent's leave term (the lean model's, so sums come out
 * the same), its advance credit (merit minus score, as above; -infinity
 * when no word of any weight lies below it), its parent (the root's is the
 * root, with a child term of -infinity, so that the step needs no case for
 * a state without a parent), its children
 * (child_ids[first_child .. first_child + num_children - 1], in id order;
 * ids run in pre-order, so the first is the state's id plus one),
 * the fewest advances to a childless state, and its symbol's observation
 * class (0-7 the directions R 9 U 7 L 1 D 3, 8 any direction). */
struct beam_node {
  double log_stay;
  double log_leave;
  double parent_leave;
  double log_child;
  double advance_credit;
  int parent;
  int first_child;
  int num_children;
  int leaf_distance;
  unsigned char symbol_class;
};

/* What a search needs beyond a lean model's tables: a record per state, the
 * children lists, the end of every subtree (k and its descendants are the
 * ids k .. subtree_end[k]-1), and tables of the log shares of R over one
 * turn and of `*` over an eighth (each after a copy of its last entry and
 * before copies of its first two, for reads without wrapping). Owns its arrays; refers to the lean
 * model's, which must outlive it. Released with free_beam_model. */
struct beam_model {
  lean_model lean;
  beam_node* nodes;
  int* child_ids;
  int* subtree_end;
  double* direction_table;
  double* any_table;
  /* How far the words' priors, as merits count them, lie apart (0 for one
   * word or words of equal priors): the beam is widened by it. */
  double prior_spread;
};

/* Builds the search tables of `lean`. Released with free_beam_model. */
beam_model make_beam_model(lean_model lean);

/* Releases the arrays `model` owns. */
void free_beam_model(beam_model model);

/* The log shares of the nine observation classes given `angle` (radians,
 * any range), in the order R 9 U 7 L 1 D 3 *, exactly the values the lean
 * decoder adds (log_shares_given_obs); NaN for angles that are not finite. */
void exact_beam_shares(double angle, double shares[9]);

/* The log shares of the nine observation classes given `angle` (radians,
 * any range), in the order R 9 U 7 L 1 D 3 *: exactly the values the lean
 * decoder adds when `exact`, else interpolated from the model's table.
 * Angles that are not finite give NaN shares either way. */
void beam_shares(beam_model model, double angle, bool exact, double shares[9]);

/* One trail record: the path entered `state` at step `step`, coming from
 * record `previous` (-1 for the root's). */
struct beam_trail {
  int previous;
  int state;
  int step;
};

/* The search over one observation sequence. `scores` has one entry per
 * state of the model: the score of an active state, -infinity for every
 * other. active[0 .. num_active-1] are the active states' ids, in no
 * particular order; each step swaps `active` and `next_active`, so read
 * them through the state. `len` counts the transitions. With a trail, each
 * active state's trails[] entry is the index of the record of its best
 * path's last advance in trail[0 .. trail_count-1], from which labelings
 * are read. The rest is scratch. Every per-state array lies in one block,
 * that of `scores`. Released with free_beam_state. */
struct beam_state {
  beam_options options;
  int num_states;
  int len;
  /* The transition count by which every path must end in a childless
   * state, when the caller knows it (the updates still to come, plus the
   * final transition, plus len): states that cannot get there in time are
   * dropped, which changes no score of a childless state then. INT_MAX, as
   * made: no horizon. */
  int horizon;
  double* scores;
  int num_active;
  int* active;
  bool keeps_trail;
  int* trails;
  beam_trail* trail;
  int trail_count;
  int trail_capacity;
  /* Scratch of a step: the states it may keep, one array per field (their
   * ids, which become `active` by a swap, new scores and merits, and with a
   * trail the record each path continues and whether it moved there), the
   * bins of their merits and merits for ranking; and the active states that
   * are not among them. */
  int* next_active;
  double* next_scores;
  double* merits;
  int* origins;
  unsigned char* moved;
  unsigned char* bins;
  double* ranked;
  int* gone;
  /* The labeling of beam_labeling and the `len` it was read at (-1: none). */
  char* text;
  int text_capacity;
  int text_len;
};

/* A fresh search: len 0, the root active with score 0. With `keep_trail`
 * the state records what labelings need. */
beam_state init_beam_state(beam_model model, beam_options options, bool keep_trail);

/* Starts a new sequence on the same arrays, as init_beam_state would; the
 * work is proportional to the active states, not to the model. */
void reset_beam_state(beam_state* state);

/* Releases every block `state` owns. */
void free_beam_state(beam_state state);

/* One transition without observation, as the lean decoder's, then pruning. */
void beam_transition(beam_model model, beam_state* state);

/* One observation: transition, the scores conditioned on `angle`, then
 * pruning. */
void beam_update(beam_model model, beam_state* state, double angle);

/* Like beam_update, for an angle whose shares beam_shares gave (so that
 * other searches can take the same ones). */
void beam_update_shares(beam_model model, beam_state* state, const double shares[9]);

/* The active state the lean decoder's rule picks: highest score, ties keep
 * the lower id; with `leaves_only` childless states only; 0 when none. */
int beam_best_state(beam_model model, const beam_state* state, bool leaves_only);

/* The labeling of the best state now, one symbol per transition; chosen and
 * shaped as the lean decoder's get_best_sofar_labeling. The text belongs to
 * the state: valid until its next update, transition or reset, and read
 * again only after one of them. Needs a trail; "" without. */
const char* beam_labeling(beam_model model, beam_state* state);

/* Closes the sequence as get_best_final_labeling does: one more transition,
 * then the best leaf's labeling without its last symbol; a new block the
 * caller frees. Needs a trail; "" without. */
char* beam_final_labeling(beam_model model, beam_state* state);

#endif
