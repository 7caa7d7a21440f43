/*
 * Answers platform queries with fixed values and drops whatever it is told, so a benchmark run
 * never stops to wait for a user. It keeps no state, and its methods can be called in any order.
 */
#pragma once
// A platform for benchmarks of the application's own work: no dialogs, no addresses, no desktop.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace tavimoro::bench {

class NullPlatform final : public platform::Platform {
 public:
  std::optional<std::filesystem::path> open_file_dialog(std::string_view, const platform::FileFilter&,
                                                        const std::optional<std::filesystem::path>&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> save_file_dialog(std::string_view, std::string_view, const platform::FileFilter&,
                                                        const std::optional<std::filesystem::path>&) override {
    return std::nullopt;
  }
  void open_address(std::string_view) override {}
  // Holds false instead of being empty, so the caller gets a definite answer, not a missing one.
  std::optional<bool> prefers_dark() override { return false; }
  void observe_event(const SDL_Event&) override {}
  bool files_hovering() const override { return false; }
};

}  // namespace tavimoro::bench
