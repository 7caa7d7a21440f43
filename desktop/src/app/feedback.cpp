#include <string>
#include <string_view>

#include "app/actions.h"
#include "build_settings.h"
#include "tavimoro/version.h"

namespace tavimoro {
namespace {

// Only the three characters the subject can hold that a mail program would misread; the rest stays.
std::string encode_subject(std::string_view subject) {
  std::string encoded;
  for (const char c : subject) {
    switch (c) {
      case ' ': encoded += "%20"; break;
      case ':': encoded += "%3A"; break;
      case '\'': encoded += "%27"; break;
      default: encoded += c;
    }
  }
  return encoded;
}

}  // namespace

void send_feedback(Gui& gui, bool liked) {
  // English whatever the interface speaks: the words are for the people who read the mail.
  std::string subject = "Tavimoro " + std::string(VERSION) + " feedback: ";
  subject += liked ? "I like it" : "Something's wrong";
  // Without a mail program the platform drops the address silently: there is nobody to tell.
  gui.platform.open_address("mailto:" + std::string(FEEDBACK_ADDRESS) + "?subject=" + encode_subject(subject));
}

}  // namespace tavimoro
