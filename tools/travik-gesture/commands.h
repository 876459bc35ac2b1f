// The commands of travik-gesture other than `evaluate` (evaluate.h). Each
// takes the parsed options and gives the exit status.
#ifndef TRAVIK_GESTURE_COMMANDS_H
#define TRAVIK_GESTURE_COMMANDS_H

#include "arguments.h"

// angles: the angles of one stroke, one per line after their count.
int run_angles(const options& o);
// learn: a gesture set learned from labelled strokes, on standard output.
int run_learn(const options& o);
// check: a set's size and its warnings.
int run_check(const options& o);
// dictionary: the word distribution a set gives the recognizer.
int run_dictionary(const options& o);
// recognize: the best gestures of every stroke of a file.
int run_recognize(const options& o);
// convert: strokes (XML gesture logs, say) written as a stroke file.
int run_convert(const options& o);
// follow: one stroke replayed event by event, as a live program sees it.
int run_follow(const options& o);

#endif
