// Strokes that are no gesture, generated for the rejection report: random
// walks, wandering curves, scribbles, straight lines, dots, coils, and the
// strokes of a file drawn backwards.
#ifndef TRAVIK_GESTURE_NEGATIVES_H
#define TRAVIK_GESTURE_NEGATIVES_H

#include <vector>

#include "splits.h"
#include "travik_stroke.h"

enum class negative_kind { walk, wander, scribble, line, dot, coil, reversed };

constexpr negative_kind generated_kinds[] = {negative_kind::walk,     negative_kind::wander,
                                             negative_kind::scribble, negative_kind::line,
                                             negative_kind::dot,      negative_kind::coil};
constexpr int num_negative_kinds = 7;

const char* negative_name(negative_kind kind);

// One stroke of `kind` (not reversed), in pixels, drawn with `random`.
std::vector<stroke_point> generate_negative(negative_kind kind, random_source* random);

// The points of `points` in the opposite order.
std::vector<stroke_point> reversed(const std::vector<stroke_point>& points);

#endif
