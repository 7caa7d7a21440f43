#pragma once
// What the photo job hands back to the frame loop: the decoded photo and its first handles, or a
// sentence for the user.
#include <cstdint>
#include <string>
#include <variant>

#include "tavimoro/geom.h"
#include "tavimoro/image.h"
#include "tavimoro/photo_load.h"

namespace tavimoro {

struct PhotoReady {
  LoadedPhoto photo;
  RgbImage display;
  std::string stem;
  HeadMarks marks;
  std::uint32_t face_count = 0;
};

// A finished, user-facing sentence.
struct PhotoFailed {
  std::string text;
};

struct PhotoMessage {
  std::variant<PhotoReady, PhotoFailed> result;
};

}  // namespace tavimoro
