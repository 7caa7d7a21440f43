#pragma once
// The photo editor's rules as plain functions: column widths, the photo's magnification, which handle
// a press takes, where the size guides lie and what the check card says. The drawing uses them and so
// do the tests, without a window.
#include <imgui.h>

#include <span>
#include <string_view>
#include <vector>

#include "model/state.h"
#include "i18n/lang.h"
#include "screens/ui.h"
#include "tavimoro/checks.h"
#include "tavimoro/specs.h"

namespace tavimoro {

// Sizes in points; the functions below take the scale (pixels per point) and work in pixels.
inline constexpr float GRAB_RADIUS = 40;  // around a dot, what a press picks
inline constexpr float PHOTO_MIN_HEIGHT = 240;
inline constexpr float PHOTO_BOTTOM_ALLOWANCE = 8;
inline constexpr float PHOTO_MAX_MAGNIFICATION = 2;
inline constexpr float FINISHED_MAX_HEIGHT = 360;
inline constexpr float FINISHED_MIN_HEIGHT = 180;
inline constexpr float CHECK_LIST_ROOM = 78;  // three one-line findings, or two of two lines
inline constexpr float BUTTONS_CLEARANCE = 6;
inline constexpr float COLUMN_GAP = 8;
inline constexpr float CARD_GAP = 8;

// The right-hand column: 42 % of the width, kept between 360 and 520 points.
float right_column_width(float available_width, float scale);

// The right column's parts that keep their height whatever the findings say, measured in the last
// frame: the finished-photo card without its photo, the check card without its list, the output card
// from its top to the bottom of its print buttons, and the rest of the column below those buttons.
struct ColumnParts {
  float finished_rest = 110;
  float check_rest = 60;
  float output_reach = 190;
  float tail = 200;
};

// How the right column shares a height of `height` px, given the height of the check list this frame.
// The finished photo gives way (down to FINISHED_MIN_HEIGHT) so that the print buttons end in view; a
// list longer or shorter at a release then changes the photo's size, never the buttons' place. With the
// photo at its largest the check card fills the column, for the same reason.
struct ColumnFit {
  float finished_height = FINISHED_MAX_HEIGHT;  // the finished photo at most this tall
  float check_list_height = 0;                  // the check card's list at least this tall
};
ColumnFit fit_column(const ColumnParts& parts, float height, float list_height, float scale);

// The height the check card's list takes for these findings at a card's inner width: the lines of
// check_lines, wrapped, each beside its icon.
float check_list_height(std::span<const CheckFinding> findings, Lang lang, ImFont* font, float inner_width,
                        float scale);

// Screen pixels per display-copy pixel for a display copy tw x th shown in aw x ah pixels.
float photo_magnification(float tw, float th, float aw, float ah, float scale);

// The handle a press at `pointer` takes: the nearer dot when it is closer than GRAB_RADIUS; equal
// distances take the top.
DragTarget pick_handle(ImVec2 pointer, ImVec2 top_dot, ImVec2 chin_dot, float scale);

// A colour given with premultiplied alpha, as the toolkit wants it (straight alpha).
ImU32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// The size guides over the finished photo, in the order they are drawn. Lengths are millimetres down
// from the photo's top edge; a line has top_mm == bottom_mm.
enum class GuideKind : std::uint8_t { HeadBand, CrownLine, ChinLine, EyeBox, CentreLine };
struct Guide {
  GuideKind kind;
  float top_mm = 0;
  float bottom_mm = 0;
};
std::vector<Guide> size_guides(const PhotoSpec& spec);

// Where m millimetres below the top edge lie on a finished photo `pixel_height` px tall that was
// rendered at `dpi` and is shown `shown_height` px tall, measured from its top.
float guide_offset(float mm, float dpi, float pixel_height, float shown_height);

// One line of the check card.
enum class CheckIcon : std::uint8_t { Tick, Exclamation, Cross };
struct CheckLine {
  std::string_view text;
  Severity severity;
  CheckIcon icon;
};
std::vector<CheckLine> check_lines(std::span<const CheckFinding> findings, Lang lang);
Colour severity_colour(Severity severity, const Look& look);

}  // namespace tavimoro
