#!/usr/bin/env bash
# Draws docs/performance.png, nanoseconds per state per step against the
# number of states, from docs/performance.dat.
#
#   docs/plot_performance.sh                 plot the committed data
#   docs/plot_performance.sh results.json    first rewrite the data file from a
#                                            bench_travik --benchmark_out=results.json
#                                            --benchmark_out_format=json run
#
# Needs gnuplot (Debian: gnuplot-nox) and, to read a results file, jq.
set -euo pipefail
# The results file is named from where the script was called.
results=${1:+$(realpath "$1")}
cd "$(dirname "$0")"

if [ -n "$results" ]; then
  # One row per state count that was run (NaN for a benchmark left out,
  # which the plot skips); the median when the run had repetitions. The
  # rows go to a file of their own first, so that a results file without
  # any of them leaves the data as it was.
  rows=$(mktemp)
  trap 'rm -f "$rows"' EXIT
  jq -r '
    def ns($name): [.benchmarks[]
        | select(.run_name == $name and (.run_type == "iteration" or .aggregate_name == "median"))
        | .time_per_state * 1e9][-1] // "NaN";
    def states($n): [.benchmarks[] | select(.run_name == ("memory_floor/" + $n)) | .states][0];
    "# states record_L100 record_L1000 written_out_L100 written_out_L1000 lean_T100 lean_T1000 condition floor record_floor_L100 record_floor_L1000  (ns per state per step)",
    (["1000", "10000", "100000", "1000000"][] as $n
      | [states($n),
         ns("record_update/\($n)/100"), ns("record_update/\($n)/1000"),
         ns("written_out_update/\($n)/100"), ns("written_out_update/\($n)/1000"),
         ns("lean_update/\($n)/100"), ns("lean_update/\($n)/1000"),
         ns("condition/\($n)"), ns("memory_floor/\($n)"),
         ns("record_floor/\($n)/100"), ns("record_floor/\($n)/1000")]
      | select(.[0] != null) | map(tostring) | join(" "))
  ' "$results" > "$rows"
  if ! grep -qv '^#' "$rows"; then
    echo "plot_performance.sh: $1 holds none of the benchmarks plotted (bench_travik's" \
      "memory_floor, record_update, written_out_update, lean_update, condition and" \
      "record_floor); docs/performance.dat is left as it was" >&2
    exit 1
  fi
  cp "$rows" performance.dat
fi

gnuplot <<'PLOT'
set terminal pngcairo size 900,600 font "DejaVu Sans,11"
set output "performance.png"
set title "One update (transition, then condition): time per state"
set xlabel "states N (prefix-tree nodes)"
set ylabel "ns per state per step"
set logscale xy
set format x "10^{%L}"
set grid xtics ytics mytics
set key outside right center
set xrange [700:1400000]
plot "performance.dat" using 1:5 with linespoints lw 2 pt 4 dt 2 lc rgb "#d62728" title "written-out update, L = 1000", \
     ""                using 1:4 with linespoints lw 2 pt 4 lc rgb "#d62728" title "written-out update, L = 100", \
     ""                using 1:3 with linespoints lw 2 pt 6 dt 2 lc rgb "#1f77b4" title "record update, L = 1000", \
     ""                using 1:2 with linespoints lw 2 pt 6 lc rgb "#1f77b4" title "record update, L = 100", \
     ""                using 1:7 with linespoints lw 2 pt 8 dt 2 lc rgb "#2ca02c" title "lean update, T = 1000", \
     ""                using 1:6 with linespoints lw 2 pt 8 lc rgb "#2ca02c" title "lean update, T = 100", \
     ""                using 1:8 with linespoints lw 1 pt 1 lc rgb "#9467bd" title "condition alone", \
     ""                using 1:10 with linespoints lw 2 pt 3 lc rgb "#7f7f7f" title "record floor, L = 100", \
     ""                using 1:9 with linespoints lw 3 pt 2 lc rgb "black" title "memory floor"
PLOT
echo "wrote docs/performance.png"
