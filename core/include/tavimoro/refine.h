#pragma once
// Handles found in the photo: the top of the hair and the bottom of the chin, searched around the
// largest face, for photos that are finished without anybody dragging the handles into place.
#include <cstdint>
#include <span>
#include <string_view>

#include "tavimoro/face.h"
#include "tavimoro/geom.h"
#include "tavimoro/image.h"

namespace tavimoro {

// Which rule placed a handle: the face box's proportions, or the edge found in the photo.
enum class HandleRule : std::uint8_t { Box, Refined };

// "box", "refined".
std::string_view handle_rule_name(HandleRule rule);

struct RefinedMarks {
  HeadMarks marks;
  HandleRule top = HandleRule::Box;
  HandleRule chin = HandleRule::Box;
  // Whether the photo shows a head around the face box: the top of the hair against the background
  // above it, or a jaw over its shadow below it. Without either both handles keep the box rule.
  bool head_found = false;
};

// `proposal` is what the box rule gives for `face`. Each handle moves only when its edge is found
// with confidence, both at the proposal's x: the top where the hair ends and a background seen
// elsewhere in the photo (its upper corners, beside the top of the head) begins, past light and
// shade on the wall; the chin where the jaw falls into the shadow under it, the lowest of the deep
// falls under a face-coloured row. Nothing moves around a box without two eyes. A handle whose
// edge is not clear (a busy background, hair reaching the photo's top, no chin edge) keeps its
// proposal. Works on a reduced copy of a few strips of the photo, so the cost hardly grows with
// its size.
RefinedMarks refine_marks(const RgbImage& image, const FaceBox& face, HeadMarks proposal);

// The box rule of marks_for_faces, then the refinement for the largest face; when no head shows
// around it, a smaller face around which both ends of a head show gives the handles instead.
// Without a face the fallback handles, both by the box rule.
RefinedMarks refined_marks_for_faces(const RgbImage& image, std::span<const FaceBox> faces);

}  // namespace tavimoro
