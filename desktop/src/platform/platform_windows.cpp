// The Windows side of the platform interface: Win32, COM and OLE, with SDL's window underneath.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the shell and OLE headers build on it.
#include <ole2.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <iterator>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tavimoro::platform {
namespace {

constexpr wchar_t APP_ID[] = L"Brennwick.Tavimoro";

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
  return result;
}

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string result(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr,
                        nullptr);
  return result;
}

// Releases a COM interface at the end of its scope.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  T* operator->() const { return pointer_; }
  T* get() const { return pointer_; }
  T** out() { return &pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  T* pointer_ = nullptr;
};

HWND window_handle(SDL_Window* window) {
  if (window == nullptr) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WINDOWS) return nullptr;
  return info.info.win.window;
}

// "JPEG or PNG photo" with {"jpg", "png"} becomes the pattern "*.jpg;*.png"; the dialogs match it
// whatever the letter case.
std::wstring pattern_of(const FileFilter& filter) {
  std::wstring pattern;
  for (const std::string& extension : filter.extensions) {
    if (!pattern.empty()) pattern += L';';
    pattern += L"*." + wide(extension);
  }
  return pattern.empty() ? std::wstring(L"*.*") : pattern;
}

void prepare_dialog(IFileDialog& dialog, std::string_view title, const FileFilter& filter,
                    const std::optional<std::filesystem::path>& start_dir) {
  dialog.SetTitle(wide(title).c_str());
  const std::wstring name = wide(filter.name);
  const std::wstring pattern = pattern_of(filter);
  const COMDLG_FILTERSPEC spec{name.c_str(), pattern.c_str()};
  dialog.SetFileTypes(1, &spec);
  dialog.SetFileTypeIndex(1);
  if (start_dir && !start_dir->empty()) {
    ComPtr<IShellItem> folder;
    if (SUCCEEDED(::SHCreateItemFromParsingName(start_dir->c_str(), nullptr, IID_PPV_ARGS(folder.out())))) {
      dialog.SetFolder(folder.get());
    }
  }
}

// The chosen file after a confirmed dialog; none when it was cancelled or is no file-system path.
std::optional<std::filesystem::path> run_dialog(IFileDialog& dialog, HWND owner) {
  if (FAILED(dialog.Show(owner))) return std::nullopt;
  ComPtr<IShellItem> item;
  if (FAILED(dialog.GetResult(item.out()))) return std::nullopt;
  PWSTR name = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || name == nullptr) return std::nullopt;
  std::filesystem::path chosen(name);
  ::CoTaskMemFree(name);
  return chosen;
}

// The look the user chose for apps in the Windows settings; none before Windows 10, which has no such
// choice.
std::optional<bool> read_apps_dark() {
  DWORD light = 1;
  DWORD size = sizeof light;
  const LSTATUS status =
      ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return light == 0;
}

// Tells the frame loop when files are dragged over the window, and hands a drop over as SDL's own drop
// events. A window with a drop target of its own gets no WM_DROPFILES any more, so SDL would not see
// the drop otherwise.
class DropTarget final : public IDropTarget {
 public:
  DropTarget(SDL_Window* window, void (*wake)()) : window_(window), wake_(wake) {}

  bool hovering() const { return hovering_; }
  void drop_done() { hovering_ = false; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
      *object = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = ::InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    accepts_ = data != nullptr && data->QueryGetData(&format) == S_OK;
    set_hovering(true);
    *effect = accepts_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = accepts_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DragLeave() override {
    set_hovering(false);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_NONE;
    const Uint32 window_id = SDL_GetWindowID(window_);
    push(SDL_DROPBEGIN, nullptr, window_id);
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data != nullptr && SUCCEEDED(data->GetData(&format, &medium))) {
      if (auto* drop = static_cast<HDROP>(::GlobalLock(medium.hGlobal)); drop != nullptr) {
        const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
          const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
          std::wstring name(length + 1, L'\0');
          ::DragQueryFileW(drop, i, name.data(), length + 1);
          name.resize(length);
          push(SDL_DROPFILE, SDL_strdup(utf8(name).c_str()), window_id);
        }
        ::GlobalUnlock(medium.hGlobal);
        *effect = DROPEFFECT_COPY;
      }
      ::ReleaseStgMedium(&medium);
    }
    // The frame loop's drop handling reports a drop that brought no file, as SDL would.
    push(SDL_DROPCOMPLETE, nullptr, window_id);
    set_hovering(false);
    return S_OK;
  }

 private:
  ~DropTarget() = default;

  // The receiver frees `file` with SDL_free, as for the events SDL makes itself.
  static void push(Uint32 type, char* file, Uint32 window_id) {
    SDL_Event event{};
    event.type = type;
    event.drop.file = file;
    event.drop.windowID = window_id;
    event.drop.timestamp = SDL_GetTicks();
    if (SDL_PushEvent(&event) != 1) SDL_free(file);
  }

  // OLE calls in from the window's message dispatch, where no SDL event says a frame is due.
  void set_hovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    wake_();
  }

  LONG references_ = 1;
  SDL_Window* window_;
  void (*wake_)();
  bool accepts_ = false;
  bool hovering_ = false;
};

class WindowsPlatform final : public Platform {
 public:
  explicit WindowsPlatform(void (*wake)()) : wake_(wake) {
    // The frame-loop thread becomes a single-threaded apartment, which the dialogs and drag and drop
    // both need.
    ole_ = SUCCEEDED(::OleInitialize(nullptr));
    window_ = SDL_GL_GetCurrentWindow();
    owner_ = window_handle(window_);
    if (ole_ && owner_ != nullptr) {
      drop_target_ = new DropTarget(window_, wake);
      if (FAILED(::RegisterDragDrop(owner_, drop_target_))) {
        drop_target_->Release();
        drop_target_ = nullptr;
      }
    }
    // WM_SETTINGCHANGE reaches the loop as a raw window-system event.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    apps_dark_ = read_apps_dark();
  }

  ~WindowsPlatform() override {
    if (drop_target_ != nullptr) {
      ::RevokeDragDrop(owner_);
      drop_target_->Release();
    }
    if (ole_) ::OleUninitialize();
  }

  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  std::optional<std::filesystem::path> open_file_dialog(
      std::string_view title, const FileFilter& filter,
      const std::optional<std::filesystem::path>& start_dir) override {
    ComPtr<IFileOpenDialog> dialog;
    if (!ole_ ||
        FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out())))) {
      return std::nullopt;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);
    prepare_dialog(*dialog.get(), title, filter, start_dir);
    return run_dialog(*dialog.get(), owner_);
  }

  std::optional<std::filesystem::path> save_file_dialog(
      std::string_view title, std::string_view file_name, const FileFilter& filter,
      const std::optional<std::filesystem::path>& start_dir) override {
    ComPtr<IFileSaveDialog> dialog;
    if (!ole_ ||
        FAILED(::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out())))) {
      return std::nullopt;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // The dialog adds the default extension to a name typed without one of the filter's extensions
    // before it asks about replacing, so the question is about the file that will really be written.
    dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_OVERWRITEPROMPT | FOS_PATHMUSTEXIST | FOS_STRICTFILETYPES);
    prepare_dialog(*dialog.get(), title, filter, start_dir);
    if (!filter.extensions.empty()) dialog->SetDefaultExtension(wide(filter.extensions.front()).c_str());
    dialog->SetFileName(wide(file_name).c_str());
    return run_dialog(*dialog.get(), owner_);
  }

  void open_address(std::string_view address) override {
    // rundll32 from the system folder by its full path, so that no program of that name in the working
    // folder is run instead; it hands the rest of its command line to the shell's handler for the
    // address's scheme.
    wchar_t system_dir[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(system_dir, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const std::wstring program = std::wstring(system_dir, length) + L"\\rundll32.exe";
    std::wstring command = L"\"" + program + L"\" url.dll,FileProtocolHandler " + wide(address);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                         &startup, &process)) {
      ::CloseHandle(process.hThread);
      ::CloseHandle(process.hProcess);
    }
  }

  void show_folder(const std::filesystem::path& folder) override {
    std::error_code ignored;
    if (!std::filesystem::is_directory(folder, ignored)) return;
    // The folder is handed over as the file to open, never inside a command line.
    ::ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }

  std::optional<bool> prefers_dark() override { return apps_dark_; }

  void observe_event(const SDL_Event& event) override {
    if (event.type == SDL_DROPCOMPLETE) {
      if (drop_target_ != nullptr) drop_target_->drop_done();
      return;
    }
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr) return;
    const SDL_SysWMmsg& message = *event.syswm.msg;
    if (message.subsystem != SDL_SYSWM_WINDOWS || message.msg.win.msg != WM_SETTINGCHANGE) return;
    // Sent to every top-level window when the light or dark choice changes.
    const auto* area = reinterpret_cast<const wchar_t*>(message.msg.win.lParam);
    if (area == nullptr || std::wstring_view(area) != L"ImmersiveColorSet") return;
    const std::optional<bool> now = read_apps_dark();
    if (now != apps_dark_) {
      apps_dark_ = now;
      wake_();
    }
  }

  bool files_hovering() const override { return drop_target_ != nullptr && drop_target_->hovering(); }

 private:
  void (*wake_)();
  bool ole_ = false;
  SDL_Window* window_ = nullptr;
  HWND owner_ = nullptr;
  DropTarget* drop_target_ = nullptr;
  std::optional<bool> apps_dark_;
};

}  // namespace

void prepare_window_system() {
  SDL_SetHint(SDL_HINT_APP_NAME, "Tavimoro");
  // The task bar groups the windows and pins the program under this id.
  ::SetCurrentProcessExplicitAppUserModelID(APP_ID);
  // The program's manifest makes it per-monitor DPI aware (v2), so Windows never stretches the
  // window's pixels; the window geometry works in points of the primary monitor's DPI. This call is
  // for a copy that runs without its manifest, and fails harmlessly when the manifest has spoken.
  ::SetProcessDPIAware();
}

Lang os_language() { return lang_from_primary_language(PRIMARYLANGID(::GetUserDefaultUILanguage())); }

Screen primary_screen() {
  Screen screen;
  RECT area{};
  if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
    screen.work_area = ScreenRect{area.left, area.top, area.right, area.bottom};
  }
  if (HDC context = ::GetDC(nullptr); context != nullptr) {
    const int dpi = ::GetDeviceCaps(context, LOGPIXELSX);
    ::ReleaseDC(nullptr, context);
    if (dpi > 0) screen.dpi = static_cast<float>(dpi);
  }
  return screen;
}

std::optional<float> window_dpi(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) {
    return std::nullopt;
  }
  // Looked up, not linked: the call came with Windows 10, and the program starts without it too.
  using DpiForWindow = UINT(WINAPI*)(HWND);
  static const DpiForWindow dpi_for_window = [] {
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    const FARPROC found = user32 != nullptr ? ::GetProcAddress(user32, "GetDpiForWindow") : nullptr;
    return reinterpret_cast<DpiForWindow>(reinterpret_cast<void*>(found));
  }();
  if (dpi_for_window == nullptr) return std::nullopt;
  const UINT dpi = dpi_for_window(info.info.win.window);
  if (dpi == 0) return std::nullopt;
  return static_cast<float>(dpi);
}

bool show_warning(std::string_view caption, std::string_view text) {
  // Task-modal with no owner: the box stays in front of the program's windows until it is dismissed.
  return ::MessageBoxW(nullptr, wide(text).c_str(), wide(caption).c_str(),
                       MB_OK | MB_ICONWARNING | MB_TASKMODAL | MB_SETFOREGROUND) != 0;
}

void end_thread() { SDL_TLSCleanup(); }

namespace {

// The mark carries the failing process's id, so that a mark left in an environment by anything else
// starts nothing but the program.
constexpr wchar_t CRASH_REPORT_MARK[] = L"TAVIMORO_CRASH_REPORT";
wchar_t crash_report_id[24];

// Filled on the failing thread, which should allocate nothing.
wchar_t crash_program[MAX_PATH * 4];
wchar_t crash_command_line[MAX_PATH * 4 + 3];

}  // namespace

void run_crash_report_process() noexcept {
  const DWORD length = ::GetModuleFileNameW(nullptr, crash_program, static_cast<DWORD>(std::size(crash_program)));
  if (length == 0 || length >= std::size(crash_program)) return;
  // The program's own path, quoted, as its first argument; the process inherits this environment.
  crash_command_line[0] = L'"';
  for (DWORD i = 0; i < length; ++i) crash_command_line[i + 1] = crash_program[i];
  crash_command_line[length + 1] = L'"';
  crash_command_line[length + 2] = L'\0';
  wchar_t digits[24];
  std::size_t digit_count = 0;
  for (DWORD id = ::GetCurrentProcessId(); id > 0 || digit_count == 0; id /= 10) {
    digits[digit_count++] = static_cast<wchar_t>(L'0' + id % 10);
  }
  std::size_t id_length = 0;
  while (digit_count > 0) crash_report_id[id_length++] = digits[--digit_count];
  crash_report_id[id_length] = L'\0';
  ::SetEnvironmentVariableW(CRASH_REPORT_MARK, crash_report_id);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(crash_program, crash_command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process) != 0) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::SetEnvironmentVariableW(CRASH_REPORT_MARK, nullptr);
}

bool started_as_crash_report() {
  wchar_t mark[24];
  const DWORD length = ::GetEnvironmentVariableW(CRASH_REPORT_MARK, mark, static_cast<DWORD>(std::size(mark)));
  // Taken away whatever it held, an empty value too, so that no program started from here inherits it.
  ::SetEnvironmentVariableW(CRASH_REPORT_MARK, nullptr);
  if (length == 0 || length >= std::size(mark)) return false;
  // Windows keeps no parent id at hand; the failing process is the one that waits on us, and still runs.
  const std::wstring_view id(mark, length);
  DWORD parent = 0;
  for (const wchar_t c : id) {
    if (c < L'0' || c > L'9') return false;
    parent = parent * 10 + static_cast<DWORD>(c - L'0');
  }
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, parent);
  if (process == nullptr) return false;
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

std::unique_ptr<Platform> make_platform(void (*wake)()) { return std::make_unique<WindowsPlatform>(wake); }

}  // namespace tavimoro::platform
