/*
 * Checks that the model reader accepts the embedded file with the expected contents and refuses
 * damaged ones with an exact message. The damaged inputs are made from a fresh copy of the
 * embedded bytes by cutting it, overwriting one 32-bit field, removing a range or adding bytes at
 * the end. The offsets in the tests are absolute positions in that one file, so a model with
 * another layout needs new offsets and messages. Most messages end with the position the reader
 * had reached, which lies after the field at fault.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../src/face/model.h"
#include "tavimoro/assets.h"
#include "tavimoro/face_detector.h"

namespace tavimoro::face {
namespace {

std::vector<std::uint8_t> model_copy() {
  const std::span<const std::uint8_t> bytes = assets::face_model();
  return {bytes.begin(), bytes.end()};
}

// Writes the low byte first, as the model file stores its integers. Going through the unsigned
// type gives negative values their two's complement bytes, so -1 becomes four bytes of 255.
void put_i32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value) {
  const auto raw = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(raw >> (8 * i));
}

TEST(FaceModel, ReadsTheEmbeddedModel) {
  const std::expected<Model, std::string> model = read_model(assets::face_model());
  ASSERT_TRUE(model) << model.error();
  ASSERT_EQ(model->views.size(), 3u);
  for (const LabStage& view : model->views) {
    EXPECT_EQ(view.size(), 150u);
    // Each of the 150 bases has its own run of 256 weights in one flat array.
    EXPECT_EQ(view.weights.size(), 150u * 256u);
  }
  const LabStage& first = model->views[0];
  EXPECT_EQ(first.offset_x[0], 9);
  EXPECT_EQ(first.offset_y[0], 9);
  EXPECT_EQ(first.offset_x[1], 20);
  EXPECT_EQ(first.offset_y[1], 17);
  EXPECT_EQ(first.thresholds[0], -2.34375f);
  EXPECT_EQ(first.weights[0], -0.48401657f);
  EXPECT_EQ(first.weights[3], -1.62582636f);

  ASSERT_EQ(model->funnel.size(), 2u);
  const MlpGroup& coarse = model->funnel[0];
  // The sources are the three LAB views read above, which is why a corrupted source number of 3 is
  // refused further down.
  EXPECT_EQ(coarse.sources, (std::vector<std::int32_t>{0, 1, 2}));
  ASSERT_EQ(coarse.stages.size(), 2u);
  // The file numbers these features from 1 to 56 and the model counts from 0, so patch 0 is stored
  // as 1. Four patches of 32 values each make the 128 inputs of the first layer.
  EXPECT_EQ(coarse.stages[0].patches, (std::vector<std::int32_t>{0, 41, 43, 50}));
  EXPECT_EQ(coarse.stages[0].accept_threshold, 0.5f);
  ASSERT_EQ(coarse.stages[0].layers.size(), 2u);
  EXPECT_EQ(coarse.stages[0].layers[0].inputs, 128);
  EXPECT_EQ(coarse.stages[0].layers[0].outputs, 20);
  const MlpGroup& fine = model->funnel[1];
  EXPECT_EQ(fine.sources, (std::vector<std::int32_t>{0}));
  ASSERT_EQ(fine.stages.size(), 1u);
  std::vector<std::int32_t> sizes;
  for (const MlpLayer& layer : fine.stages[0].layers) sizes.push_back(layer.outputs);
  EXPECT_EQ(sizes, (std::vector<std::int32_t>{256, 128, 64, 4}));
}

TEST(FaceModel, RefusesEveryTruncatedCopy) {
  const std::vector<std::uint8_t> whole = model_copy();
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 20; ++n) lengths.push_back(n);
  // The step of 4999 is not a multiple of 4, so successive cuts fall at different places within
  // the 4-byte fields.
  for (std::size_t n = 21; n < whole.size(); n += 4999) lengths.push_back(n);
  // Just before and after the field boundaries between stages and groups.
  for (std::size_t boundary : {155424u, 155428u, 466268u, 466276u, 476976u, 518812u, 518828u, 1209896u}) {
    for (std::size_t n = boundary - 3; n <= boundary + 4; ++n) lengths.push_back(n);
  }
  lengths.push_back(whole.size() - 1);
  for (std::size_t n : lengths) {
    // An exactly sized copy, so a read past its end shows up under the address sanitizer.
    const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    const std::expected<Model, std::string> model = read_model(part);
    EXPECT_FALSE(model) << n << " bytes";
  }
  // The file has 1209904 bytes, so this cuts off exactly the last 4-byte field. It also checks
  // that create hands on the reader's message unchanged.
  const std::expected<Detector, std::string> detector = Detector::create(std::span(whole).first(whole.size() - 4));
  ASSERT_FALSE(detector);
  EXPECT_EQ(detector.error(), "face model: truncated at byte 1209900");
}

TEST(FaceModel, RefusesCorruptFields) {
  struct Case {
    std::size_t offset;
    std::int32_t value;
    const char* error;  // empty: any error
  };
  // The positions show when a check runs. A bad count at 16 is reported at 20 if negative, but at
  // 24 if it is not a multiple of 10, because the bin count is read in between. Offsets are
  // checked as a pair (24 to 32), and feature ids after all four are read (466288 to 466304). The
  // huge count that is a multiple of 10 passes that check and must then fail for lack of data.
  const Case cases[] = {
      {0, 0, "face model: hierarchy count is 0 at byte 4"},
      {12, 2, "face model: unknown stage kind 2 at byte 16"},
      {16, -150, "face model: LAB base count is -150 at byte 20"},
      {16, 155, "face model: LAB base count 155 is not a multiple of 10 at byte 24"},
      {20, 254, "face model: LAB bin count is 254 at byte 24"},
      {24, 32, "face model: LAB offset (32, 9) outside the window at byte 32"},
      {28, -1, "face model: LAB offset (9, -1) outside the window at byte 32"},
      {16, 0x7ffffff0, "face model: LAB base count 2147483632 is not a multiple of 10 at byte 24"},
      {16, 0x7fffffe0 / 10 * 10, "face model: truncated at byte 24"},
      {466280, 1, "face model: MLP without a weight layer at byte 466284"},
      {466288, 57, "face model: MLP feature id 57 outside 1..56 at byte 466304"},
      {466288, 0, "face model: MLP feature id 0 outside 1..56 at byte 466304"},
      {466308, 127, "face model: MLP input size 127 does not match 4 features at byte 466312"},
      {466312, 0x7fffffff, "face model: truncated at byte 466316"},
      {466312, 21, ""},  // layers no longer chain
      {518824, 3, "face model: hierarchy 1 names window source 3"},
      {466268, 2, ""},
      {12, 1, ""},      // a LAB body read as an MLP
      {466276, 0, ""},  // an MLP body read as a LAB stage
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = model_copy();
    put_i32(bytes, c.offset, c.value);
    const std::expected<Model, std::string> model = read_model(bytes);
    // Fatal, because error() may only be called when no model is held.
    ASSERT_FALSE(model) << "offset " << c.offset << " value " << c.value;
    if (*c.error != '\0') {
      EXPECT_EQ(model.error(), c.error);
    }
  }

  // Well-formed files of another shape: the first hierarchy alone, and a group without sources.
  std::vector<std::uint8_t> lab_only = model_copy();
  lab_only.resize(466268);
  // The count has to match the shortened file; otherwise the reader would look for the second
  // hierarchy and report a truncation instead.
  put_i32(lab_only, 0, 1);
  EXPECT_EQ(read_model(lab_only).error(), "face model: fewer than two hierarchies");
  std::vector<std::uint8_t> no_sources = model_copy();
  put_i32(no_sources, 518812, 0);
  // Removes the three 4-byte source ids that follow their count. If they stayed, the reader would
  // take them for the start of the next hierarchy.
  no_sources.erase(no_sources.begin() + 518816, no_sources.begin() + 518828);
  EXPECT_EQ(read_model(no_sources).error(), "face model: hierarchy 1 has no window sources");

  std::vector<std::uint8_t> longer = model_copy();
  longer.insert(longer.end(), {0, 0, 0, 0});
  const std::expected<Model, std::string> model = read_model(longer);
  ASSERT_FALSE(model);
  EXPECT_EQ(model.error(), "face model: 4 bytes after the last field at byte 1209904");
}

}  // namespace
}  // namespace tavimoro::face
