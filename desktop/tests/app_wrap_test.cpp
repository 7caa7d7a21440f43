// Line breaking of the wrapped texts: only at blanks, so no line starts with the full stop after a
// closing quote or ends on an opening one, and a size such as 10 × 15 stays on one line, whatever the
// language and the width.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

#include "gui_harness.h"
#include "i18n/translations.h"
#include "screens/widgets.h"

namespace tavimoro {
namespace {

using testing::Headless;

float width_of(ImFont* font, std::string_view text) {
  return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
}

std::string joined(const std::vector<std::string_view>& lines) {
  std::string text;
  for (const std::string_view line : lines) text.append(line).append("|");
  return text;
}

TEST(WrapLines, BreaksOnlyAtBlanksAndKeepsLineFeeds) {
  Headless headless;
  ImFont* font = headless.fonts.small;
  // The toolkit's own breaking would end the first line after the closing quote, before the full stop.
  const std::string_view quoted = "Imprima em 100% (\"Tamanho real\"), não \"Ajustar à página\". Uma cópia";
  const float up_to_quote = width_of(font, quoted.substr(0, quoted.find("\". ") + 1)) + 1;
  EXPECT_EQ(joined(wrap_lines(quoted, font, up_to_quote)),
            "Imprima em 100% (\"Tamanho real\"), não \"Ajustar à|página\". Uma cópia|");
  EXPECT_EQ(joined(wrap_lines("one two\n\nthree", font, 1000)), "one two||three|");
  EXPECT_EQ(joined(wrap_lines("", font, 1000)), "|");
  // A word wider than the line is cut where it must be, on a line of its own.
  const std::string long_word = "a " + std::string(40, 'x');
  const std::vector<std::string_view> cut = wrap_lines(long_word, font, width_of(font, "xxxxxxxxxx"));
  ASSERT_GE(cut.size(), 5u);
  EXPECT_EQ(cut[0], "a");
  for (std::size_t i = 1; i < cut.size(); ++i) EXPECT_LE(width_of(font, cut[i]), width_of(font, "xxxxxxxxxx")) << i;
}

TEST(WrapLines, EveryTextOfEveryLanguageBreaksBetweenWordsAndFitsItsWidth) {
  Headless headless;
  ImFont* font = headless.fonts.body;
  for (const Lang lang : ALL_LANGS) {
    for (std::size_t key = 0; key < TEXT_KEY_COUNT; ++key) {
      const std::string_view text = tr(lang, static_cast<TextKey>(key));
      for (float width = 120; width <= 520; width += 9) {
        const std::vector<std::string_view> lines = wrap_lines(text, font, width);
        for (std::size_t i = 0; i < lines.size(); ++i) {
          const std::string_view line = lines[i];
          EXPECT_LE(width_of(font, line), width) << '"' << line << "\" at " << width;
          EXPECT_FALSE(line.starts_with("\u00d7") || line.ends_with("\u00d7")) << '"' << line << "\" at " << width;
          // A word longer than the line may be cut anywhere.
          if (i == 0 || line.empty() || lines[i - 1].find(' ') == std::string_view::npos) continue;
          // What stands in the text just before the line: a blank or a line feed.
          const char before = text[static_cast<std::size_t>(line.data() - text.data()) - 1];
          EXPECT_TRUE(before == ' ' || before == '\n') << '"' << line << "\" at " << width << " in \"" << text << '"';
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavimoro
