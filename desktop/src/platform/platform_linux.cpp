#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "platform/platform.h"

namespace tavimoro::platform {

void prepare_window_system() {
  SDL_SetHint(SDL_HINT_APP_NAME, "Tavimoro");
  // The application id becomes the X11 window class and the Wayland app id; a value the user set wins.
  ::setenv("SDL_VIDEO_X11_WMCLASS", "Brennwick.Tavimoro", 0);
  ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", "Brennwick.Tavimoro", 0);
}

Lang os_language() {
  // SDL reads LANG, then LANGUAGE (the SDL_PREFERRED_LOCALES hint overrides both); the first entry is
  // the user's interface language.
  SDL_Locale* locales = SDL_GetPreferredLocales();
  if (locales == nullptr) return Lang::En;
  const Lang lang = locales[0].language != nullptr ? lang_from_locale_name(locales[0].language) : Lang::En;
  SDL_free(locales);
  return lang;
}

namespace {

// A positive number and nothing else; environment values and resources come from anyone.
std::optional<float> positive_number(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !(value > 0) || value > 100000) return std::nullopt;
  return value;
}

// The value of Xft.dpi in the resource database's text ("Xft.dpi:\t144" on a line of its own).
std::optional<std::string> xft_dpi_resource(std::string_view resources) {
  constexpr std::string_view NAME = "Xft.dpi:";
  while (!resources.empty()) {
    const std::size_t end = std::min(resources.find('\n'), resources.size());
    const std::string_view line = resources.substr(0, end);
    if (line.starts_with(NAME)) return std::string(line.substr(NAME.size()));
    resources.remove_prefix(std::min(end + 1, resources.size()));
  }
  return std::nullopt;
}

// The resource and the screen's own DPI, from a connection of our own to the server SDL uses.
void read_x_server(X11DpiHints& hints) {
  Display* display = ::XOpenDisplay(nullptr);
  if (display == nullptr) return;
  if (const char* resources = ::XResourceManagerString(display); resources != nullptr) {
    hints.xft_dpi = xft_dpi_resource(resources);
  }
  const int screen = DefaultScreen(display);
  const int millimetres = DisplayWidthMM(display, screen);
  if (millimetres > 0) hints.screen_dpi = static_cast<float>(DisplayWidth(display, screen)) * 25.4f / millimetres;
  ::XCloseDisplay(display);
}

}  // namespace

std::optional<float> x11_dpi(const X11DpiHints& hints) {
  const auto gdk_scale = hints.gdk_scale != nullptr ? positive_number(hints.gdk_scale) : std::nullopt;
  const auto gdk_dpi_scale = hints.gdk_dpi_scale != nullptr ? positive_number(hints.gdk_dpi_scale) : std::nullopt;
  // A desktop that scales its GTK programs means every program: its factors count first.
  if (gdk_scale || gdk_dpi_scale) return 96 * gdk_scale.value_or(1) * gdk_dpi_scale.value_or(1);
  if (hints.xft_dpi) {
    if (const auto dpi = positive_number(*hints.xft_dpi)) return dpi;
  }
  // Both come from a size in whole millimetres: 1600 pixels at 96 DPI are 423 mm, which read back as
  // 96.08. Screens are set in whole DPI.
  if (hints.sdl_dpi && *hints.sdl_dpi > 0) return std::round(*hints.sdl_dpi);
  if (hints.screen_dpi && *hints.screen_dpi > 0) return std::round(*hints.screen_dpi);
  return std::nullopt;
}

namespace {

// The display's DPI: what the desktop and the X server say hold for every monitor; SDL measures each.
// The server's part is read once: it needs a connection of its own.
std::optional<float> display_dpi(int display) {
  X11DpiHints hints{SDL_getenv("GDK_SCALE"), SDL_getenv("GDK_DPI_SCALE"), {}, {}, {}};
  // Fails under Xvfb and wherever the server reports no physical size.
  float horizontal_dpi = 0;
  if (display >= 0 && SDL_GetDisplayDPI(display, nullptr, &horizontal_dpi, nullptr) == 0 && horizontal_dpi > 0) {
    hints.sdl_dpi = horizontal_dpi;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
    static const X11DpiHints server = [] {
      X11DpiHints read;
      read_x_server(read);
      return read;
    }();
    hints.xft_dpi = server.xft_dpi;
    hints.screen_dpi = server.screen_dpi;
  }
  return x11_dpi(hints);
}

}  // namespace

std::optional<float> window_dpi(SDL_Window* window) {
  return display_dpi(window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0);
}

Screen primary_screen() {
  Screen screen;
  // The queries need the video subsystem; leave it as it was found.
  const bool was_running = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (!was_running && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return screen;
  if (has_real_display()) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0) {
      screen.work_area = ScreenRect{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    }
    screen.dpi = display_dpi(0);
  }
  if (!was_running) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return screen;
}

bool show_warning(std::string_view caption, std::string_view text) {
  // Without a display (or, on X11, without core fonts) SDL gives up within milliseconds.
  const std::string caption_text(caption);
  const std::string body(text);
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption_text.c_str(), body.c_str(), nullptr) == 0;
}

void end_thread() {
  // SDL's per-thread error text has no destructor on threads that SDL did not start.
  SDL_TLSCleanup();
}

namespace {

// The mark carries the failing process's id, which the new process finds as its parent's: a mark left
// in an environment by anything else starts nothing but the program.
constexpr char CRASH_REPORT_MARK[] = "TAVIMORO_CRASH_REPORT";
char crash_report_entry[sizeof(CRASH_REPORT_MARK) + 24];
char PROGRAM_NAME[] = "tavimoro";

// The environment handed to the crash report's process, filled inside the signal handler, which can
// allocate nothing; entries beyond its room are left out.
std::array<char*, 1024> crash_environment;

}  // namespace

void run_crash_report_process() noexcept {
  std::size_t length = 0;
  for (const char c : CRASH_REPORT_MARK) {
    if (c != '\0') crash_report_entry[length++] = c;
  }
  crash_report_entry[length++] = '=';
  char digits[24];
  std::size_t digit_count = 0;
  for (auto id = static_cast<unsigned long>(::getpid()); id > 0 || digit_count == 0; id /= 10) {
    digits[digit_count++] = static_cast<char>('0' + id % 10);
  }
  while (digit_count > 0) crash_report_entry[length++] = digits[--digit_count];
  crash_report_entry[length] = '\0';

  std::size_t count = 0;
  crash_environment[count++] = crash_report_entry;
  for (char** entry = environ; entry != nullptr && *entry != nullptr && count + 1 < crash_environment.size(); ++entry) {
    crash_environment[count++] = *entry;
  }
  crash_environment[count] = nullptr;
  static char* arguments[] = {PROGRAM_NAME, nullptr};
  // _Fork, unlike fork, runs no fork handlers, which could take locks that the dying process holds.
  // The child only replaces itself with a fresh copy of the program: /proc/self/exe names the file
  // that is running even after an update has replaced it on disk.
  const pid_t child = ::_Fork();
  if (child == 0) {
    ::execve("/proc/self/exe", arguments, crash_environment.data());
    ::_exit(127);
  }
  if (child < 0) return;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

bool started_as_crash_report() {
  const char* mark = std::getenv(CRASH_REPORT_MARK);
  if (mark == nullptr) return false;
  const bool asked = std::string_view(mark) == std::to_string(::getppid());
  ::unsetenv(CRASH_REPORT_MARK);
  return asked;
}

namespace {

// GTK is started on first use only: most runs never show a dialog. setlocale stays untouched, or
// printf and strtod would follow the user's decimal comma.
bool gtk_ready() {
  static const bool ready = [] {
    gtk_disable_setlocale();
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return ready;
}

// Lets GTK take down the dialog's window before control returns to the SDL loop.
void finish_gtk_events() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Both letter cases of each extension: GTK's patterns are case-sensitive, and cameras write IMG_1.JPG.
GtkFileFilter* make_filter(const FileFilter& filter) {
  GtkFileFilter* gtk_filter = gtk_file_filter_new();
  gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
  for (const std::string& extension : filter.extensions) {
    std::string lower = extension;
    std::string upper = extension;
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
    gtk_file_filter_add_pattern(gtk_filter, ("*." + lower).c_str());
    if (upper != lower) gtk_file_filter_add_pattern(gtk_filter, ("*." + upper).c_str());
  }
  return gtk_filter;
}

std::optional<std::filesystem::path> run_dialog(GtkFileChooserNative* dialog) {
  std::optional<std::filesystem::path> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)); name != nullptr) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  g_object_unref(dialog);
  finish_gtk_events();
  return chosen;
}

void start_in(GtkFileChooserNative* dialog, const std::optional<std::filesystem::path>& start_dir) {
  if (start_dir && !start_dir->empty()) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start_dir->c_str());
  }
}

bool has_extension(const std::filesystem::path& path, const FileFilter& filter) {
  std::string extension = path.extension().string();
  if (extension.size() < 2) return false;
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::ranges::any_of(filter.extensions, [&](const std::string& wanted) {
    std::string lower = wanted;
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension.substr(1) == lower;
  });
}

// The desktop's colour-scheme preference from the settings portal, heard on a thread of its own so
// that a slow or missing session bus never holds up a frame.
class PortalLook {
 public:
  enum State : int { Waiting, NoPreference, Dark, Light, Unavailable };

  explicit PortalLook(void (*wake)()) : wake_(wake) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { run(); });
  }

  ~PortalLook() {
    g_main_loop_quit(loop_);
    g_main_context_wakeup(context_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  State state() const { return state_.load(std::memory_order_acquire); }

 private:
  static constexpr int CALL_TIMEOUT_MS = 1000;

  void run() {
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
      g_clear_error(&error);
      set(Unavailable);
    } else {
      const guint subscription = g_dbus_connection_signal_subscribe(
          bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Settings", "SettingChanged",
          "/org/freedesktop/portal/desktop", "org.freedesktop.appearance", G_DBUS_SIGNAL_FLAGS_NONE, on_changed, this,
          nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
          "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
          G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, &error);
      if (reply == nullptr) {
        g_clear_error(&error);
        set(Unavailable);
      } else {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        set(scheme_state(value));
        g_variant_unref(value);
        g_variant_unref(reply);
        g_main_loop_run(loop_);  // until the destructor quits it; SettingChanged arrives here
      }
      g_dbus_connection_signal_unsubscribe(bus, subscription);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
  }

  // Read wraps the value once more than the signal does; unwrap until the number shows.
  static State scheme_state(GVariant* value) {
    GVariant* current = g_variant_ref(value);
    while (g_variant_is_of_type(current, G_VARIANT_TYPE_VARIANT)) {
      GVariant* inner = g_variant_get_variant(current);
      g_variant_unref(current);
      current = inner;
    }
    State state = NoPreference;
    if (g_variant_is_of_type(current, G_VARIANT_TYPE_UINT32)) {
      const guint32 scheme = g_variant_get_uint32(current);
      state = scheme == 1 ? Dark : scheme == 2 ? Light : NoPreference;
    }
    g_variant_unref(current);
    return state;
  }

  static void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                         gpointer self) {
    const gchar* name_space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    if (std::string_view(key) == "color-scheme") static_cast<PortalLook*>(self)->set(scheme_state(value));
    g_variant_unref(value);
  }

  void set(State state) {
    state_.store(state, std::memory_order_release);
    wake_();
  }

  void (*wake_)();
  std::atomic<State> state_{Waiting};
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

class LinuxPlatform final : public Platform {
 public:
  explicit LinuxPlatform(void (*wake)()) : portal_(wake) {
    // SDL's X11 backend then hands over the raw events, among them the drag-and-drop protocol's
    // messages that tell when a drag enters and leaves the window.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }

  std::optional<std::filesystem::path> open_file_dialog(
      std::string_view title, const FileFilter& filter,
      const std::optional<std::filesystem::path>& start_dir) override {
    if (!gtk_ready()) return std::nullopt;
    const std::string title_text(title);
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title_text.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), make_filter(filter));
    start_in(dialog, start_dir);
    return run_dialog(dialog);
  }

  std::optional<std::filesystem::path> save_file_dialog(
      std::string_view title, std::string_view file_name, const FileFilter& filter,
      const std::optional<std::filesystem::path>& start_dir) override {
    if (!gtk_ready()) return std::nullopt;
    const std::string title_text(title);
    std::string proposal(file_name);
    std::optional<std::filesystem::path> folder = start_dir;
    for (;;) {
      GtkFileChooserNative* dialog =
          gtk_file_chooser_native_new(title_text.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), make_filter(filter));
      gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
      start_in(dialog, folder);
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), proposal.c_str());
      std::optional<std::filesystem::path> chosen = run_dialog(dialog);
      if (!chosen || filter.extensions.empty() || has_extension(*chosen, filter)) return chosen;
      // GTK keeps a typed name as it is. With the extension added the name may hit an existing file
      // that GTK never asked about: then the dialog comes back with the full name, so its own
      // confirmation can ask.
      std::filesystem::path completed = *chosen;
      completed += "." + filter.extensions.front();
      std::error_code error;
      if (!std::filesystem::exists(completed, error)) return completed;
      proposal = completed.filename().string();
      folder = completed.parent_path();
    }
  }

  void open_address(std::string_view address) override {
    // GIO finds the desktop's handler for the scheme and starts it directly, never through a shell.
    const std::string text(address);
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) g_clear_error(&error);
  }

  void show_folder(const std::filesystem::path& folder) override {
    std::error_code ignored;
    if (!std::filesystem::is_directory(folder, ignored)) return;
    // The path as a file: address, escaped by GLib, for the handler of folders.
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(std::filesystem::absolute(folder, ignored).c_str(), nullptr, &error);
    if (uri == nullptr) {
      g_clear_error(&error);
      return;
    }
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) g_clear_error(&error);
    g_free(uri);
  }

  std::optional<bool> prefers_dark() override {
    switch (portal_.state()) {
      case PortalLook::Dark: return true;
      case PortalLook::Light: return false;
      case PortalLook::Waiting: return std::nullopt;
      case PortalLook::NoPreference:
      case PortalLook::Unavailable: break;
    }
    if (!gtk_look_) gtk_look_ = read_gtk_look();
    return *gtk_look_;
  }

  void observe_event(const SDL_Event& event) override {
    if (event.type == SDL_DROPCOMPLETE) {
      hovering_ = false;
      return;
    }
    // Under native Wayland SDL passes no such messages, so no hover is ever seen there.
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr) return;
    const SDL_SysWMmsg& message = *event.syswm.msg;
    if (message.subsystem != SDL_SYSWM_X11) return;
    const XEvent& x_event = message.msg.x11.event;
    if (x_event.type != ClientMessage) return;
    if (xdnd_enter_ == None) {
      Display* display = x_event.xclient.display;
      xdnd_enter_ = XInternAtom(display, "XdndEnter", False);
      xdnd_leave_ = XInternAtom(display, "XdndLeave", False);
      xdnd_drop_ = XInternAtom(display, "XdndDrop", False);
    }
    const Atom type = x_event.xclient.message_type;
    if (type == xdnd_enter_) hovering_ = true;
    if (type == xdnd_leave_ || type == xdnd_drop_) hovering_ = false;
  }

  bool files_hovering() const override { return hovering_; }

 private:
  // GTK's own dark setting, or a theme whose name says it is dark; light when GTK cannot start.
  static std::optional<bool> read_gtk_look() {
    if (!gtk_ready()) return std::nullopt;
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return std::nullopt;
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
    bool dark = prefer_dark != FALSE;
    if (theme != nullptr) {
      std::string name(theme);
      g_free(theme);
      std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
      dark = dark || name.ends_with("-dark");
    }
    return dark;
  }

  PortalLook portal_;
  std::optional<std::optional<bool>> gtk_look_;
  bool hovering_ = false;
  Atom xdnd_enter_ = None;
  Atom xdnd_leave_ = None;
  Atom xdnd_drop_ = None;
};

}  // namespace

std::unique_ptr<Platform> make_platform(void (*wake)()) { return std::make_unique<LinuxPlatform>(wake); }

}  // namespace tavimoro::platform
