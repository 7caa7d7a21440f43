#pragma once
// Test helper: reads back what the last frame drew, the way a person looks at the screen. Images are
// found by their texture; texts by matching the glyph quads of the draw lists to the font atlas, so a
// test can ask where "Chin" is and in which colour, and click it.
#include <imgui.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/state.h"
#include "gui_harness.h"
#include "tavimoro/image.h"

namespace tavimoro::testing {

struct DrawnRect {
  ImVec2 min;
  ImVec2 max;
  ImVec2 centre() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
};

struct DrawnText {
  DrawnRect rect;
  ImU32 colour = 0;
};

// The rectangle an image with this texture was drawn in by the last frame.
inline std::optional<DrawnRect> find_image(TextureId texture) {
  const ImDrawData* data = ImGui::GetDrawData();
  if (data == nullptr) return std::nullopt;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (reinterpret_cast<TextureId>(cmd.TextureId) != texture || cmd.ElemCount == 0) continue;
      DrawnRect rect{ImVec2(1e9f, 1e9f), ImVec2(-1e9f, -1e9f)};
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const ImDrawVert& v =
            list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)])];
        rect.min = ImVec2(std::min(rect.min.x, v.pos.x), std::min(rect.min.y, v.pos.y));
        rect.max = ImVec2(std::max(rect.max.x, v.pos.x), std::max(rect.max.y, v.pos.y));
      }
      return rect;
    }
  }
  return std::nullopt;
}

// Every visible glyph of the last frame, in drawing order, as UTF-8 with its quad and colour.
class ScreenText {
 public:
  ScreenText() {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (const ImFont* font : atlas->Fonts) {
      for (const ImFontGlyph& glyph : font->Glyphs) {
        if (!glyph.Visible) continue;
        glyphs_.emplace(std::make_pair(glyph.U0, glyph.V0),
                        Known{glyph.U1, glyph.V1, glyph.Codepoint, ImVec2(glyph.X0, glyph.Y0)});
      }
    }
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return;
    for (int l = 0; l < data->CmdListsCount; ++l) {
      const ImDrawList* list = data->CmdLists[l];
      const int count = list->VtxBuffer.Size;
      for (int i = 0; i + 3 < count; ++i) {
        const ImDrawVert* v = &list->VtxBuffer[i];
        const auto [first, last] = glyphs_.equal_range(std::make_pair(v[0].uv.x, v[0].uv.y));
        for (auto it = first; it != last; ++it) {
          const Known& known = it->second;
          if (v[1].uv.x == known.u1 && v[1].uv.y == v[0].uv.y && v[2].uv.x == known.u1 && v[2].uv.y == known.v1 &&
              v[3].uv.x == v[0].uv.x && v[3].uv.y == known.v1) {
            const ImVec2 pen(v[0].pos.x - known.offset.x, v[0].pos.y - known.offset.y);
            glyphs_on_screen_.push_back({known.codepoint, DrawnRect{v[0].pos, v[2].pos}, v[0].col, pen});
            i += 3;
            break;
          }
        }
      }
    }
  }

  // The first place the text was drawn, blanks aside; nothing when it is not on screen.
  std::optional<DrawnText> find(std::string_view text, std::size_t skip = 0) const {
    std::u32string wanted;
    for (const char32_t c : decode(text)) {
      if (c != U' ' && c != U'\n' && c != U'\u00a0') wanted.push_back(c);  // blanks draw no glyph
    }
    if (wanted.empty()) return std::nullopt;
    for (std::size_t start = 0; start + wanted.size() <= glyphs_on_screen_.size(); ++start) {
      bool match = true;
      for (std::size_t j = 0; j < wanted.size() && match; ++j)
        match = glyphs_on_screen_[start + j].codepoint == wanted[j];
      if (!match) continue;
      if (skip-- > 0) continue;
      DrawnText found{glyphs_on_screen_[start].rect, glyphs_on_screen_[start].colour};
      for (std::size_t j = 0; j < wanted.size(); ++j) {
        const DrawnRect& r = glyphs_on_screen_[start + j].rect;
        found.rect.min = ImVec2(std::min(found.rect.min.x, r.min.x), std::min(found.rect.min.y, r.min.y));
        found.rect.max = ImVec2(std::max(found.rect.max.x, r.max.x), std::max(found.rect.max.y, r.max.y));
      }
      return found;
    }
    return std::nullopt;
  }

  // Where each glyph's pen stood, in drawing order: unlike its quad, which the rasteriser rounds to the
  // size it was baked at, the pen is where the layout put the character.
  struct Pen {
    unsigned codepoint;
    ImVec2 at;
  };
  std::vector<Pen> pens() const {
    std::vector<Pen> result;
    for (const Glyph& glyph : glyphs_on_screen_) result.push_back({glyph.codepoint, glyph.pen});
    return result;
  }

  int count(std::string_view text) const {
    int n = 0;
    while (find(text, static_cast<std::size_t>(n))) ++n;
    return n;
  }

 private:
  struct Known {
    float u1;
    float v1;
    unsigned codepoint;
    ImVec2 offset;  // from the pen to the quad's corner
  };
  struct Glyph {
    unsigned codepoint;
    DrawnRect rect;
    ImU32 colour;
    ImVec2 pen;
  };

  static std::u32string decode(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
      const auto byte = static_cast<unsigned char>(text[i]);
      const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      char32_t c = length == 1 ? byte : byte & (0x7F >> length);
      for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k) {
        c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
      }
      out.push_back(c);
      i += static_cast<std::size_t>(length);
    }
    return out;
  }

  std::multimap<std::pair<float, float>, Known> glyphs_;
  std::vector<Glyph> glyphs_on_screen_;
};

// An ImU32 as the toolkit stores a colour given with straight alpha.
inline ImU32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) { return IM_COL32(r, g, b, a); }

// A photo open in the editor without the worker: a gradient with a source `scale` times the display copy.
struct EditorFixture {
  explicit EditorFixture(ImVec2 display = ImVec2(1240, 820), float scale = 1)
      : headless(display, scale), gui(headless.gui()) {
    state.start_time = 0;
    // The harness gives the font atlas the id 1, which is also the fake store's first: use it up, so
    // that images are told apart by their textures.
    headless.textures.release(headless.textures.create(RgbImage(1, 1)));
  }

  void open(std::uint32_t width, std::uint32_t height, HeadMarks marks, float display_scale = 1) {
    auto image = std::make_shared<RgbImage>(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint8_t* p = image->row(y) + std::size_t{x} * 3;
        p[0] = static_cast<std::uint8_t>(x * 255 / width);
        p[1] = static_cast<std::uint8_t>(y * 255 / height);
        p[2] = 128;
      }
    }
    const auto display_width = static_cast<std::uint32_t>(std::lround(static_cast<float>(width) * display_scale));
    const auto display_height = static_cast<std::uint32_t>(std::lround(static_cast<float>(height) * display_scale));
    const RgbImage display(display_width, display_height);
    OpenPhoto photo;
    photo.texture = Texture(headless.textures, headless.textures.create(display), display_width, display_height);
    photo.stem = "portrait";
    photo.image = std::move(image);
    photo.face_count = 1;
    photo.marks = marks;
    photo.auto_marks = marks;
    photo.display_scale = display_scale;
    photo.serial = ++state.photos_opened;
    state.photo = std::move(photo);
  }

  // One frame with the pointer at `pointer` and the primary button as given.
  void frame(ImVec2 pointer = ImVec2(-1, -1), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pointer.x < 0 ? ImVec2(-FLT_MAX, -FLT_MAX) : pointer;
    io.MouseDown[0] = down;
    time += 1.0 / 60;
    headless.frame(state, gui, FrameInput{time, {}, {}, {}});
  }

  // Moves there, presses, releases: what a click takes in a toolkit that must see the pointer first.
  void click(ImVec2 at) {
    frame(at, false);
    frame(at, true);
    frame(at, false);
  }

  DrawnRect photo_area() const { return *find_image(state.photo->texture.id()); }
  std::optional<DrawnRect> finished_image() const { return find_image(state.result_texture.id()); }

  Headless headless;
  Gui gui;
  AppState state;
  double time = 1;
};

}  // namespace tavimoro::testing
