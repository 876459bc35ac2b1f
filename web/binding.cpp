// The npm package's entry points into the library, compiled with it to
// WebAssembly (web/package/index.js is their only caller).
//
// Every answer comes from the library's own calls: the gesture set reader
// and checker, the gesture recognizer, the live recognizer (a reading per
// pointer sample and the finished stroke's at pen-up), the learner and the
// set writer. This file owns the objects the JavaScript side holds
// handles to (a recognizer, a stroke being drawn) and lays results out as
// numbers in the module's memory, where JavaScript reads them directly.
//
// Ownership: tj_load makes a recognizer, tj_free_recognizer releases it;
// tj_begin makes a stroke of a recognizer, tj_free_stroke releases it
// (before its recognizer). Text returned by tj_learn is a malloc block the
// caller frees. A call that runs out of memory returns 0 (null).

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
#define EMSCRIPTEN_KEEPALIVE
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "travik_toolkit.h"

namespace {

// The result of a stroke, laid out for JavaScript: p[g] for each gesture
// of the set and p[num_gestures] for none; best and commit are gesture
// indices or -1; segments are triples (symbol, first sample, last sample).
struct stroke_result {
  std::vector<double> p;
  int best = -1;
  int commit = -1;
  std::vector<int> segments;
};

struct js_recognizer {
  gesture_set set{};
  gesture_recognizer rec{};
  live_recognizer live{};
  bool built = false;
  gesture_warnings warnings{};
  load_error error{};
  bool y_down = true;
  stroke_result result;
};

struct js_stroke {
  js_recognizer* owner;
  live_stroke live;
  stroke_result result;
};

// Reads a gesture set from text with the library's reader.
bool parse_set(const char* text, gesture_set* set, load_error* error) {
  const size_t length = std::strlen(text);
  // fmemopen wants at least one byte of buffer.
  FILE* in = fmemopen(const_cast<char*>(length ? text : " "), length ? length : 1, "r");
  if (in == nullptr) {
    std::snprintf(error->message, sizeof error->message, "cannot read the text");
    return false;
  }
  const bool ok = read_gesture_set(in, set, error);
  std::fclose(in);
  return ok;
}

// A reading of the live recognizer, with `best` -1 below min_confidence.
void copy_reading(const live_reading& reading, double min_confidence, stroke_result* out) {
  out->p.assign(reading.p, reading.p + reading.num_gestures + 1);
  out->best = reading.best >= 0 && reading.p[reading.best] >= min_confidence ? reading.best : -1;
  out->commit = reading.commit;
  out->segments.clear();
  for (int k = 0; k < reading.num_segments; ++k) {
    const live_segment segment = reading.segments[k];
    out->segments.push_back(static_cast<unsigned char>(segment.symbol));
    out->segments.push_back(segment.first);
    out->segments.push_back(segment.last);
  }
}

std::vector<stroke_point> read_points(const double* xy, int num_points) {
  std::vector<stroke_point> points(num_points > 0 ? num_points : 0);
  for (size_t k = 0; k < points.size(); ++k) points[k] = stroke_point{xy[2 * k], xy[2 * k + 1]};
  return points;
}

// The text write_gesture_set writes for `set`, as a malloc block.
char* set_text(gesture_set set) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  if (out == nullptr) return nullptr;
  const bool ok = write_gesture_set(out, set);
  std::fclose(out);
  if (!ok) {
    std::free(buffer);
    return nullptr;
  }
  return buffer;
}

void release(js_recognizer* r) {
  if (r->built) {
    free_live_recognizer(r->live);
    free_gesture_recognizer(r->rec);
  }
  free_gesture_set(r->set);
  free_gesture_warnings(r->warnings);
  delete r;
}

}  // namespace

extern "C" {

// ---- Recognizers --------------------------------------------------------------------

// A recognizer of the set that `text` holds (the gesture set format), that
// answers "none of these" when `with_none`, with `cost` as the set's
// false-accept cost unless it is NaN, for samples in screen coordinates (y
// growing downwards) when `y_down`. When the text does not read, the
// recognizer holds only the reader's message: tj_ok is 0 and tj_error says
// why. 0 when out of memory.
EMSCRIPTEN_KEEPALIVE js_recognizer* tj_load(const char* text, int with_none, double cost,
                                            int y_down) {
  js_recognizer* r = new (std::nothrow) js_recognizer;
  if (r == nullptr) return nullptr;
  try {
    r->set = make_gesture_set();
    r->y_down = y_down != 0;
    if (!parse_set(text, &r->set, &r->error)) return r;
    r->warnings = check_gesture_set(r->set);
    if (!std::isnan(cost)) r->set.cost = cost;
    gesture_options options = default_gesture_options;
    options.reject = with_none != 0;
    r->rec = make_gesture_recognizer(r->set, options);
    try {
      r->live = make_live_recognizer(r->rec, options, r->set.angles, nullptr, default_live_options);
    } catch (const std::bad_alloc&) {
      free_gesture_recognizer(r->rec);
      throw;
    }
    r->built = true;
    return r;
  } catch (const std::bad_alloc&) {
    release(r);
    return nullptr;
  }
}

EMSCRIPTEN_KEEPALIVE int tj_ok(const js_recognizer* r) { return r->built; }
EMSCRIPTEN_KEEPALIVE const char* tj_error(const js_recognizer* r) { return r->error.message; }
EMSCRIPTEN_KEEPALIVE void tj_free_recognizer(js_recognizer* r) { release(r); }

// The set as read: its gestures, its words with their gestures and weights, the checker's findings,
// the angles per stroke it states (0 for none) and the size of the decoder.
EMSCRIPTEN_KEEPALIVE int tj_gesture_count(const js_recognizer* r) { return r->set.num_gestures; }
EMSCRIPTEN_KEEPALIVE const char* tj_gesture_name(const js_recognizer* r, int g) {
  return r->set.names[g];
}
EMSCRIPTEN_KEEPALIVE int tj_word_count(const js_recognizer* r) { return r->set.num_words; }
EMSCRIPTEN_KEEPALIVE const char* tj_word(const js_recognizer* r, int k) { return r->set.words[k]; }
EMSCRIPTEN_KEEPALIVE double tj_word_weight(const js_recognizer* r, int k) {
  return r->set.weights[k];
}
EMSCRIPTEN_KEEPALIVE int tj_word_gesture(const js_recognizer* r, int k) {
  return r->set.gestures[k];
}
EMSCRIPTEN_KEEPALIVE int tj_warning_count(const js_recognizer* r) { return r->warnings.count; }
EMSCRIPTEN_KEEPALIVE const char* tj_warning(const js_recognizer* r, int k) {
  return r->warnings.items[k].message;
}
EMSCRIPTEN_KEEPALIVE int tj_angles(const js_recognizer* r) { return r->set.angles; }
EMSCRIPTEN_KEEPALIVE int tj_states(const js_recognizer* r) { return r->rec.num_states; }

// The result of a finished stroke of `num_points` samples (x0, y0, x1, y1,
// ...), read with tj_result_*: the pen-up reading of a live stroke of those
// samples, which is the finished-stroke answer of recognize_stroke. Valid
// until the next call on `r`. 0 when out of memory.
EMSCRIPTEN_KEEPALIVE stroke_result* tj_recognize(js_recognizer* r, const double* xy, int num_points,
                                                 double min_confidence) {
  live_stroke stroke{};
  try {
    stroke = make_live_stroke(r->live, r->y_down);
    for (int k = 0; k < num_points; ++k)
      add_live_point(r->live, &stroke, stroke_point{xy[2 * k], xy[2 * k + 1]});
    copy_reading(*finish_live_stroke(r->live, &stroke), min_confidence, &r->result);
    r->result.commit = -1;
    free_live_stroke(stroke);
    return &r->result;
  } catch (const std::bad_alloc&) {
    free_live_stroke(stroke);
    return nullptr;
  }
}

// ---- A stroke being drawn -------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE js_stroke* tj_begin(js_recognizer* r) {
  js_stroke* s = new (std::nothrow) js_stroke;
  if (s == nullptr) return nullptr;
  try {
    s->live = make_live_stroke(r->live, r->y_down);
  } catch (const std::bad_alloc&) {
    delete s;
    return nullptr;
  }
  s->owner = r;
  return s;
}

EMSCRIPTEN_KEEPALIVE void tj_free_stroke(js_stroke* s) {
  free_live_stroke(s->live);
  delete s;
}

// One pointer sample (x, y at time t) of the stroke: the live reading of the
// stroke so far. Valid until the next call on `s`; 0 when out of memory.
EMSCRIPTEN_KEEPALIVE stroke_result* tj_add(js_stroke* s, double x, double y, double t,
                                           double min_confidence) {
  (void)t;  // angles are taken by path length
  try {
    const live_reading* reading = add_live_point(s->owner->live, &s->live, stroke_point{x, y});
    copy_reading(*reading, min_confidence, &s->result);
    return &s->result;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The result of the finished stroke, as tj_recognize gives it for the
// stroke's samples, with the stroke's commit: the gesture it committed to
// while drawn, else its answer at pen-up.
EMSCRIPTEN_KEEPALIVE stroke_result* tj_end(js_stroke* s, double min_confidence) {
  try {
    copy_reading(*finish_live_stroke(s->owner->live, &s->live), min_confidence, &s->result);
    return &s->result;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---- Reading a result -------------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE const double* tj_result_p(const stroke_result* r) { return r->p.data(); }
EMSCRIPTEN_KEEPALIVE int tj_result_best(const stroke_result* r) { return r->best; }
EMSCRIPTEN_KEEPALIVE int tj_result_commit(const stroke_result* r) { return r->commit; }
EMSCRIPTEN_KEEPALIVE int tj_result_segment_count(const stroke_result* r) {
  return static_cast<int>(r->segments.size() / 3);
}
EMSCRIPTEN_KEEPALIVE const int* tj_result_segments(const stroke_result* r) {
  return r->segments.data();
}

// ---- Learning ------------------------------------------------------------------------------

// The text of a set learned from `count` examples: labels[k] names example
// k, whose counts[k] samples follow those of the examples before it in xy
// (x, y pairs); `angles`, `run_unit` and `word_share` as learn_gesture_set
// takes them, the library's defaults for 0, NaN and NaN; the set chooses
// its proportion weight as travik-gesture learn lets it. A malloc block; 0
// when out of memory, or when the set would not read back as itself (a
// name that begins with # or holds a blank, a word over 999 symbols), which
// *error then describes.
EMSCRIPTEN_KEEPALIVE char* tj_learn(const char* const* labels, const int* counts, const double* xy,
                                    int count, int angles, double run_unit, double word_share,
                                    int y_down, load_error* error) {
  error->message[0] = '\0';
  try {
    std::vector<stroke_point> points;
    std::vector<gesture_example> examples(count > 0 ? count : 0);
    size_t total = 0;
    for (size_t k = 0; k < examples.size(); ++k) total += counts[k];
    points = read_points(xy, static_cast<int>(total));
    size_t at = 0;
    for (size_t k = 0; k < examples.size(); ++k) {
      examples[k] = gesture_example{labels[k], points.data() + at, counts[k]};
      at += counts[k];
    }
    const learn_options options{angles > 0 ? angles : default_learned_angles,
                                std::isnan(run_unit) ? default_run_unit : run_unit, y_down != 0, 0,
                                std::isnan(word_share) ? default_word_share : word_share,
                                default_validate_from};
    gesture_set set = learn_gesture_set(examples.data(), count, options);
    // A set that would not read back as itself is not handed out.
    char* text = gesture_set_writable(set, error) ? set_text(set) : nullptr;
    free_gesture_set(set);
    return text;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // extern "C"
