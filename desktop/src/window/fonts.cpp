#include "window/fonts.h"

#include <imgui_internal.h>

#include "i18n/lang.h"
#include "i18n/translations.h"
#include "tavimoro/assets.h"
#include "tavimoro/specs.h"

namespace tavimoro {
namespace {

// Every character of the program's own texts, in every language.
void add_program_texts(ImFontGlyphRangesBuilder& builder) {
  builder.AddRanges(ImGui::GetIO().Fonts->GetGlyphRangesDefault());
  builder.AddText("Tavimoro");
  for (const Lang lang : ALL_LANGS) {
    for (std::size_t key = 0; key < TEXT_KEY_COUNT; ++key) {
      const std::string_view text = tr(lang, static_cast<TextKey>(key));
      builder.AddText(text.data(), text.data() + text.size());
    }
    for (const PhotoSpec& spec : all_specs()) {
      const std::string label = spec_label(lang, spec);
      builder.AddText(label.c_str());
    }
    const std::string_view name = lang_name(lang);
    builder.AddText(name.data(), name.data() + name.size());
  }
  for (const Paper& paper : all_papers()) builder.AddText(paper.label.data(), paper.label.data() + paper.label.size());
  builder.AddChar(0xFFFD);  // what stands for a character a file name could not convert
}

const ImVector<ImWchar>& brand_ranges() {
  static const ImVector<ImWchar> ranges = [] {
    ImFontGlyphRangesBuilder builder;
    add_program_texts(builder);
    ImVector<ImWchar> built;
    builder.BuildRanges(&built);
    return built;
  }();
  return ranges;
}

const ImVector<ImWchar>& text_ranges() {
  static const ImVector<ImWchar> ranges = [] {
    ImFontGlyphRangesBuilder builder;
    add_program_texts(builder);
    static const ImWchar MORE[] = {0x0100, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x20A0, 0x20CF, 0};
    builder.AddRanges(MORE);
    ImVector<ImWchar> built;
    builder.BuildRanges(&built);
    return built;
  }();
  return ranges;
}

ImFont* add_font(ImFontAtlas& atlas, std::span<const std::uint8_t> data, float size, const ImVector<ImWchar>& ranges,
                 bool merge = false) {
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;  // the bytes are the program's own, for the whole run
  config.MergeMode = merge;
  config.OversampleH = 2;
  config.OversampleV = 1;
  config.PixelSnapH = false;
  // The atlas only reads the data; its interface is not const-correct.
  void* bytes = const_cast<std::uint8_t*>(data.data());
  return atlas.AddFontFromMemoryTTF(bytes, static_cast<int>(data.size()), size, &config, ranges.Data);
}

// Fredoka first; the text font fills in any character Fredoka lacks, so no heading ever shows "?".
ImFont* add_brand(ImFontAtlas& atlas, float size) {
  ImFont* font = add_font(atlas, assets::sheet_font(), size, brand_ranges());
  add_font(atlas, assets::text_font(), size, brand_ranges(), true);
  return font;
}

}  // namespace

Fonts add_fonts(ImFontAtlas& atlas, float scale) {
  Fonts fonts;
  fonts.scale = scale;
  const std::span<const std::uint8_t> inter = assets::text_font();
  const auto text = [&](float points) { return add_font(atlas, inter, points * scale, text_ranges()); };
  const auto brand = [&](float points) { return add_brand(atlas, points * scale); };
  fonts.body = text(15);
  fonts.small = text(12.5f);
  fonts.label = text(13.5f);
  fonts.fine = text(12);
  fonts.lead = text(17);
  fonts.heading = brand(19);
  fonts.title = brand(20);
  fonts.banner = brand(24);
  fonts.brand = brand(40);
  fonts.brand_small = brand(26);
  return fonts;
}

void rescale_interface(ImFontAtlas& atlas, Fonts& fonts, float scale) {
  const float ratio = scale / fonts.scale;
  atlas.Clear();
  fonts = add_fonts(atlas, scale);
  atlas.Build();
  const auto scaled = [ratio](ImVec2 v) { return ImVec2(v.x * ratio, v.y * ratio); };
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    window->Pos = scaled(window->Pos);
    window->Size = scaled(window->Size);
    window->SizeFull = scaled(window->SizeFull);
    // What the last frame measured: a window that fits its content would otherwise take the old
    // pixels' height for one frame, and the one that keeps windows inside would move it for good.
    window->ContentSize = scaled(window->ContentSize);
    window->ContentSizeIdeal = scaled(window->ContentSizeIdeal);
    window->DC.CursorStartPos = scaled(window->DC.CursorStartPos);
    window->DC.CursorMaxPos = scaled(window->DC.CursorMaxPos);
    window->DC.IdealMaxPos = scaled(window->DC.IdealMaxPos);
    window->Scroll = scaled(window->Scroll);
  }
}

}  // namespace tavimoro
