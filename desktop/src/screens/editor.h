#pragma once
// The photo editor's rules as plain functions: column widths, the photo's magnification, which handle
// a press takes. The drawing uses them and so do the tests, without a window.
#include <imgui.h>

#include "model/state.h"
#include "screens/ui.h"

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

inline constexpr float RIGHT_COLUMN_MIN = 360;
inline constexpr float RIGHT_COLUMN_MAX = 520;

// The right-hand column: 42 % of the width, kept between RIGHT_COLUMN_MIN and RIGHT_COLUMN_MAX points.
float right_column_width(float available_width, float scale);

// The most room the finished card ever gives its photo, in pixels: the widest column's card, inside
// its padding, and FINISHED_MAX_HEIGHT.
ImVec2 finished_photo_room(float scale);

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

// Screen pixels per display-copy pixel for a display copy tw x th shown in aw x ah pixels.
float photo_magnification(float tw, float th, float aw, float ah, float scale);

// The handle a press at `pointer` takes: the nearer dot when it is closer than GRAB_RADIUS; equal
// distances take the top.
DragTarget pick_handle(ImVec2 pointer, ImVec2 top_dot, ImVec2 chin_dot, float scale);

// A colour given with premultiplied alpha, as the toolkit wants it (straight alpha).
ImU32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

}  // namespace tavimoro
