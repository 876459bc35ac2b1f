// The pieces of the JSON that --json prints.
#ifndef TRAVIK_GESTURE_JSON_H
#define TRAVIK_GESTURE_JSON_H

#include <cstdio>

// `text` as a JSON string, quoted and escaped; bytes from 0x80 pass as they
// are (names are UTF-8). A null `text` is written as null.
void print_json_string(FILE* file, const char* text);

// `value` in the digits that read back as the same double; JSON has no
// NaN or infinity, so those are written as null.
void print_json_number(FILE* file, double value);

#endif
