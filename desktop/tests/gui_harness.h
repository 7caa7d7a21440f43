#pragma once
// Test harness for the frame logic and the screens: a real GUI-toolkit context with the program's fonts
// baked into a built atlas, but no renderer and no window; a fake platform and texture store; input set
// directly on ImGuiIO, as the 1.86 toolkit takes it.
#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/frame.h"
#include "model/gui.h"
#include "platform/platform.h"
#include "../../core/tests/scoped_env.h"
#include "screens/ui.h"
#include "tavimoro/jpeg.h"
#include "window/fonts.h"
#include "posix_compat.h"

namespace tavimoro::testing {

class FakePlatform final : public platform::Platform {
 public:
  struct DialogCall {
    std::string title;
    std::string file_name;  // empty for the open dialog
    platform::FileFilter filter;
    std::optional<std::filesystem::path> start_dir;
  };

  // Answers for the next dialogs, in order; none left means the user cancels.
  std::deque<std::optional<std::filesystem::path>> dialog_answers;
  std::vector<DialogCall> dialogs;
  std::vector<std::string> addresses;
  std::vector<std::filesystem::path> folders_shown;
  std::optional<bool> dark;
  bool hovering = false;

  std::optional<std::filesystem::path> open_file_dialog(
      std::string_view title, const platform::FileFilter& filter,
      const std::optional<std::filesystem::path>& start_dir) override {
    dialogs.push_back({std::string(title), {}, filter, start_dir});
    return answer();
  }
  std::optional<std::filesystem::path> save_file_dialog(
      std::string_view title, std::string_view file_name, const platform::FileFilter& filter,
      const std::optional<std::filesystem::path>& start_dir) override {
    dialogs.push_back({std::string(title), std::string(file_name), filter, start_dir});
    return answer();
  }
  void open_address(std::string_view address) override { addresses.emplace_back(address); }
  void show_folder(const std::filesystem::path& folder) override { folders_shown.push_back(folder); }
  std::optional<bool> prefers_dark() override { return dark; }
  void observe_event(const SDL_Event&) override {}
  bool files_hovering() const override { return hovering; }

 private:
  std::optional<std::filesystem::path> answer() {
    if (dialog_answers.empty()) return std::nullopt;
    auto next = dialog_answers.front();
    dialog_answers.pop_front();
    return next;
  }
};

// Keeps the pixels of every live texture, so a test can look at what would be on screen.
class FakeTextures final : public TextureStore {
 public:
  struct Entry {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // RGB or RGBA as given
  };
  std::map<TextureId, Entry> live;
  int created = 0;
  int replaced = 0;

  TextureId create(const RgbImage& image) override {
    live[++next_] = {image.width, image.height, image.pixels};
    ++created;
    return next_;
  }
  TextureId create_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) override {
    live[++next_] = {width, height, {rgba.begin(), rgba.end()}};
    ++created;
    return next_;
  }
  void replace(TextureId id, const RgbImage& image) override {
    live.at(id) = {image.width, image.height, image.pixels};
    ++replaced;
  }
  void release(TextureId id) override { live.erase(id); }

 private:
  TextureId next_ = 0;
};

// One ImGui context for the test's lifetime, the data folder in a scratch directory (so settings and
// the log never touch the user's), and helpers to run frames. `display` is in pixels; `scale` is the
// display's pixels per point, which the fonts are baked for.
class Headless {
 public:
  explicit Headless(ImVec2 display = ImVec2(1240, 820), float scale = 1)
      : data_home_(make_scratch()), data_env_("XDG_DATA_HOME", data_home_), lang_env_("LANG", "en_US.UTF-8") {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Keyboard navigation needs every named key mapped; a test presses one through key_index().
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key_index(key);
    fonts = add_fonts(*io.Fonts, scale);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
  }
  ~Headless() {
    ImGui::DestroyContext(context_);
    std::error_code ignored;
    std::filesystem::remove_all(data_home_, ignored);
  }
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  static int key_index(int imgui_key) { return 256 + imgui_key; }

  // Where settings.json and the log go: XDG_DATA_HOME / Brennwick / Tavimoro.
  std::filesystem::path data_folder() const { return data_home_ / "Brennwick" / "Tavimoro"; }
  std::filesystem::path scratch() const { return data_home_; }

  // A worker may outlive the test that started it; its wake-up then only counts into a shared cell.
  Gui gui() {
    return Gui{platform, textures, fonts, [wakes = wakes] { ++*wakes; }, {}, false};
  }

  // One frame of update at `time`: input as set on ImGuiIO before the call.
  void frame(AppState& state, Gui& gui, FrameInput input) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = input.time > last_time_ ? static_cast<float>(input.time - last_time_) : 1.0f / 60;
    last_time_ = input.time;
    if (input.today.empty()) input.today = "2026-12-31";
    gui.repaint_after.reset();
    gui.grab_cursor = false;
    ImGui::NewFrame();
    update(state, gui, input);
    ImGui::Render();
  }

  // Frames until the photo job has been taken in (or the time runs out); for tests that open photos.
  bool wait_for_photo(AppState& state, Gui& gui, double& time, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (state.pending && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      time += 0.05;
      frame(state, gui, FrameInput{time, {}, {}, {}});
    }
    return !state.pending;
  }

  FakePlatform platform;
  FakeTextures textures;
  Fonts fonts;
  std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);

 private:
  static std::filesystem::path make_scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavimoro-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }

  std::filesystem::path data_home_;
  ScopedEnv data_env_;
  // Windows sets it for every program, and it comes before XDG_DATA_HOME.
  ScopedEnv appdata_env_{"APPDATA", nullptr};
  ScopedEnv lang_env_;
  ImGuiContext* context_ = nullptr;
  double last_time_ = 0;
};

// A photo without a face: a smooth gradient, written as a JPEG.
inline std::filesystem::path write_photo(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height) {
  RgbImage image(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = image.row(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(x * 255 / width);
      p[1] = static_cast<std::uint8_t>(y * 255 / height);
      p[2] = 180;
    }
  }
  const std::vector<std::uint8_t> bytes = encode_jpeg(image, 90);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// For tests that run the program from its start through the real photo job, on the clock `t`.
class AppRun : public ::testing::Test {
 protected:
  // Past the splash with the given photo open in the editor.
  AppState editing(const std::filesystem::path& photo) {
    AppState state = create_app(gui, {photo.string()});
    t = 1;
    headless.frame(state, gui, FrameInput{t, {}, {}, {}});
    EXPECT_TRUE(headless.wait_for_photo(state, gui, t));
    EXPECT_TRUE(state.photo.has_value());
    return state;
  }

  Headless headless;
  Gui gui = headless.gui();
  double t = 0;
};

}  // namespace tavimoro::testing
