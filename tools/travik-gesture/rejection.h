// evaluate --reject: how "none of these" answers, over the false-accept
// cost: strokes of the set's gestures (should be accepted), strokes of a
// gesture left out of the set (should be none) and generated strokes that
// are no gesture (should be none).
#ifndef TRAVIK_GESTURE_REJECTION_H
#define TRAVIK_GESTURE_REJECTION_H

#include "arguments.h"
#include "splits.h"

// Prints the rejection report of the set of --set, or of sets learned from
// -T examples over the splits, on `labelled` strokes of the file at `path`.
void report_rejection(const options& o, const labelled_strokes& labelled, const char* path);

#endif
