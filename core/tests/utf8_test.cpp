/*
 * Tests decoding, validation, cutting and encoding of UTF-8. One mixed string drives the decoding
 * and the main validity check, and malformed input is expected to cost one U+FFFD per byte, so
 * that counting and decoding agree.
 */
#include "tavimoro/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavimoro {
namespace {

// Good characters of every length, then an overlong slash, a surrogate and a cut-off sequence.
constexpr std::string_view MIXED = "a\xC3\xA9\xE2\x80\xA6\xF0\x9F\x98\x80\xC0\xAF\xED\xA0\x80\xE2\x82";

TEST(Utf8, DecodesAndReplacesMalformedBytesOneByOne) {
  std::vector<char32_t> decoded;
  // next_code_point moves pos itself. The four good characters are followed by 2 + 3 + 2 malformed
  // bytes, which makes 4 + 7 = 11 code points.
  for (std::size_t pos = 0; pos < MIXED.size();) decoded.push_back(next_code_point(MIXED, pos));
  const std::vector<char32_t> expected = {U'a',   0xE9,   0x2026, 0x1F600, 0xFFFD, 0xFFFD,
                                          0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,  0xFFFD};
  EXPECT_EQ(decoded, expected);
  EXPECT_EQ(code_point_count(MIXED), expected.size());
}

TEST(Utf8, TellsValidTextAndCutsWholeCharacters) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("Zoë … \xEF\xBF\xBD \xF0\x9F\x98\x80"));  // U+FFFD written out is valid
  EXPECT_FALSE(is_valid_utf8(MIXED));
  EXPECT_FALSE(is_valid_utf8("\xFF"));
  EXPECT_FALSE(is_valid_utf8("ab\xE2\x80"));

  EXPECT_EQ(first_code_points("Zoë …x", 3), "Zoë");
  // Five characters here are 1 + 1 + 2 + 1 + 3 = 8 bytes; the cut counts characters, not bytes.
  EXPECT_EQ(first_code_points("Zoë …x", 5), "Zoë …");
  EXPECT_EQ(first_code_points("ab", 10), "ab");
  EXPECT_EQ(first_code_points("\xE2\x80", 1), "\xE2");  // a malformed byte is one character
}

TEST(Utf8, AppendsEveryLengthAndReplacesNonCharacters) {
  std::string out;
  for (const char32_t c : {U'a', char32_t{0xE9}, char32_t{0x2026}, char32_t{0x1F600}}) append_code_point(out, c);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x80\xA6\xF0\x9F\x98\x80");
  std::string bad;
  // A surrogate and the first value past U+10FFFF; each is written as the three bytes of U+FFFD.
  append_code_point(bad, 0xD800);
  append_code_point(bad, 0x110000);
  EXPECT_EQ(bad, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tavimoro
