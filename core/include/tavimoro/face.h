#pragma once
// Face finding and the first handles: where the detector looks, and where the two dots go.
#include <cstdint>
#include <span>
#include <vector>

#include "tavimoro/face_detector.h"
#include "tavimoro/geom.h"
#include "tavimoro/image.h"

namespace tavimoro {

inline constexpr std::uint32_t DETECT_MAX_SIDE = 1000;

// A detected face in source pixels of the decoded photo.
struct FaceBox {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  float score = 0;
};

struct FaceResult {
  HeadMarks marks;
  std::uint32_t face_count = 0;
};

// The image the detector searches: the photo reduced by `factor` to width x height, searched
// for faces at least min_face pixels wide.
struct DetectionPlan {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float factor = 1;
  std::int32_t min_face = face::Detector::MIN_FACE_LOWEST;
};

// gray = floor((2126 R + 7152 G + 722 B) / 10000), in integers.
GrayImage to_gray709(const RgbImage& image);

// Reduction so that the longer side is at most DETECT_MAX_SIDE, and the minimum face size of one
// twelfth of the reduced shorter side, kept within 20 to 200 px.
DetectionPlan plan_detection(std::uint32_t width, std::uint32_t height);

// Detections in the reduced image mapped back by 1 / factor, largest area first; equal areas keep
// the detector's order.
std::vector<FaceBox> faces_in_photo(std::span<const face::Detection> detections, float factor);

// On default_worker_count() threads of its own, or on the given ones.
std::vector<FaceBox> find_faces(const RgbImage& image);
std::vector<FaceBox> find_faces(const RgbImage& image, Workers& workers);

// Handles from the largest face: half a box height above it and 0.16 heights below it, on the
// box's centre line; without a face at 18 % and 63 % of the height on the photo's centre line.
FaceResult marks_for_faces(std::span<const FaceBox> faces, std::uint32_t width, std::uint32_t height);

// The same with the grey image the detector searches already made (LoadedPhoto::face_gray): used
// when its size is the plan's for the image, made from the image otherwise (so an empty one is fine).
std::vector<FaceBox> find_faces(const RgbImage& image, Workers& workers, const GrayImage& reduced);

FaceResult first_marks(const RgbImage& image);
FaceResult first_marks(const RgbImage& image, Workers& workers);
FaceResult first_marks(const RgbImage& image, Workers& workers, const GrayImage& reduced);

}  // namespace tavimoro
