// Types of the travik package (index.js).

/** A pointer sample: x and y in any unit of length (screen pixels as a
 * rule, y growing downwards unless `yDown: false`), t in milliseconds. */
export type Point = readonly [x: number, y: number, t?: number] | readonly number[];

/** A stretch of a stroke read as one symbol of the leading gesture's word:
 * samples `from` to `to` (indices into the stroke's samples, both included;
 * the next segment begins where this one ends). `symbol` is a direction
 * (R 9 U 7 L 1 D 3, the diagonals as on a keypad), `*` for any direction,
 * `^` for the start of the decoding, before any word, or `$` for after the
 * end of a word. No segments while no gesture leads. */
export interface Segment {
  symbol: string;
  from: number;
  to: number;
}

/** What a stroke is. `p` maps every gesture of the set, and `none`, to a
 * probability; they sum to 1. For a finished stroke `none` is the
 * probability that it is no gesture of the set; while a stroke is drawn it
 * is that of "not yet / none" (1 before the stroke has any length). `best`
 * is the most probable gesture, or null: when none wins, when no gesture is
 * likely enough for its false-accept cost, or when its probability is below
 * `minConfidence`. */
export interface Result {
  best: string | null;
  p: Record<string, number>;
  segments: Segment[];
}

/** The result of a stroke so far, while it is drawn: `p` is how probable
 * each gesture is for the finished stroke, given the stroke so far.
 * `commit` names the gesture once the rest of the stroke will not change
 * the answer (at most once per stroke, then on every later result), else
 * null; at `end()` a stroke that has not committed commits to its answer.
 * A commit also waits until the stroke stands out from a free path: about
 * 1 % of the strokes that are no gesture commit before `end()`, where
 * `end()` accepts 0.3 to 0.9 % of them. */
export interface LiveResult extends Result {
  commit: string | null;
}

export interface GestureWord {
  word: string;
  weight: number;
}

export interface Gesture {
  name: string;
  words: GestureWord[];
}

export interface RecognizerOptions {
  /** `best` is null below this probability (0 to 1; default 0). */
  minConfidence?: number;
  /** Answer "none of these" for strokes that are no gesture of the set,
   * with its probability in `p.none` (default true). */
  none?: boolean;
  /** What firing a gesture on a stroke that is none of them costs, against
   * 1 for missing a gesture that was drawn (default: the set's `@cost`,
   * else 1). Higher rejects more. A gesture's own `@cost` line in the set
   * text still holds for it. */
  cost?: number;
  /** Samples in screen coordinates, y growing downwards (default true). */
  yDown?: boolean;
}

/** A stroke being drawn. Holds WebAssembly memory until `dispose()`. */
export interface Stroke {
  /** One pointer sample; the result of the stroke so far. */
  add(x: number, y: number, t?: number): LiveResult;
  /** Ends the stroke: the result of the finished stroke, as `recognize`
   * gives it for the same samples, with the commit. `add` and `end` throw
   * afterwards. */
  end(): LiveResult;
  /** Releases the stroke; idempotent. */
  dispose(): void;
}

/** A recognizer of one gesture set. Holds WebAssembly memory until
 * `dispose()`, which also disposes its strokes. */
export interface Recognizer {
  /** The set's gestures in the order of the set text, with their words. */
  readonly gestures: Gesture[];
  /** What the set checker found (a word shared by two gestures, a symbol
   * outside the alphabet, ...), one line each. */
  readonly warnings: string[];
  /** The angles per stroke the set states (`@angles`), or 0. */
  readonly angles: number;
  /** The number of decoder states of the set. */
  readonly states: number;
  /** Recognizes a finished stroke. */
  recognize(points: readonly Point[]): Result;
  /** Starts a stroke to feed sample by sample. */
  begin(): Stroke;
  /** Releases the recognizer and its strokes; idempotent. */
  dispose(): void;
}

/** Builds a recognizer of a gesture set in travik's text format
 * (`name word [weight]` per line, `#` comments, `@angles N`). Rejects with
 * an Error naming the line when the text does not read, or when a gesture
 * is called `none`. Loads the WebAssembly on first use. */
export function createRecognizer(setText: string, options?: RecognizerOptions): Promise<Recognizer>;

export interface Example {
  gesture: string;
  points: readonly Point[];
}

export interface LearnOptions {
  /** Angles per example (default 32). */
  angles?: number;
  /** Angles per symbol of a learned word: 0 or at least 1 (default 1; 0
   * collapses every run of a direction into one symbol). */
  runUnit?: number;
  /** The share of `angles` a learned word spans (above 0, at most 1;
   * default 0.875): below 1 a turn may come a little earlier or later than
   * in the examples. */
  wordShare?: number;
  /** Samples in screen coordinates, y growing downwards (default true). */
  yDown?: boolean;
}

/** Learns a gesture set from labelled example strokes: the set's text, which
 * `createRecognizer` reads. The text states each gesture's usual path length
 * (`@size`, the median of its examples, in their unit), which the live
 * reading weighs the stroke's length by. Rejects a set that would not read back as
 * itself: a gesture name that begins with `#` or `@` or holds white space,
 * or a word longer than 999 symbols; and a gesture called `none`, which
 * `createRecognizer` refuses. */
export function learn(strokes: readonly Example[], options?: LearnOptions): Promise<string>;
