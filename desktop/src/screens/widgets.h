#pragma once
// The few drawn pieces the screens share: cards, the spinner, the primary button, centred text.
#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

#include "screens/ui.h"

namespace tavimoro {

inline constexpr float CARD_ROUNDING = 16;  // points, like every size here
inline constexpr float CARD_PADDING = 16;

// A card grows with its content: the content is drawn first on an upper layer, the fill and border
// then go beneath it once its height is known. Cards do not nest.
struct Card {
  ImDrawListSplitter layers;
  ImVec2 top_left;
  float width = 0;
  float inner_width = 0;  // the width left for content
  float padding = 0;      // CARD_PADDING in pixels
  float rounding = 0;
};

// Starts a card `width` wide at the cursor (0: all the width available).
void begin_card(Card& card, const Ui& ui, float width = 0);
void end_card(Card& card, const Look& look);

// A widget label: its own words, then an id that stays the same when the words change with the language.
std::string with_id(std::string_view text, std::string_view id);

// While it lives, fields (inputs, drop-downs, check boxes) look like fields on a card: the toolkit's
// light ones are white like the card they sit on, so they get the window's background and a border,
// and the drop-down's arrow box blends into its field.
class FieldLook {
 public:
  explicit FieldLook(const Look& look);
  ~FieldLook();
  FieldLook(const FieldLook&) = delete;
  FieldLook& operator=(const FieldLook&) = delete;
};

// A button filled with brand blue, its text white.
bool primary_button(const char* label, ImVec2 size, const Look& look);

// A ring with a gap that turns once a second, `size` pixels across.
void spinner(float size, Colour colour, double time);

// Text in a font and colour, not wrapped.
void text_in(std::string_view text, ImFont* font, Colour colour);
// The lines `text` breaks into at `width`: at blanks and line feeds only, so that no line starts with the
// full stop after a closing quote or ends on an opening one, and never beside a "×" (10 × 15); a word
// wider than a line is cut.
std::vector<std::string_view> wrap_lines(std::string_view text, ImFont* font, float width);
// Wrapping text in a font and colour, at the pushed wrap position or the current content region's edge.
void wrapped_text_in(std::string_view text, ImFont* font, Colour colour);
// One line centred in `width`, starting from the cursor's x.
void centred_text(std::string_view text, ImFont* font, Colour colour, float width);
// Wrapping text, each line centred in `width`.
void centred_wrapped_text(std::string_view text, ImFont* font, Colour colour, float width);

// Vertical space.
void gap(float pixels);

}  // namespace tavimoro
