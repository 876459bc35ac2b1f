// Benchmarks of the tree construction and of both decoders, per state and
// step, beside a memory floor: a pass that streams the bytes a lean step
// reads and writes and does nothing else. Before anything is timed, the
// library's steps are checked bit for bit against the written-out step on
// seeded dictionaries and strokes.
//
// Workloads: dictionaries from workload.h, grown until their trees have the
// wanted number of states; strokes that write their words. A decoding state
// is stepped to the wanted label length (or stroke length) before timing,
// and every timed step is followed by winding `len` back to it, so that each
// step does the work of a step at that length and memory stays bounded.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "travik_api.h"
#include "travik_gentree.h"
#include "travik_label.h"
#include "travik_lean.h"
#include "workload.h"
#include "written_out_step.h"
#include "written_out_tree.h"

namespace {

using namespace travik_bench;

constexpr uint64_t dictionary_seed = 20240601;
constexpr uint64_t stroke_seed = 17;
constexpr int stroke_length = 4096;  // angles, cycled through by the timed steps

const int state_counts[] = {1000, 10000, 100000, 1000000};
const int label_lengths[] = {100, 1000};
const int word_counts[] = {100, 1000, 10000, 100000};

// ---- Workloads --------------------------------------------------------------

// One recognizer of at least `min_states` states, its lean model and a stroke.
struct Model {
  Dictionary dictionary;
  recognizer rec{};
  lean_model lean{};
  std::vector<double> stroke;
  int num_states = 0;
  size_t position = 0;

  explicit Model(int min_states)
      : dictionary(make_dictionary_of_states(min_states, dictionary_seed)) {
    const stringdist dist = to_stringdist(dictionary);
    rec = make_recognizer(dist);
    free_stringdist(dist);
    lean = make_lean_model(rec);
    num_states = count_nodes(*rec.tree);
    stroke = make_stroke(dictionary, stroke_length, stroke_seed);
  }
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;
  ~Model() {
    free_lean_model(lean);
    free_recognizer(rec);
  }
  double next_angle() { return stroke[position++ % stroke.size()]; }
};

Model& model_of(int min_states) {
  static std::map<int, std::unique_ptr<Model>> models;
  std::unique_ptr<Model>& model = models[min_states];
  if (model == nullptr) model = std::make_unique<Model>(min_states);
  return *model;
}

// A record-based decoding state stepped to `len` symbols, with the scratch
// of the written-out step.
//
// Prepared states are kept until the program ends. The record decoder's
// cost depends on where its N label blocks lie: blocks allocated one after
// another, as in a fresh process, are read in order, while blocks carved
// from the freed blocks of an earlier state are scattered and make the same
// step several times slower. Keeping every state (a few gigabytes at 10^6
// states) gives each one the layout of a fresh process, whatever ran before
// it; for the same reason the decoder benchmarks run before the tree
// construction ones, and the checks run in a child process.
struct PreparedRec {
  rec_state state{};
  travik_reference::written_out_scratch scratch;
  PreparedRec() = default;
  PreparedRec(const PreparedRec&) = delete;
  PreparedRec& operator=(const PreparedRec&) = delete;
  ~PreparedRec() { free_rec_state(state); }
};

PreparedRec& prepared_rec(Model& model, int min_states, int len) {
  static std::map<std::pair<int, int>, std::unique_ptr<PreparedRec>> kept;
  std::unique_ptr<PreparedRec>& prepared = kept[{min_states, len}];
  if (prepared != nullptr) return *prepared;
  prepared = std::make_unique<PreparedRec>();
  prepared->state = init_rec_state(model.rec);
  while (prepared->state.len < len) update(model.rec, &prepared->state, model.next_angle());
  // Grow the buffers now rather than in a timed step.
  if (prepared->state.capacity == len) {
    update(model.rec, &prepared->state, model.next_angle());
    prepared->state.len = len;
  }
  return *prepared;
}

// The lean decoding state of a model, stepped to `len` steps. There is one
// per model: the run at T = 1000 continues the state of the run at T = 100,
// so that both time the same arrays and differ only in the stroke length.
struct PreparedLean {
  lean_state state{};
  PreparedLean() = default;
  PreparedLean(const PreparedLean&) = delete;
  PreparedLean& operator=(const PreparedLean&) = delete;
  ~PreparedLean() { free_lean_state(state); }
};

lean_state& prepared_lean(Model& model, int min_states, int len) {
  static std::map<int, std::unique_ptr<PreparedLean>> kept;
  std::unique_ptr<PreparedLean>& prepared = kept[min_states];
  if (prepared != nullptr && prepared->state.len > len) prepared = nullptr;
  if (prepared == nullptr) {
    prepared = std::make_unique<PreparedLean>();
    prepared->state = init_lean_state(model.lean);
  }
  while (prepared->state.len < len) update(model.lean, &prepared->state, model.next_angle());
  return prepared->state;
}

// The distribution of the first `num_words` words, kept until the end.
struct KeptDist {
  stringdist dist{};
  KeptDist() = default;
  KeptDist(const KeptDist&) = delete;
  KeptDist& operator=(const KeptDist&) = delete;
  ~KeptDist() { free_stringdist(dist); }
};

const stringdist& dictionary_of_words(int num_words) {
  static std::map<int, std::unique_ptr<KeptDist>> kept;
  std::unique_ptr<KeptDist>& entry = kept[num_words];
  if (entry == nullptr) {
    entry = std::make_unique<KeptDist>();
    entry->dist = to_stringdist(make_dictionary(num_words, dictionary_seed));
  }
  return entry->dist;
}

// Items are states: items_per_second is states per second, and time_per_state
// is seconds per state per step (shown with an SI prefix, n for ns).
void count_states(benchmark::State& st, int num_states) {
  st.SetItemsProcessed(st.iterations() * num_states);
  st.counters["states"] = num_states;
  st.counters["time_per_state"] = benchmark::Counter(
      num_states, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- Benchmarks -------------------------------------------------------------

void tree_build(benchmark::State& st, int num_words, bool written_out) {
  const stringdist& dist = dictionary_of_words(num_words);
  int nodes = 0;
  for (auto _ : st) {
    prefix_tree tree =
        written_out ? travik_reference::written_out_tree(dist) : make_prefix_tree(dist);
    benchmark::DoNotOptimize(tree.num_children);
    st.PauseTiming();
    nodes = count_nodes(tree);
    free_tree(tree);
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * num_words);
  st.counters["nodes"] = nodes;
  st.counters["time_per_word"] = benchmark::Counter(
      num_words, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void record_update(benchmark::State& st, int min_states, int len) {
  Model& model = model_of(min_states);
  PreparedRec& prepared = prepared_rec(model, min_states, len);
  for (auto _ : st) {
    update(model.rec, &prepared.state, model.next_angle());
    prepared.state.len = len;
  }
  count_states(st, model.num_states);
}

void written_out_step(benchmark::State& st, int min_states, int len) {
  Model& model = model_of(min_states);
  PreparedRec& prepared = prepared_rec(model, min_states, len);
  double advanced = 0;
  for (auto _ : st) {
    advanced += travik_reference::written_out_update(model.rec, &prepared.state, model.next_angle(),
                                                     &prepared.scratch);
    prepared.state.len = len;
  }
  count_states(st, model.num_states);
  // The share of states that took their parent's label.
  st.counters["advancing"] = advanced / (static_cast<double>(st.iterations()) * model.num_states);
}

void lean_update(benchmark::State& st, int min_states, int steps) {
  Model& model = model_of(min_states);
  lean_state& prepared = prepared_lean(model, min_states, steps);
  for (auto _ : st) {
    update(model.lean, &prepared, model.next_angle());
    prepared.len = steps;
  }
  count_states(st, model.num_states);
}

void condition_only(benchmark::State& st, int min_states) {
  Model& model = model_of(min_states);
  rec_state state = init_rec_state(model.rec);
  for (auto _ : st) condition(&state, model.next_angle());
  free_rec_state(state);
  count_states(st, model.num_states);
}

// What a lean step must move at the least: it reads each state's parent
// (4 bytes), symbol (1), score and three log terms (8 each), and writes its
// next score (8) and move bit. This pass reads and writes exactly those
// arrays once, in order, with one addition per value, in a loop the
// compiler vectorises.
void memory_floor(benchmark::State& st, int min_states) {
  const int n = model_of(min_states).num_states;
  const int words = (n + 63) / 64;
  std::vector<int> parents(n, 0);
  std::vector<char> symbols(n, 'R');
  std::vector<double> scores(n, -1.0), stay(n, -0.1), leave(n, -2.3), child(n, -0.5), next(n);
  std::vector<uint64_t> bits(words);
  for (int i = 0; i < n; ++i) parents[i] = i / 3;
  for (auto _ : st) {
    uint64_t sum = 0;
    for (int block = 0; block < words; ++block) {
      const int first = block * 64;
      const int last = first + 64 < n ? first + 64 : n;
      for (int i = first; i < last; ++i) {
        next[i] = scores[i] + stay[i] + leave[i] + child[i] + parents[i];
        sum += static_cast<unsigned char>(symbols[i]);
      }
      bits[block] = sum;
    }
    benchmark::DoNotOptimize(next.data());
    benchmark::DoNotOptimize(bits.data());
    benchmark::ClobberMemory();
  }
  count_states(st, n);
  st.SetBytesProcessed(st.iterations() * (static_cast<int64_t>(n) * 45 + words * 8));
}

// What any exact record step must touch at the least, on a prepared state:
// for every state, its node and its parent's through the node table, the
// parent's child ids and probabilities, both scores, and the label byte the
// step writes; prefetched ahead as the library's step does. It copies no
// label and computes nothing, so no record step can be faster: the ratio of
// the written-out step to this pass bounds the speed-up the records allow.
void record_floor(benchmark::State& st, int min_states, int len) {
  Model& model = model_of(min_states);
  PreparedRec& prepared = prepared_rec(model, min_states, len);
  const recognizer rec = model.rec;
  const rec_state& state = prepared.state;
  constexpr int ahead = 8;
  for (auto _ : st) {
    double sum = 0;
    for (int i = state.num_states - 1; i > 0; --i) {
      if (i > 3 * ahead) __builtin_prefetch(rec.nodes[i - 3 * ahead]);
      if (i > 2 * ahead) {
        __builtin_prefetch(rec.nodes[rec.nodes[i - 2 * ahead]->parent]);
        __builtin_prefetch(state.labels[i - 2 * ahead] + len, 1);
      }
      if (i > ahead) {
        const prefix_tree* parent = rec.nodes[rec.nodes[i - ahead]->parent];
        __builtin_prefetch(parent->child_ids);
        __builtin_prefetch(parent->child_probs);
      }
      const prefix_tree& node = *rec.nodes[i];
      const prefix_tree& parent = *rec.nodes[node.parent];
      sum += state.log_probs[i] + state.log_probs[node.parent] + parent.child_probs[0] +
             parent.child_ids[0];
      state.labels[i][len] = node.ch;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
  count_states(st, model.num_states);
}

// ---- The check before timing ------------------------------------------------

// Steps the library's record state, the written-out step and the lean
// decoder side by side and compares every score and label after every
// step, and the final labelings. Returns false after describing the first
// difference.
bool check_decoders(int min_states, uint64_t seed, int steps, bool odd_input) {
  const Dictionary dictionary = make_dictionary_of_states(min_states, seed);
  std::vector<double> stroke = make_stroke(dictionary, steps, seed + 1);
  constexpr double inf = std::numeric_limits<double>::infinity();
  const stringdist dist = to_stringdist(dictionary);
  if (odd_input) {
    // Root weights of zero, above one, negative and NaN; angles that are
    // huge, infinite or NaN.
    for (int i = 0; i < dist.count; i += 7) dist.probs[i] = 0;
    dist.probs[dist.count / 2] = std::nan("");
    dist.probs[dist.count / 3] = 2.5;
    dist.probs[dist.count / 5] = -0.25;
    for (size_t t = 0; t < stroke.size(); t += 37) stroke[t] = 1e300;
    stroke[stroke.size() / 2] = inf;
    stroke[stroke.size() * 3 / 4] = std::nan("");
  }
  const recognizer rec = make_recognizer(dist);
  free_stringdist(dist);
  const lean_model lean = make_lean_model(rec);
  rec_state fast = init_rec_state(rec);
  rec_state plain = init_rec_state(rec);
  lean_state lean_st = init_lean_state(lean);
  travik_reference::written_out_scratch scratch;
  bool ok = true;
  for (int t = 0; t < steps && ok; ++t) {
    update(rec, &fast, stroke[t]);
    travik_reference::written_out_update(rec, &plain, stroke[t], &scratch);
    update(lean, &lean_st, stroke[t]);
    for (int k = 0; k < fast.num_states && ok; ++k) {
      if (!travik_reference::same_double(fast.log_probs[k], plain.log_probs[k]) ||
          !travik_reference::same_double(lean_st.scores[k], plain.log_probs[k]) ||
          std::memcmp(fast.labels[k], plain.labels[k], fast.len) != 0) {
        std::fprintf(stderr, "check: %d states, seed %llu: state %d differs after step %d\n",
                     fast.num_states, static_cast<unsigned long long>(seed), k, t);
        ok = false;
      }
    }
  }
  if (ok) {
    char* expected = get_best_final_labeling(rec, &fast);
    char* actual = get_best_final_labeling(lean, &lean_st);
    if (std::strcmp(expected, actual) != 0) {
      std::fprintf(stderr, "check: %d states, seed %llu: final labelings differ\n", fast.num_states,
                   static_cast<unsigned long long>(seed));
      ok = false;
    }
    std::free(expected);
    std::free(actual);
  }
  free_lean_state(lean_st);
  free_rec_state(plain);
  free_rec_state(fast);
  free_lean_model(lean);
  free_recognizer(rec);
  return ok;
}

bool check_trees(int num_words, uint64_t seed) {
  const stringdist dist = to_stringdist(make_dictionary(num_words, seed));
  prefix_tree fast = make_prefix_tree(dist);
  prefix_tree plain = travik_reference::written_out_tree(dist);
  const bool ok = travik_reference::first_difference(fast, plain).actual == nullptr;
  if (!ok) std::fprintf(stderr, "check: the tree of %d words differs\n", num_words);
  free_tree(fast);
  free_tree(plain);
  free_stringdist(dist);
  return ok;
}

bool check_everything() {
  bool ok = check_trees(3000, 5) && check_trees(200, 6);
  for (uint64_t seed = 1; seed <= 3 && ok; ++seed)
    ok = check_decoders(2000, seed, 230, false) && check_decoders(500, seed + 10, 230, true);
  return ok && check_decoders(30000, 4, 120, false);
}

// Runs check_everything in a child process, so that its allocations leave
// no freed blocks behind for the states the benchmarks prepare.
bool check_in_child() {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return check_everything();
  if (child == 0) _exit(check_everything() ? 0 : 1);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void register_benchmarks() {
  // The library's step, the written-out one and the record floor share each
  // prepared state.
  for (int n : state_counts) {
    for (int len : label_lengths) {
      const std::string args = std::to_string(n) + "/" + std::to_string(len);
      benchmark::RegisterBenchmark(("record_update/" + args).c_str(), record_update, n, len)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("written_out_update/" + args).c_str(), written_out_step, n, len)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("record_floor/" + args).c_str(), record_floor, n, len)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  for (int n : state_counts) {
    for (int steps : label_lengths) {
      const std::string args = std::to_string(n) + "/" + std::to_string(steps);
      benchmark::RegisterBenchmark(("lean_update/" + args).c_str(), lean_update, n, steps)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  for (int n : state_counts) {
    benchmark::RegisterBenchmark(("condition/" + std::to_string(n)).c_str(), condition_only, n)
        ->Unit(benchmark::kMicrosecond);
  }
  for (int n : state_counts) {
    benchmark::RegisterBenchmark(("memory_floor/" + std::to_string(n)).c_str(), memory_floor, n)
        ->Unit(benchmark::kMicrosecond);
  }
  for (int words : word_counts) {
    for (bool written_out : {false, true}) {
      const std::string name =
          std::string(written_out ? "tree_build_written_out/" : "tree_build/") +
          std::to_string(words);
      benchmark::RegisterBenchmark(name.c_str(), tree_build, words, written_out)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!check_in_child()) return 1;
  register_benchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
