#include "face/mlp.h"

#include <algorithm>
#include <cmath>

#include "face/simd.h"

namespace tavimoro::face {
namespace {

// The lanes stop one chunk early when n is a multiple of 4, as the model's scores were computed.
std::int32_t lane_chunks(std::int32_t n) { return n > 0 ? (n - 1) / 4 : 0; }

float finish(float l0, float l1, float l2, float l3, const float* a, const float* b, std::int32_t from,
             std::int32_t n) {
  float d = ((l0 + l1) + l2) + l3;
  for (std::int32_t i = from; i < n; ++i) d += a[i] * b[i];
  return d;
}

float logistic(float z) {
  // exp in double rounded to float equals the single-precision exp the model was trained with on
  // every input tried, and is the same on every C library.
  const auto e = static_cast<float>(std::exp(static_cast<double>(-z)));
  return 1.0f / (1.0f + e);
}

}  // namespace

float dot_lanes_scalar(const float* a, const float* b, std::int32_t n) {
  const std::int32_t chunks = lane_chunks(n);
  std::array<float, 4> lane{};
  for (std::int32_t c = 0; c < chunks; ++c) {
    for (std::int32_t l = 0; l < 4; ++l) lane[static_cast<std::size_t>(l)] += a[4 * c + l] * b[4 * c + l];
  }
  return finish(lane[0], lane[1], lane[2], lane[3], a, b, 4 * chunks, n);
}

float dot_lanes(const float* a, const float* b, std::int32_t n) {
#ifdef TAVIMORO_FACE_SSE2
  const std::int32_t chunks = lane_chunks(n);
  __m128 lanes = _mm_setzero_ps();
  for (std::int32_t c = 0; c < chunks; ++c)
    lanes = _mm_add_ps(lanes, _mm_mul_ps(_mm_loadu_ps(a + 4 * c), _mm_loadu_ps(b + 4 * c)));
  alignas(16) float lane[4];
  _mm_store_ps(lane, lanes);
  return finish(lane[0], lane[1], lane[2], lane[3], a, b, 4 * chunks, n);
#else
  return dot_lanes_scalar(a, b, n);
#endif
}

namespace {

// Four neurons' dot products side by side: each keeps its own lanes and order, and the four
// independent chains of additions overlap instead of each waiting on its previous sum.
void dot_lanes_4(const float* a, const float* w, std::int32_t n, float* out) {
#ifdef TAVIMORO_FACE_SSE2
  const std::int32_t chunks = lane_chunks(n);
  const float* w0 = w;
  const float* w1 = w0 + n;
  const float* w2 = w1 + n;
  const float* w3 = w2 + n;
  __m128 l0 = _mm_setzero_ps(), l1 = _mm_setzero_ps(), l2 = _mm_setzero_ps(), l3 = _mm_setzero_ps();
  for (std::int32_t c = 0; c < chunks; ++c) {
    const __m128 x = _mm_loadu_ps(a + 4 * c);
    l0 = _mm_add_ps(l0, _mm_mul_ps(x, _mm_loadu_ps(w0 + 4 * c)));
    l1 = _mm_add_ps(l1, _mm_mul_ps(x, _mm_loadu_ps(w1 + 4 * c)));
    l2 = _mm_add_ps(l2, _mm_mul_ps(x, _mm_loadu_ps(w2 + 4 * c)));
    l3 = _mm_add_ps(l3, _mm_mul_ps(x, _mm_loadu_ps(w3 + 4 * c)));
  }
  alignas(16) float lanes[4][4];
  _mm_store_ps(lanes[0], l0);
  _mm_store_ps(lanes[1], l1);
  _mm_store_ps(lanes[2], l2);
  _mm_store_ps(lanes[3], l3);
  const float* rows[4] = {w0, w1, w2, w3};
  for (int j = 0; j < 4; ++j)
    out[j] = finish(lanes[j][0], lanes[j][1], lanes[j][2], lanes[j][3], a, rows[j], 4 * chunks, n);
#else
  for (std::int32_t j = 0; j < 4; ++j) out[j] = dot_lanes_scalar(a, w + static_cast<std::ptrdiff_t>(j) * n, n);
#endif
}

}  // namespace

std::array<float, MLP_OUTPUTS> run_mlp(const MlpStage& stage, std::span<const float> input, MlpScratch& scratch) {
  const float* in = input.data();
  std::vector<float>* out = &scratch.a;
  const std::size_t last = stage.layers.size() - 1;
  std::array<float, MLP_OUTPUTS> result{};
  for (std::size_t k = 0; k <= last; ++k) {
    const MlpLayer& layer = stage.layers[k];
    out->resize(static_cast<std::size_t>(layer.outputs));
    float* z = out->data();
    const auto row = [&](std::int32_t j) {
      return layer.weights.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(layer.inputs);
    };
    std::int32_t j = 0;
    for (; j + 4 <= layer.outputs; j += 4) dot_lanes_4(in, row(j), layer.inputs, z + j);
    for (; j < layer.outputs; ++j) z[j] = dot_lanes(in, row(j), layer.inputs);
    for (std::size_t i = 0; i < out->size(); ++i) {
      const float v = z[i] + layer.bias[i];
      // Written as a comparison so that a NaN (from a wrapped feature norm) becomes 0.
      z[i] = k == last ? logistic(v) : (v > 0.0f ? v : 0.0f);
    }
    in = z;
    out = out == &scratch.a ? &scratch.b : &scratch.a;
  }
  std::copy_n(in, MLP_OUTPUTS, result.begin());
  return result;
}

}  // namespace tavimoro::face
