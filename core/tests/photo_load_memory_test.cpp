// What a load holds at most: loads run in a child process whose address space may grow only by a
// given room, so a decoder that keeps more than it should fails there instead of passing unseen.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "address_space.h"
#include "photo_load_fixtures.h"
#include "tavimoro/photo_load.h"
#include "tavimoro/workers.h"

namespace tavimoro {
namespace {

using namespace fixtures;

using testing::ChildOutcome;
using testing::run_with_room;
using testing::SANITIZED;

// The load's error text, or nothing when it loaded an image equal to `expected` (of its size only when
// no pixels are given); "crashed" when the child did not come back.
std::string load_with_room(const Bytes& file, std::uint64_t room, const RgbImage& expected) {
  const ChildOutcome outcome = run_with_room(room, [&](std::string& text) {
    // One thread: a helper's stack would count against the room too.
    Workers one(1);
    const auto result = load_photo(file, one);
    if (!result)
      text = result.error().text();
    else if (result->image.width != expected.width || result->image.height != expected.height ||
             (!expected.pixels.empty() && result->image.pixels != expected.pixels))
      text = "loaded other pixels";
    return 0;
  });
  if (outcome.exit_code != 0) return "crashed";
  return outcome.text;
}

// A zlib stream of `size` zero bytes, made without holding them.
Bytes deflated_zeros(std::size_t size) {
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
  const std::vector<std::uint8_t> zeros(1u << 16);
  Bytes out(deflateBound(&stream, size));
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  for (std::size_t left = size; left > 0;) {
    const std::size_t piece = std::min(left, zeros.size());
    left -= piece;
    stream.next_in = const_cast<std::uint8_t*>(zeros.data());
    stream.avail_in = static_cast<uInt>(piece);
    EXPECT_NE(deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH), Z_STREAM_ERROR);
  }
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

Bytes joined(std::initializer_list<std::span<const std::uint8_t>> parts) {
  Bytes out;
  for (const auto part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Compressed text and a compressed colour profile that inflate to far more than the image, before
// and after its pixels: none of it is of use to a photo, so none of it may cost memory.
TEST(LoadMemory, PngMetadataThatInflatesHugelyCostsNothing) {
  if (SANITIZED) GTEST_SKIP() << "the sanitizers' own reservations do not fit under an address-space limit";
  const RgbImage photo = quadrants(400, 300, {{{220, 30, 40}, {30, 200, 60}, {40, 50, 210}, {230, 220, 40}}});
  const Bytes plain = png_rgb(photo);
  constexpr std::size_t INFLATED = 96u << 20;
  const Bytes bomb = deflated_zeros(INFLATED);
  const std::span<const std::uint8_t> before(plain.data(), 8 + 25);  // signature and IHDR
  const std::span<const std::uint8_t> image_and_end(plain.data() + before.size(), plain.size() - before.size());
  const Bytes text = joined({as_bytes(std::vector<char>{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0}), bomb});
  const Bytes international =
      joined({as_bytes(std::vector<char>{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 1, 0, 'e', 'n', 0, 0}), bomb});
  const Bytes profile = joined({as_bytes(std::vector<char>{'s', 'R', 'G', 'B', 0, 0}), bomb});
  const std::span<const std::uint8_t> idat = image_and_end.first(image_and_end.size() - 12);
  const std::span<const std::uint8_t> iend = image_and_end.last(12);

  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"zTXt", joined({before, png_chunk("zTXt", text), png_chunk("zTXt", text), image_and_end})},
      {"iTXt", joined({before, png_chunk("iTXt", international), image_and_end})},
      {"iCCP", joined({before, png_chunk("iCCP", profile), image_and_end})},
      {"zTXt after the pixels", joined({before, idat, png_chunk("zTXt", text), iend})},
  };
  for (const Case& c : cases) {
    ASSERT_LT(c.file.size(), 1u << 20) << c.name;
    EXPECT_EQ(load_with_room(c.file, 32u << 20, photo), "") << c.name;
  }
}

// A 1-bit BMP is small on disk and large decoded: the decoder's buffer must not stand beside a
// second image of the whole photo.
TEST(LoadMemory, BmpIsDecodedIntoOneImage) {
  if (SANITIZED) GTEST_SKIP() << "the sanitizers' own reservations do not fit under an address-space limit";
  const Rgb dark{20, 20, 20}, light{235, 235, 235};
  const RgbImage photo = quadrants(6000, 4000, {{dark, light, light, dark}});
  // Files made first: what their making frees, a child could use again without growing.
  const Bytes files[] = {bmp(photo, 1, false), bmp(photo, 1, true)};
  for (const Bytes& file : files) {
    EXPECT_EQ(load_with_room(file, photo.pixels.size() * 5 / 4, photo), "")
        << (&file == files ? "bottom up" : "top down");
  }
}

// A capped photo holds its stored image and the capped one; a progressive JPEG holds the coefficients
// of every scan beside them while it is decoded. A batch reserves what the header says a load needs,
// so that reservation must be room enough.
TEST(LoadMemory, TheEstimateFromTheHeaderIsRoomEnoughForTheLoad) {
  if (SANITIZED) GTEST_SKIP() << "the sanitizers' own reservations do not fit under an address-space limit";
  const RgbImage photo = quadrants(6400, 6400, {{{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}}});
  RgbImage capped;  // the size alone
  capped.width = capped.height = 6324;
  for (const bool progressive : {false, true}) {
    const Bytes file = jpeg(photo, JpegKind::Rgb, 75, progressive);
    const auto needs = peek_load_memory(file);
    ASSERT_TRUE(needs);
    // The rest of a load is small: the decoder's tables and row buffers, the EXIF reader.
    EXPECT_EQ(load_with_room(file, *needs + (16u << 20), capped), "") << (progressive ? "progressive" : "baseline");
  }
  EXPECT_EQ(peek_load_memory(bmp(quadrants(300, 200, {}))), load_memory({300, 200}));
  EXPECT_FALSE(peek_load_memory(Bytes{}));
}

}  // namespace
}  // namespace tavimoro
