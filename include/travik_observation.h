/* travik_observation.h - the direction alphabet and observation likelihoods.
 *
 * The alphabet, in the fixed order in which likelihoods are summed:
 *   R 9 U 7 L 1 D 3   directions 0, pi/4, ..., 7pi/4 (keypad positions for
 *                     the diagonals), scored with a wrapped normal, sigma 1
 *   * ^ $             any direction, tree root, end of word: scored with the
 *                     uniform density 1/(2*pi)
 * A character outside the alphabet is scored as direction 0, like `R`.
 * No state; any call order.
 */
#ifndef TRAVIK_OBSERVATION_H
#define TRAVIK_OBSERVATION_H

#include "travik_math.h"

/* The eleven symbols in evaluation order, NUL-terminated. */
constexpr char travik_alphabet[] = "R9U7L1D3*^$";

/* The stored direction of `symbol` in radians; 0 for `R` and for every
 * character without a direction (`*`, `^`, `$`, anything outside the
 * alphabet). */
double char_to_angle(char symbol);

/* Likelihood of `angle` (radians, any range) under `symbol`, not normalised:
 * 1/(2*pi) for `*`, `^` and `$`, otherwise the wrapped normal density about
 * the symbol's direction with sigma 1. NaN angles give NaN for directions. */
double prob_obs_given_char(double angle, char symbol);

/* Writes to out[i] the likelihood of `angle` under chars[i], normalised over
 * the n symbols given (a repeated symbol counts twice). `chars` needs no
 * terminator. n <= 0 writes nothing. */
void probs_given_obs(double angle, const char* chars, double* out, int n);

/* Like probs_given_obs, but for the displacement (dx, dy): the angle is
 * atan2(dy, dx), used unwrapped. */
void probs_given_obs(double dx, double dy, const char* chars, double* out, int n);

/* Writes to log_shares[c], for every byte value c (256 entries), the
 * natural log of the likelihood of symbol c given `angle`, normalised over
 * the whole alphabet: the amount logdist_given_obs adds for a state with
 * symbol c. Bytes outside the alphabet get R's value. */
void log_shares_given_obs(double angle, double* log_shares);

/* Adds to values[k] the natural log of the likelihood of chars[k] given
 * `angle`, normalised over the whole alphabet, for k = 0 .. n-1. The eleven
 * likelihoods are computed once per call; per state the work is one table
 * lookup (indexed by the byte as unsigned). n <= 0 changes nothing. */
void logdist_given_obs(double* values, int n, double angle, const char* chars);

#endif
