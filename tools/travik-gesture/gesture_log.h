// The XML gesture logs of the public unistroke data sets (the $1 study and
// its successors): a <Gesture Name= Subject= Speed= Number=> element with
// <Point X= Y= T=> children, one gesture per file.
#ifndef TRAVIK_GESTURE_GESTURE_LOG_H
#define TRAVIK_GESTURE_GESTURE_LOG_H

#include <string>
#include <vector>

#include "stroke_file.h"

// Whether `text` is XML rather than a stroke file: its first byte other
// than white space (after a byte order mark) is '<'.
bool looks_like_xml(const std::string& text);

// The strokes of one log read from `path`, one per <Gesture> element, with
// every <Point> inside it in order (the strokes of a multistroke gesture
// one after the other). Labels come from the attributes, else from the
// path: the gesture and repetition from a name like "arrow01", the subject
// from a folder like "s01", the speed from a folder "slow", "medium" or
// "fast". Fails naming the file and the line.
std::vector<stroke> parse_gesture_log(const char* path, const std::string& text);

#endif
