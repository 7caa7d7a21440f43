#pragma once
// What every screen draws with: the fonts, the colours of the look in effect, and the list it returns
// the user's requests in.
#include <imgui.h>

#include <cstdint>
#include <vector>

#include "app/intent.h"

namespace tavimoro {

// Every size the screens use is baked into the atlas; a font at another size would be scaled and blurry.
struct Fonts {
  ImFont* text = nullptr;  // Inter at TEXT_SIZE, the default font
  ImFont* text_12 = nullptr;
  ImFont* text_12_5 = nullptr;
  ImFont* text_13_5 = nullptr;
  ImFont* text_17 = nullptr;
  ImFont* brand_19 = nullptr;  // Fredoka, the "brand" family
  ImFont* brand_20 = nullptr;
  ImFont* brand_24 = nullptr;
  ImFont* brand_26 = nullptr;
  ImFont* brand_40 = nullptr;
};

inline constexpr float TEXT_SIZE = 15.0f;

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
    return static_cast<std::uint8_t>(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * amount + 0.5f);
  };
  return Colour{channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b), 255};
}

// The colours of one look.
struct Look {
  bool dark = false;
  Colour window_background;
  Colour text;  // ordinary text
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

  void ask(Intent intent) { intents.push_back(std::move(intent)); }
};

}  // namespace tavimoro
