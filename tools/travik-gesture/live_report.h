// Live recognition in the program: strokes replayed sample by sample
// through the library's live reading, printed as JSON lines (follow
// --json) or measured on labelled strokes (evaluate --live).
#ifndef TRAVIK_GESTURE_LIVE_REPORT_H
#define TRAVIK_GESTURE_LIVE_REPORT_H

#include "arguments.h"
#include "splits.h"

// follow --json: one JSON object per pointer sample of the chosen stroke
// (every stroke of the file without a number), one per stroke at pen-up;
// follow has checked the count of its files.
void print_live_json(const options& o);

// evaluate --live: the live figures of a fixed set (--set) or of learning,
// over the same tests as the finished-stroke report.
void report_live(const options& o, const labelled_strokes& labelled, const char* path);

#endif
