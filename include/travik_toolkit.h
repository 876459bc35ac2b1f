/* travik_toolkit.h - the gesture toolkit on top of the recognizer: strokes to
 * angles (travik_stroke.h), named gesture sets, learning them from
 * examples and word-level results (travik_gesture.h), the pruned
 * decoding they use (travik_beam.h), and recognition while the stroke is
 * drawn (travik_live.h). Includes the
 * recognizer's umbrella, travik.h.
 */
#ifndef TRAVIK_TOOLKIT_H
#define TRAVIK_TOOLKIT_H

#include "travik.h"
#include "travik_beam.h"
#include "travik_gesture.h"
#include "travik_live.h"
#include "travik_stroke.h"

#endif
