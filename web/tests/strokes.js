// Strokes for the tests, as pointer samples [x, y] in screen pixels (y grows
// downwards), in a box of `size` pixels whose top-left corner is (x0, y0).
'use strict';

// Samples along straight lines through `corners`, about `step` pixels apart.
function polyline(corners, step = 4) {
  const points = [corners[0]];
  for (let k = 1; k < corners.length; ++k) {
    const [ax, ay] = corners[k - 1];
    const [bx, by] = corners[k];
    const n = Math.max(1, Math.round(Math.hypot(bx - ax, by - ay) / step));
    for (let i = 1; i <= n; ++i) points.push([ax + ((bx - ax) * i) / n, ay + ((by - ay) * i) / n]);
  }
  return points;
}

// xorshift32: the same numbers on every machine for one seed.
function random(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13; s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5; s >>>= 0;
    return s / 4294967296;
  };
}

const shapes = {
  // Counter-clockwise as seen on the screen, from the top-left corner: down,
  // right, up, left (as the rectangles of the unistroke logs are drawn).
  square: (x0, y0, size) => polyline([[x0, y0], [x0, y0 + size], [x0 + size, y0 + size],
    [x0 + size, y0], [x0, y0]]),
  // Down, then right.
  l: (x0, y0, size) => polyline([[x0, y0], [x0, y0 + size], [x0 + 0.6 * size, y0 + size]]),
  // Counter-clockwise from the top: down-left, right, up-left.
  triangle: (x0, y0, size) => polyline([[x0 + size / 2, y0], [x0, y0 + size],
    [x0 + size, y0 + size], [x0 + size / 2, y0]]),
  // Up-right and down-right, twice.
  zigzag: (x0, y0, size) => polyline([[x0, y0 + size], [x0 + size / 4, y0],
    [x0 + size / 2, y0 + size], [x0 + (3 * size) / 4, y0], [x0 + size, y0 + size]]),
  // Counter-clockwise from near the top. Its chords avoid the directions
  // halfway between two symbols (multiples of pi/8), where a last-bit
  // difference of atan2 could change which symbol an angle is nearest.
  circle: (x0, y0, size) => {
    const points = [];
    for (let k = 0; k <= 61; ++k) {
      const t = 0.1 + (2 * Math.PI * k) / 61;
      points.push([x0 + size / 2 - (size / 2) * Math.sin(t), y0 + size / 2 - (size / 2) * Math.cos(t)]);
    }
    return points;
  },
  // A tangle of short random moves: no gesture of any set.
  scribble: (x0, y0, size, seed = 7) => {
    const next = random(seed);
    const corners = [];
    for (let k = 0; k < 24; ++k) corners.push([x0 + next() * size, y0 + next() * size]);
    return polyline(corners);
  },
};

// A stroke file line of travik-gesture: "gesture<TAB>x,y x,y ...".
function strokeLine(gesture, points) {
  return `${gesture}\t${points.map(([x, y]) => `${x},${y}`).join(' ')}`;
}

module.exports = {shapes, polyline, random, strokeLine};
