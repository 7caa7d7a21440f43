#include "tavimoro/refine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "tavimoro/checks.h"

namespace tavimoro {
namespace {

// The reduced copy: cells of about a 64th of the face box's height, each the mean of at most 8 x 8
// samples, so that the work is the same for a 1 and a 40 megapixel photo.
constexpr float CELLS_PER_BOX = 64.0f;
constexpr int MAX_SAMPLES = 8;

// Top of the hair: the centre band, from a box height above the box down into the forehead.
constexpr float CROWN_SEARCH_ABOVE = 1.0f;
constexpr float CROWN_SEARCH_BELOW = 0.15f;
constexpr float CROWN_BAND = 0.15f;       // half width, in box widths
constexpr float CROWN_LOWEST = 0.1f;      // the hair ends at least this far above the box top
constexpr float CROWN_AGREEMENT = 0.06f;  // box heights between the band's halves and the whole
constexpr int MIN_BACKGROUND_ROWS = 2;
// Far beside the top of the hair, where only the background is: box widths from the centre, box
// heights below the top of the hair.
constexpr float BESIDE_NEAR = 0.9f, BESIDE_FAR = 1.3f, BESIDE_HEIGHT = 0.15f;
// The band's rows split into background, hair (often two tones) and forehead.
constexpr int SEGMENTS = 4;
constexpr int MIN_SEGMENT_ROWS = 2;
// Below this spread a segment's colour counts as plain: sensor noise, and JPEG blocks that flatten a
// smooth wall into steps of a few levels.
constexpr double VARIANCE_FLOOR = 36.0;
constexpr double MIN_EDGE_CONTRAST = 1.0;  // Bhattacharyya distance across the hair's edge
// Between what lies above the hair and where else the background shows: loose enough for a wall
// that darkens or lightens across the photo. A band below it counts as more of the wall, in shade,
// only when it is as close as that to some patch of it.
constexpr double MAX_BACKGROUND_DISTANCE = 1.5;
constexpr double MAX_SHADE_DISTANCE = 0.5;
constexpr double PLAIN_VARIANCE = 4 * VARIANCE_FLOOR;  // of brightness within a patch
// Where else the background shows: the photo's upper corners, as wide and tall as the background
// check reads them, and patches beside the top of the head.
constexpr float CORNER_WIDTH = BACKGROUND_STRIP_WIDTH;
constexpr float CORNER_HEIGHT = BACKGROUND_STRIP_HEIGHT;
constexpr int MAX_CORNER_CELLS = 32;
constexpr float SIDE_NEAR = 0.15f;  // box widths beyond the box's side
constexpr float SIDE_FAR = 0.4f;
constexpr float SIDE_TOP = -0.9f;  // box heights from the box top
constexpr float SIDE_BOTTOM = -0.5f;

// Bottom of the chin: where the lit jaw falls into the shadow under it, in a narrower band.
constexpr float CHIN_BAND = 0.12f;
constexpr float CHIN_WINDOW_TOP = 0.85f;  // box heights from the box top
constexpr float CHIN_WINDOW_BOTTOM = 1.45f;
constexpr float CHIN_DESCENT_HIGHEST = 0.88f;  // where a descent may start
constexpr float CHIN_EDGE_LOWEST = 1.32f;      // above the collar
constexpr float MIN_CHIN_DROP = 16.0f;         // luma
constexpr float LOWER_DESCENT_SHARE = 0.5f;    // of the deepest, for a lower descent to count as deep
constexpr float MIN_CHIN_DROP_SHARE = 0.12f;
constexpr float DESCENT_SLACK = 1.0f;  // a descent may pause by this much luma
constexpr float BOTTOM_SHARE = 0.1f;   // of the drop, above its lowest point
constexpr int SKIN_ROWS = 4;           // above the descent, compared with the face's colour
constexpr float SKIN_HUE_TOLERANCE = 0.08f;
constexpr float START_HUE_TOLERANCE = 0.12f;
// A beard or a shaded jaw is darker than the cheeks, a lit chin a little brighter; a white collar is
// brighter still.
constexpr float SKIN_DARKEST = 0.55f, SKIN_BRIGHTEST = 1.25f;
// Where the eyes lie in the box, and how much darker than the bridge of the nose an eye is.
constexpr float EYES_SIDE = 0.15f;                      // box widths in from either side
constexpr float EYES_TOP = 0.15f, EYES_BOTTOM = 0.55f;  // box heights
constexpr float EYES_SHARE = 0.7f;
// The face's own colour, from the cheeks and the nose.
constexpr float FACE_LEFT = 0.3f, FACE_RIGHT = 0.7f, FACE_TOP = 0.45f, FACE_BOTTOM = 0.75f;

using Colour = std::array<float, 3>;

// Cell (i, j) covers source x from x0 + i * step to x0 + (i + 1) * step, and likewise in y.
struct Cells {
  int cols = 0;
  int rows = 0;
  float x0 = 0;
  float y0 = 0;
  float step = 1;
  std::vector<Colour> rgb;
  const Colour& at(int col, int row) const { return rgb[static_cast<std::size_t>(row) * cols + col]; }
};

// The cells of the part of [x0, x1) x [y0, y1) that lies inside the photo.
Cells reduce(const RgbImage& image, float x0, float y0, float x1, float y1, float step) {
  Cells cells;
  x0 = std::max(x0, 0.0f);
  y0 = std::max(y0, 0.0f);
  x1 = std::min(x1, static_cast<float>(image.width));
  y1 = std::min(y1, static_cast<float>(image.height));
  if (!(x1 > x0) || !(y1 > y0)) return cells;
  cells.cols = static_cast<int>((x1 - x0) / step);
  cells.rows = static_cast<int>((y1 - y0) / step);
  cells.x0 = x0;
  cells.y0 = y0;
  cells.step = step;
  if (cells.cols <= 0 || cells.rows <= 0) return Cells{};
  const int n = std::clamp(static_cast<int>(std::ceil(step)), 1, MAX_SAMPLES);
  const auto sample_positions = [&](int count, float origin, std::uint32_t limit) {
    std::vector<std::uint32_t> at(static_cast<std::size_t>(count) * n);
    for (int c = 0; c < count; ++c) {
      for (int k = 0; k < n; ++k) {
        const float within = (static_cast<float>(k) + 0.5f) / static_cast<float>(n);
        const float p = origin + (static_cast<float>(c) + within) * step;
        at[static_cast<std::size_t>(c) * n + k] = std::min(static_cast<std::uint32_t>(std::max(p, 0.0f)), limit - 1);
      }
    }
    return at;
  };
  const std::vector<std::uint32_t> xs = sample_positions(cells.cols, x0, image.width);
  const std::vector<std::uint32_t> ys = sample_positions(cells.rows, y0, image.height);
  cells.rgb.assign(static_cast<std::size_t>(cells.cols) * cells.rows, Colour{});
  const float weight = 1.0f / static_cast<float>(n * n);
  std::vector<std::array<std::uint32_t, 3>> sums(static_cast<std::size_t>(cells.cols));
  for (int row = 0; row < cells.rows; ++row) {
    std::fill(sums.begin(), sums.end(), std::array<std::uint32_t, 3>{});
    for (int k = 0; k < n; ++k) {
      const std::uint8_t* line = image.row(ys[static_cast<std::size_t>(row) * n + k]);
      for (std::size_t s = 0; s < xs.size(); ++s) {
        const std::uint8_t* p = line + std::size_t{xs[s]} * 3;
        std::array<std::uint32_t, 3>& sum = sums[s / n];
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
      }
    }
    for (int col = 0; col < cells.cols; ++col) {
      Colour& cell = cells.rgb[static_cast<std::size_t>(row) * cells.cols + col];
      for (int c = 0; c < 3; ++c) cell[c] = static_cast<float>(sums[col][c]) * weight;
    }
  }
  return cells;
}

// Brightness and two colour differences, the latter weighted up: hair and a background of the
// same brightness usually differ in hue.
Colour opponent(const Colour& rgb) {
  return {(rgb[0] + rgb[1] + rgb[2]) / 3.0f, 1.5f * (rgb[0] - rgb[2]), 1.5f * (rgb[0] + rgb[2] - 2.0f * rgb[1])};
}

float luma(const Colour& rgb) { return 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2]; }

// (R - B) / (R + G + B): the hue of skin changes little between its lit and its shaded parts.
float warmth(const Colour& rgb) { return (rgb[0] - rgb[2]) / std::max(rgb[0] + rgb[1] + rgb[2], 1.0f); }

// Mean and variance per opponent channel, the variance raised by the floor.
struct Spread {
  std::array<double, 3> mean{};
  std::array<double, 3> variance{};
};

struct SpreadSum {
  std::array<double, 3> sum{};
  std::array<double, 3> squares{};
  double count = 0;

  void add(const Colour& value) {
    for (int c = 0; c < 3; ++c) {
      sum[c] += value[c];
      squares[c] += static_cast<double>(value[c]) * value[c];
    }
    count += 1;
  }
  Spread spread() const {
    Spread s;
    for (int c = 0; c < 3; ++c) {
      s.mean[c] = count > 0 ? sum[c] / count : 0;
      s.variance[c] = std::max(count > 0 ? squares[c] / count - s.mean[c] * s.mean[c] : 0.0, 0.0) + VARIANCE_FLOOR;
    }
    return s;
  }
};

SpreadSum operator-(const SpreadSum& a, const SpreadSum& b) {
  SpreadSum d;
  for (int c = 0; c < 3; ++c) {
    d.sum[c] = a.sum[c] - b.sum[c];
    d.squares[c] = a.squares[c] - b.squares[c];
  }
  d.count = a.count - b.count;
  return d;
}

// How well two colour distributions can be told apart: 0 for the same, about 1 where an edge is plain.
double bhattacharyya(const Spread& a, const Spread& b) {
  double d = 0;
  for (int c = 0; c < 3; ++c) {
    const double v = (a.variance[c] + b.variance[c]) * 0.5;
    const double m = a.mean[c] - b.mean[c];
    d += m * m / (8.0 * v) + 0.5 * std::log(v / std::sqrt(a.variance[c] * b.variance[c]));
  }
  return d;
}

SpreadSum opponent_sum(const Cells& cells, int col_begin, int col_end, int row_begin, int row_end) {
  SpreadSum sum;
  for (int row = row_begin; row < row_end; ++row)
    for (int col = col_begin; col < col_end; ++col) sum.add(opponent(cells.at(col, row)));
  return sum;
}

struct Segmentation {
  std::array<int, SEGMENTS - 1> breaks{};  // first row of segments 1 to SEGMENTS - 1
  std::array<Spread, SEGMENTS> segments;
};

// The rows split into SEGMENTS runs, each taken as one normal distribution of colour: the split of
// greatest likelihood, by dynamic programming over the runs' costs. A textured background (a
// flag, foliage) stays one run beside plain hair because each run has a spread of its own.
std::optional<Segmentation> segment_rows(const Cells& cells, int col_begin, int col_end) {
  const int n = cells.rows;
  if (n < SEGMENTS * MIN_SEGMENT_ROWS || col_end - col_begin < 2) return std::nullopt;
  std::vector<SpreadSum> prefix(static_cast<std::size_t>(n) + 1);
  for (int row = 0; row < n; ++row) {
    prefix[row + 1] = prefix[row];
    for (int col = col_begin; col < col_end; ++col) prefix[row + 1].add(opponent(cells.at(col, row)));
  }
  const auto cost = [&](int a, int b) {
    const Spread s = (prefix[b] - prefix[a]).spread();
    const double count = prefix[b].count - prefix[a].count;
    return 0.5 * count * std::log(s.variance[0] * s.variance[1] * s.variance[2]);
  };
  const std::size_t width = static_cast<std::size_t>(n) + 1;
  constexpr double NONE = std::numeric_limits<double>::infinity();
  std::vector<double> run(width * width, NONE);
  for (int a = 0; a < n; ++a)
    for (int b = a + MIN_SEGMENT_ROWS; b <= n; ++b) run[a * width + b] = cost(a, b);
  // best[s][b]: the rows before b in s + 1 runs; from[s][b]: where the last of them starts.
  std::vector<double> best(SEGMENTS * width, NONE);
  std::vector<int> from(SEGMENTS * width, 0);
  for (int b = 0; b <= n; ++b) best[b] = run[b];
  for (int s = 1; s < SEGMENTS; ++s) {
    for (int b = 0; b <= n; ++b) {
      for (int a = 0; a < b; ++a) {
        const double total = best[(s - 1) * width + a] + run[a * width + b];
        if (total < best[s * width + b]) {
          best[s * width + b] = total;
          from[s * width + b] = a;
        }
      }
    }
  }
  if (best[(SEGMENTS - 1) * width + n] == NONE) return std::nullopt;
  Segmentation result;
  int end = n;
  for (int s = SEGMENTS - 1; s >= 1; --s) {
    end = from[s * width + end];
    result.breaks[s - 1] = end;
  }
  for (int s = 0; s < SEGMENTS; ++s) {
    const int a = s == 0 ? 0 : result.breaks[s - 1];
    const int b = s == SEGMENTS - 1 ? n : result.breaks[s];
    result.segments[s] = (prefix[b] - prefix[a]).spread();
  }
  return result;
}

// Whether a break lies within `tolerance` rows of [first, last].
bool has_break_near(const std::optional<Segmentation>& segmentation, int first, int last, int tolerance) {
  if (!segmentation) return false;
  return std::any_of(segmentation->breaks.begin(), segmentation->breaks.end(),
                     [&](int b) { return b >= first - tolerance && b <= last + tolerance; });
}

// A sample of what the photo shows somewhere, or nothing when the photo's edge cuts the patch down
// to a sliver that says little.
std::optional<Spread> patch_spread(const RgbImage& image, float x0, float y0, float x1, float y1, float step) {
  const Cells cells = reduce(image, x0, y0, x1, y1, step);
  if (cells.cols < 2 || cells.rows < 2 || static_cast<float>(cells.cols) * 2 < (x1 - x0) / step) return std::nullopt;
  return opponent_sum(cells, 0, cells.cols, 0, cells.rows).spread();
}

// Where the background shows away from the head: the photo's upper corners and the wall beside the
// top of the head, each patch kept apart (a wall in light and in shade, a busy scene's patches pooled
// would look like anything). The wall beside the temples is left out: long hair hangs there.
std::vector<Spread> background_patches(const RgbImage& image, const FaceBox& face, float step, float centre_x) {
  const auto w = static_cast<float>(image.width);
  const float corner_w = std::min(CORNER_WIDTH * w, MAX_CORNER_CELLS * step);
  const float corner_h = std::min(CORNER_HEIGHT * static_cast<float>(image.height), MAX_CORNER_CELLS * step);
  const float near = SIDE_NEAR * face.w, far = SIDE_FAR * face.w;
  const float top = face.y + SIDE_TOP * face.h, bottom = face.y + SIDE_BOTTOM * face.h;
  const float left = face.x, right = face.x + face.w;
  const std::array<std::array<float, 4>, 4> patches{{
      {0, 0, corner_w, corner_h},
      {w - corner_w, 0, w, corner_h},
      {left - far, top, left - near, bottom},
      {right + near, top, right + far, bottom},
  }};
  // A corner that reaches into the band searched above the face is not somewhere else.
  const float band_left = centre_x - CROWN_BAND * face.w, band_right = centre_x + CROWN_BAND * face.w;
  const float band_bottom = face.y + CROWN_SEARCH_BELOW * face.h;
  std::vector<Spread> seen;
  for (const std::array<float, 4>& p : patches) {
    if (p[0] < band_right && p[2] > band_left && p[1] < band_bottom) continue;
    if (const std::optional<Spread> s = patch_spread(image, p[0], p[1], p[2], p[3], step)) seen.push_back(*s);
  }
  return seen;
}

bool seen_among(const Spread& s, const std::vector<Spread>& patches, double distance) {
  return std::any_of(patches.begin(), patches.end(), [&](const Spread& p) { return bhattacharyya(s, p) <= distance; });
}

// A patch of plain wall, not one that takes in hair or a pattern: only such a patch can tell that a
// darker band under the wall is the same wall in shade.
bool plain(const Spread& patch) { return patch.variance[0] <= PLAIN_VARIANCE; }

// Where, along the line from colour a to colour b, a cell's colour lies: 0 at a, 1 at b.
float share_towards(const Colour& cell, const std::array<double, 3>& a, const std::array<double, 3>& b) {
  const Colour c = opponent(cell);
  double along = 0, length = 0;
  for (int k = 0; k < 3; ++k) {
    along += (c[k] - a[k]) * (b[k] - a[k]);
    length += (b[k] - a[k]) * (b[k] - a[k]);
  }
  return length > 0 ? static_cast<float>(std::clamp(along / length, 0.0, 1.0)) : 0.0f;
}

std::optional<float> find_crown(const RgbImage& image, const FaceBox& face, float step, float centre_x) {
  const std::vector<Spread> background = background_patches(image, face, step, centre_x);
  std::vector<Spread> plain_background;
  std::copy_if(background.begin(), background.end(), std::back_inserter(plain_background), plain);
  const float top = face.y - CROWN_SEARCH_ABOVE * face.h;
  const Cells cells = reduce(image, centre_x - CROWN_BAND * face.w, top, centre_x + CROWN_BAND * face.w,
                             face.y + CROWN_SEARCH_BELOW * face.h, step);
  if (cells.cols < 4) return std::nullopt;
  const std::optional<Segmentation> whole = segment_rows(cells, 0, cells.cols);
  if (!whole) return std::nullopt;
  const int tolerance = std::max(1, static_cast<int>(std::lround(CROWN_AGREEMENT * face.h / step)));
  // Each run without the rows next to its ends: the curve of the hair reaches across a break.
  std::array<Spread, SEGMENTS> cores;
  for (int s = 0; s < SEGMENTS; ++s) {
    const int a = s == 0 ? 0 : whole->breaks[s - 1];
    const int b = s == SEGMENTS - 1 ? cells.rows : whole->breaks[s];
    const int margin = std::min(tolerance / 2, (b - a) / 4);
    cores[s] = opponent_sum(cells, 0, cells.cols, a + margin, b - margin).spread();
  }
  // From the top, the first plain edge between background and head: an edge with background on both
  // sides is light and shade on the wall, one with no background above it is inside the hair (hair
  // cut off by the photo's top, a bookshelf). Wispy hair makes a run of its own between the wall and
  // the hair, unlike either too little: the edge then starts with it, and the head is the run after.
  const auto contrast = [&](int a, int b) { return bhattacharyya(whole->segments[a], whole->segments[b]); };
  int edge = -1, head = -1;
  for (int s = 0; s + 1 < SEGMENTS; ++s) {
    if (!seen_among(cores[s], background, MAX_BACKGROUND_DISTANCE)) return std::nullopt;
    int under = -1;
    if (contrast(s, s + 1) >= MIN_EDGE_CONTRAST) {
      under = s + 1;
    } else if (s + 2 < SEGMENTS && contrast(s, s + 2) >= MIN_EDGE_CONTRAST &&
               contrast(s + 1, s + 2) < MIN_EDGE_CONTRAST) {
      under = s + 2;
    }
    if (under >= 0 && !seen_among(cores[under], plain_background, MAX_SHADE_DISTANCE)) {
      edge = s;
      head = under;
      break;
    }
  }
  if (edge < 0) return std::nullopt;
  // What lies under the edge must be plainly unlike all the background: in a busy scene, a curtain
  // or a bookshelf, hair and background look alike and any edge may be either.
  if (seen_among(cores[head], background, MIN_EDGE_CONTRAST)) return std::nullopt;
  const int row = whole->breaks[edge];
  if (row < MIN_BACKGROUND_ROWS) return std::nullopt;

  // A busy background puts edges in one half of the band that the other half lacks; wispy hair
  // may put them anywhere from its tips to where it is thick.
  const int middle = cells.cols / 2;
  const int head_row = whole->breaks[head - 1];
  if (!has_break_near(segment_rows(cells, 0, middle), row, head_row, tolerance) ||
      !has_break_near(segment_rows(cells, middle, cells.cols), row, head_row, tolerance)) {
    return std::nullopt;
  }

  // The break lies where the band's rows turn on average; the top of the hair is the highest row in
  // which two neighbouring cells are mostly hair, placed within the row by how much of them is.
  const std::array<double, 3>& wall = cores[edge].mean;
  const std::array<double, 3>& hair = cores[head].mean;
  float crown = cells.y0 + static_cast<float>(row) * step;
  for (int r = std::max(row - 2 * tolerance, 0); r <= std::min(row + tolerance, cells.rows - 1); ++r) {
    float best = 0;
    for (int col = 0; col + 1 < cells.cols; ++col) {
      best = std::max(
          best, std::min(share_towards(cells.at(col, r), wall, hair), share_towards(cells.at(col + 1, r), wall, hair)));
    }
    if (best >= 0.5f) {
      crown = cells.y0 + (static_cast<float>(r) + 1.0f - best) * step;
      break;
    }
  }
  if (crown > face.y - CROWN_LOWEST * face.h) return std::nullopt;

  // Far out on either side at the same height the background shows again, beyond the widest hair:
  // what lies under the edge must not show there too, as a curtain's folds or a shelf do.
  const float side_top = crown, side_bottom = crown + BESIDE_HEIGHT * face.h;
  for (const float side : {-1.0f, 1.0f}) {
    const float near = centre_x + side * BESIDE_NEAR * face.w, far = centre_x + side * BESIDE_FAR * face.w;
    const std::optional<Spread> beside =
        patch_spread(image, std::min(near, far), side_top, std::max(near, far), side_bottom, step);
    if (!beside) continue;
    const double to_head = bhattacharyya(*beside, cores[head]);
    if (to_head <= MAX_SHADE_DISTANCE && to_head < bhattacharyya(*beside, cores[edge])) return std::nullopt;
  }
  return crown;
}

std::optional<float> find_chin(const RgbImage& image, const FaceBox& face, float step, float centre_x) {
  const Cells inside = reduce(image, face.x + FACE_LEFT * face.w, face.y + FACE_TOP * face.h,
                              face.x + FACE_RIGHT * face.w, face.y + FACE_BOTTOM * face.h, step);
  if (inside.rgb.empty()) return std::nullopt;
  Colour skin{};
  for (const Colour& c : inside.rgb)
    for (int k = 0; k < 3; ++k) skin[k] += c[k] / static_cast<float>(inside.rgb.size());
  const float skin_warmth = warmth(skin);
  const float skin_luma = luma(skin);

  const Cells cells = reduce(image, centre_x - CHIN_BAND * face.w, face.y + CHIN_WINDOW_TOP * face.h,
                             centre_x + CHIN_BAND * face.w, face.y + CHIN_WINDOW_BOTTOM * face.h, step);
  if (cells.cols < 2 || cells.rows < 4) return std::nullopt;
  std::vector<float> profile(static_cast<std::size_t>(cells.rows));
  std::vector<Colour> row_colour(static_cast<std::size_t>(cells.rows));
  for (int row = 0; row < cells.rows; ++row) {
    Colour mean{};
    for (int col = 0; col < cells.cols; ++col)
      for (int k = 0; k < 3; ++k) mean[k] += cells.at(col, row)[k] / static_cast<float>(cells.cols);
    row_colour[row] = mean;
    profile[row] = luma(mean);
  }
  const auto row_of = [&](float boxes) {
    return static_cast<int>(std::floor((face.y + boxes * face.h - cells.y0) / step));
  };
  const int first = std::max(row_of(CHIN_DESCENT_HIGHEST), 1);
  const int last = std::min(row_of(CHIN_EDGE_LOWEST), cells.rows - 2);

  // Each descent of the brightness: where it starts, where it bottoms out, by how much.
  struct Descent {
    float drop;
    float edge;
  };
  // The chin's edge is where the descent has all but bottomed out: in a photo the darkest line right
  // under the jaw, in a flat shadow its upper end. Placed between cell centres by the crossing.
  const auto edge_of = [&](int start, int lowest, float drop) {
    const float level = profile[lowest] + BOTTOM_SHARE * drop;
    int below = start + 1;
    while (profile[below] > level) ++below;
    const float upper = profile[below - 1], lower = profile[below];
    const float t = upper > lower ? (upper - level) / (upper - lower) : 1.0f;
    return cells.y0 + (static_cast<float>(below - 1) + t + 0.5f) * step;
  };
  std::vector<Descent> found;
  for (int row = first; row <= last; ++row) {
    if (!(profile[row + 1] < profile[row])) continue;
    const int start = row;
    int end = row + 1;
    int lowest = end;
    while (end + 1 < cells.rows && profile[end + 1] < profile[lowest] + DESCENT_SLACK) {
      ++end;
      if (profile[end] < profile[lowest]) lowest = end;
    }
    row = end;
    // One that runs into the bottom of the search has not shown where it ends.
    if (lowest + 1 >= cells.rows) continue;
    const float drop = profile[start] - profile[lowest];
    if (drop < std::max(MIN_CHIN_DROP, MIN_CHIN_DROP_SHARE * profile[start])) continue;
    // Above the chin's edge is the face, lit or bearded, not a collar or a tie.
    Colour above{};
    const int from = std::max(start - SKIN_ROWS + 1, 0);
    for (int r = from; r <= start; ++r)
      for (int k = 0; k < 3; ++k) above[k] += row_colour[r][k] / static_cast<float>(start - from + 1);
    if (std::abs(warmth(above) - skin_warmth) > SKIN_HUE_TOLERANCE) continue;
    // The row where it starts too, if more loosely: a lit collar's edge under the neck is no longer
    // skin, a lit chin may be redder than the cheeks.
    if (std::abs(warmth(row_colour[start]) - skin_warmth) > START_HUE_TOLERANCE) continue;
    const float brightness = luma(above) / std::max(skin_luma, 1.0f);
    if (brightness < SKIN_DARKEST || brightness > SKIN_BRIGHTEST) continue;
    const float edge = edge_of(start, lowest, drop);
    if (edge > face.y + CHIN_EDGE_LOWEST * face.h) continue;
    found.push_back(Descent{drop, edge});
  }
  if (found.empty()) return std::nullopt;
  // Of the deep descents under a face-coloured row, the lowest above the collar: the mouth, the
  // shading of the chin's front or a dimple lie above the jaw's shadow, and a box placed low on the
  // face brings the mouth down to where the chin usually is.
  float deepest = 0;
  for (const Descent& d : found) deepest = std::max(deepest, d.drop);
  float edge = 0;
  for (const Descent& d : found) {
    if (d.drop >= LOWER_DESCENT_SHARE * deepest) edge = d.edge;
  }
  return edge;
}

}  // namespace

// Whether the box shows a face at all: two eyes, each darker than the bridge of the nose between
// them on its own row (a tilted or turned head has them at different heights and off the box's
// middle), as on every face the detector finds, and not on a plain patch, the blocks of a pattern
// or a hand.
bool eyes_show(const RgbImage& image, const FaceBox& face, float step) {
  const Cells cells = reduce(image, face.x + EYES_SIDE * face.w, face.y + EYES_TOP * face.h,
                             face.x + (1 - EYES_SIDE) * face.w, face.y + EYES_BOTTOM * face.h, step);
  if (cells.cols < 6 || cells.rows < 1) return false;
  const int middle = cells.cols / 2;
  float left = std::numeric_limits<float>::infinity(), right = left;
  std::vector<float> profile(static_cast<std::size_t>(cells.cols));
  for (int row = 0; row < cells.rows; ++row) {
    for (int col = 0; col < cells.cols; ++col) profile[col] = luma(cells.at(col, row));
    const auto dark_left = std::min_element(profile.begin(), profile.begin() + middle);
    const auto dark_right = std::min_element(profile.begin() + middle, profile.end());
    const float between = std::max(*std::max_element(dark_left, dark_right + 1), 1.0f);
    left = std::min(left, *dark_left / between);
    right = std::min(right, *dark_right / between);
  }
  return left < EYES_SHARE && right < EYES_SHARE;
}

std::string_view handle_rule_name(HandleRule rule) { return rule == HandleRule::Refined ? "refined" : "box"; }

RefinedMarks refine_marks(const RgbImage& image, const FaceBox& face, HeadMarks proposal) {
  RefinedMarks result{proposal};
  if (image.width < 2 || image.height < 2 || image.pixels.size() != std::size_t{image.width} * image.height * 3 ||
      !(face.w > 0) || !(face.h > 0) || !std::isfinite(face.x) || !std::isfinite(face.y) || !std::isfinite(face.w) ||
      !std::isfinite(face.h)) {
    return result;
  }
  const float step = std::max(face.h / CELLS_PER_BOX, 1.0f);
  const float centre_x = face.x + face.w * 0.5f;
  if (!eyes_show(image, face, step)) return result;
  HeadMarks marks = proposal;
  if (const std::optional<float> crown = find_crown(image, face, step, centre_x)) {
    marks.top.y = *crown;
    result.top = HandleRule::Refined;
  }
  if (const std::optional<float> chin = find_chin(image, face, step, centre_x)) {
    marks.chin.y = *chin;
    result.chin = HandleRule::Refined;
  }
  result.marks = normalize_marks(marks, image.width, image.height);
  result.head_found = result.top == HandleRule::Refined || result.chin == HandleRule::Refined;
  return result;
}

RefinedMarks refined_marks_for_faces(const RgbImage& image, std::span<const FaceBox> faces) {
  const FaceResult proposal = marks_for_faces(faces, image.width, image.height);
  if (faces.empty()) return RefinedMarks{proposal.marks};
  const RefinedMarks largest = refine_marks(image, faces.front(), proposal.marks);
  if (largest.head_found) return largest;
  // The largest box can lie on something else (a pattern on the clothes, a hand): a smaller one
  // around which both ends of a head show is the face.
  for (const FaceBox& face : faces.subspan(1)) {
    const HeadMarks rule = marks_for_faces(std::span(&face, 1), image.width, image.height).marks;
    const RefinedMarks other = refine_marks(image, face, rule);
    if (other.top == HandleRule::Refined && other.chin == HandleRule::Refined) return other;
  }
  return largest;
}

}  // namespace tavimoro
