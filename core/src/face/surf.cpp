#include "face/surf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "face/resample.h"
#include "face/simd.h"

namespace tavimoro::face {
namespace {

struct Patch {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
};

// The patch pool the model's feature ids index: five aspect formats in this order, heights 16 to
// 40, positions on a 16-pixel grid, every side even so that it splits into 2 x 2 cells.
constexpr std::array<Patch, PATCH_COUNT> make_patches() {
  std::array<Patch, PATCH_COUNT> patches{};
  constexpr std::array<std::array<std::int32_t, 2>, 5> formats{{{1, 1}, {1, 2}, {2, 1}, {2, 3}, {3, 2}}};
  std::size_t n = 0;
  for (auto [fw, fh] : formats) {
    for (std::int32_t ph = 16; ph <= WINDOW_SIDE; ++ph) {
      if (ph % 2 != 0 || ph % fh != 0) continue;
      const std::int32_t pw = ph / fh * fw;
      if (pw % 2 != 0 || pw < 16 || pw > WINDOW_SIDE) continue;
      for (std::int32_t py = 0; py <= WINDOW_SIDE - ph; py += 16) {
        for (std::int32_t px = 0; px <= WINDOW_SIDE - pw; px += 16) patches[n++] = {px, py, pw, ph};
      }
    }
  }
  return patches;
}

constexpr std::array<Patch, PATCH_COUNT> PATCHES = make_patches();
static_assert(PATCHES[41].x == 16 && PATCHES[41].w == 16 && PATCHES[41].h == 24);
static_assert(PATCHES[55].y == 16 && PATCHES[55].w == 36 && PATCHES[55].h == 24);

}  // namespace

void extract_window(const std::uint8_t* image, std::int32_t width, std::int32_t height, const Box& box,
                    WindowPixels& window) {
  // Whether the box's columns and rows lie inside the image, so that the reads need no checks.
  const bool inside = box.x >= 0 && box.y >= 0 && std::int64_t{box.x} + box.w <= width &&
                      std::int64_t{box.y} + box.h <= height;
  auto pixel = [&](std::int64_t x, std::int64_t y) -> std::uint8_t {
    if (!inside && (x < 0 || y < 0 || x >= width || y >= height)) return 0;
    return image[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  };
  if (box.w == WINDOW_SIDE) {
    for (std::int32_t y = 0; y < WINDOW_SIDE; ++y)
      for (std::int32_t x = 0; x < WINDOW_SIDE; ++x)
        window[static_cast<std::size_t>(y * WINDOW_SIDE + x)] = pixel(std::int64_t{box.x} + x, std::int64_t{box.y} + y);
    return;
  }
  std::array<AxisTaps, WINDOW_SIDE> taps;
  axis_taps(box.w, taps);
  std::array<double, WINDOW_SIDE> upper{}, lower{};
  auto interpolate = [&](std::int32_t row, double* out) {
    const std::int64_t y = std::int64_t{box.y} + row;
    for (std::size_t x = 0; x < WINDOW_SIDE; ++x) {
      const AxisTaps& tx = taps[x];
      const std::int64_t column = std::int64_t{box.x} + tx.first;
      out[x] = tx.near * pixel(column, y) + tx.far * pixel(column + 1, y);
    }
  };
  blend_rows(taps, 0, WINDOW_SIDE, WINDOW_SIDE, upper.data(), lower.data(), interpolate, window.data());
}

void WindowFeatures::compute(const WindowPixels& window) {
  std::array<std::int32_t, WINDOW_SIDE> gx, gy;
  std::fill_n(integral_.begin(), SIDE * CHANNELS, 0);
  for (std::int32_t y = 0; y < WINDOW_SIDE; ++y) {
    const std::uint8_t* q = window.data() + y * WINDOW_SIDE;
    // Central differences, doubled one-sided ones at the borders.
    const std::uint8_t* up = y == 0 ? q : q - WINDOW_SIDE;
    const std::uint8_t* down = y == WINDOW_SIDE - 1 ? q : q + WINDOW_SIDE;
    const std::int32_t y_scale = (y == 0 || y == WINDOW_SIDE - 1) ? 2 : 1;
    for (std::size_t x = 0; x < WINDOW_SIDE; ++x) gy[x] = y_scale * (down[x] - up[x]);
    gx[0] = 2 * (q[1] - q[0]);
    for (std::size_t x = 1; x + 1 < WINDOW_SIDE; ++x) gx[x] = q[x + 1] - q[x - 1];
    gx[WINDOW_SIDE - 1] = 2 * (q[WINDOW_SIDE - 1] - q[WINDOW_SIDE - 2]);

    const std::int32_t* above = integral_.data() + static_cast<std::size_t>(y * SIDE * CHANNELS);
    std::int32_t* row = integral_.data() + static_cast<std::size_t>((y + 1) * SIDE * CHANNELS);
    std::fill_n(row, CHANNELS, 0);
#ifdef TAVIMORO_FACE_SSE2
    // Channels 0-3 are (gx, |gx|, gx, |gx|) kept where gy >= 0, >= 0, < 0, < 0; channels 4-7 the
    // same with the roles of gx and gy swapped.
    const __m128i first_half = _mm_set_epi32(0, 0, -1, -1);
    __m128i run_x = _mm_setzero_si128(), run_y = _mm_setzero_si128();
    for (std::size_t x = 0; x < WINDOW_SIDE; ++x) {
      const __m128i vx = _mm_set1_epi32(gx[x]);
      const __m128i vy = _mm_set1_epi32(gy[x]);
      const __m128i sx = _mm_srai_epi32(vx, 31);
      const __m128i sy = _mm_srai_epi32(vy, 31);
      const __m128i ax = _mm_sub_epi32(_mm_xor_si128(vx, sx), sx);
      const __m128i ay = _mm_sub_epi32(_mm_xor_si128(vy, sy), sy);
      const __m128i cx = _mm_and_si128(_mm_unpacklo_epi32(vx, ax), _mm_xor_si128(sy, first_half));
      const __m128i cy = _mm_and_si128(_mm_unpacklo_epi32(vy, ay), _mm_xor_si128(sx, first_half));
      run_x = _mm_add_epi32(run_x, cx);
      run_y = _mm_add_epi32(run_y, cy);
      const std::size_t at = (x + 1) * CHANNELS;
      const __m128i above_x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + at));
      const __m128i above_y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + at + 4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + at), _mm_add_epi32(above_x, run_x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + at + 4), _mm_add_epi32(above_y, run_y));
    }
#else
    std::array<std::int32_t, CHANNELS> running{};
    for (std::size_t x = 0; x < WINDOW_SIDE; ++x) {
      const std::int32_t vx = gx[x], vy = gy[x];
      const std::int32_t ax = std::abs(vx), ay = std::abs(vy);
      const std::array<std::int32_t, CHANNELS> channels{
          vy >= 0 ? vx : 0, vy >= 0 ? ax : 0, vy < 0 ? vx : 0, vy < 0 ? ax : 0,
          vx >= 0 ? vy : 0, vx >= 0 ? ay : 0, vx < 0 ? vy : 0, vx < 0 ? ay : 0};
      const std::size_t at = (x + 1) * CHANNELS;
      for (std::size_t c = 0; c < CHANNELS; ++c) {
        running[c] += channels[c];
        row[at + c] = above[at + c] + running[c];
      }
    }
#endif
  }
}

void WindowFeatures::patch(std::int32_t id, std::span<float, PATCH_VALUES> out) const {
  const Patch& p = PATCHES[static_cast<std::size_t>(id)];
  const std::int32_t cw = p.w / 2;
  const std::int32_t ch = p.h / 2;
  auto corner = [&](std::int32_t x, std::int32_t y) {
    return integral_.data() + static_cast<std::size_t>((y * SIDE + x) * CHANNELS);
  };
  std::array<std::int32_t, PATCH_VALUES> raw;
  for (std::int32_t cell = 0; cell < 4; ++cell) {
    const std::int32_t x0 = p.x + (cell % 2) * cw;
    const std::int32_t y0 = p.y + (cell / 2) * ch;
    const std::int32_t* a = corner(x0, y0);
    const std::int32_t* b = corner(x0 + cw, y0);
    const std::int32_t* c = corner(x0, y0 + ch);
    const std::int32_t* d = corner(x0 + cw, y0 + ch);
    for (int k = 0; k < CHANNELS; ++k) raw[static_cast<std::size_t>(cell * CHANNELS + k)] = d[k] - b[k] - c[k] + a[k];
  }
  // Squares are 32-bit products that wrap, as the model was trained with; only extreme
  // high-frequency patterns in the largest patches get there, and a negative sum then gives NaN,
  // which the next layer's ReLU turns into 0.
  double q = 0;
  for (std::int32_t v : raw) {
    const auto square = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(v) * v));
    q += static_cast<double>(square);
  }
  if (q == 0) {
    std::fill(out.begin(), out.end(), 0.0f);
    return;
  }
  const auto norm = static_cast<float>(std::sqrt(q));
  for (std::size_t i = 0; i < PATCH_VALUES; ++i) out[i] = static_cast<float>(raw[i]) / norm;
}

}  // namespace tavimoro::face
