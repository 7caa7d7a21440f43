#pragma once
// What every screen draws with: the fonts, the colours of the look in effect, and the list it returns
// the user's requests in.
#include <imgui.h>

#include <cstdint>
#include <vector>

#include "model/intent.h"
#include "model/window_rect.h"

namespace tavimoro {

// The fonts, named for what they are for. Each is baked at its size in points times the scale, so text
// is drawn at its own pixel size, never stretched; FontSize is therefore in pixels.
struct Fonts {
  float scale = 1;                // physical pixels per point, the same for every font
  ImFont* body = nullptr;         // Inter 15, the default font
  ImFont* small = nullptr;        // Inter 12.5: hints and notes under the controls
  ImFont* label = nullptr;        // Inter 13.5: the handles' labels, the settings menu's headings
  ImFont* fine = nullptr;         // Inter 12: the licences
  ImFont* lead = nullptr;         // Inter 17: the start screen's button and its wait
  ImFont* heading = nullptr;      // Fredoka 19: a card's heading
  ImFont* title = nullptr;        // Fredoka 20: the tips' heading
  ImFont* banner = nullptr;       // Fredoka 24: the drop overlay's call
  ImFont* brand = nullptr;        // Fredoka 40: the name on the splash
  ImFont* brand_small = nullptr;  // Fredoka 26: the name in About
};

struct Colour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  ImU32 u32() const { return IM_COL32(r, g, b, a); }
  ImVec4 vec4() const { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }
};

// `amount` of the way from one colour to the other, opaque: the hovered and pressed shades of a fill.
inline Colour mix(Colour from, Colour to, float amount) {
  const auto channel = [amount](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * amount +
                                     0.5f);
  };
  return Colour{channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b), 255};
}

// The colours of one look.
struct Look {
  bool dark = false;
  Colour window_background;
  Colour text;    // ordinary text
  Colour header;  // also the card fill
  Colour card_border;
  Colour toast_success;
  Colour toast_error;
  Colour brand_blue;
  Colour handle_green;
  Colour secondary_text;
  Colour settings_text;  // the "Settings" button
  Colour good;
  Colour warning;
  Colour problem;
};

const Look& look_for(bool dark);

struct Ui {
  const Fonts& fonts;
  const Look& look;
  double time = 0;
  std::vector<Intent> intents;
  bool grab_cursor = false;  // the open hand, over a handle or while holding one
  bool settle = false;       // the layout measured itself anew: one more frame shows it settled
  // What the toast must leave uncovered this frame (what the user reads or reaches next), and what it
  // should leave uncovered where it can.
  std::vector<WindowRect> keep_clear{};
  std::vector<WindowRect> rather_clear{};

  void ask(Intent intent) { intents.push_back(std::move(intent)); }
  void keep_in_view(ImVec2 min, ImVec2 max) { keep_clear.push_back(WindowRect{min.x, min.y, max.x, max.y}); }
  void rather_in_view(ImVec2 min, ImVec2 max) { rather_clear.push_back(WindowRect{min.x, min.y, max.x, max.y}); }
  // Pixels for a size in points: every size a screen draws goes through here. Hairlines (the borders
  // of 1) stay one pixel, like the toolkit's own: at 1.5x a line of 1.5 pixels would only blur.
  float px(float points) const { return points * fonts.scale; }
  ImVec2 px(float x, float y) const { return ImVec2(x * fonts.scale, y * fonts.scale); }
};

}  // namespace tavimoro
