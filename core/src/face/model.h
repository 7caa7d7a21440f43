#pragma once
// The cascade as read from the model file, already checked for the one shape the detector runs:
// a first hierarchy of LAB views, then a funnel of one MLP group per hierarchy.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tavimoro::face {

inline constexpr int WINDOW_SIDE = 40;
inline constexpr int LAB_CODES = 256;
// Rejection is only tested after every group of this many base classifiers.
inline constexpr int LAB_GROUP = 10;
inline constexpr int PATCH_COUNT = 56;
inline constexpr int PATCH_VALUES = 32;  // 2 x 2 cells x 8 gradient channels
inline constexpr int MLP_OUTPUTS = 4;    // score, x shift, y shift, size

struct LabStage {
  std::vector<std::int32_t> offset_x;  // offsets of the 9 x 9 code blocks inside the window
  std::vector<std::int32_t> offset_y;
  std::vector<float> thresholds;
  std::vector<float> weights;  // LAB_CODES per base classifier

  std::size_t size() const { return offset_x.size(); }
};

struct MlpLayer {
  std::int32_t inputs = 0;
  std::int32_t outputs = 0;
  std::vector<float> weights;  // neuron-major: all inputs of neuron 0, then neuron 1, ...
  std::vector<float> bias;
};

struct MlpStage {
  std::vector<std::int32_t> patches;  // 0-based rows of the patch table, in input order
  float accept_threshold = 0;
  std::vector<MlpLayer> layers;  // the last one is the output layer
};

// One group of a later hierarchy: its input is the concatenation of the named lists of the
// hierarchy before it.
struct MlpGroup {
  std::vector<std::int32_t> sources;
  std::vector<MlpStage> stages;
};

struct Model {
  std::vector<LabStage> views;   // the first hierarchy, one LAB classifier per face view
  std::vector<MlpGroup> funnel;  // hierarchies 1, 2, ... in order
};

// Every count and length is checked against the bytes that remain, so a short or damaged file
// gives an error and never a read past its end.
std::expected<Model, std::string> read_model(std::span<const std::uint8_t> bytes);

}  // namespace tavimoro::face
