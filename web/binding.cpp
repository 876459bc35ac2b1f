// The page's entry points into the library, compiled with it to WebAssembly.
//
// Everything the page shows comes from the library's own calls: the gesture
// set reader and checker, the gesture recognizer, the stroke tracker and
// stroke resampler, the lean decoder, its read-outs, the word-level results
// and print_tree. This file only keeps the one loaded set and the one stroke
// being drawn, and turns what the library returns into JSON text.
//
// Every function that returns text returns a new malloc block holding a JSON
// document; the caller releases it with free.

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
#define EMSCRIPTEN_KEEPALIVE
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "travik_toolkit.h"

namespace {

// The gesture that stands for strokes of no gesture of the set.
constexpr char reject_name[] = "none of these";

// ---- JSON text --------------------------------------------------------------

void append_string(std::string* out, const char* text) {
  out->push_back('"');
  for (const char* p = text; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out->append(escape);
    } else {
      out->push_back(static_cast<char>(c));
    }
  }
  out->push_back('"');
}

// A number as JSON has it: shortest text that reads back to the same double;
// NaN and infinities (no JSON numbers) as null.
void append_number(std::string* out, double value) {
  if (!std::isfinite(value)) {
    out->append("null");
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  out->append(text);
}

void append_int(std::string* out, long value) { out->append(std::to_string(value)); }

char* release(const std::string& text) {
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  if (block == nullptr) return nullptr;
  std::memcpy(block, text.c_str(), text.size() + 1);
  return block;
}

// The text print_tree writes for `node`.
std::string tree_text(prefix_tree node) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  if (out == nullptr) return std::string();
  print_tree(out, node);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// ---- The loaded set and the stroke being drawn --------------------------------

struct page_state {
  bool loaded;
  gesture_set set;
  gesture_recognizer rec;
  bool drawing;
  lean_state live;
  stroke_tracker tracker;
  stroke_point* points;
  int num_points;
  int point_capacity;
};

page_state page{};

void end_live_stroke() {
  if (!page.drawing) return;
  free_lean_state(page.live);
  free_stroke_tracker(page.tracker);
  std::free(page.points);
  page.points = nullptr;
  page.num_points = 0;
  page.point_capacity = 0;
  page.drawing = false;
}

void unload() {
  end_live_stroke();
  if (!page.loaded) return;
  free_gesture_recognizer(page.rec);
  free_gesture_set(page.set);
  page.loaded = false;
}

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

void append_set(std::string* out, gesture_set set) {
  out->append("\"angles\":");
  append_int(out, set.angles);
  out->append(",\"gestures\":[");
  for (int g = 0; g < set.num_gestures; ++g) {
    if (g) out->push_back(',');
    out->append("{\"name\":");
    append_string(out, set.names[g]);
    out->append(",\"words\":[");
    bool first = true;
    for (int k = 0; k < set.num_words; ++k) {
      if (set.gestures[k] != g) continue;
      if (!first) out->push_back(',');
      first = false;
      out->append("{\"word\":");
      append_string(out, set.words[k]);
      out->append(",\"weight\":");
      append_number(out, set.weights[k]);
      out->push_back('}');
    }
    out->append("]}");
  }
  out->push_back(']');
}

void append_matches(std::string* out, gesture_result result) {
  out->append("\"best\":");
  append_int(out, result.best);
  out->append(",\"reached\":");
  append_int(out, result.reached);
  out->append(",\"matches\":[");
  for (int k = 0; k < result.count; ++k) {
    if (k) out->push_back(',');
    out->append("{\"gesture\":");
    append_int(out, result.matches[k].gesture);
    out->append(",\"confidence\":");
    append_number(out, result.matches[k].confidence);
    out->append(",\"score\":");
    append_number(out, result.matches[k].score);
    out->push_back('}');
  }
  out->push_back(']');
}

void append_labeling(std::string* out, const char* key, char* labeling) {
  out->push_back('"');
  out->append(key);
  out->append("\":");
  append_string(out, labeling);
  std::free(labeling);
}

int stroke_angle_count() { return page.set.angles > 0 ? page.set.angles : default_set_angles; }

// The result of a finished stroke on the loaded set, the steps of
// recognize_stroke one by one so that the final labeling can be shown too.
void append_finished(std::string* out, const stroke_point* points, int num_points, int count,
                     double min_confidence, int max_matches) {
  double* angles = static_cast<double*>(std::malloc(sizeof(double) * count));
  const int n = angles ? stroke_angles(points, num_points, count, true, angles) : 0;
  lean_state state = init_lean_state(page.rec.model);
  for (int k = 0; k < n; ++k) update(page.rec.model, &state, angles[k]);
  std::free(angles);
  out->append("\"angles\":");
  append_int(out, n);
  out->push_back(',');
  append_labeling(out, "labeling", get_best_final_labeling(page.rec.model, &state));
  out->push_back(',');
  const gesture_result result =
      read_gesture_result(page.rec, state.scores, state.num_states, max_matches, min_confidence);
  append_matches(out, result);
  free_gesture_result(result);
  free_lean_state(state);
}

}  // namespace

extern "C" {

// Replaces the loaded set by the one `text` holds (the gesture set format),
// when it reads: {"ok":true, "angles", "gestures":[{name, words}],
// "warnings":[text], "reject", "states", "tree"}. When it does not, the
// loaded set stays and the answer is {"ok":false, "error":text}. A stroke
// being drawn is dropped either way.
//
// With `reject_weight` above 0, a set without a word of `*` alone gets one
// more gesture, "none of these" (a name no set file can hold), whose only
// word is `*` with reject_weight times the mean weight of the set's words:
// a stroke that fits no gesture's directions is explained best by it.
// "reject" is its index, or -1.
EMSCRIPTEN_KEEPALIVE char* tw_load(const char* text, double reject_weight) {
  gesture_set set = make_gesture_set();
  load_error error{};
  std::string out;
  if (!parse_set(text, &set, &error)) {
    out.append("{\"ok\":false,\"error\":");
    append_string(&out, error.message);
    out.push_back('}');
    end_live_stroke();
    return release(out);
  }
  const gesture_warnings warnings = check_gesture_set(set);
  int reject = -1;
  if (reject_weight > 0 && set.num_words > 0 && find_gesture(set, reject_name) < 0) {
    bool has_any = false;
    double total = 0;
    for (int k = 0; k < set.num_words; ++k) {
      has_any = has_any || std::strcmp(set.words[k], "*") == 0;
      total += set.weights[k];
    }
    const double weight = reject_weight * (total / set.num_words);
    if (!has_any && weight > 0 && std::isfinite(weight)) {
      reject = add_gesture(&set, reject_name);
      add_gesture_word(&set, reject, "*", weight);
    }
  }
  unload();
  page.set = set;
  page.rec = make_gesture_recognizer(set, default_gesture_options);
  page.loaded = true;

  out.append("{\"ok\":true,");
  append_set(&out, set);
  out.append(",\"warnings\":[");
  for (int k = 0; k < warnings.count; ++k) {
    if (k) out.push_back(',');
    append_string(&out, warnings.items[k].message);
  }
  free_gesture_warnings(warnings);
  out.append("],\"reject\":");
  append_int(&out, reject);
  out.append(",\"states\":");
  append_int(&out, page.rec.num_states);
  out.append(",\"tree\":");
  append_string(&out, tree_text(*page.rec.rec.tree).c_str());
  out.push_back('}');
  return release(out);
}

// Starts a stroke on the loaded set: one angle each time the pointer has
// travelled `spacing` (screen units, y growing downwards). Returns 1, or 0
// when no set is loaded.
EMSCRIPTEN_KEEPALIVE int tw_begin(double spacing) {
  end_live_stroke();
  if (!page.loaded) return 0;
  page.live = init_lean_state(page.rec.model);
  page.tracker = make_stroke_tracker(spacing, true);
  page.drawing = true;
  return 1;
}

// One pointer sample of the stroke being drawn. Each angle it completes is
// one decoding step. Returns {"added", "angles", "labeling" (the best
// labeling so far, one symbol per angle), "reachable":[{gesture, gap}]}
// with the gestures whose words the states within `margin` of the best can
// still complete; null when no stroke is being drawn.
EMSCRIPTEN_KEEPALIVE char* tw_point(double x, double y, double margin) {
  if (!page.drawing) return release("null");
  if (page.num_points == page.point_capacity) {
    const int capacity = page.point_capacity ? 2 * page.point_capacity : 256;
    void* grown = std::realloc(page.points, sizeof(stroke_point) * capacity);
    if (grown == nullptr) return release("null");
    page.points = static_cast<stroke_point*>(grown);
    page.point_capacity = capacity;
  }
  page.points[page.num_points++] = stroke_point{x, y};
  const int added = add_stroke_point(&page.tracker, stroke_point{x, y});
  for (int k = 0; k < added; ++k) update(page.rec.model, &page.live, page.tracker.angles[k]);

  std::string out;
  out.append("{\"added\":");
  append_int(&out, added);
  out.append(",\"angles\":");
  append_int(&out, page.live.len);
  out.push_back(',');
  append_labeling(&out, "labeling", get_best_sofar_labeling(page.rec.model, &page.live));
  out.append(",\"reachable\":[");
  const gesture_hints hints =
      reachable_gestures(page.rec, page.live.scores, page.live.num_states, margin);
  for (int k = 0; k < hints.count; ++k) {
    if (k) out.push_back(',');
    out.append("{\"gesture\":");
    append_int(&out, hints.items[k].gesture);
    out.append(",\"gap\":");
    append_number(&out, hints.items[k].gap);
    out.push_back('}');
  }
  free_gesture_hints(hints);
  out.append("]}");
  return release(out);
}

// Ends the stroke being drawn. The live decoding is closed (the tracker's
// last stretch, then the final read-out) into "live":{angles, labeling}; the
// word-level result is the one tw_recognize gives for the stroke's samples.
// Null when no stroke is being drawn.
EMSCRIPTEN_KEEPALIVE char* tw_end(double min_confidence, int max_matches) {
  if (!page.drawing) return release("null");
  std::string out;
  const int last = finish_stroke(&page.tracker);
  for (int k = 0; k < last; ++k) update(page.rec.model, &page.live, page.tracker.angles[k]);
  out.append("{\"live\":{\"angles\":");
  append_int(&out, page.live.len);
  out.push_back(',');
  append_labeling(&out, "labeling", get_best_final_labeling(page.rec.model, &page.live));
  out.append("},");
  append_finished(&out, page.points, page.num_points, stroke_angle_count(), min_confidence,
                  max_matches);
  out.push_back('}');
  end_live_stroke();
  return release(out);
}

// The word-level result of a finished stroke of `num_points` samples (x0,
// y0, x1, y1, ..., y growing downwards) on the loaded set, as recognize_stroke
// makes it: the samples resampled to `angles` angles (the set's angles per
// stroke when 0 or less, 16 when it states none, as travik-gesture takes),
// decoded, the final read-out, the gestures: {"angles", "labeling" (the
// final labeling), "best", "reached", "matches":[{gesture, confidence,
// score}]}, at most `max_matches` of them (all for 0), "best" -1 when the
// first confidence is below `min_confidence`. Null when no set is loaded.
EMSCRIPTEN_KEEPALIVE char* tw_recognize(const double* xy, int num_points, int angles,
                                        double min_confidence, int max_matches) {
  if (!page.loaded) return release("null");
  const int n = num_points > 0 ? num_points : 0;
  stroke_point* points = static_cast<stroke_point*>(std::malloc(sizeof(stroke_point) * (n + 1)));
  if (points == nullptr) return release("null");
  for (int k = 0; k < n; ++k) points[k] = stroke_point{xy[2 * k], xy[2 * k + 1]};
  std::string out("{");
  append_finished(&out, points, n, angles > 0 ? angles : stroke_angle_count(), min_confidence,
                  max_matches);
  out.push_back('}');
  std::free(points);
  return release(out);
}

// Decodes `count` angles against a dictionary in the travik program's file
// format, exactly as the program's run does: {"ok", "guesses":[the best
// labeling after each angle], "final", "tree"}, or {"ok":false, "error"}
// when the dictionary does not read.
EMSCRIPTEN_KEEPALIVE char* tw_decode_dictionary(const char* text, const double* angles, int count) {
  const size_t length = std::strlen(text);
  FILE* in = fmemopen(const_cast<char*>(length ? text : " "), length ? length : 1, "r");
  std::string out;
  if (in == nullptr) return release("{\"ok\":false,\"error\":\"cannot read the text\"}");
  stringdist dist{};
  load_error error{};
  const bool ok = read_dictionary(in, &dist, &error);
  std::fclose(in);
  if (!ok) {
    out.append("{\"ok\":false,\"error\":");
    append_string(&out, error.message);
    out.push_back('}');
    return release(out);
  }
  recognizer rec = make_recognizer(dist);
  free_stringdist(dist);
  rec_state state = init_rec_state(rec);
  out.append("{\"ok\":true,\"guesses\":[");
  for (int k = 0; k < count; ++k) {
    update(rec, &state, angles[k]);
    if (k) out.push_back(',');
    char* guess = get_best_sofar_labeling(rec, &state);
    append_string(&out, guess);
    std::free(guess);
  }
  out.append("],");
  append_labeling(&out, "final", get_best_final_labeling(rec, &state));
  out.append(",\"tree\":");
  append_string(&out, tree_text(*rec.tree).c_str());
  out.push_back('}');
  free_rec_state(state);
  free_recognizer(rec);
  return release(out);
}

}  // extern "C"
