// Stroke files: labelled pointer strokes, one per line, and the XML gesture
// logs of the public unistroke data sets, one gesture per file.
#ifndef TRAVIK_GESTURE_STROKE_FILE_H
#define TRAVIK_GESTURE_STROKE_FILE_H

#include <cstdio>
#include <string>
#include <vector>

#include "travik_stroke.h"

// One stroke. Empty label fields are "-".
struct stroke {
  std::string subject;
  std::string speed;
  std::string gesture;
  std::string repetition;
  std::vector<stroke_point> points;
  std::vector<double> times;  // one per point when every point has one, else empty
  int line;                   // where the stroke begins in its file
};

// Reads the strokes at `path`: a stroke file, an XML gesture log, or a
// folder whose .xml files (in every subfolder, in path order) are gesture
// logs. Fails naming the file and the line.
//
// A stroke file has one stroke per line, tab-separated fields "subject
// speed gesture repetition points", "gesture points" or "points", where
// points are blank-separated "x,y" or "x,y,t" items; lines beginning with
// '#' and blank lines are skipped.
std::vector<stroke> read_strokes(const char* path);

// Writes `strokes` as a stroke file of five fields, after a header line;
// numbers are written in the fewest digits that read back the same.
void write_strokes(FILE* file, const std::vector<stroke>& strokes);

#endif
