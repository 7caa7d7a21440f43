#include "i18n/lang.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "tavimoro/utf8.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tavimoro {
namespace {

std::optional<Lang> lang_from_prefix(std::string_view two) {
  for (const LangInfo& info : LANGS) {
    if (info.code == two) return info.lang;
  }
  return std::nullopt;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string> unicode_env(const char* name) {
#ifdef _WIN32
  // The narrow environment comes in the ANSI code page, which cannot hold every user's folder name; the
  // wide one holds it as it is. A value that is not valid UTF-16 counts as unset, as one that is not
  // valid UTF-8 does elsewhere.
  const std::wstring wide_name(name, name + std::char_traits<char>::length(name));  // names are ASCII
  const wchar_t* value = ::_wgetenv(wide_name.c_str());
  if (value == nullptr) return std::nullopt;
  const int length = static_cast<int>(std::char_traits<wchar_t>::length(value));
  if (length == 0) return std::string();
  const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value, length, text.data(), bytes, nullptr, nullptr);
  return text;
#else
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
#endif
}

std::string_view lang_id(Lang lang) { return lang_info(lang).id; }

std::string lang_codes(std::string_view separator) {
  std::string codes;
  for (const LangInfo& info : LANGS) {
    if (!codes.empty()) codes += separator;
    codes += info.code;
  }
  return codes;
}

std::optional<Lang> lang_from_id(std::string_view id) {
  for (Lang lang : ALL_LANGS) {
    if (lang_id(lang) == id) return lang;
  }
  return std::nullopt;
}

Lang lang_from_primary_language(unsigned primary) {
  // A whole language identifier (0x0407 for de-DE) maps by its primary part too.
  for (const LangInfo& info : LANGS) {
    if (info.windows_primary == (primary & 0x3FF)) return info.lang;
  }
  return Lang::En;
}

Lang lang_from_locale_name(std::string_view locale) {
  if (locale.size() < 2) return Lang::En;
  const std::string two{ascii_lower(locale[0]), ascii_lower(locale[1])};
  if (locale.size() > 2 && std::isalpha(static_cast<unsigned char>(locale[2]))) return Lang::En;
  return lang_from_prefix(two).value_or(Lang::En);
}

Lang detect_lang(const std::function<Lang()>& os_language) {
  std::string value = unicode_env("LANG").or_else([] { return unicode_env("LC_ALL"); }).value_or("");
  for (char& c : value) c = ascii_lower(c);
  // The first two characters must be one byte each.
  if (value.size() >= 2 && first_code_points(value, 2).size() == 2) {
    if (auto lang = lang_from_prefix(std::string_view(value).substr(0, 2))) return *lang;
  }
  return os_language();
}

}  // namespace tavimoro
