#!/usr/bin/env bash
# Reproduces every table of docs/ACCURACY.md from the bundled strokes
# (data/unistroke/strokes.tsv), as Markdown on standard output.
#
#   docs/accuracy.sh [PROGRAM [STROKES]]   (make accuracy runs it)
#
# PROGRAM defaults to build/travik-gesture and STROKES to the bundled file;
# JOBS, when set, is the number of threads of each evaluation (default:
# every core). The figures do not depend on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/travik-gesture}")
data=$(realpath "${2:-$root/data/unistroke/strokes.tsv}")
cd "$root"
[ -x "$program" ] || {
  echo "accuracy.sh: $program is not a program (build it first: make build)" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bundled=examples/unistroke/gestures.txt
evaluate() { "$program" evaluate ${JOBS:+-j "$JOBS"} "$@"; }

# The accuracy of a report (a file, or standard input), as "98.54 %"; that
# of one of its template matchers ($1, Protractor); that of one evaluation.
figure() { sed -n 's/^accuracy \([0-9.]*\) %.*/\1 %/p' "$@"; }
matcher() { awk -v name="$2" '$1 == name && $3 == "%" { print $2 " %" }' "$1"; }
accuracy() { evaluate "$@" | figure; }

# The strokes of subjects $1 to $2 (and the header line).
subjects() { awk -F'\t' -v low="$1" -v high="$2" '/^#/ || ($1 >= low && $1 <= high)' "$data"; }
subjects 1 3 > "$work/subjects_1-3.tsv"
subjects 4 6 > "$work/subjects_4-6.tsv"

echo "## Results"
echo
echo "| Recogniser, six people | T = 0 | T = 1 | T = 3 | T = 5 | T = 9 |"
echo "|---|---|---|---|---|---|"
evaluate --set "$bundled" "$data" > "$work/bundled.txt"
hand=$(figure "$work/bundled.txt")
echo "| travik, hand-written \`$bundled\` | $hand |  |  |  |  |"
for T in 1 3 5 9; do evaluate -T "$T" "$data" > "$work/learned_$T.txt"; done
row="| travik, learned (\`learn\` defaults) |  |"
for T in 1 3 5 9; do row+=" $(figure "$work/learned_$T.txt") |"; done
echo "$row"
for name in '$1' Protractor; do
  row="| $name, same splits |  |"
  for T in 1 3 5 9; do row+=" $(matcher "$work/learned_$T.txt" "$name") |"; done
  echo "$row"
done
echo
evaluate --leave-one-out "$data" > "$work/leave_one_out.txt"
echo "| Recogniser, leave one person out | accuracy |"
echo "|---|---|"
echo "| travik, learned | $(figure "$work/leave_one_out.txt") |"
for name in '$1' Protractor; do
  echo "| $name | $(matcher "$work/leave_one_out.txt" "$name") |"
done
echo "| travik, hand-written (learns nothing) | $hand |"
echo
echo "| Recogniser | T | subjects 1-3 | subjects 4-6 |"
echo "|---|---|---|---|"
echo "| hand-written | 0 | $(accuracy --set "$bundled" "$work/subjects_1-3.tsv") |" \
  "$(accuracy --set "$bundled" "$work/subjects_4-6.tsv") |"
for T in 1 3 5 9; do
  for half in 1-3 4-6; do evaluate -T "$T" "$work/subjects_$half.tsv" > "$work/half_${half}_$T.txt"; done
  echo "| travik | $T | $(figure "$work/half_1-3_$T.txt") | $(figure "$work/half_4-6_$T.txt") |"
  for name in '$1' Protractor; do
    echo "| $name | $T | $(matcher "$work/half_1-3_$T.txt" "$name") |" \
      "$(matcher "$work/half_4-6_$T.txt" "$name") |"
  done
done
echo
weakest=$(awk '/^by subject and speed:/ { on = 1; next } on && NF == 0 { exit }
  on { print $NF == "%" ? $(NF - 1) " " $0 : "" }' "$work/bundled.txt" | sort -n | head -1)
echo "Weakest person and speed with the hand-written set: $(echo "$weakest" |
  awk '{ printf "subject %s, %s: %s %%", $2, $3, $4 }')."

echo
echo "## What moved the figures"
echo
echo "(These steps came before the word share: learned with -w 1, whole-length words.)"
echo
echo "| Learned words | T = 1 | T = 3 | T = 5 | T = 9 |"
echo "|---|---|---|---|---|"
while IFS='|' read -r label options; do
  row="| $label |"
  # shellcheck disable=SC2086  # the options are words
  for T in 1 3 5 9; do row+=" $(accuracy -T "$T" $options "$data") |"; done
  echo "$row"
done <<'ROWS'
runs collapsed (`-r 0 -w 1 --full`), weights as learned (`--plain`)|-r 0 -w 1 --full --plain -p 0
runs collapsed, length-neutral weights|-r 0 -w 1 -p 0
runs kept at half length (`-r 2 -w 1`)|-r 2 -w 1 -p 0
every angle keeps its symbol (`-r 1 -w 1`)|-r 1 -w 1 -p 0
words span 28 of the 32 angles (`-w 0.875`, read once: `-p 0`)|-w 0.875 -p 0
the proportion weight chosen from the examples (the default)|
ROWS
echo
echo "With the even reading (\`-p 0.5\`, not the default):" \
  "T = 1 $(accuracy -T 1 -p 0.5 "$data"), T = 3 $(accuracy -T 3 -p 0.5 "$data")," \
  "T = 5 $(accuracy -T 5 -p 0.5 "$data"), T = 9 $(accuracy -T 9 -p 0.5 "$data")."
echo "Leaving one person out: rigid words (\`-w 1\`) $(accuracy --leave-one-out -w 1 "$data")," \
  "with the even reading (\`-p 0.5\`) $(accuracy --leave-one-out -p 0.5 "$data")."
echo
echo "| word share (\`-w\`) | T = 1, subj. 1-3 | T = 1, subj. 4-6 | T = 3, subj. 1-3 | T = 3, subj. 4-6 |"
echo "|---|---|---|---|---|"
for share in 0.8125 0.84375 0.875 0.90625 0.9375 1; do
  row="| $share |"
  for T in 1 3; do
    for half in 1-3 4-6; do
      row+=" $(accuracy -T "$T" -w "$share" "$work/subjects_$half.tsv") |"
    done
  done
  echo "$row"
done
echo
echo "| proportion weight (\`-p\`) | T = 1, subj. 1-3 | T = 1, subj. 4-6 | T = 9, subj. 1-3 | T = 9, subj. 4-6 |"
echo "|---|---|---|---|---|"
for weight in 0 0.25 0.5 1; do
  row="| $weight |"
  for T in 1 9; do
    for half in 1-3 4-6; do row+=" $(accuracy -T "$T" -p "$weight" "$work/subjects_$half.tsv") |"; done
  done
  echo "$row"
done
echo
echo "| T | subjects 1-3, before → chosen | subjects 4-6, before → chosen | Protractor, 1-3 / 4-6 |"
echo "|---|---|---|---|"
for T in 5 9; do
  row="| $T |"
  for half in 1-3 4-6; do
    row+=" $(accuracy -T "$T" -p 0 "$work/subjects_$half.tsv") → $(figure "$work/half_${half}_$T.txt") |"
  done
  echo "$row $(matcher "$work/half_1-3_$T.txt" Protractor) / $(matcher "$work/half_4-6_$T.txt" Protractor) |"
done
echo
"$program" learn -n 16 -r 0 -w 1 examples/unistroke/outlines.tsv > "$work/collapsed.txt"
echo "| Hand-written words | accuracy |"
echo "|---|---|"
echo "| one collapsed word per gesture, 16 angles, plain weights (\`--full\`) |" \
  "$(accuracy --set "$work/collapsed.txt" --full --plain "$data") |"
echo "| the same words, length-neutral weights | $(accuracy --set "$work/collapsed.txt" "$data") |"
echo "| the same words, 32 angles | $(accuracy --set "$work/collapsed.txt" -n 32 "$data") |"
echo "| words with durations (the bundled set), plain weights |" \
  "$(accuracy --set "$bundled" --plain "$data") |"
echo "| words with durations, length-neutral weights (the bundled set) | $hand |"
echo
echo "Angles per stroke, learned with rigid words (\`-w 1\`), T = 3: 16 angles" \
  "$(accuracy -T 3 -n 16 -w 1 "$data"), 32 angles $(accuracy -T 3 -n 32 -w 1 "$data")," \
  "64 angles $(accuracy -T 3 -n 64 -w 1 "$data")."
echo "With the word share, subjects 1-3, 48 angles against 32:" \
  "T = 1 $(accuracy -T 1 -n 48 "$work/subjects_1-3.tsv") against" \
  "$(figure "$work/half_1-3_1.txt"), T = 3 $(accuracy -T 3 -n 48 "$work/subjects_1-3.tsv")" \
  "against $(figure "$work/half_1-3_3.txt"), T = 9 $(accuracy -T 9 -n 48 "$work/subjects_1-3.tsv")" \
  "against $(figure "$work/half_1-3_9.txt")."
echo
echo "The hand-written factor, every stroke and by subject (outlines learned with \`-w 1\`):"
echo
echo "| factor | all | subject 1 | 2 | 3 | 4 | 5 | 6 |"
echo "|---|---|---|---|---|---|---|---|"
for factor in 0.75 0.8 0.85 0.9; do
  "$program" learn -n 32 -r "$(awk -v f="$factor" 'BEGIN { print 1 / f }')" -w 1 \
    examples/unistroke/outlines.tsv > "$work/factor.txt"
  evaluate --set "$work/factor.txt" "$data" | awk -v f="$factor" '
    /^accuracy/ { all = $2 }
    /^by subject and speed:/ { on = 1; next } on && NF == 0 { on = 0 }
    on { sum[$1] += $3; n[$1]++ }
    END { row = "| " f " | " all " %"; for (s = 1; s <= 6; s++) row = row sprintf(" | %.2f %%", sum[s] / n[s]); print row " |" }'
done
echo
echo "Online front end: learned with \`-r 2\`, T = 3, at 10 pixels" \
  "$(accuracy -T 3 -w 1 -r 2 -s 10 "$data"); the bundled set at 8 pixels" \
  "$(accuracy --set "$bundled" -s 8 "$data")."

echo
echo "## Confidence and \"none\""
echo
echo "| threshold | hand-written: answered | right | learned T = 3: answered | right |"
echo "|---|---|---|---|---|"
thresholds() {
  awk '/^by confidence threshold/ { on = 1; next } on && NF == 0 { exit }
    on { sub(",", "", $4); print $1, $3 " %", $8 " %" }' "$1"
}
paste -d' ' <(thresholds "$work/bundled.txt") <(thresholds "$work/learned_3.txt") |
  awk '{ printf "| %s | %s %s | %s %s | %s %s | %s %s |\n", $1, $2, $3, $4, $5, $7, $8, $9, $10 }'

echo
echo "## None of these"
echo
# One rejection report: the hand-written set, or learned sets over 20 splits.
reject() { "$program" evaluate --reject "$@"; }
# The figures of a report at the default cost, as table cells.
rejection_cells() {
  awk '
    /^strokes of the set.s gestures: rejected/ {
      rejected = $7; right = $16; without = $20 }
    /^strokes of a gesture left out of the set: accepted/ { left = $11 }
    /^generated strokes that are no gesture: accepted/ { generated = $8 }
    /^  gesture reversed/ { reversed = $3 }
    END { printf "%s %% | %s %% (%s %%) | %s %% | %s %% | %s %% |", rejected, right, without,
            left, generated, reversed }' "$1"
}
# Rejected, left out accepted and generated accepted, as "a % / b %" cells
# for the two halves of the people.
halves_cells() {
  paste <(rejection_cells "$1" | tr '|' '\n') <(rejection_cells "$2" | tr '|' '\n') |
    awk -F'\t' 'NR == 1 || NR == 3 || NR == 4 {
      gsub(/^ +| +$/, "", $1); gsub(/^ +| +$/, "", $2); printf " %s / %s |", $1, $2 }'
}
reject --set "$bundled" "$data" > "$work/reject_bundled.txt"
reject --set "$bundled" "$work/subjects_1-3.tsv" > "$work/reject_bundled_1-3.txt"
reject --set "$bundled" "$work/subjects_4-6.tsv" > "$work/reject_bundled_4-6.txt"
for T in 1 3 5 9; do
  reject -T "$T" --splits 20 "$data" > "$work/reject_$T.txt"
  reject -T "$T" --splits 20 "$work/subjects_1-3.tsv" > "$work/reject_${T}_1-3.txt"
  reject -T "$T" --splits 20 "$work/subjects_4-6.tsv" > "$work/reject_${T}_4-6.txt"
done
echo "| Gesture set | in set rejected | accepted right (without rejection) | left out accepted |" \
  "generated accepted | reversed accepted |"
echo "|---|---|---|---|---|---|"
echo "| hand-written | $(rejection_cells "$work/reject_bundled.txt")"
for T in 1 3 9; do echo "| learned, T = $T | $(rejection_cells "$work/reject_$T.txt")"; done
echo
echo "| Gesture set | in set rejected, 1-3 / 4-6 | left out accepted, 1-3 / 4-6 |" \
  "generated accepted, 1-3 / 4-6 |"
echo "|---|---|---|---|"
echo "| hand-written |$(halves_cells "$work/reject_bundled_1-3.txt" "$work/reject_bundled_4-6.txt")"
for T in 1 3 5 9; do
  echo "| learned, T = $T |$(halves_cells "$work/reject_${T}_1-3.txt" "$work/reject_${T}_4-6.txt")"
done

echo
echo "## Live recognition"
echo
# The figures of one live report as table cells: the best gesture after
# 50, 75 and 90 % of the path and at pen-up, the calibration errors among
# the gestures and with none, commits, wrong commits and their median point.
live_cells() {
  awk '
    /^best gesture after 50 %/ { a50 = $9 }
    /^best gesture after 75 %/ { a75 = $9 }
    /^best gesture after 90 %/ { a90 = $9 }
    /^best gesture at pen-up/ { pen = $5 }
    /^  among the gestures/ { among = $4 }
    /^  with none/ { with = $3 }
    /^commits before pen-up/ { commits = $4 }
    /^wrong commits/ { wrong = $3 }
    /^median commitment/ { median = $4 }
    END { printf "%s %% | %s %% | %s %% | %s %% | %s | %s | %s %% | %s %% | %s |", a50, a75, a90,
            pen, among, with, commits, wrong, median }' "$1"
}
live() { evaluate --live "$@"; }
live --set "$bundled" "$data" > "$work/live_bundled.txt"
live --set "$bundled" "$work/subjects_1-3.tsv" > "$work/live_bundled_1-3.txt"
live --set "$bundled" "$work/subjects_4-6.tsv" > "$work/live_bundled_4-6.txt"
for T in 1 3 9; do
  live -T "$T" "$data" > "$work/live_$T.txt"
  live -T "$T" "$work/subjects_1-3.tsv" > "$work/live_${T}_1-3.txt"
  live -T "$T" "$work/subjects_4-6.tsv" > "$work/live_${T}_4-6.txt"
done
live --leave-one-out "$data" > "$work/live_loo.txt"
live --leave-one-out "$work/subjects_1-3.tsv" > "$work/live_loo_1-3.txt"
live --leave-one-out "$work/subjects_4-6.tsv" > "$work/live_loo_4-6.txt"
echo "| Gesture set | 50 % | 75 % | 90 % | pen-up | ECE among gestures | ECE with none |" \
  "commits | wrong commits | median commitment |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for part in "" _1-3 _4-6; do
  label=${part:+, subjects ${part#_}}
  echo "| hand-written$label | $(live_cells "$work/live_bundled$part.txt")"
  for T in 1 3 9; do echo "| learned, T = $T$label | $(live_cells "$work/live_$T$part.txt")"; done
  echo "| leaving one person out$label | $(live_cells "$work/live_loo$part.txt")"
done
echo
echo "Reliability, hand-written set (the best gesture's probability among the gestures):"
echo
echo "| probability | events | mean probability | right |"
echo "|---|---|---|---|"
awk '$1 == "among" && NF == 5 { printf "| %s | %s | %s | %s |\n", $2, $3, $4, $5 }' \
  "$work/live_bundled.txt"
echo
echo "A learned set read from its file, with the sizes it states and without them:"
echo
# The live figures of a set file and the share of the strokes that should be
# none that commit before pen-up: the generated ones, and the reversed ones.
file_cells() {
  live_cells "$1" | awk -F'|' '{ printf "%s|%s|%s|%s|%s|%s|", $1, $2, $3, $5, $7, $9 }'
  awk '/^  live / {
      counts = $0; sub(/.*\(/, "", counts); sub(/\).*/, "", counts); split(counts, c, " of ")
      if ($2 == "gesture") reversed = c[1] / c[2]
      else if ($2 != "left") { committed += c[1]; strokes += c[2] } }
    END { printf " %.2f %% | %.2f %% |", 100 * committed / strokes, 100 * reversed }' "$2"
}
echo "| set file | 50 % | 75 % | 90 % | ECE among gestures | commits | median commitment |" \
  "generated strokes that commit | reversed that commit |"
echo "|---|---|---|---|---|---|---|---|---|"
for halves in "1-3 4-6" "4-6 1-3"; do
  read -r from on <<<"$halves"
  "$program" learn "$work/subjects_$from.tsv" > "$work/learned_$from.txt"
  grep -v '^@size' "$work/learned_$from.txt" > "$work/learned_${from}_unsized.txt"
  for kind in "" _unsized; do
    file=$work/learned_$from$kind.txt
    live --set "$file" "$work/subjects_$on.tsv" > "$work/file_live.txt"
    reject --set "$file" "$work/subjects_$on.tsv" > "$work/file_reject.txt"
    label="learned from $from, read on $on, with sizes"
    [ -z "$kind" ] || label="the same without sizes"
    echo "| $label | $(file_cells "$work/file_live.txt" "$work/file_reject.txt")"
  done
done
