#!/usr/bin/env bash
# Draws docs/rejection.png, the rejection curves of evaluate --reject (false
# accepts against false rejects over the false-accept cost), from
# docs/rejection.dat.
#
#   docs/plot_rejection.sh                    plot the committed data
#   docs/plot_rejection.sh HW T1 T3 T9        first rewrite the data file from the
#                                             outputs of evaluate --reject for the
#                                             hand-written set and T = 1, 3, 9
#
# Needs gnuplot (Debian: gnuplot-nox).
set -euo pipefail
# The reports are named from where the script was called.
reports=()
for report in "$@"; do reports+=("$(realpath "$report")"); done
cd "$(dirname "$0")"

if [ $# -eq 4 ]; then
  # One block per report: the curve's rows (cost, in set rejected, left out
  # accepted, generated accepted, reversed accepted), then the default's
  # row, blocks apart by two blank lines. They go to a file of their own
  # first, so that a report that cannot be read leaves the data as it was.
  rows=$(mktemp)
  trap 'rm -f "$rows"' EXIT
  {
    echo "# cost  in-set-rejected-%  left-out-accepted-%  generated-accepted-%  reversed-accepted-%"
    for report in "${reports[@]}"; do
      echo "# $(basename "$report")"
      awk '/^cost/ { on = 1; getline; next } on && NF == 5 { print } on && NF != 5 { on = 0 }' \
        "$report"
      echo; echo
    done
  } > "$rows"
  cp "$rows" rejection.dat
fi

gnuplot <<'PLOT'
set terminal pngcairo size 1100,480 font ",11"
set output "rejection.png"
set multiplot layout 1,2
set grid
set key top right
set xlabel "strokes of the set's gestures rejected (%)"
set xrange [0:10]
set yrange [0:40]
set ylabel "strokes of a left-out gesture accepted (%)"
set title "Leaving one gesture out"
plot for [i=0:3] "rejection.dat" index i using 2:3 with linespoints pt 7 ps 0.5 \
       title word("hand-written T=1 T=3 T=9", i + 1), \
     for [i=0:3] "rejection.dat" index i using ($1 == 1 ? $2 : 1/0):3 with points pt 6 ps 2.5 \
       lc rgb "black" notitle
set yrange [0:10]
set ylabel "generated strokes accepted (%)"
set title "Walks, curves, scribbles, lines, dots, coils"
plot for [i=0:3] "rejection.dat" index i using 2:4 with linespoints pt 7 ps 0.5 \
       title word("hand-written T=1 T=3 T=9", i + 1), \
     for [i=0:3] "rejection.dat" index i using ($1 == 1 ? $2 : 1/0):4 with points pt 6 ps 2.5 \
       lc rgb "black" notitle
unset multiplot
PLOT
echo "wrote docs/rejection.png"
