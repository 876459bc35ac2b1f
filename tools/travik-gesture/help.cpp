/*
 * Builds the help text of each command at compile time, as one constant string per command. Option
 * lines that several commands take are macros that expand to string literals, and the compiler
 * joins them with the literals around them, so a shared line is worded once and no code runs. A
 * macro here therefore has to stay a plain literal; a variable in its place would not compile.
 * Including the header also matters: its extern declarations give these const arrays external
 * linkage, which const objects at namespace scope otherwise lack in C++.
 */
#include "help.h"

// Option lines that several commands share, with the same meaning.
#define STROKES_TEXT                                                                        \
  "\nSTROKES is a stroke file (tab-separated lines, see docs/FORMATS.md), an XML gesture\n" \
  "log of the $1 study's kind, or a folder of such logs (*.xml in every subfolder).\n"
// The argument has to be a string literal, because it is joined to the text on both sides:
// COUNT_OPTION("16") ends in "(default 16)". A phrase works too, where the default depends on the
// set. The text only states the default, so a change of the default in the program needs the same
// change here.
#define COUNT_OPTION(default_text)                                      \
  "  -n COUNT      resample each stroke to COUNT angles, 1 to 100000\n" \
  "                (default " default_text ")\n"
// Not used by follow, which words its own -s and -n: there the two go together, the spacing
// driving the replay and the count resampling the finished stroke for the result.
#define SPACING_OPTION                                                                     \
  "  -s SPACING    take an angle every SPACING units of path while the stroke is drawn,\n" \
  "                instead of resampling the finished stroke (not with -n)\n"
// With RUN 3, a run of 7 equal directions becomes round(2.33) = 2 symbols, and a run of 1 gives
// round(0.33) = 0, which the max raises to 1 so that a short run does not vanish from the word.
// The default 1 keeps lengths as they are. 0 has a meaning of its own, since the formula would
// divide by it.
#define RUN_OPTION                                                                      \
  "  -r RUN        run unit of learning: a run of one direction becomes\n"              \
  "                max(1, round(length / RUN)) symbols; 0 makes every run one symbol\n" \
  "                (default 1)\n"
// With learn's default of 32 angles, the default share gives words of 0.875 * 32 = 28 angles,
// which leaves 4 angles of slack for a turn that comes early or late.
#define SHARE_OPTION                                                                          \
  "  -w SHARE      word share of learning: each stroke is resampled to SHARE of the angles\n" \
  "                for its word, above 0 and at most 1, so that a turn may come a little\n"   \
  "                earlier or later (default 0.875)\n"
// The choice needs strokes to hold back: with 5 strokes of a gesture, 4/5 means learning from 4
// and reading 1; with 20, learning from 16 and reading 4. Outside 5 to 20 the default is plainly
// 0.
#define PROPORTIONS_OPTION                                                                  \
  "  -p WEIGHT     proportion weight of a learned set: how much the second, even reading\n" \
  "                of each word counts, a number from 0 (default: a set learned from 5\n"   \
  "                to 20 strokes of each gesture chooses 0, 0.25 or 0.5 by how well sets\n" \
  "                learned from 4/5 of its strokes read the others; else 0: read once)\n"
// In follow this limits the final result only; the gestures listed while the stroke is drawn are
// chosen by -m.
#define TOP_OPTION "  -k TOP        list the TOP best gestures of each stroke (default 3)\n"
// At the default 0 no confidence is too low, so this test never turns an answer into none; the
// cost of -c is a separate test.
#define MIN_OPTION \
  "  -t MIN        answer none when the best confidence is below MIN, 0 to 1 (default 0)\n"
// With COST 4, a gesture at 0.8 against 0.2 for none is exactly 4 times as likely and still fires;
// at 0.75 against 0.25 it is 3 times as likely and the answer is none. With 0 the condition holds
// for every gesture.
#define COST_OPTION                                                                            \
  "  -c COST       the set's false-accept cost, a number from 0: a gesture fires when it is\n" \
  "                at least COST times as likely as none of these (default: the set's\n"       \
  "                @cost, else 1; 0 never answers none)\n"
#define PLAIN_OPTION                                                                   \
  "  --plain       weigh the set's words as written, without the length factor that\n" \
  "                keeps short words from winning\n"
// The two limits work together. A beam of 12 drops states less than about 1/160000 (e^-12) as
// likely as the best. The cap is the larger of N and the share: a set of 1000 states has 62.5 as
// its share, so 128 holds, while one of 4000 states may keep 250. The share takes over above 2048
// states.
#define DECODING_OPTIONS                                                                    \
  "  --full        decode every state of the tree, as the lean decoder does: the answers\n" \
  "                of full decoding, bit for bit (default: the pruned search)\n"            \
  "  --beam WIDTH  the pruned search keeps the states within WIDTH (natural log) of the\n"  \
  "                best after each angle (default 12)\n"                                    \
  "  --active N    and at most N of them, 0 for no limit (default 128)\n"                   \
  "  --active-share SHARE\n"                                                                \
  "                or SHARE of the set's states when that is more, 0 to 1\n"                \
  "                (default 0.0625)\n"
// Both commit tests have to pass: the first compares the gestures with each other, the second asks
// whether the stroke is a gesture at all. For the tracker options 0 means "as at pen-up", not
// "keep nothing". By default the tracker's share is half that of pen-up decoding, so with 8000
// states the cap is 250 instead of 500.
#define LIVE_OPTIONS                                                                         \
  "  --commit-probability P\n"                                                               \
  "                the live reading commits to the best gesture once it holds at least P\n"  \
  "                of the gestures' share, read as not yet finished, 0 to 1\n"               \
  "                (default 0.99725)\n"                                                      \
  "  --commit-against-free-path P\n"                                                         \
  "                and once, against a free path weighed evenly, it is at least P likely\n"  \
  "                (its cost raising the bar): the stroke so far is a gesture at all, 0\n"   \
  "                to 1; 0: no such test (default 0.95)\n"                                   \
  "  --tracker-beam WIDTH\n"                                                                 \
  "                while the stroke is drawn, the live reading's trackers keep the states\n" \
  "                within WIDTH of the best where that is narrower than the beam; 0: the\n"  \
  "                beam, as pen-up decodes (default 6)\n"                                    \
  "  --tracker-active-share SHARE\n"                                                         \
  "                and their cap grows to SHARE of the set's states where that is less,\n"   \
  "                0 to 1; 0: as pen-up decodes (default 0.03125); with both 0,\n"           \
  "                --commit-probability 0.997 and --commit-against-free-path 0, the\n"       \
  "                earlier defaults' readings, bit for bit\n"
// The wrong choice mirrors the stroke, so that one drawn upward reads as downward. A set learned
// with one choice has to be used with the same one.
#define Y_UP_OPTION \
  "  --y-up        the samples' y grows upward (default: downward, as on screens)\n"
#define HELP_OPTION "  -h, --help    print this help\n"

// STROKES_TEXT begins with its own line break, so it follows the description directly and still
// leaves a blank line. Each option macro ends its last line, so the whole text does too.
const char angles_help[] =
    "usage: travik-gesture angles [options] STROKES [NUMBER]\n"
    "\n"
    "Writes the angles of stroke NUMBER (from 1; default 1) of STROKES as an observation\n"
    "file of travik: the count, then one angle per line.\n" STROKES_TEXT
    "\n"
    "options:\n" COUNT_OPTION("16") SPACING_OPTION Y_UP_OPTION HELP_OPTION;

// The set alone goes to standard output, so it can be redirected to a file while the warnings stay
// visible. A word that 3 strokes of a gesture gave has weight 3.
const char learn_help[] =
    "usage: travik-gesture learn [options] STROKES\n"
    "\n"
    "Learns a gesture set from the labelled strokes of STROKES and writes it to standard\n"
    "output: each stroke's angles quantised to the eight directions, runs shortened by the\n"
    "run unit, each distinct word weighted by the number of strokes that gave it. The\n"
    "learned set's warnings, those of check, go to standard error.\n" STROKES_TEXT
    "\n"
    "options:\n" COUNT_OPTION("32")
        SPACING_OPTION RUN_OPTION SHARE_OPTION PROPORTIONS_OPTION Y_UP_OPTION HELP_OPTION;

// A gesture called none earns a warning because recognize prints the same word when it rejects a
// stroke.
const char check_help[] =
    "usage: travik-gesture check SET\n"
    "\n"
    "Reads the gesture set SET, writes its warnings to standard error (gestures that share\n"
    "a word, symbols outside R 9 U 7 L 1 D 3 *, empty words, gestures without a usable\n"
    "word, words longer than the angles per stroke, a gesture called none) and prints one\n"
    "summary line.\n"
    "\n"
    "options:\n" HELP_OPTION;

// Since the weights are those decoding uses, --plain changes this output as well.
const char dictionary_help[] =
    "usage: travik-gesture dictionary [options] SET\n"
    "\n"
    "Writes the dictionary the gesture set SET gives the recognizer, as a dictionary file\n"
    "of travik: the usable words with their weights as decoding uses them.\n"
    "\n"
    "options:\n" PLAIN_OPTION HELP_OPTION;

// The JSON form writes a rejected stroke's answer as null, which no gesture name can be mistaken
// for.
const char recognize_help[] =
    "usage: travik-gesture recognize [options] SET STROKES\n"
    "\n"
    "Recognises every stroke of STROKES against the gesture set SET and prints one line\n"
    "per stroke: its number, its label (- when none), the answer (a gesture or none) and\n"
    "the best gestures with their confidences, tab-separated, then \"none\" and the\n"
    "probability that the stroke is none of the set's gestures.\n" STROKES_TEXT
    "\n"
    "options:\n" COUNT_OPTION("the set's @angles, else 16")
        SPACING_OPTION TOP_OPTION MIN_OPTION COST_OPTION PLAIN_OPTION DECODING_OPTIONS Y_UP_OPTION
    "  --json        print a JSON array instead, an object per stroke: number, label,\n"
    "                answer (null for none), matches (gesture, confidence) and, when the\n"
    "                set rejects, none (its probability)\n" HELP_OPTION;

// The two forms count differently: the text lines number samples from 1, the JSON objects from 0,
// and without NUMBER the text replays the first stroke while JSON replays all. A margin of 5 lists
// states down to about 1/148 (e^-5) as likely as the best.
const char follow_help[] =
    "usage: travik-gesture follow [options] SET STROKES [NUMBER]\n"
    "\n"
    "Replays stroke NUMBER (from 1; default 1) of STROKES sample by sample, as a program\n"
    "that recognises while the pointer moves: after each sample that completed angles, the\n"
    "gestures still reachable with their distance below the best; last, the result.\n" STROKES_TEXT
    "\n"
    "options:\n"
    "  -n COUNT      the result is that of the finished stroke resampled to COUNT angles\n"
    "                (default: the set's @angles; without one, the angles taken while\n"
    "                drawing)\n"
    "  -s SPACING    take an angle every SPACING units of path (default 8)\n"
    "  -m MARGIN     list the gestures of every state within MARGIN of the best, in\n"
    "                natural-log units, a number from 0 (default 5)\n" TOP_OPTION MIN_OPTION
        COST_OPTION PLAIN_OPTION LIVE_OPTIONS Y_UP_OPTION
    "  --json        the live reading instead (every stroke without NUMBER): one JSON\n"
    "                object per sample, {\"stroke\", \"sample\" (from 0), \"best\" (null while\n"
    "                none is likely), \"p\" (every gesture from 0.01, and none), \"commit\"\n"
    "                (null before), \"progress\", \"segments\" ([symbol, first sample, last\n"
    "                sample] of the leading word)}, and one per stroke at pen-up with\n"
    "                \"final\": true instead of \"sample\"; -c sets the cost, -n the "
    "angles\n" HELP_OPTION;

// This text contains bare percent signs, so it has to be printed as data, never as a printf
// format. A split needs EXAMPLES + 1 strokes of a gesture, subject and speed, the last being the
// test: 10 gestures, 2 subjects and 3 speeds make 60 tests a split, 6000 over the default 100. For
// 10 gestures the confusion table has 11 columns, because none is an answer but not a drawn
// gesture.
const char evaluate_help[] =
    "usage: travik-gesture evaluate [options] STROKES\n"
    "\n"
    "Measures accuracy on the labelled strokes of STROKES, grouped by subject and speed:\n"
    "of a fixed gesture set (--set), or of learning from EXAMPLES strokes of each gesture,\n"
    "subject and speed, tested on one other stroke of each, over seeded random splits,\n"
    "or (--leave-one-out) of learning from every stroke of the other subjects.\n"
    "Reports the accuracy overall, by subject and speed, by confidence threshold and by\n"
    "gesture, the confusions and a confusion table; when learning, then the accuracy of\n"
    "the $1 and Protractor template matchers on the same training strokes and tests.\n"
    "The accuracy is that of the first gesture, without answering none unless -c is given.\n"
    "With --reject, reports instead how often none is answered over the false-accept cost:\n"
    "for the strokes of the set's gestures, for those of each gesture on the set without\n"
    "it, and for generated strokes that are no gesture (in screen pixels, at the sizes of\n"
    "hand-drawn gestures); then how many of the strokes that should be none commit to a\n"
    "gesture before pen-up when read while drawn. For the fixed set of --set, else for the\n"
    "sets learned in the splits or with --leave-one-out.\n"
    "While it runs, standard error counts the trials done when it is a terminal.\n" STROKES_TEXT
    "\n"
    "options:\n"
    "  --set SET     evaluate the fixed gesture set SET on every stroke instead of learning\n"
    "  -T EXAMPLES   training strokes per gesture, subject and speed, 1 to 100000\n"
    "                (default 1)\n"
    "  --leave-one-out  test each subject on a set learned from all the others\n"
    "  --reject      the rejection report instead of the accuracy\n"
    "  --live        the live report instead: strokes replayed sample by sample, the best\n"
    "                gesture right after 50, 75 and 90 % of the path and at pen-up, the\n"
    "                calibration error of the best gesture's probability with its\n"
    "                reliability table, the commits before pen-up, wrong ones and their\n"
    "                median point\n"
    "  --splits N    random splits, 1 to 1000000 (default 100)\n"
    "  --seed SEED   seed of the splits, an integer from 0 (default 1); one seed gives the\n"
    "                same splits on every machine\n" COUNT_OPTION(
        "the set's @angles, else 16; learning: 32") SPACING_OPTION RUN_OPTION SHARE_OPTION
        PROPORTIONS_OPTION COST_OPTION PLAIN_OPTION DECODING_OPTIONS LIVE_OPTIONS Y_UP_OPTION
    "  -j JOBS       threads, 1 to 1024 (default: one per core); the figures are the same\n"
    "                for any number\n"
    "  --json        print the report as one JSON object instead: title, tests, correct,\n"
    "                groups, thresholds, gestures, confusion (rows drawn, columns\n"
    "                answered, the last none) and, when learning, templates\n" HELP_OPTION;

// For arrow01.xml the gesture is arrow and the repetition 1, its leading zero dropped. A Name
// attribute that is not empty replaces the file name, and a Number attribute overrides the digits.
// A label found in neither place becomes "-", so the column is never empty.
const char convert_help[] =
    "usage: travik-gesture convert STROKES\n"
    "\n"
    "Writes the strokes of STROKES as a stroke file on standard output: a header line, then\n"
    "one line per stroke, subject, speed, gesture, repetition and the points x,y,t, tab-\n"
    "separated. Labels a log's attributes do not give come from its path: the gesture and\n"
    "repetition from a file name like arrow01.xml, the subject from a folder like s01, the\n"
    "speed from a folder slow, medium or fast.\n" STROKES_TEXT
    "\n"
    "options:\n" HELP_OPTION;
