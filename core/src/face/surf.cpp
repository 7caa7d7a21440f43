#include "face/surf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "face/resample.h"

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

// Gradient at i along one axis of 40 samples: central difference, doubled one-sided at the ends.
template <class At>
std::int32_t gradient(std::int32_t i, At at) {
  if (i == 0) return 2 * (at(1) - at(0));
  if (i == WINDOW_SIDE - 1) return 2 * (at(WINDOW_SIDE - 1) - at(WINDOW_SIDE - 2));
  return at(i + 1) - at(i - 1);
}

}  // namespace

void extract_window(const std::uint8_t* image, std::int32_t width, std::int32_t height, const Box& box,
                    WindowPixels& window) {
  auto pixel = [&](std::int64_t x, std::int64_t y) -> std::uint8_t {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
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
  for (std::int32_t y = 0; y < WINDOW_SIDE; ++y) {
    const AxisTaps& ty = taps[static_cast<std::size_t>(y)];
    const std::int64_t row = std::int64_t{box.y} + ty.first;
    for (std::int32_t x = 0; x < WINDOW_SIDE; ++x) {
      const AxisTaps& tx = taps[static_cast<std::size_t>(x)];
      const std::int64_t column = std::int64_t{box.x} + tx.first;
      window[static_cast<std::size_t>(y * WINDOW_SIDE + x)] =
          blend(tx, ty, pixel(column, row), pixel(column + 1, row), pixel(column, row + 1), pixel(column + 1, row + 1));
    }
  }
}

void WindowFeatures::compute(const WindowPixels& window) {
  auto q = [&](std::int32_t x, std::int32_t y) -> std::int32_t {
    return window[static_cast<std::size_t>(y * WINDOW_SIDE + x)];
  };
  std::fill_n(integral_.begin(), SIDE * CHANNELS, 0);
  for (std::int32_t y = 0; y < WINDOW_SIDE; ++y) {
    std::int32_t* above = integral_.data() + static_cast<std::size_t>(y * SIDE * CHANNELS);
    std::int32_t* row = above + SIDE * CHANNELS;
    std::array<std::int32_t, CHANNELS> running{};
    std::fill_n(row, CHANNELS, 0);
    for (std::int32_t x = 0; x < WINDOW_SIDE; ++x) {
      const std::int32_t gx = gradient(x, [&](std::int32_t i) { return q(i, y); });
      const std::int32_t gy = gradient(y, [&](std::int32_t i) { return q(x, i); });
      const std::int32_t ax = std::abs(gx);
      const std::int32_t ay = std::abs(gy);
      const std::array<std::int32_t, CHANNELS> channels{
          gy >= 0 ? gx : 0, gy >= 0 ? ax : 0, gy < 0 ? gx : 0, gy < 0 ? ax : 0,
          gx >= 0 ? gy : 0, gx >= 0 ? ay : 0, gx < 0 ? gy : 0, gx < 0 ? ay : 0};
      const std::size_t at = static_cast<std::size_t>((x + 1) * CHANNELS);
      for (int c = 0; c < CHANNELS; ++c) {
        running[static_cast<std::size_t>(c)] += channels[static_cast<std::size_t>(c)];
        row[at + static_cast<std::size_t>(c)] = above[at + static_cast<std::size_t>(c)] + running[static_cast<std::size_t>(c)];
      }
    }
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
