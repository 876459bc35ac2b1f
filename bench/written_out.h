// The decoding step written out as its formulas read, without any of the
// library's shortcuts: the baseline the benchmarks measure the library
// against, and the reference its results must match bit for bit. The
// written-out tree construction is tests/written_out_tree.h.
#ifndef TRAVIK_BENCH_WRITTEN_OUT_H
#define TRAVIK_BENCH_WRITTEN_OUT_H

#include <vector>

#include "travik_api.h"
#include "travik_gentree.h"

namespace travik_bench {

// Scratch of the written-out step: the next scores and a snapshot of every
// label as it stood before the step.
struct WrittenOutScratch {
  std::vector<double> next;
  std::vector<char> snapshot;
};

// One update (transition, then condition on `angle`) computed state by
// state in increasing id order: four logarithms per state (stay, leave,
// child probability, observation share), the child's position searched in
// its parent's list, and every state's label copied from the snapshot (its
// own or its parent's). Grows the label buffers as the library does.
// Returns how many states advanced.
int written_out_update(recognizer rec, rec_state* state, double angle, WrittenOutScratch* scratch);

}  // namespace travik_bench

#endif
