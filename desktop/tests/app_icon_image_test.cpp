/*
 * Decodes the icon built into the program and checks its size and three sample pixels, then feeds
 * the decoder empty, cut-off and foreign bytes, for which it must return nothing.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/icon_image.h"
#include "embedded.h"

namespace tavimoro {
namespace {

std::array<int, 4> pixel(const IconImage& icon, int x, int y) {
  // Four bytes per pixel, rows packed without padding: in the 64-wide icon, pixel (6, 32) starts
  // at byte (32 * 64 + 6) * 4 = 8216. The caller keeps x and y inside the image.
  const std::uint8_t* p = icon.rgba.data() + (static_cast<std::size_t>(y) * icon.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(WindowIcon, TheEmbeddedIconDecodesToAWhiteFigureOnBlue) {
  const std::optional<IconImage> icon = decode_icon(embedded::window_icon());
  ASSERT_TRUE(icon);
  ASSERT_EQ(icon->width, 64);
  ASSERT_EQ(icon->height, 64);
  ASSERT_EQ(icon->rgba.size(), 64u * 64 * 4);
  EXPECT_EQ(pixel(*icon, 0, 0)[3], 0);  // outside the rounded corner
  EXPECT_EQ(pixel(*icon, 6, 32), (std::array{47, 111, 214, 255}));
  EXPECT_EQ(pixel(*icon, 32, 24), (std::array{255, 255, 255, 255}));  // the head
}

TEST(WindowIcon, NoneForDataThatIsNoWholePng) {
  const std::span<const std::uint8_t> png = embedded::window_icon();
  const std::vector<std::uint8_t> junk(200, 0x5a);
  for (const std::span<const std::uint8_t> data :
       {png.first(0), png.first(8), png.first(png.size() / 2), std::span<const std::uint8_t>(junk)}) {
    EXPECT_FALSE(decode_icon(data)) << data.size() << " bytes";
  }
}

}  // namespace
}  // namespace tavimoro
