/* travik_api.h - the recognizer, its decoding state, update, the read-outs,
 * and the command-line driver. The records themselves are in
 * travik_records.h.
 *
 * Memory comes from malloc and goes back with free; an allocation failure
 * throws std::bad_alloc. Records are plain values: a copy shares what it
 * points to, and exactly one copy is released.
 */
#ifndef TRAVIK_API_H
#define TRAVIK_API_H

#include <cstdio>

#include "travik_gentree.h"
#include "travik_records.h"

/* ---- Recognizer and decoding state -------------------------------------- */

/* Builds a recognizer from `dist` with its probabilities exactly as given
 * (not normalised). `dist` stays the caller's, to free before or after the
 * recognizer. */
recognizer make_recognizer(stringdist dist);

/* Builds a recognizer from the dictionary file at `path`, read with
 * get_dist_from_file (an unreadable file gives the root-only tree of an empty
 * dictionary). Only the recognizer is left to release. */
recognizer make_recognizer(const char* path);

/* A fresh decoding state for `rec`: len 0, capacity 100, the root scored 0
 * and every other state -1e9. */
rec_state init_rec_state(recognizer rec);

/* Releases every block `state` owns; valid before or after its recognizer
 * is released. */
void free_rec_state(rec_state state);

/* Releases the node-index table, the tree and the root's record. */
void free_recognizer(recognizer rec);

/* ---- Decoding ------------------------------------------------------------ */

/* One observation: transition, then condition on `angle` (radians, any
 * range). One decoding step at a time per process (see travik_label.h). */
void update(recognizer rec, rec_state* state, double angle);

/* Like update, but for a displacement: the angle is atan2(dy, dx). */
void update(recognizer rec, rec_state* state, double dx, double dy);

/* ---- Read-outs ------------------------------------------------------------ */

/* The label of the best state now: `len` symbols and a NUL, in a new block
 * the caller frees. The best state is the first with the highest score above
 * -1e9, scanning ids upwards (ties keep the lower id, NaN never wins), or the
 * root when none scores above -1e9. The state is not changed. */
char* get_best_sofar_labeling(recognizer rec, const rec_state* state);

/* Closes the sequence: applies one more transition (no observation), then
 * returns the label of the best end-of-word state, chosen as above among the
 * childless nodes, without its last symbol: after n updates of a fresh state,
 * n symbols and a NUL, in a new block the caller frees. When no end-of-word
 * state was reached the root's label comes back: `^` once per observation.
 * Calling it again applies a further transition. */
char* get_best_final_labeling(recognizer rec, rec_state* state);

/* ---- Observation file ------------------------------------------------------ */

/* Reads the count of an observation file in "%i" notation. A missing or
 * unreadable count gives 0 observations; a count outside the signed 32-bit
 * range returns false with the fault described. */
bool read_observation_count(FILE* file, int* count, load_error* error);

/* Reads `count` angles ("%lf" notation) into a new malloc block stored in
 * *values (null when count <= 0; the caller frees it). Memory grows with the
 * values that actually arrive, never by the count alone. Returns false, with
 * *values null and the fault described, when a value is missing, is not a
 * number or is not finite. */
bool read_observations(FILE* file, int count, double** values, load_error* error);

/* ---- Command line ---------------------------------------------------------- */

/* The program: `travik <dictionary> <data> [-v]`. Prints the usage text
 * (exit status 0) with fewer than two file arguments; otherwise reads the
 * observations, then the dictionary, decodes, and prints the best guess
 * after every observation in verbose mode ("-v") and the final answer.
 * Returns 0, or 1 after one "travik: ..." line on standard error for an
 * input it cannot use or when memory runs out. */
int travik_main(int argc, char** argv);

#endif
