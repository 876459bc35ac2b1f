/* travik.h - gesture recognition over a dictionary of direction words: the
 * recognizer.
 *
 * A stroke is a stream of movement directions (angles in radians, counter-
 * clockwise from the positive x axis). A dictionary holds gesture words over
 * the direction alphabet R U L D, 9 7 1 3 (keypad diagonals) and * (any
 * direction), each with a weight. travik builds a probability prefix tree of
 * the words and decodes the angles one at a time with a Viterbi-style search
 * in which every tree node is a hidden state.
 *
 * Order of calls:
 *   recognizer rec = make_recognizer("words.txt");   // or from a stringdist
 *   rec_state st = init_rec_state(rec);
 *   for each pointer event: update(rec, &st, angle);  // or update(rec, &st, dx, dy)
 *   char* guess = get_best_sofar_labeling(rec, &st);  // any time; free(guess)
 *   char* answer = get_best_final_labeling(rec, &st); // once, at the end; free(answer)
 *   free_rec_state(st);
 *   free_recognizer(rec);
 *
 * One decoding step at a time per process: the step's scratch is shared.
 * The lean decoder (travik_lean.h) gives the same results without that
 * limit. The gesture toolkit built on this layer has its own umbrella,
 * travik_toolkit.h.
 */
#ifndef TRAVIK_H
#define TRAVIK_H

#include "travik_api.h"
#include "travik_gentree.h"
#include "travik_label.h"
#include "travik_lean.h"
#include "travik_math.h"
#include "travik_observation.h"
#include "travik_records.h"

#endif
