#include "face/mlp.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TAVIMORO_FACE_SSE2 1
#endif

namespace tavimoro::face {
namespace {

// The reference order stops the lanes one chunk early when n is a multiple of 4.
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

std::array<float, MLP_OUTPUTS> run_mlp(const MlpStage& stage, std::span<const float> input, MlpScratch& scratch) {
  const float* in = input.data();
  std::vector<float>* out = &scratch.a;
  const std::size_t last = stage.layers.size() - 1;
  std::array<float, MLP_OUTPUTS> result{};
  for (std::size_t k = 0; k <= last; ++k) {
    const MlpLayer& layer = stage.layers[k];
    out->resize(static_cast<std::size_t>(layer.outputs));
    for (std::int32_t j = 0; j < layer.outputs; ++j) {
      const float* w = layer.weights.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(layer.inputs);
      const float z = dot_lanes(in, w, layer.inputs) + layer.bias[static_cast<std::size_t>(j)];
      // Written as a comparison so that a NaN (from a wrapped feature norm) becomes 0.
      (*out)[static_cast<std::size_t>(j)] = k == last ? logistic(z) : (z > 0.0f ? z : 0.0f);
    }
    in = out->data();
    out = out == &scratch.a ? &scratch.b : &scratch.a;
  }
  std::copy_n(in, MLP_OUTPUTS, result.begin());
  return result;
}

}  // namespace tavimoro::face
