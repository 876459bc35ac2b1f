// The evaluate command: the accuracy of a fixed gesture set, or of
// learning from a few examples, on labelled strokes.
#ifndef TRAVIK_GESTURE_EVALUATE_H
#define TRAVIK_GESTURE_EVALUATE_H

#include "arguments.h"

int run_evaluate(const options& o);

#endif
