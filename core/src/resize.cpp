#include "tavimoro/resize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "cpu_features.h"
#include "tavimoro/workers.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#include <immintrin.h>
#define TAVIMORO_RESIZE_SSE2 1
#endif

namespace tavimoro {
namespace {

// Weights of one output position: the first source index and the normalised weights from there.
struct Taps {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::size_t offset = 0;  // into Filter::weights
};

struct Filter {
  std::vector<Taps> taps;
  std::vector<float> weights;
};

using Kernel = float (*)(float);

float triangle(float x) { return std::max(0.0f, 1.0f - std::fabs(x)); }

float lanczos3(float x) {
  x = std::fabs(x);
  if (x < 1e-6f) return 1.0f;
  if (x >= 3.0f) return 0.0f;
  const float pi_x = std::numbers::pi_v<float> * x;
  return 3.0f * std::sin(pi_x) * std::sin(pi_x / 3.0f) / (pi_x * pi_x);
}

// Output index i samples around source position (i + 0.5) * ratio; when shrinking, the kernel is
// widened by the ratio so that it still averages every source pixel.
Filter make_filter(std::uint32_t source_size, std::uint32_t target_size, Kernel kernel, float radius) {
  Filter filter;
  filter.taps.resize(target_size);
  const float ratio = static_cast<float>(source_size) / static_cast<float>(target_size);
  const float stretch = std::max(ratio, 1.0f);
  const float support = radius * stretch;
  for (std::uint32_t i = 0; i < target_size; ++i) {
    const float centre = (static_cast<float>(i) + 0.5f) * ratio;
    auto left = static_cast<std::int64_t>(std::floor(centre - support));
    left = std::clamp<std::int64_t>(left, 0, std::int64_t{source_size} - 1);
    auto right = static_cast<std::int64_t>(std::ceil(centre + support));
    right = std::clamp<std::int64_t>(right, left + 1, std::int64_t{source_size});
    Taps& taps = filter.taps[i];
    taps.first = static_cast<std::uint32_t>(left);
    taps.count = static_cast<std::uint32_t>(right - left);
    taps.offset = filter.weights.size();
    float sum = 0;
    for (std::int64_t j = left; j < right; ++j) {
      // Distance between the centre of source pixel j and the output position's source centre, in
      // this order of operations: the face fixtures were reduced with exactly these floats.
      const float weight = kernel((static_cast<float>(j) - (centre - 0.5f)) / stretch);
      filter.weights.push_back(weight);
      sum += weight;
    }
    if (sum != 0) {
      for (std::uint32_t k = 0; k < taps.count; ++k) filter.weights[taps.offset + k] /= sum;
    }
  }
  return filter;
}

// Rounded half away from zero and clamped to 0..255, as clamp(round(value), 0, 255) but without a
// call per byte: clamping first changes no result, and for a value that is not negative rounding
// is its whole part plus one when its fraction (exact in floats) is at least a half.
std::uint8_t to_byte(float value) {
  const float clamped = std::min(std::max(value, 0.0f), 255.0f);
  const auto whole = static_cast<std::int32_t>(clamped);
  return static_cast<std::uint8_t>(whole + (clamped - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

#if TAVIMORO_RESIZE_SSE2
// The same rounding on four lanes; the low three bytes of the result are the first three lanes.
inline int to_bytes(__m128 value) {
  const __m128 clamped = _mm_min_ps(_mm_max_ps(value, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  const __m128i whole = _mm_cvttps_epi32(clamped);
  const __m128 fraction = _mm_sub_ps(clamped, _mm_cvtepi32_ps(whole));
  const __m128i rounded = _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f))));
  const __m128i words = _mm_packs_epi32(rounded, rounded);
  return _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
}
#endif

// Rows of the source as the vertical pass reads them.
struct ImageRows {
  const std::uint8_t* pixels;
  std::size_t stride;
  const std::uint8_t* row(std::uint32_t y) { return pixels + std::size_t{y} * stride; }
};

// Source rows held in a ring: row y is in slot y % slots.
struct RingRows {
  const std::uint8_t* pixels;
  std::size_t stride;
  std::uint32_t slots;
  const std::uint8_t* row(std::uint32_t y) { return pixels + std::size_t{y % slots} * stride; }
};

// gray709 of every pixel of an RGB row. The vector form reads each pixel as a four-byte word, weighs
// R and B, then G, with 16-bit multiply-adds, and divides the exact integer sum by 10000 in floats:
// the sum is below 2^22, so it and the correctly rounded quotient are exact enough that truncation
// gives the integer quotient (a quotient that is not whole lies at least 1/10000 from the next whole
// number, more than the float spacing below 256).
#if TAVIMORO_RESIZE_SSE2 && defined(__GNUC__) && defined(__x86_64__)
#define TAVIMORO_RESIZE_AVX2 1
// The same eight pixels a step: each half of a register takes four pixels from one 16-byte load,
// spread into four-byte words by a byte shuffle; the arithmetic is the vector form's, lane by lane.
// Returns how many pixels it did; the loads read up to 16 bytes from a group's start, so it stops
// ten pixels short of the row's end.
[[gnu::target("avx2")]] std::uint32_t gray_row_avx2(const std::uint8_t* rgb, std::uint32_t width, std::uint8_t* out) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i red_blue = _mm256_set1_epi32(0x00ff00ff);
  const __m256i low_byte = _mm256_set1_epi32(0xff);
  const __m256i red_blue_weights = _mm256_set1_epi32(722 << 16 | 2126);
  const __m256i green_weight = _mm256_set1_epi32(7152);
  const __m256 divisor = _mm256_set1_ps(10000.0f);
  const __m256i first_bytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                               0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  std::uint32_t x = 0;
  for (; x + 10 <= width; x += 8) {
    const std::uint8_t* p = rgb + std::size_t{x} * 3;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    const __m256i pixels = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), spread);
    const __m256i sum =
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_and_si256(pixels, red_blue), red_blue_weights),
                         _mm256_madd_epi16(_mm256_and_si256(_mm256_srli_epi32(pixels, 8), low_byte), green_weight));
    const __m256i grey =
        _mm256_shuffle_epi8(_mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(sum), divisor)), first_bytes);
    const int first = _mm256_extract_epi32(grey, 0);
    const int second = _mm256_extract_epi32(grey, 4);
    std::memcpy(out + x, &first, 4);
    std::memcpy(out + x + 4, &second, 4);
  }
  return x;
}
#endif

void gray_row(const std::uint8_t* rgb, std::uint32_t width, std::uint8_t* out) {
  std::uint32_t x = 0;
#if TAVIMORO_RESIZE_AVX2
  if (has_avx2()) x = gray_row_avx2(rgb, width, out);
#endif
#if TAVIMORO_RESIZE_SSE2
  const __m128i red_blue = _mm_set1_epi32(0x00ff00ff);
  const __m128i low_byte = _mm_set1_epi32(0xff);
  const __m128i red_blue_weights = _mm_set1_epi32(722 << 16 | 2126);
  const __m128i green_weight = _mm_set1_epi32(7152);
  const __m128 divisor = _mm_set1_ps(10000.0f);
  // Four pixels a step; the word of the last pixel in a group reads one byte past it, so the last
  // group stops short of the row's end.
  for (; x + 5 <= width; x += 4) {
    std::int32_t words[4];
    std::memcpy(words, rgb + std::size_t{x} * 3, 4);
    std::memcpy(words + 1, rgb + std::size_t{x} * 3 + 3, 4);
    std::memcpy(words + 2, rgb + std::size_t{x} * 3 + 6, 4);
    std::memcpy(words + 3, rgb + std::size_t{x} * 3 + 9, 4);
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_and_si128(pixels, red_blue), red_blue_weights),
                                      _mm_madd_epi16(_mm_and_si128(_mm_srli_epi32(pixels, 8), low_byte), green_weight));
    const __m128i grey = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sum), divisor));
    const __m128i words16 = _mm_packs_epi32(grey, grey);
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words16, words16));
    std::memcpy(out + x, &bytes, 4);
  }
#endif
  for (; x < width; ++x)
    out[x] = gray709(rgb[std::size_t{x} * 3], rgb[std::size_t{x} * 3 + 1], rgb[std::size_t{x} * 3 + 2]);
}

// Grey rows made from an RGB image on demand, gray = floor((2126 R + 7152 G + 722 B) / 10000). The
// vertical taps of successive output rows move down the source, so a ring of as many rows as the
// widest filter holds every row one output row needs, and each source row is converted once.
class GrayRows {
 public:
  GrayRows(const RgbImage& source, std::uint32_t ring)
      : source_(&source), ring_(std::max(ring, 1u)), rows_(std::size_t{ring_} * source.width), held_(ring_, NONE) {}

  const std::uint8_t* row(std::uint32_t y) {
    const std::uint32_t slot = y % ring_;
    std::uint8_t* out = rows_.data() + std::size_t{slot} * source_->width;
    if (held_[slot] != y) {
      gray_row(source_->row(y), source_->width, out);
      held_[slot] = y;
    }
    return out;
  }

 private:
  static constexpr std::uint32_t NONE = 0xffffffffu;
  const RgbImage* source_;
  std::uint32_t ring_;
  std::vector<std::uint8_t> rows_;
  std::vector<std::uint32_t> held_;
};

#if TAVIMORO_RESIZE_AVX2
// Eight bytes as eight floats.
[[gnu::target("avx2")]] inline __m256 widen(const std::uint8_t* at) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))));
}

// to_bytes on eight lanes: the bytes of the low four lanes and of the high four, each as one int.
[[gnu::target("avx2")]] inline std::pair<int, int> to_bytes_avx2(__m256 value) {
  const __m256 clamped = _mm256_min_ps(_mm256_max_ps(value, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  const __m256i whole = _mm256_cvttps_epi32(clamped);
  const __m256 fraction = _mm256_sub_ps(clamped, _mm256_cvtepi32_ps(whole));
  const __m256i rounded =
      _mm256_sub_epi32(whole, _mm256_castps_si256(_mm256_cmp_ps(fraction, _mm256_set1_ps(0.5f), _CMP_GE_OQ)));
  const __m256i words = _mm256_packs_epi32(rounded, rounded);
  const __m256i bytes = _mm256_packus_epi16(words, words);
  return {_mm256_cvtsi256_si32(bytes), _mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1))};
}

// The vector form's sums 32 bytes a step, eight lanes to a register; returns how far it came. The loops
// over the four registers must unroll (here and in the SSE2 form), or the sums go through memory and
// the pass takes twice the time.
[[gnu::target("avx2")]] std::size_t vertical_avx2(const std::uint8_t* const* batch, std::uint32_t count, const float* w,
                                                  bool first_batch, std::size_t length, float* sums) {
  std::size_t i = 0;
  for (; i + 32 <= length; i += 32) {
    __m256 s[4];
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r) s[r] = first_batch ? _mm256_setzero_ps() : _mm256_loadu_ps(sums + i + 8 * r);
    for (std::uint32_t k = 0; k < count; ++k) {
      const __m256 wk = _mm256_set1_ps(w[k]);
#pragma GCC unroll 4
      for (int r = 0; r < 4; ++r) s[r] = _mm256_add_ps(s[r], _mm256_mul_ps(wk, widen(batch[k] + i + 8 * r)));
    }
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r) _mm256_storeu_ps(sums + i + 8 * r, s[r]);
  }
  return i;
}
#endif

// sums[i] = sum over k of weights[k] * rows[k][i], added in the order of k. The vector forms keep
// every lane's operations those of the scalar form.
template <class Rows>
void vertical_pass(Rows& rows, const Taps& taps, const float* weights, std::size_t length, float* sums) {
  constexpr std::uint32_t MAX_BATCH = 64;
  const std::uint8_t* batch[MAX_BATCH];
  // Filters wider than a batch (reductions of more than 30 times) run in several passes.
  for (std::uint32_t start = 0; start < taps.count; start += MAX_BATCH) {
    const std::uint32_t count = std::min(MAX_BATCH, taps.count - start);
    for (std::uint32_t k = 0; k < count; ++k) batch[k] = rows.row(taps.first + start + k);
    const float* w = weights + start;
    std::size_t i = 0;
#if TAVIMORO_RESIZE_AVX2
    if (has_avx2()) i = vertical_avx2(batch, count, w, start == 0, length, sums);
#endif
#if TAVIMORO_RESIZE_SSE2
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= length; i += 16) {
      __m128 s[4];
#pragma GCC unroll 4
      for (int r = 0; r < 4; ++r) s[r] = start == 0 ? _mm_setzero_ps() : _mm_loadu_ps(sums + i + 4 * r);
      for (std::uint32_t k = 0; k < count; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(batch[k] + i));
        const __m128i low = _mm_unpacklo_epi8(bytes, zero);
        const __m128i high = _mm_unpackhi_epi8(bytes, zero);
        const __m128i words[4] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                                  _mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)};
        const __m128 wk = _mm_set1_ps(w[k]);
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) s[r] = _mm_add_ps(s[r], _mm_mul_ps(wk, _mm_cvtepi32_ps(words[r])));
      }
#pragma GCC unroll 4
      for (int r = 0; r < 4; ++r) _mm_storeu_ps(sums + i + 4 * r, s[r]);
    }
#endif
    for (; i < length; ++i) {
      float sum = start == 0 ? 0.0f : sums[i];
      for (std::uint32_t k = 0; k < count; ++k) sum += w[k] * static_cast<float>(batch[k][i]);
      sums[i] = sum;
    }
  }
}

std::uint32_t widest(const Filter& filter) {
  std::uint32_t most = 1;
  for (const Taps& taps : filter.taps) most = std::max(most, taps.count);
  return most;
}

#if TAVIMORO_RESIZE_SSE2
// The weights of every output position padded with zeros to `taps` each. A zero weight adds a zero
// to a finite sum, which leaves it as it was, so a fixed count of taps gives the same sums.
std::vector<float> padded_weights(const Filter& filter, std::uint32_t taps) {
  // Eight more, for the AVX2 form's loads of a pair's weights.
  std::vector<float> padded(filter.taps.size() * taps + 8, 0.0f);
  for (std::size_t x = 0; x < filter.taps.size(); ++x) {
    const Taps& t = filter.taps[x];
    std::copy_n(filter.weights.begin() + static_cast<std::ptrdiff_t>(t.offset), t.count, padded.begin() + x * taps);
  }
  return padded;
}

inline void store_three(int bytes, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(bytes);
  out[1] = static_cast<std::uint8_t>(bytes >> 8);
  out[2] = static_cast<std::uint8_t>(bytes >> 16);
}

#if TAVIMORO_RESIZE_AVX2
// The same two pixels a step, one in each half of a register; each half does the SSE2 form's float
// operations. A pixel's bytes go out as four, the fourth overwritten by the next pixel, so the
// last pair of the row is left to the SSE2 form. Returns how many pixels it did.
template <std::uint32_t TAPS>
[[gnu::target("avx2")]] std::uint32_t horizontal_rgb_avx2(const Filter& horizontal, const float* weights,
                                                          const float* sums, std::uint32_t tw, std::uint8_t* out) {
  std::uint32_t x = 0;
  const __m256 zero = _mm256_setzero_ps();
  for (; x + 3 <= tw; x += 2) {
    const float* w0 = weights + std::size_t{x} * TAPS;
    const float* w1 = w0 + TAPS;
    const float* c0 = sums + std::size_t{horizontal.taps[x].first} * 3;
    const float* c1 = sums + std::size_t{horizontal.taps[x + 1].first} * 3;
    __m256 sum = zero;
    // Up to four taps, both pixels' weights come in one load and are spread by a permutation.
    [[maybe_unused]] __m256 both;
    if constexpr (TAPS <= 4) both = _mm256_loadu_ps(w0);
    for (std::uint32_t k = 0; k < TAPS; ++k) {
      __m256 wk;
      if constexpr (TAPS <= 4)
        wk = _mm256_permutevar8x32_ps(both, _mm256_setr_epi32(k, k, k, k, TAPS + k, TAPS + k, TAPS + k, TAPS + k));
      else
        wk = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(w0[k])), _mm_set1_ps(w1[k]), 1);
      const __m256 column = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(c0 + std::size_t{k} * 3)),
                                                 _mm_loadu_ps(c1 + std::size_t{k} * 3), 1);
      sum = _mm256_add_ps(sum, _mm256_mul_ps(wk, column));
    }
    const auto [first, second] = to_bytes_avx2(sum);
    std::memcpy(out + std::size_t{x} * 3, &first, 4);
    std::memcpy(out + std::size_t{x} * 3 + 3, &second, 4);
  }
  return x;
}
#endif

// RGB with a fixed number of taps: the three channels of a pixel in the first three lanes.
template <std::uint32_t TAPS>
void horizontal_rgb(const Filter& horizontal, const float* weights, const float* sums, std::uint32_t tw,
                    std::uint8_t* out) {
  std::uint32_t x = 0;
#if TAVIMORO_RESIZE_AVX2
  if (has_avx2()) x = horizontal_rgb_avx2<TAPS>(horizontal, weights, sums, tw, out);
#endif
  for (; x < tw; ++x) {
    const float* w = weights + std::size_t{x} * TAPS;
    const float* column = sums + std::size_t{horizontal.taps[x].first} * 3;
    __m128 sum = _mm_setzero_ps();
    for (std::uint32_t k = 0; k < TAPS; ++k)
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(column + std::size_t{k} * 3)));
    store_three(to_bytes(sum), out + std::size_t{x} * 3);
  }
}
#endif

#if TAVIMORO_RESIZE_SSE2
// The padded weights of four neighbouring outputs side by side: tap k of outputs x to x + 3 are
// the four floats at (x / 4 * taps + k) * 4.
std::vector<float> weights_by_four(const Filter& filter, std::uint32_t taps) {
  const std::size_t quads = filter.taps.size() / 4;
  std::vector<float> quad(quads * taps * 4, 0.0f);
  for (std::size_t x = 0; x < quads * 4; ++x) {
    const Taps& t = filter.taps[x];
    for (std::uint32_t k = 0; k < t.count; ++k) quad[((x / 4) * taps + k) * 4 + x % 4] = filter.weights[t.offset + k];
  }
  return quad;
}

#if TAVIMORO_RESIZE_AVX2
// The same eight outputs a step, two groups of four side by side: each lane gathers its own tap k
// and sums as the SSE2 form does. Returns how many outputs it did.
[[gnu::target("avx2")]] std::uint32_t horizontal_grey_avx2(const Filter& horizontal, const float* weights,
                                                           std::uint32_t taps, const float* sums, std::uint32_t tw,
                                                           std::uint8_t* out) {
  std::uint32_t x = 0;
  const __m256 zero = _mm256_setzero_ps();
  for (; x + 8 <= tw; x += 8) {
    const Taps* t = horizontal.taps.data() + x;
    const __m256i firsts =
        _mm256_setr_epi32(static_cast<int>(t[0].first), static_cast<int>(t[1].first), static_cast<int>(t[2].first),
                          static_cast<int>(t[3].first), static_cast<int>(t[4].first), static_cast<int>(t[5].first),
                          static_cast<int>(t[6].first), static_cast<int>(t[7].first));
    const float* low = weights + std::size_t{x / 4} * taps * 4;
    const float* high = low + std::size_t{taps} * 4;
    __m256 sum = zero;
    for (std::uint32_t k = 0; k < taps; ++k) {
      const __m256 w = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low + std::size_t{k} * 4)),
                                            _mm_loadu_ps(high + std::size_t{k} * 4), 1);
      sum = _mm256_add_ps(sum, _mm256_mul_ps(w, _mm256_i32gather_ps(sums + k, firsts, 4)));
    }
    const auto [first, second] = to_bytes_avx2(sum);
    std::memcpy(out + x, &first, 4);
    std::memcpy(out + x + 4, &second, 4);
  }
  return x;
}
#endif

// Grey: four outputs a step, one per lane, each summing its padded taps in order.
void horizontal_grey(const Filter& horizontal, const float* weights, std::uint32_t taps, const float* sums,
                     std::uint32_t tw, std::uint8_t* out) {
  std::uint32_t x = 0;
#if TAVIMORO_RESIZE_AVX2
  if (has_avx2()) x = horizontal_grey_avx2(horizontal, weights, taps, sums, tw, out);
#endif
  for (; x + 4 <= tw; x += 4) {
    const float* c0 = sums + horizontal.taps[x].first;
    const float* c1 = sums + horizontal.taps[x + 1].first;
    const float* c2 = sums + horizontal.taps[x + 2].first;
    const float* c3 = sums + horizontal.taps[x + 3].first;
    const float* w = weights + std::size_t{x / 4} * taps * 4;
    __m128 sum = _mm_setzero_ps();
    for (std::uint32_t k = 0; k < taps; ++k)
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(w + std::size_t{k} * 4), _mm_setr_ps(c0[k], c1[k], c2[k], c3[k])));
    const int bytes = to_bytes(sum);
    std::memcpy(out + x, &bytes, 4);
  }
  for (; x < tw; ++x) {
    const Taps& ht = horizontal.taps[x];
    const float* w = horizontal.weights.data() + ht.offset;
    float sum = 0;
    for (std::uint32_t k = 0; k < ht.count; ++k) sum += w[k] * sums[ht.first + k];
    out[x] = to_byte(sum);
  }
}
#endif

// The horizontal pass of one output row: for every output x the weighted sum over its taps of the
// column sums, rounded.
class HorizontalPass {
 public:
  HorizontalPass(const Filter& filter, std::uint32_t channels) : filter_(filter), channels_(channels) {
#if TAVIMORO_RESIZE_SSE2
    if (channels == 3) {
      taps_ = widest(filter);
      if (taps_ <= MAX_FIXED_TAPS) weights_ = padded_weights(filter, taps_);
    } else if (channels == 1) {
      taps_ = widest(filter);
      weights_ = weights_by_four(filter, taps_);
    }
#endif
  }

  // Floats the column sums must hold beyond the row: padded taps and the fourth lane read them.
  std::size_t slack() const { return std::size_t{taps_} * channels_ + 1; }

  void run(const float* sums, std::uint32_t tw, std::uint8_t* out) const {
#if TAVIMORO_RESIZE_SSE2
    if (channels_ == 1) return horizontal_grey(filter_, weights_.data(), taps_, sums, tw, out);
    if (channels_ == 3) {
      switch (weights_.empty() ? 0 : taps_) {
        case 1: return horizontal_rgb<1>(filter_, weights_.data(), sums, tw, out);
        case 2: return horizontal_rgb<2>(filter_, weights_.data(), sums, tw, out);
        case 3: return horizontal_rgb<3>(filter_, weights_.data(), sums, tw, out);
        case 4: return horizontal_rgb<4>(filter_, weights_.data(), sums, tw, out);
        case 5: return horizontal_rgb<5>(filter_, weights_.data(), sums, tw, out);
        case 6: return horizontal_rgb<6>(filter_, weights_.data(), sums, tw, out);
        case 7: return horizontal_rgb<7>(filter_, weights_.data(), sums, tw, out);
        case 8: return horizontal_rgb<8>(filter_, weights_.data(), sums, tw, out);
        default: break;
      }
      for (std::uint32_t x = 0; x < tw; ++x) {
        const Taps& ht = filter_.taps[x];
        const float* w = filter_.weights.data() + ht.offset;
        const float* column = sums + std::size_t{ht.first} * 3;
        __m128 sum = _mm_setzero_ps();
        for (std::uint32_t k = 0; k < ht.count; ++k)
          sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(column + std::size_t{k} * 3)));
        store_three(to_bytes(sum), out + std::size_t{x} * 3);
      }
      return;
    }
#endif
    for (std::uint32_t x = 0; x < tw; ++x) {
      const Taps& ht = filter_.taps[x];
      const float* w = filter_.weights.data() + ht.offset;
      for (std::uint32_t c = 0; c < channels_; ++c) {
        float sum = 0;
        for (std::uint32_t k = 0; k < ht.count; ++k) sum += w[k] * sums[std::size_t{ht.first + k} * channels_ + c];
        out[std::size_t{x} * channels_ + c] = to_byte(sum);
      }
    }
  }

 private:
  static constexpr std::uint32_t MAX_FIXED_TAPS = 8;
  const Filter& filter_;
  std::uint32_t channels_;
  std::uint32_t taps_ = 0;
  std::vector<float> weights_;
};

// Streams one output row at a time: the vertical pass fills one float row, the horizontal pass
// turns it into bytes. The result equals a full vertical pass followed by a full horizontal pass,
// without holding a float copy of the whole image. Every output row depends only on the source, so
// rows [first, first + count) can be made on their own; `target` then points at row `first`.
template <class Rows>
void resize_rows(Rows& rows, const Filter& vertical, const Filter& horizontal, std::uint32_t sw, std::uint8_t* target,
                 std::uint32_t tw, std::uint32_t th, std::uint32_t channels, std::uint32_t first, std::uint32_t count) {
  const std::size_t source_stride = std::size_t{sw} * channels;
  const HorizontalPass pass(horizontal, channels);
  std::vector<float> column_sums(source_stride + pass.slack(), 0.0f);
  const std::uint32_t end = std::min(th, first + count);
  for (std::uint32_t y = first; y < end; ++y) {
    const Taps& vt = vertical.taps[y];
    vertical_pass(rows, vt, vertical.weights.data() + vt.offset, source_stride, column_sums.data());
    pass.run(column_sums.data(), tw, target + std::size_t{y - first} * tw * channels);
  }
}

}  // namespace

// Both filters of one resize, made once and shared by all its bands.
struct Plan {
  Filter vertical;
  Filter horizontal;
};

namespace {

Plan triangle_plan(std::uint32_t sw, std::uint32_t sh, std::uint32_t tw, std::uint32_t th) {
  return {make_filter(sh, th, triangle, 1.0f), make_filter(sw, tw, triangle, 1.0f)};
}

void resize_image(const Plan& plan, const std::uint8_t* source, std::uint32_t sw, std::uint8_t* target,
                  std::uint32_t tw, std::uint32_t th, std::uint32_t channels, std::uint32_t first,
                  std::uint32_t count) {
  ImageRows rows{source, std::size_t{sw} * channels};
  resize_rows(rows, plan.vertical, plan.horizontal, sw, target, tw, th, channels, first, count);
}

void resize_gray709(const Plan& plan, const RgbImage& source, std::uint32_t tw, std::uint32_t th, std::uint32_t first,
                    std::uint32_t count, std::uint8_t* target) {
  GrayRows rows(source, widest(plan.vertical));
  resize_rows(rows, plan.vertical, plan.horizontal, source.width, target, tw, th, 1, first, count);
}

}  // namespace

RgbImage resize_triangle(const RgbImage& source, std::uint32_t width, std::uint32_t height) {
  RgbImage result(width, height);
  const Plan plan = triangle_plan(source.width, source.height, width, height);
  resize_image(plan, source.pixels.data(), source.width, result.pixels.data(), width, height, 3, 0, height);
  return result;
}

RgbImage resize_triangle(const RgbImage& source, std::uint32_t width, std::uint32_t height, Workers& workers) {
  RgbImage result(width, height);
  resize_triangle_into(source, result, workers);
  return result;
}

void resize_triangle_into(const RgbImage& source, RgbImage& target, Workers& workers) {
  const std::uint32_t width = target.width, height = target.height;
  const Plan plan = triangle_plan(source.width, source.height, width, height);
  // Every row is made the same way whichever band holds it.
  workers.run_bands(workers.row_bands(height), [&](std::size_t, std::uint32_t first, std::uint32_t count) {
    resize_image(plan, source.pixels.data(), source.width, target.row(first), width, height, 3, first, count);
  });
}

void resize_triangle_rows(const RgbImage& source, std::uint32_t width, std::uint32_t height, std::uint32_t first_row,
                          std::uint32_t row_count, std::uint8_t* rows) {
  const Plan plan = triangle_plan(source.width, source.height, width, height);
  resize_image(plan, source.pixels.data(), source.width, rows, width, height, 3, first_row, row_count);
}

GrayImage resize_triangle(const GrayImage& source, std::uint32_t width, std::uint32_t height) {
  GrayImage result(width, height);
  const Plan plan = triangle_plan(source.width, source.height, width, height);
  resize_image(plan, source.pixels.data(), source.width, result.pixels.data(), width, height, 1, 0, height);
  return result;
}

GrayImage resize_triangle_gray709(const RgbImage& source, std::uint32_t width, std::uint32_t height) {
  Workers one(1);
  return resize_triangle_gray709(source, width, height, one);
}

GrayImage resize_triangle_gray709(const RgbImage& source, std::uint32_t width, std::uint32_t height, Workers& workers) {
  GrayImage result(width, height);
  const Plan plan = triangle_plan(source.width, source.height, width, height);
  workers.run_bands(workers.row_bands(height), [&](std::size_t, std::uint32_t first, std::uint32_t count) {
    resize_gray709(plan, source, width, height, first, count, result.row(first));
  });
  return result;
}

TriangleResize::TriangleResize(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t width,
                               std::uint32_t height)
    : plan_(std::make_unique<const Plan>(triangle_plan(source_width, source_height, width, height))),
      source_width_(source_width),
      width_(width),
      height_(height) {}

TriangleResize::~TriangleResize() = default;

void TriangleResize::rows(const RgbImage& source, std::uint32_t first, std::uint32_t count, std::uint8_t* rows) const {
  resize_image(*plan_, source.pixels.data(), source.width, rows, width_, height_, 3, first, count);
}

void TriangleResize::rows_from_ring(const std::uint8_t* ring, std::uint32_t slots, std::uint32_t first,
                                    std::uint32_t count, std::uint8_t* rows) const {
  RingRows source{ring, std::size_t{source_width_} * 3, slots};
  resize_rows(source, plan_->vertical, plan_->horizontal, source_width_, rows, width_, height_, 3, first, count);
}

std::uint32_t TriangleResize::source_rows_for(std::uint32_t rows) const {
  std::uint32_t needed = 0;
  for (std::uint32_t y = 0; y < std::min(rows, height_); ++y) {
    const Taps& taps = plan_->vertical.taps[y];
    needed = std::max(needed, taps.first + taps.count);
  }
  return needed;
}

std::uint32_t TriangleResize::source_rows_for_row(std::uint32_t row) const {
  const Taps& taps = plan_->vertical.taps[std::min(row, height_ - 1)];
  return taps.first + taps.count;
}

std::uint32_t TriangleResize::first_source_row(std::uint32_t row) const {
  return row < height_ ? plan_->vertical.taps[row].first : plan_->vertical.taps.back().first;
}

std::uint32_t TriangleResize::widest_taps() const { return widest(plan_->vertical); }

struct GrayReduction::State {
  State(const RgbImage& source, std::uint32_t width, std::uint32_t height)
      : plan(triangle_plan(source.width, source.height, width, height)),
        rows(source, widest(plan.vertical)),
        pass(plan.horizontal, 1),
        sums(std::size_t{source.width} + pass.slack(), 0.0f),
        result(width, height) {}
  Plan plan;
  GrayRows rows;
  HorizontalPass pass;
  std::vector<float> sums;
  GrayImage result;
  std::uint32_t next = 0;  // the first output row not made yet
};

GrayReduction::GrayReduction(const RgbImage& source, std::uint32_t width, std::uint32_t height)
    : state_(std::make_unique<State>(source, width, height)) {}

GrayReduction::~GrayReduction() = default;

void GrayReduction::advance(std::uint32_t ready) {
  State& s = *state_;
  const std::uint32_t width = s.result.width;
  for (; s.next < s.result.height; ++s.next) {
    const Taps& vt = s.plan.vertical.taps[s.next];
    if (vt.first + vt.count > ready) return;
    vertical_pass(s.rows, vt, s.plan.vertical.weights.data() + vt.offset, s.sums.size() - s.pass.slack(),
                  s.sums.data());
    s.pass.run(s.sums.data(), width, s.result.row(s.next));
  }
}

bool GrayReduction::done() const { return state_->next == state_->result.height; }

GrayImage GrayReduction::take() { return std::move(state_->result); }

RgbImage resize_lanczos3(const RgbImage& source, std::uint32_t width, std::uint32_t height) {
  RgbImage result(width, height);
  const Plan plan{make_filter(source.height, height, lanczos3, 3.0f), make_filter(source.width, width, lanczos3, 3.0f)};
  resize_image(plan, source.pixels.data(), source.width, result.pixels.data(), width, height, 3, 0, height);
  return result;
}

}  // namespace tavimoro
