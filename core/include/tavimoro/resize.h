#pragma once
// The one separable triangle (linear) resize of the program. The photo loader's size cap, the
// face finder's reduction and the display copy all use it, so they agree pixel for pixel.
#include <cstdint>
#include <memory>

#include "tavimoro/image.h"
#include "tavimoro/workers.h"

namespace tavimoro {

// Vertical pass first, then horizontal. For an output index i the source centre is (i + 0.5) * ratio;
// the filter reaches max(ratio, 1) source pixels to each side with weights 1 - |distance| / support,
// normalised to sum 1. The vertical pass keeps single-precision values; the horizontal pass rounds
// half away from zero and clamps to 0..255. Width and height must be at least 1.
RgbImage resize_triangle(const RgbImage& source, std::uint32_t width, std::uint32_t height);
GrayImage resize_triangle(const GrayImage& source, std::uint32_t width, std::uint32_t height);
// The same in bands of rows on the given threads, byte for byte.
RgbImage resize_triangle(const RgbImage& source, std::uint32_t width, std::uint32_t height, Workers& workers);
// Into an image whose size is already set, so that its caller chooses how the memory is had.
void resize_triangle_into(const RgbImage& source, RgbImage& target, Workers& workers);

// Output rows [first_row, first_row + row_count) of resize_triangle(source, width, height), written to
// `rows` (row_count * width * 3 bytes), byte for byte the same as those rows of the whole resize; so
// bands of one image can be made on several threads.
void resize_triangle_rows(const RgbImage& source, std::uint32_t width, std::uint32_t height, std::uint32_t first_row,
                          std::uint32_t row_count, std::uint8_t* rows);

struct Plan;

// One RGB triangle resize from a source size to a target size, its filters made once, run on any
// rows of the target from any thread; so a resize can go in bands, and start on the top of a source
// whose lower rows are still being decoded.
class TriangleResize {
 public:
  TriangleResize(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t width, std::uint32_t height);
  ~TriangleResize();
  TriangleResize(const TriangleResize&) = delete;
  TriangleResize& operator=(const TriangleResize&) = delete;

  // Target rows [first, first + count) of the resize of `source` (of the source size) into `rows`,
  // as resize_triangle_rows makes them.
  void rows(const RgbImage& source, std::uint32_t first, std::uint32_t count, std::uint8_t* rows) const;
  // The same from source rows held in a ring of `slots` rows, row y in slot y % slots, each
  // source-width * 3 bytes; the ring must hold every row the target rows read.
  void rows_from_ring(const std::uint8_t* ring, std::uint32_t slots, std::uint32_t first, std::uint32_t count,
                      std::uint8_t* rows) const;
  // How many source rows, from the top, the target rows [0, rows) read.
  std::uint32_t source_rows_for(std::uint32_t rows) const;
  // One past the last source row target row `row` reads.
  std::uint32_t source_rows_for_row(std::uint32_t row) const;
  // The first source row target row `row` reads; it never falls as the row rises.
  std::uint32_t first_source_row(std::uint32_t row) const;
  // The most source rows one target row reads.
  std::uint32_t widest_taps() const;

 private:
  std::unique_ptr<const Plan> plan_;
  std::uint32_t source_width_;
  std::uint32_t width_;
  std::uint32_t height_;
};

// resize_triangle(to_gray709(source), width, height) without the full-size grey image: each source
// row is turned grey once, when the vertical pass first needs it.
GrayImage resize_triangle_gray709(const RgbImage& source, std::uint32_t width, std::uint32_t height);
GrayImage resize_triangle_gray709(const RgbImage& source, std::uint32_t width, std::uint32_t height, Workers& workers);

// resize_triangle_gray709 of an image whose rows arrive from the top, made as they arrive: each call
// makes the output rows that the source rows [0, ready) allow, so the reduction keeps pace with
// whatever fills the image and ends soon after it. Byte for byte the same as the whole reduction.
// One thread at a time; `source` must outlive it.
class GrayReduction {
 public:
  GrayReduction(const RgbImage& source, std::uint32_t width, std::uint32_t height);
  ~GrayReduction();
  GrayReduction(const GrayReduction&) = delete;
  GrayReduction& operator=(const GrayReduction&) = delete;

  void advance(std::uint32_t ready);
  // Every output row is made.
  bool done() const;
  // The reduced image, once done.
  GrayImage take();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The same separable scheme with a Lanczos kernel of radius 3, for the print sheet's rare photo of
// the wrong size.
RgbImage resize_lanczos3(const RgbImage& source, std::uint32_t width, std::uint32_t height);

}  // namespace tavimoro
