// The refinement of the two handles on a 12-megapixel photo (3000 x 4000): a drawn head on a wall,
// its face box where the detector would put it. It should take at most 5 ms, whatever the photo's size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include "tavimoro/refine.h"

namespace {

using namespace tavimoro;

struct Photo {
  RgbImage image;
  FaceBox face;
};

// Crown and chin at 0.2 and 0.62 of the height; a hair cap, the face with its eyes, a shadowed neck,
// a jacket.
Photo drawn_head(std::uint32_t width, std::uint32_t height) {
  Photo photo{RgbImage(width, height), {}};
  const float crown = height * 0.2f, chin = height * 0.62f, head = chin - crown, cx = width * 0.5f;
  const float face_rx = 0.31f * head, face_ry = 0.4f * head, face_cy = chin - face_ry;
  const float hair_rx = 0.35f * head, hair_ry = 0.42f * head, hair_cy = crown + hair_ry;
  const auto inside = [](float x, float y, float ex, float ey, float rx, float ry) {
    const float dx = (x - ex) / rx, dy = (y - ey) / ry;
    return dx * dx + dy * dy <= 1.0f;
  };
  for (std::uint32_t py = 0; py < height; ++py) {
    std::uint8_t* row = photo.image.row(py);
    for (std::uint32_t px = 0; px < width; ++px) {
      const float x = px + 0.5f, y = py + 0.5f;
      std::array<std::uint8_t, 3> c{236, 234, 229};
      if (y > chin + 0.32f * head && std::abs(x - cx) < 0.8f * head) c = {40, 52, 90};
      if (y > chin - 0.2f * head && std::abs(x - cx) < 0.17f * head) {
        using Rgb = std::array<std::uint8_t, 3>;
        c = y < chin + 0.07f * head ? Rgb{96, 72, 59} : Rgb{160, 120, 99};
      }
      if (inside(x, y, cx, hair_cy, hair_rx, hair_ry) && y < face_cy) c = {58, 40, 30};
      if (inside(x, y, cx, face_cy, face_rx, face_ry)) c = {214, 160, 132};
      // The eyes, which the refinement looks for before it trusts the box.
      const bool eye_row = std::abs(y - (crown + 0.45f * head)) < 0.02f * head;
      if (eye_row && std::abs(std::abs(x - cx) - 0.11f * head) < 0.05f * head) c = {60, 45, 40};
      // A little grain, so that the cells are not all exactly alike.
      const auto grain = static_cast<std::uint8_t>((px * 7 + py * 13) % 5);
      for (int k = 0; k < 3; ++k) row[px * 3 + k] = static_cast<std::uint8_t>(std::max(c[k] - grain, 0));
    }
  }
  const float box = head / 1.55f;
  photo.face = {cx - box * 0.5f, crown + 0.42f * box, box, box, 20.0f};
  return photo;
}

void refine(benchmark::State& state, const Photo& photo) {
  const HeadMarks proposal = marks_for_faces(std::span(&photo.face, 1), photo.image.width, photo.image.height).marks;
  RefinedMarks refined;
  for (auto _ : state) {
    refined = refine_marks(photo.image, photo.face, proposal);
    benchmark::DoNotOptimize(refined);
  }
  state.counters["top_refined"] = refined.top == HandleRule::Refined ? 1 : 0;
  state.counters["chin_refined"] = refined.chin == HandleRule::Refined ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Photo large = drawn_head(3000, 4000);
  const Photo small = drawn_head(600, 800);
  benchmark::RegisterBenchmark("RefineMarks/3000x4000", [&](benchmark::State& state) {
    refine(state, large);
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("RefineMarks/600x800", [&](benchmark::State& state) {
    refine(state, small);
  })->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
