// Stroke files: labelled pointer strokes, one per line.
#ifndef TRAVIK_GESTURE_STROKE_FILE_H
#define TRAVIK_GESTURE_STROKE_FILE_H

#include <string>
#include <vector>

#include "travik_stroke.h"

// One stroke of a stroke file. Empty label fields are "-".
struct stroke {
  std::string subject;
  std::string speed;
  std::string gesture;
  std::string repetition;
  std::vector<stroke_point> points;
  int line;
};

// Reads a stroke file: one stroke per line, tab-separated fields
// "subject speed gesture repetition points", "gesture points" or "points",
// where points are blank-separated "x,y" or "x,y,t" items; lines beginning
// with '#' and blank lines are skipped. Fails naming the file and the line.
std::vector<stroke> read_strokes(const char* path);

#endif
