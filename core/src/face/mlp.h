#pragma once
// The multi-layer perceptrons of the funnel: ReLU hidden layers, a logistic output layer.
#include <array>
#include <span>
#include <vector>

#include "model.h"

namespace tavimoro::face {

// The dot product in the order the model's scores were produced with: four single-precision lanes
// over all but the last four terms, lanes added left to right, then the remaining terms one by one.
float dot_lanes(const float* a, const float* b, std::int32_t n);
// Same order, one lane at a time; kept to check the vector path against.
float dot_lanes_scalar(const float* a, const float* b, std::int32_t n);

// Working memory of one evaluation, reused from window to window.
struct MlpScratch {
  std::vector<float> a;
  std::vector<float> b;
};

// Runs the layers on `input` (its size is the first layer's input size) and returns the four outputs.
std::array<float, MLP_OUTPUTS> run_mlp(const MlpStage& stage, std::span<const float> input, MlpScratch& scratch);

}  // namespace tavimoro::face
