#include "face/surf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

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

#if TAVIMORO_FACE_AVX2
// One row of the integral images with all eight channels in one register: the SSE2 form's two
// halves side by side, the same integer sums.
[[gnu::target("avx2")]] void integral_row_avx2(const std::int32_t* gx, const std::int32_t* gy,
                                               const std::int32_t* above, std::int32_t* row, std::size_t side,
                                               std::size_t channels) {
  const __m256i keep_where_not_negative = _mm256_setr_epi32(-1, -1, 0, 0, -1, -1, 0, 0);
  __m256i run = _mm256_setzero_si256();
  for (std::size_t x = 0; x < side; ++x) {
    // (gx x 4, gy x 4), and the other one of the pair in each half.
    const __m256i g = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi32(gx[x])), _mm_set1_epi32(gy[x]), 1);
    const __m256i other = _mm256_permute2x128_si256(g, g, 1);
    const __m256i values = _mm256_blend_epi32(g, _mm256_abs_epi32(g), 0xAA);
    const __m256i keep = _mm256_xor_si256(_mm256_srai_epi32(other, 31), keep_where_not_negative);
    run = _mm256_add_epi32(run, _mm256_and_si256(values, keep));
    const std::size_t at = (x + 1) * channels;
    const __m256i up = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + at));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + at), _mm256_add_epi32(up, run));
  }
}

// One source row at the window's 40 columns, four a step: interpolate's double operations.
[[gnu::target("avx2")]] void interpolate_row_avx2(const std::uint8_t* line, const std::int32_t* columns,
                                                  const double* near, const double* far, double* out) {
  for (std::size_t x = 0; x < WINDOW_SIDE; x += 4) {
    // A pixel and its right neighbour from one two-byte load; the box keeps both inside.
    std::uint16_t pairs[4];
    for (std::size_t i = 0; i < 4; ++i) std::memcpy(&pairs[i], line + columns[x + i], 2);
    interpolate_four(pairs, near + x, far + x, out + x);
  }
}

// extract_window for a box of another size that lies inside the image: blend_rows' double
// operations in the same order, four columns a step.
[[gnu::target("avx2")]] void resampled_window_avx2(const std::uint8_t* image, std::int32_t width, const Box& box,
                                                   std::span<const AxisTaps, WINDOW_SIDE> taps, WindowPixels& window) {
  alignas(32) std::int32_t columns[WINDOW_SIDE];
  alignas(32) double near[WINDOW_SIDE], far[WINDOW_SIDE];
  for (std::size_t x = 0; x < WINDOW_SIDE; ++x) {
    columns[x] = box.x + taps[x].first;
    near[x] = taps[x].near;
    far[x] = taps[x].far;
  }
  alignas(32) double rows[2][WINDOW_SIDE];
  double* upper = rows[0];
  double* lower = rows[1];
  const auto interpolate = [&](std::int32_t row, double* out) {
    interpolate_row_avx2(image + static_cast<std::size_t>(box.y + row) * static_cast<std::size_t>(width), columns, near,
                         far, out);
  };
  for_each_blended_row(taps, 0, WINDOW_SIDE, upper, lower, interpolate,
                       [&](std::size_t y, const AxisTaps& ty, const double* up, const double* low) {
                         blend_four_rows(ty.near, ty.far, up, low, WINDOW_SIDE, window.data() + y * WINDOW_SIDE);
                       });
}
#endif

}  // namespace

void extract_window(const std::uint8_t* image, std::int32_t width, std::int32_t height, const Box& box,
                    WindowPixels& window) {
  // Whether the box's columns and rows lie inside the image, so that the reads need no checks.
  const bool inside =
      box.x >= 0 && box.y >= 0 && std::int64_t{box.x} + box.w <= width && std::int64_t{box.y} + box.h <= height;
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
#if TAVIMORO_FACE_AVX2
  if (inside && has_avx2()) return resampled_window_avx2(image, width, box, taps, window);
#endif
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
#if TAVIMORO_FACE_AVX2
    if (has_avx2()) {
      integral_row_avx2(gx.data(), gy.data(), above, row, WINDOW_SIDE, CHANNELS);
      continue;
    }
#endif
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
      const std::array<std::int32_t, CHANNELS> channels{vy >= 0 ? vx : 0, vy >= 0 ? ax : 0, vy < 0 ? vx : 0,
                                                        vy < 0 ? ax : 0,  vx >= 0 ? vy : 0, vx >= 0 ? ay : 0,
                                                        vx < 0 ? vy : 0,  vx < 0 ? ay : 0};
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
