// Frames of the photo editor on a 12-megapixel photo, as the window loop runs them: the toolkit's frame
// with the pointer set, the app's update and the draw lists of the whole window.
//   BM_DragFrame12MP     the chin dot held and moved every frame: the move, normalize_marks, the 110 dpi
//                        render of the previous move, its texture upload, the draw lists
//   BM_ReleaseFrame12MP  the frame after the button comes up: the 300 dpi render, all checks, the upload
// With a display the textures go to a hidden window's OpenGL context (counter gl = 1, each frame ends
// with glFinish so the upload is done); without one they are copied in memory (gl = 0). With
// TAVIMORO_FIXTURES set the photo is a real portrait scaled to 3000 x 4000, otherwise a synthetic one.
#include <SDL.h>
#include <SDL_opengl.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "app/frame.h"
#include "app_portrait.h"
#include "null_platform.h"
#include "platform/platform.h"
#include "tavimoro/jpeg.h"
#include "tavimoro/photo_load.h"
#include "tavimoro/resize.h"
#include "window/fonts.h"
#include "window/gl_textures.h"

namespace {

using namespace tavimoro;

class CopyTextures final : public TextureStore {
 public:
  TextureId create(const RgbImage& image) override {
    copy_ = image.pixels;
    return ++next_;
  }
  TextureId create_rgba(std::uint32_t, std::uint32_t, std::span<const std::uint8_t> rgba) override {
    copy_.assign(rgba.begin(), rgba.end());
    return ++next_;
  }
  void replace(TextureId, const RgbImage& image) override { copy_ = image.pixels; }
  void release(TextureId) override {}

 private:
  std::vector<std::uint8_t> copy_;
  TextureId next_ = 0;
};

std::filesystem::path make_photo_file(const std::filesystem::path& folder) {
  const RgbImage image = bench::app_portrait();
  const std::vector<std::uint8_t> jpeg = encode_jpeg(image, 90);
  const std::filesystem::path file = folder / "portrait-12mp.jpg";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  return file;
}

// The app with the photo open in the editor, the toolkit with the program's fonts, and the textures
// on a hidden window's OpenGL context when there is a display.
class Editor {
 public:
  Editor() : folder_(std::filesystem::temp_directory_path() / "tavimoro-bench-editor") {
    std::filesystem::create_directories(folder_);
    // Settings and the log of a folder of our own, never the user's.
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    start_gl();
    if (!gl_) textures_ = std::make_unique<CopyTextures>();
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1240, 820);
    fonts_ = add_fonts(*io.Fonts, 1);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
    gui_.emplace(Gui{platform_, *textures_, fonts_, [] {}, {}, false});
    state_ = create_app(*gui_, {make_photo_file(folder_).string()});
    // Past the splash, then until the worker's photo is in and its first settled render is made.
    for (int i = 0; i < 2000 && (state_->pending || !state_->photo || !state_->finished); ++i) {
      frame(ImVec2(-1, -1), false);
      if (state_->pending) SDL_Delay(5);
    }
  }

  ~Editor() {
    state_.reset();  // its textures go back to the store while the context is there
    ImGui::DestroyContext(context_);
    textures_.reset();
    if (gl_context_ != nullptr) SDL_GL_DeleteContext(gl_context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (sdl_) SDL_Quit();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  bool ready() const { return state_->photo && state_->finished; }
  bool gl() const { return gl_; }
  const AppState& state() const { return *state_; }

  void frame(ImVec2 pointer, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    time_ += 1.0 / 60;
    io.DeltaTime = 1.0f / 60;
    io.MousePos = pointer.x < 0 ? ImVec2(-FLT_MAX, -FLT_MAX) : pointer;
    io.MouseDown[0] = down;
    gui_->repaint_after.reset();
    gui_->grab_cursor = false;
    ImGui::NewFrame();
    update(*state_, *gui_, FrameInput{time_, {}, {}, "2026-12-31"});
    ImGui::Render();
    if (gl_) glFinish();
  }

  // Where the chin dot is on screen, from where the photo was drawn in the last frame.
  ImVec2 chin_dot() const {
    const OpenPhoto& photo = *state_->photo;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
      const ImDrawList* list = data->CmdLists[l];
      for (const ImDrawCmd& cmd : list->CmdBuffer) {
        if (reinterpret_cast<TextureId>(cmd.TextureId) != photo.texture.id() || cmd.ElemCount == 0) continue;
        ImVec2 min(FLT_MAX, FLT_MAX);
        ImVec2 max(-FLT_MAX, -FLT_MAX);
        for (unsigned i = 0; i < cmd.ElemCount; ++i) {
          const int index = static_cast<int>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)]);
          const ImVec2 p = list->VtxBuffer[index].pos;
          min = ImVec2(std::min(min.x, p.x), std::min(min.y, p.y));
          max = ImVec2(std::max(max.x, p.x), std::max(max.y, p.y));
        }
        const float k = (max.x - min.x) / static_cast<float>(photo.image->width);
        return ImVec2(min.x + k * photo.marks.chin.x, min.y + k * photo.marks.chin.y);
      }
    }
    return ImVec2(-1, -1);
  }

 private:
  void start_gl() {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) return;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    sdl_ = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    window_ = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) return;
    gl_context_ = SDL_GL_CreateContext(window_);
    if (gl_context_ == nullptr) return;
    SDL_GL_MakeCurrent(window_, gl_context_);
    textures_ = std::make_unique<GlTextureStore>();
    gl_ = true;
  }

  std::filesystem::path folder_;
  bool sdl_ = false;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_context_ = nullptr;
  bool gl_ = false;
  std::unique_ptr<TextureStore> textures_;
  ImGuiContext* context_ = nullptr;
  bench::NullPlatform platform_;
  Fonts fonts_;
  std::optional<Gui> gui_;
  std::optional<AppState> state_;
  double time_ = 10;
};

Editor& editor() {
  static Editor instance;
  return instance;
}

// Presses the chin dot: the pointer arrives, then the button goes down.
ImVec2 press_chin(Editor& e) {
  e.frame(ImVec2(-1, -1), false);
  const ImVec2 dot = e.chin_dot();
  e.frame(dot, false);
  e.frame(dot, true);
  return dot;
}

void BM_DragFrame12MP(benchmark::State& state) {
  Editor& e = editor();
  if (!e.ready()) return state.SkipWithError("the photo did not open");
  const ImVec2 dot = press_chin(e);
  if (e.state().drag != DragTarget::Chin) return state.SkipWithError("the press took no handle");
  int step = 0;
  for (auto _ : state) {
    // A few pixels up and down: new marks every frame, so every frame renders.
    ++step;
    e.frame(ImVec2(dot.x, dot.y + static_cast<float>(step % 2 == 0 ? 6 : -6)), true);
  }
  e.frame(ImVec2(dot.x, dot.y + static_cast<float>(step % 2 == 0 ? -6 : 6)), true);
  if (!e.state().finished || e.state().finished->dpi != PREVIEW_DPI) state.SkipWithError("no preview render");
  state.counters["gl"] = e.gl();
  state.counters["preview_px"] = static_cast<double>(e.state().finished ? e.state().finished->width : 0);
  e.frame(dot, false);
  e.frame(dot, false);
}

void BM_ReleaseFrame12MP(benchmark::State& state) {
  Editor& e = editor();
  if (!e.ready()) return state.SkipWithError("the photo did not open");
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const ImVec2 dot = press_chin(e);
    ++step;
    const ImVec2 to(dot.x, dot.y + static_cast<float>(step % 2 == 0 ? 6 : -6));
    e.frame(to, true);
    e.frame(to, true);   // the preview of the move
    e.frame(to, false);  // the button comes up: the drag ends at the end of this frame
    state.ResumeTiming();
    e.frame(to, false);
    if (!e.state().finished || !e.state().finished->full_check) return state.SkipWithError("no settled render");
  }
  state.counters["gl"] = e.gl();
  state.counters["findings"] = static_cast<double>(e.state().finished ? e.state().finished->findings.size() : 0);
}

}  // namespace

BENCHMARK(BM_DragFrame12MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ReleaseFrame12MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

BENCHMARK_MAIN();
