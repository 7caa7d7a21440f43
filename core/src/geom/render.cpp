#include "tavimoro/geom.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <span>
#include <vector>

#include "cpu_features.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>
#endif

// The per-sample helpers must inline into the pixel loops; GCC otherwise keeps some as calls.
#if defined(__GNUC__)
#define TAVIMORO_HOT [[gnu::always_inline]] inline
#else
#define TAVIMORO_HOT inline
#endif

namespace tavimoro {
namespace {

// Sample offsets inside a finished pixel, in the order their values are summed.
constexpr float ONE_SAMPLE[][2] = {{0.5f, 0.5f}};
constexpr float FOUR_SAMPLES[][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
constexpr float SUPERSAMPLE_ABOVE = 1.6f;

// Pixels between the one being drawn and the one whose source rows are prefetched.
constexpr std::uint32_t PREFETCH_AHEAD = 12;

// The source as the sampler reads it.
struct Source {
  const std::uint8_t* pixels;
  std::size_t size;
  std::size_t stride;
  std::int64_t max_x;
  std::int64_t max_y;
  float width;
  float height;
};

// Per channel: top = p00 + (p10 - p00) * tx, bottom likewise, value = top + (bottom - top) * ty.
// The SSE2 form keeps the three channels in lanes of one register; each lane performs exactly the
// single-precision operations of the scalar form, so both give identical bytes.
#if defined(__SSE2__) || defined(_M_X64)
#define TAVIMORO_GEOM_SSE2 1
// GCC and Clang compile an AVX2 form beside the SSE2 one and pick it at run time.
#if defined(__GNUC__) && defined(__x86_64__)
#define TAVIMORO_GEOM_AVX2 1
#endif
using Channels = __m128;

TAVIMORO_HOT Channels zero_channels() { return _mm_setzero_ps(); }
TAVIMORO_HOT Channels white_channels() { return _mm_set1_ps(255.0f); }
TAVIMORO_HOT Channels add(Channels a, Channels b) { return _mm_add_ps(a, b); }

// Three byte loads: a wider load could run past the end of the last pixel.
TAVIMORO_HOT Channels load_pixel(const std::uint8_t* p) {
  const int packed = p[0] | (p[1] << 8) | (p[2] << 16);
  const __m128i zero = _mm_setzero_si128();
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero), zero));
}

// Two neighbouring pixels from one eight-byte load; the caller makes sure all eight bytes exist.
TAVIMORO_HOT void load_pair(const std::uint8_t* p, Channels& left, Channels& right) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i words = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  left = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
  right = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_srli_si128(words, 6), zero));
}

TAVIMORO_HOT Channels bilinear(const Source& src, std::int64_t ix, std::int64_t iy, float tx, float ty) {
  const std::size_t row0 = static_cast<std::size_t>(std::clamp<std::int64_t>(iy, 0, src.max_y)) * src.stride;
  const std::size_t row1 = static_cast<std::size_t>(std::clamp<std::int64_t>(iy + 1, 0, src.max_y)) * src.stride;
  Channels p00, p10, p01, p11;
  if (ix >= 0 && ix < src.max_x && row1 + static_cast<std::size_t>(ix) * 3 + 8 <= src.size) {
    const auto x0 = static_cast<std::size_t>(ix) * 3;
    load_pair(src.pixels + row0 + x0, p00, p10);
    load_pair(src.pixels + row1 + x0, p01, p11);
  } else {
    const std::size_t x0 = static_cast<std::size_t>(std::clamp<std::int64_t>(ix, 0, src.max_x)) * 3;
    const std::size_t x1 = static_cast<std::size_t>(std::clamp<std::int64_t>(ix + 1, 0, src.max_x)) * 3;
    p00 = load_pixel(src.pixels + row0 + x0);
    p10 = load_pixel(src.pixels + row0 + x1);
    p01 = load_pixel(src.pixels + row1 + x0);
    p11 = load_pixel(src.pixels + row1 + x1);
  }
  const __m128 wx = _mm_set1_ps(tx);
  const __m128 top = _mm_add_ps(p00, _mm_mul_ps(_mm_sub_ps(p10, p00), wx));
  const __m128 bottom = _mm_add_ps(p01, _mm_mul_ps(_mm_sub_ps(p11, p01), wx));
  return _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), _mm_set1_ps(ty)));
}

// The mean, clamped to 0..255 and rounded half away from zero. Clamping before rounding gives the
// same bytes as after, and for a value that is not negative rounding is its whole part plus one
// when its fraction (exact in floats) is at least a half.
TAVIMORO_HOT void store_mean(Channels sum, float count, std::uint8_t* out) {
  const __m128 mean =
      _mm_min_ps(_mm_max_ps(_mm_div_ps(sum, _mm_set1_ps(count)), _mm_setzero_ps()), _mm_set1_ps(255.0f));
  const __m128i whole = _mm_cvttps_epi32(mean);
  const __m128 fraction = _mm_sub_ps(mean, _mm_cvtepi32_ps(whole));
  const __m128i rounded = _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f))));
  const __m128i words = _mm_packs_epi32(rounded, rounded);
  const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  out[0] = static_cast<std::uint8_t>(bytes);
  out[1] = static_cast<std::uint8_t>(bytes >> 8);
  out[2] = static_cast<std::uint8_t>(bytes >> 16);
}
#else
struct Channels {
  float v[3];
};

TAVIMORO_HOT Channels zero_channels() { return {{0.0f, 0.0f, 0.0f}}; }
TAVIMORO_HOT Channels white_channels() { return {{255.0f, 255.0f, 255.0f}}; }
TAVIMORO_HOT Channels add(Channels a, Channels b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2]}}; }

TAVIMORO_HOT Channels bilinear(const Source& src, std::int64_t ix, std::int64_t iy, float tx, float ty) {
  const std::size_t row0 = static_cast<std::size_t>(std::clamp<std::int64_t>(iy, 0, src.max_y)) * src.stride;
  const std::size_t row1 = static_cast<std::size_t>(std::clamp<std::int64_t>(iy + 1, 0, src.max_y)) * src.stride;
  const std::size_t x0 = static_cast<std::size_t>(std::clamp<std::int64_t>(ix, 0, src.max_x)) * 3;
  const std::size_t x1 = static_cast<std::size_t>(std::clamp<std::int64_t>(ix + 1, 0, src.max_x)) * 3;
  Channels value;
  for (std::size_t c = 0; c < 3; ++c) {
    const float p00 = src.pixels[row0 + x0 + c];
    const float p10 = src.pixels[row0 + x1 + c];
    const float p01 = src.pixels[row1 + x0 + c];
    const float p11 = src.pixels[row1 + x1 + c];
    const float top = p00 + (p10 - p00) * tx;
    const float bottom = p01 + (p11 - p01) * tx;
    value.v[c] = top + (bottom - top) * ty;
  }
  return value;
}

TAVIMORO_HOT void store_mean(Channels sum, float count, std::uint8_t* out) {
  for (std::size_t c = 0; c < 3; ++c) {
    out[c] = static_cast<std::uint8_t>(std::clamp(std::round(sum.v[c] / count), 0.0f, 255.0f));
  }
}
#endif

// Written as "not inside" so that a NaN position is white rather than an index.
TAVIMORO_HOT bool outside(const Source& src, float sx, float sy) {
  return !(sx >= 0.0f && sy >= 0.0f && sx <= src.width && sy <= src.height);
}

// One sample at source point (sx, sy), known to be inside.
TAVIMORO_HOT Channels sample(const Source& src, float sx, float sy) {
  const float px = sx - 0.5f;
  const float py = sy - 0.5f;
  // floor over [-0.5, size]: truncation, one step down for a negative fraction.
  auto ix = static_cast<std::int64_t>(px);
  if (static_cast<float>(ix) > px) --ix;
  auto iy = static_cast<std::int64_t>(py);
  if (static_cast<float>(iy) > py) --iy;
  return bilinear(src, ix, iy, px - static_cast<float>(ix), py - static_cast<float>(iy));
}

// The sample positions, split into the part that depends on the column and the part that depends
// on the row: s = (origin + u * right) + v * down, the operations and order of the formula, with
// each half computed once.
struct SampleTable {
  std::size_t samples;
  std::vector<float> column_x, column_y;  // origin + u * right, per column and offset
  std::vector<float> row_x, row_y;        // v * down, per row and offset
};

SampleTable sample_table(const CropFrame& f, std::span<const float[2]> offsets) {
  const std::size_t n = offsets.size();
  SampleTable table{n, {}, {}, {}, {}};
  table.column_x.resize(std::size_t{f.out_width} * n);
  table.column_y.resize(std::size_t{f.out_width} * n);
  table.row_x.resize(std::size_t{f.out_height} * n);
  table.row_y.resize(std::size_t{f.out_height} * n);
  for (std::uint32_t x = 0; x < f.out_width; ++x) {
    for (std::size_t s = 0; s < n; ++s) {
      const float u = (static_cast<float>(x) + offsets[s][0]) * f.scale;
      table.column_x[x * n + s] = f.origin.x + u * f.right.x;
      table.column_y[x * n + s] = f.origin.y + u * f.right.y;
    }
  }
  for (std::uint32_t y = 0; y < f.out_height; ++y) {
    for (std::size_t s = 0; s < n; ++s) {
      const float v = (static_cast<float>(y) + offsets[s][1]) * f.scale;
      table.row_x[y * n + s] = v * f.down.x;
      table.row_y[y * n + s] = v * f.down.y;
    }
  }
  return table;
}

#if TAVIMORO_GEOM_SSE2
// Asks for the source rows under a pixel further along the row: the rows of the first and last
// sample. Reduced photos read four source rows per finished row that the hardware alone fetches
// too late. Only a hint: the address is rounded loosely and never changes a result.
TAVIMORO_HOT void prefetch_pixel(const Source& src, const SampleTable& table, std::uint32_t x, std::uint32_t y) {
  for (const std::size_t s : {std::size_t{0}, std::size_t{3}}) {
    const float sx = table.column_x[std::size_t{x} * 4 + s] + table.row_x[std::size_t{y} * 4 + s];
    const float sy = table.column_y[std::size_t{x} * 4 + s] + table.row_y[std::size_t{y} * 4 + s];
    if (outside(src, sx, sy)) continue;
    // The sample's upper row and its left column, as the sampler will read them.
    const std::int64_t top = std::min(static_cast<std::int64_t>(sy - 0.5f), src.max_y);
    const std::size_t at = static_cast<std::size_t>(std::max<std::int64_t>(top, 0)) * src.stride +
                           static_cast<std::size_t>(std::max(sx - 0.5f, 0.0f)) * 3;
    _mm_prefetch(reinterpret_cast<const char*>(src.pixels + at), _MM_HINT_T0);
    if (at + src.stride < src.size)
      _mm_prefetch(reinterpret_cast<const char*>(src.pixels + at + src.stride), _MM_HINT_T0);
  }
}

// Four samples per pixel with their positions, inside tests and floors done side by side; each
// lane computes what the scalar code computes. Needs source sides below 2^31 for the 32-bit floor.
// Columns [x_begin, x_end) of rows [first, end).
std::uint64_t render_rows_four(const Source& src, const SampleTable& table, RgbImage& out, std::uint32_t first,
                               std::uint32_t end, std::uint32_t x_begin, std::uint32_t x_end) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 width = _mm_set1_ps(src.width);
  const __m128 height = _mm_set1_ps(src.height);
  std::uint64_t outside_pixels = 0;
  alignas(16) std::int32_t ix[4];
  alignas(16) std::int32_t iy[4];
  alignas(16) float tx[4];
  alignas(16) float ty[4];
  for (std::uint32_t y = first; y < end; ++y) {
    std::uint8_t* row = out.row(y);
    const __m128 row_x = _mm_loadu_ps(table.row_x.data() + std::size_t{y} * 4);
    const __m128 row_y = _mm_loadu_ps(table.row_y.data() + std::size_t{y} * 4);
    for (std::uint32_t x = x_begin; x < x_end; ++x) {
      if (x + PREFETCH_AHEAD < out.width) prefetch_pixel(src, table, x + PREFETCH_AHEAD, y);
      const __m128 sx = _mm_add_ps(_mm_loadu_ps(table.column_x.data() + std::size_t{x} * 4), row_x);
      const __m128 sy = _mm_add_ps(_mm_loadu_ps(table.column_y.data() + std::size_t{x} * 4), row_y);
      const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(sx, zero), _mm_cmpge_ps(sy, zero)),
                                       _mm_and_ps(_mm_cmple_ps(sx, width), _mm_cmple_ps(sy, height)));
      const int inside_lanes = _mm_movemask_ps(inside);
      const __m128 px = _mm_sub_ps(sx, half);
      const __m128 py = _mm_sub_ps(sy, half);
      // Lanes outside may hold anything here; they are never read.
      __m128i fx = _mm_cvttps_epi32(px);
      fx = _mm_add_epi32(fx, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(fx), px)));
      __m128i fy = _mm_cvttps_epi32(py);
      fy = _mm_add_epi32(fy, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(fy), py)));
      _mm_store_si128(reinterpret_cast<__m128i*>(ix), fx);
      _mm_store_si128(reinterpret_cast<__m128i*>(iy), fy);
      _mm_store_ps(tx, _mm_sub_ps(px, _mm_cvtepi32_ps(fx)));
      _mm_store_ps(ty, _mm_sub_ps(py, _mm_cvtepi32_ps(fy)));
      Channels sum = zero_channels();
      int outside_samples = 0;
      for (int s = 0; s < 4; ++s) {
        if (inside_lanes & (1 << s)) {
          sum = add(sum, bilinear(src, ix[s], iy[s], tx[s], ty[s]));
        } else {
          sum = add(sum, white_channels());
          ++outside_samples;
        }
      }
      store_mean(sum, 4.0f, row + std::size_t{x} * 3);
      if (outside_samples >= 3) ++outside_pixels;
    }
  }
  return outside_pixels;
}
#endif

#if TAVIMORO_GEOM_AVX2
#define TAVIMORO_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

// One channel of a sample on eight lanes: the bilinear mix of the four neighbours' bytes at `shift`
// in their words, white where the sample lies outside.
TAVIMORO_AVX2 __m256 avx2_channel(__m256i w00, __m256i w10, __m256i w01, __m256i w11, __m256 tx, __m256 ty,
                                  __m256 inside, int shift) {
  const __m256i byte = _mm256_set1_epi32(0xff);
  const __m256 p00 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(w00, shift), byte));
  const __m256 p10 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(w10, shift), byte));
  const __m256 p01 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(w01, shift), byte));
  const __m256 p11 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(w11, shift), byte));
  const __m256 top = _mm256_add_ps(p00, _mm256_mul_ps(_mm256_sub_ps(p10, p00), tx));
  const __m256 bottom = _mm256_add_ps(p01, _mm256_mul_ps(_mm256_sub_ps(p11, p01), tx));
  const __m256 value = _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), ty));
  return _mm256_blendv_ps(_mm256_set1_ps(255.0f), value, inside);
}

// store_mean's rounding of sum / 4 on eight lanes.
TAVIMORO_AVX2 __m256i avx2_rounded_mean(__m256 sum) {
  const __m256 mean = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(sum, _mm256_set1_ps(4.0f)), _mm256_setzero_ps()),
                                    _mm256_set1_ps(255.0f));
  const __m256i whole = _mm256_cvttps_epi32(mean);
  const __m256 fraction = _mm256_sub_ps(mean, _mm256_cvtepi32_ps(whole));
  return _mm256_sub_epi32(whole, _mm256_castps_si256(_mm256_cmp_ps(fraction, _mm256_set1_ps(0.5f), _CMP_GE_OQ)));
}

// The four-sample render eight finished pixels at a time: lane i of every register belongs to pixel
// x + i, and the samples are taken one offset after the other, so each lane adds up its pixel's four
// samples in the order the scalar form does. Every lane performs the same single-precision
// operations as the SSE2 and scalar forms (no fused multiply-add), so the bytes are the same. The two
// neighbours in a row come from one eight-byte load, so a group with a sample on the last column,
// left of the first, or within eight bytes of the end of the source is left to the SSE2 form.
[[gnu::target("avx2")]] std::uint64_t render_rows_four_avx2(const Source& src, const SampleTable& table, RgbImage& out,
                                                            std::uint32_t first, std::uint32_t end) {
  constexpr std::uint32_t LANES = 8;
  const std::uint32_t width = out.width;
  const std::uint32_t groups = width / LANES;
  // The column table per offset, so that eight neighbouring pixels load in one go.
  std::vector<float> columns_x(std::size_t{groups} * LANES * 4);
  std::vector<float> columns_y(columns_x.size());
  for (std::uint32_t s = 0; s < 4; ++s) {
    for (std::uint32_t x = 0; x < groups * LANES; ++x) {
      columns_x[std::size_t{s} * groups * LANES + x] = table.column_x[std::size_t{x} * 4 + s];
      columns_y[std::size_t{s} * groups * LANES + x] = table.column_y[std::size_t{x} * 4 + s];
    }
  }
  const __m256 zero = _mm256_setzero_ps();
  const __m256 half = _mm256_set1_ps(0.5f);

  const __m256 source_width = _mm256_set1_ps(src.width);
  const __m256 source_height = _mm256_set1_ps(src.height);
  const __m256i max_x = _mm256_set1_epi32(static_cast<std::int32_t>(src.max_x));
  const __m256i max_y = _mm256_set1_epi32(static_cast<std::int32_t>(src.max_y));
  const __m256i zero_i = _mm256_setzero_si256();
  const __m256i one_i = _mm256_set1_epi32(1);
  const __m256i three_i = _mm256_set1_epi32(3);
  const __m256i stride = _mm256_set1_epi32(static_cast<std::int32_t>(src.stride));
  const __m256i last_pair = _mm256_set1_epi32(static_cast<std::int32_t>(src.size - 8));
  std::uint64_t outside_pixels = 0;
  for (std::uint32_t y = first; y < end; ++y) {
    std::uint8_t* row = out.row(y);
    for (std::uint32_t g = 0; g < groups; ++g) {
      const std::uint32_t x = g * LANES;
      // The group's first and middle pixels ahead: between them their samples' rows cover the
      // group's; asking for every pixel cost more than the misses it saved.
      for (std::uint32_t i = 0; i < LANES; i += LANES / 2)
        if (x + i + PREFETCH_AHEAD < width) prefetch_pixel(src, table, x + i + PREFETCH_AHEAD, y);
      __m256 sum_r = zero, sum_g = zero, sum_b = zero;
      __m256i outside_samples = zero_i;
      bool at_edge = false;
      for (std::uint32_t s = 0; s < 4 && !at_edge; ++s) {
        const std::size_t at = std::size_t{s} * groups * LANES + x;
        const __m256 sx =
            _mm256_add_ps(_mm256_loadu_ps(columns_x.data() + at), _mm256_set1_ps(table.row_x[std::size_t{y} * 4 + s]));
        const __m256 sy =
            _mm256_add_ps(_mm256_loadu_ps(columns_y.data() + at), _mm256_set1_ps(table.row_y[std::size_t{y} * 4 + s]));
        const __m256 inside = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(sx, zero, _CMP_GE_OQ), _mm256_cmp_ps(sy, zero, _CMP_GE_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(sx, source_width, _CMP_LE_OQ), _mm256_cmp_ps(sy, source_height, _CMP_LE_OQ)));
        const __m256i inside_i = _mm256_castps_si256(inside);
        const __m256 px = _mm256_sub_ps(sx, half);
        const __m256 py = _mm256_sub_ps(sy, half);
        // Lanes outside may hold anything from here on; their words are never gathered.
        __m256i fx = _mm256_cvttps_epi32(px);
        fx = _mm256_add_epi32(fx, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(fx), px, _CMP_GT_OQ)));
        __m256i fy = _mm256_cvttps_epi32(py);
        fy = _mm256_add_epi32(fy, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(fy), py, _CMP_GT_OQ)));
        const __m256 tx = _mm256_sub_ps(px, _mm256_cvtepi32_ps(fx));
        const __m256 ty = _mm256_sub_ps(py, _mm256_cvtepi32_ps(fy));
        const __m256i x0 = _mm256_mullo_epi32(_mm256_min_epi32(_mm256_max_epi32(fx, zero_i), max_x), three_i);
        const __m256i x1 =
            _mm256_mullo_epi32(_mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(fx, one_i), zero_i), max_x), three_i);
        const __m256i row0 = _mm256_mullo_epi32(_mm256_min_epi32(_mm256_max_epi32(fy, zero_i), max_y), stride);
        const __m256i row1 =
            _mm256_mullo_epi32(_mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(fy, one_i), zero_i), max_y), stride);
        // Offsets of the left neighbour in both rows; lanes outside read the first pixel, unused.
        const __m256i at0 = _mm256_and_si256(_mm256_add_epi32(row0, x0), inside_i);
        const __m256i at1 = _mm256_and_si256(_mm256_add_epi32(row1, x0), inside_i);
        // Each row's two neighbours come from one eight-byte load, which needs the right neighbour
        // inside the row (not the last column repeated) and eight bytes left in the source.
        const __m256i last_column = _mm256_cmpeq_epi32(x0, x1);
        const __m256i beyond = _mm256_cmpgt_epi32(at1, last_pair);
        if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(_mm256_or_si256(last_column, beyond), inside_i))) !=
            0) {
          at_edge = true;
          break;
        }
        // Scalar loads and a store of the words beat the gather instructions here.
        alignas(32) std::int32_t offset0[LANES], offset1[LANES];
        alignas(32) std::uint32_t a00[LANES], a10[LANES], a01[LANES], a11[LANES];
        _mm256_store_si256(reinterpret_cast<__m256i*>(offset0), at0);
        _mm256_store_si256(reinterpret_cast<__m256i*>(offset1), at1);
        for (std::uint32_t i = 0; i < LANES; ++i) {
          std::uint64_t top, bottom;
          std::memcpy(&top, src.pixels + offset0[i], 8);
          std::memcpy(&bottom, src.pixels + offset1[i], 8);
          a00[i] = static_cast<std::uint32_t>(top);
          a10[i] = static_cast<std::uint32_t>(top >> 24);
          a01[i] = static_cast<std::uint32_t>(bottom);
          a11[i] = static_cast<std::uint32_t>(bottom >> 24);
        }
        const __m256i w00 = _mm256_load_si256(reinterpret_cast<const __m256i*>(a00));
        const __m256i w10 = _mm256_load_si256(reinterpret_cast<const __m256i*>(a10));
        const __m256i w01 = _mm256_load_si256(reinterpret_cast<const __m256i*>(a01));
        const __m256i w11 = _mm256_load_si256(reinterpret_cast<const __m256i*>(a11));
        sum_r = _mm256_add_ps(sum_r, avx2_channel(w00, w10, w01, w11, tx, ty, inside, 0));
        sum_g = _mm256_add_ps(sum_g, avx2_channel(w00, w10, w01, w11, tx, ty, inside, 8));
        sum_b = _mm256_add_ps(sum_b, avx2_channel(w00, w10, w01, w11, tx, ty, inside, 16));
        outside_samples = _mm256_add_epi32(outside_samples, _mm256_andnot_si256(inside_i, one_i));
      }
      if (at_edge) {
        outside_pixels += render_rows_four(src, table, out, y, y + 1, x, x + LANES);
        continue;
      }
      const __m256i rgb =
          _mm256_or_si256(avx2_rounded_mean(sum_r), _mm256_or_si256(_mm256_slli_epi32(avx2_rounded_mean(sum_g), 8),
                                                                    _mm256_slli_epi32(avx2_rounded_mean(sum_b), 16)));
      // Four pixels of three bytes from each half.
      const __m256i packed =
          _mm256_shuffle_epi8(rgb, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                                                    5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
      alignas(32) std::uint8_t bytes[32];
      _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), packed);
      std::memcpy(row + std::size_t{x} * 3, bytes, 12);
      std::memcpy(row + std::size_t{x} * 3 + 12, bytes + 16, 12);
      const __m256i mostly_outside = _mm256_cmpgt_epi32(outside_samples, _mm256_set1_epi32(2));
      outside_pixels +=
          static_cast<std::uint64_t>(__builtin_popcount(_mm256_movemask_ps(_mm256_castsi256_ps(mostly_outside))));
    }
    if (groups * LANES < width) outside_pixels += render_rows_four(src, table, out, y, y + 1, groups * LANES, width);
  }
  return outside_pixels;
}
#endif

std::uint64_t render_rows(const Source& src, const SampleTable& table, RgbImage& out, std::uint32_t first,
                          std::uint32_t end, SamplerCode code) {
  const std::size_t n = table.samples;
#if TAVIMORO_GEOM_SSE2
  if (n == 4 && src.max_x < (std::int64_t{1} << 30) && src.max_y < (std::int64_t{1} << 30)) {
#if TAVIMORO_GEOM_AVX2
    // The gathers take 32-bit offsets.
    if (code == SamplerCode::Widest && has_avx2() && src.size <= std::size_t{INT32_MAX})
      return render_rows_four_avx2(src, table, out, first, end);
#endif
    return render_rows_four(src, table, out, first, end, 0, out.width);
  }
#endif
  const auto count = static_cast<float>(n);
  std::uint64_t outside_pixels = 0;
  for (std::uint32_t y = first; y < end; ++y) {
    std::uint8_t* row = out.row(y);
    const float* row_x = table.row_x.data() + std::size_t{y} * n;
    const float* row_y = table.row_y.data() + std::size_t{y} * n;
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const float* column_x = table.column_x.data() + std::size_t{x} * n;
      const float* column_y = table.column_y.data() + std::size_t{x} * n;
      Channels sum = zero_channels();
      std::size_t outside_samples = 0;
      for (std::size_t s = 0; s < n; ++s) {
        const float sx = column_x[s] + row_x[s];
        const float sy = column_y[s] + row_y[s];
        if (outside(src, sx, sy)) {
          sum = add(sum, white_channels());
          ++outside_samples;
        } else {
          sum = add(sum, sample(src, sx, sy));
        }
      }
      store_mean(sum, count, row + std::size_t{x} * 3);
      // Mostly outside: one sample of one, three or four of four.
      if (2 * outside_samples > n) ++outside_pixels;
    }
  }
  return outside_pixels;
}

// The render proper; `workers` is null for the calling thread alone.
std::expected<FinishedPhoto, std::string> render(const RgbImage& source, const PhotoSpec& spec, HeadMarks marks,
                                                 float dpi, Workers* workers, SamplerCode code) {
  FinishedPhoto result;
  result.frame = crop_frame(spec, marks, dpi);
  const CropFrame& f = result.frame;
  // Saturated sizes from an absurd dpi would wrap the byte count of the image.
  if (std::uint64_t{f.out_width} * f.out_height > std::numeric_limits<std::size_t>::max() / 3) {
    return std::unexpected("finished photo too large (" + std::to_string(f.out_width) + "x" +
                           std::to_string(f.out_height) + ")");
  }
  result.image = RgbImage(f.out_width, f.out_height);

  // Exactly 1.6 still takes one sample.
  const bool supersample = f.scale > SUPERSAMPLE_ABOVE;
  const SampleTable table = supersample ? sample_table(f, FOUR_SAMPLES) : sample_table(f, ONE_SAMPLE);
  const Source src{source.pixels.data(),
                   source.pixels.size(),
                   std::size_t{source.width} * 3,
                   std::int64_t{source.width} - 1,
                   std::int64_t{source.height} - 1,
                   static_cast<float>(source.width),
                   static_cast<float>(source.height)};

  // Every pixel is computed the same way whichever thread draws its band, so the image does not
  // depend on the thread count; only the integer outside counts are combined.
  const Workers::RowBands bands(f.out_height, workers ? workers->size() : 1);
  std::vector<std::uint64_t> outside(bands.count, 0);
  const auto band = [&](std::size_t i, std::uint32_t first, std::uint32_t count) {
    outside[i] = render_rows(src, table, result.image, first, first + count, code);
  };
  if (workers) {
    workers->run_bands(bands, band);
  } else {
    band(0, 0, bands.rows);
  }

  std::uint64_t outside_pixels = 0;
  for (std::uint64_t count : outside) outside_pixels += count;
  const std::uint64_t total = std::uint64_t{f.out_width} * f.out_height;
  result.outside_fraction = static_cast<float>(outside_pixels) / static_cast<float>(total);
  return result;
}

}  // namespace

std::expected<FinishedPhoto, std::string> render_finished(const RgbImage& source, const PhotoSpec& spec,
                                                          HeadMarks marks, float dpi) {
  try {
    return render(source, spec, marks, dpi, nullptr, SamplerCode::Widest);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory for the finished photo"));
  }
}

std::expected<FinishedPhoto, std::string> render_finished(const RgbImage& source, const PhotoSpec& spec,
                                                          HeadMarks marks, float dpi, Workers& workers) {
  try {
    return render(source, spec, marks, dpi, &workers, SamplerCode::Widest);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory for the finished photo"));
  }
}

std::expected<FinishedPhoto, std::string> render_finished(const RgbImage& source, const PhotoSpec& spec,
                                                          HeadMarks marks, float dpi, Workers& workers,
                                                          SamplerCode code) {
  try {
    return render(source, spec, marks, dpi, &workers, code);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory for the finished photo"));
  }
}

}  // namespace tavimoro
