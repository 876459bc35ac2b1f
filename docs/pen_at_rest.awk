# A pen at rest in the middle of every stroke of a stroke file: after the
# sample halfway along the path, n more samples (-v n=N) that jitter within
# r (-v r=R) of it on either axis, as a pen or finger held still reports.
# The jitter follows a fixed pattern, so every run writes the same file.
#
#   awk -v n=240 -v r=0.3 -f docs/pen_at_rest.awk data/unistroke/strokes.tsv > rest.tsv
BEGIN { FS = OFS = "\t" }
/^#/ { print; next }
{
  m = split($NF, samples, " ")
  for (i = 1; i <= m; i++) {
    split(samples[i], xy, ",")
    x[i] = xy[1]
    y[i] = xy[2]
    along[i] = i > 1 ? along[i - 1] + sqrt((x[i] - x[i - 1]) ^ 2 + (y[i] - y[i - 1]) ^ 2) : 0
  }
  half = 1
  for (i = 1; i <= m; i++) if (along[i] <= along[m] / 2) half = i
  points = ""
  for (i = 1; i <= m; i++) {
    points = points (i > 1 ? " " : "") samples[i]
    if (i != half) continue
    for (j = 1; j <= n; j++)
      points = points sprintf(" %.2f,%.2f", x[i] + r * cos(1.7 * j), y[i] + r * sin(2.3 * j))
  }
  $NF = points
  print
}
