#pragma once
// The window: SDL, its OpenGL context and the GUI toolkit, the event loop around the application's
// frames, and the wake-up that worker threads send.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/icon_image.h"
#include "window/window_geometry.h"

namespace tavimoro {

// Returns when the window has been closed; an error is the window system's own text.
std::expected<void, std::string> run_window(const WindowGeometry& geometry, const std::optional<IconImage>& icon,
                                            const std::vector<std::string>& args);

}  // namespace tavimoro
