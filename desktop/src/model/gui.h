#pragma once
// What one frame is given besides the state: the services of the window around it, and the input that
// the window gathered since the last frame. The frame hands back when it wants to run again.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/textures.h"
#include "platform/platform.h"

namespace tavimoro {

struct Fonts;

// One item of a drop; data dragged from another program may come without a file.
struct DroppedItem {
  std::optional<std::filesystem::path> path;
};

enum class Shortcut : std::uint8_t { OpenPhoto, SaveOnline, SaveSheetPdf };

struct FrameInput {
  double time = 0;  // seconds on the input clock
  std::vector<DroppedItem> drops;
  std::vector<Shortcut> shortcuts;  // already taken away from the widgets
  std::string today;                // YYYY-MM-DD, UTC
};

struct Gui {
  platform::Platform& platform;
  TextureStore& textures;
  const Fonts& fonts;
  std::function<void()> wake;  // for worker threads: makes the loop run a frame soon

  // Written by the frame: the longest the loop may wait for input before the next frame (0: at
  // once; none: until something happens), and whether the pointer shows the open hand.
  std::optional<double> repaint_after;
  bool grab_cursor = false;

  void request_repaint(double seconds) { repaint_after = repaint_after ? std::min(*repaint_after, seconds) : seconds; }
};

}  // namespace tavimoro
