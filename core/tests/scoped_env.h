#pragma once
// Test helper: sets (or, for nullptr, removes) an environment variable and restores the old value.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tavimoro {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  // A folder as the value, in UTF-8.
  ScopedEnv(const char* name, const std::filesystem::path& value) : ScopedEnv(name, utf8(value).c_str()) {}
  ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const char* value) {
#ifdef _WIN32
    // The wide environment, which the program reads; an empty value removes the variable there.
    const std::filesystem::path wide_value = std::filesystem::path(std::u8string(
        reinterpret_cast<const char8_t*>(value ? value : ""),
        reinterpret_cast<const char8_t*>(value ? value : "") + std::char_traits<char>::length(value ? value : "")));
    const std::wstring wide_name(name_, name_ + std::char_traits<char>::length(name_));
    ::_wputenv_s(wide_name.c_str(), wide_value.c_str());
#else
    if (value) {
      ::setenv(name_, value, 1);
    } else {
      ::unsetenv(name_);
    }
#endif
  }

  static std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  }

  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace tavimoro
