/*
 * Finds the faces in an RGB photo and derives first top and chin marks from the largest. The photo
 * is planned down to detection size, turned grey and searched, and the boxes are scaled back to
 * photo pixels and sorted by area. marks_for_faces relies on that order, as it reads only the
 * first box, and falls back to fixed fractions of the photo when there is none. The shorter
 * overloads supply a worker pool or an empty grey image and pass the call on.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include "tavimoro/assets.h"
#include "tavimoro/face.h"
#include "tavimoro/resize.h"

namespace tavimoro {
namespace {

constexpr std::int32_t MIN_FACE_DIVISOR = 12;
constexpr std::int32_t MIN_FACE_HIGHEST = 200;
constexpr float SCORE_THRESHOLD = 2.0f;
constexpr float PYRAMID_FACTOR = 0.8f;
constexpr std::int32_t WINDOW_STEP = 4;
// Both factors are box heights measured from the box's top edge. A box at y = 200 with h = 100
// puts the top mark at 150 and the chin at 316, slightly below the box.
constexpr float HEAD_ABOVE_BOX = 0.5f;
constexpr float CHIN_BELOW_TOP = 1.16f;
constexpr float FALLBACK_TOP = 0.18f;
constexpr float FALLBACK_CHIN = 0.63f;

// side * 1000 / longer in double, so that exact halves round away from zero as they should.
std::uint32_t reduced_side(std::uint32_t side, std::uint32_t longer) {
  const double scaled = std::round(static_cast<double>(side) * DETECT_MAX_SIDE / static_cast<double>(longer));
  // A very thin photo could round to nothing: 1 x 5000 gives 0.2, so the side is held at 1.
  return std::max(1u, static_cast<std::uint32_t>(scaled));
}

}  // namespace

GrayImage to_gray709(const RgbImage& image) {
  // The product is taken in size_t, so large sides do not wrap in 32 bits. A mismatch yields an
  // empty image instead of reading past the buffer.
  if (image.pixels.size() != std::size_t{image.width} * image.height * 3) return {};
  GrayImage gray(image.width, image.height);
  const std::size_t count = gray.pixels.size();
  const std::uint8_t* rgb = image.pixels.data();
  for (std::size_t i = 0; i < count; ++i, rgb += 3) {
    gray.pixels[i] = gray709(rgb[0], rgb[1], rgb[2]);
  }
  return gray;
}

// Chooses the search size and smallest face. A 4000 x 3000 photo gets factor 0.25, size 1000 x 750
// and a smallest face of 750 / 12 = 62 before clamping. Smaller photos keep their size and factor
// 1.
DetectionPlan plan_detection(std::uint32_t width, std::uint32_t height) {
  DetectionPlan plan{width, height, 1.0f, face::Detector::MIN_FACE_LOWEST};
  const std::uint32_t longer = std::max(width, height);
  if (longer > DETECT_MAX_SIDE) {
    plan.factor = static_cast<float>(DETECT_MAX_SIDE) / static_cast<float>(longer);
    plan.width = reduced_side(width, longer);
    plan.height = reduced_side(height, longer);
  }
  const auto shorter = static_cast<std::int32_t>(std::min(plan.width, plan.height));
  plan.min_face = std::clamp(shorter / MIN_FACE_DIVISOR, face::Detector::MIN_FACE_LOWEST, MIN_FACE_HIGHEST);
  return plan;
}

// Divides by the plan's factor to return to photo pixels: x = 50 at factor 0.25 becomes 200.
std::vector<FaceBox> faces_in_photo(std::span<const face::Detection> detections, float factor) {
  std::vector<FaceBox> faces;
  faces.reserve(detections.size());
  for (const face::Detection& d : detections) {
    faces.push_back({static_cast<float>(d.x) / factor, static_cast<float>(d.y) / factor,
                     static_cast<float>(d.w) / factor, static_cast<float>(d.h) / factor, static_cast<float>(d.score)});
  }
  // Largest area first. The stable sort leaves boxes of equal area in the detector's order.
  std::stable_sort(faces.begin(), faces.end(),
                   [](const FaceBox& a, const FaceBox& b) { return a.w * a.h > b.w * b.h; });
  return faces;
}

std::vector<FaceBox> find_faces(const RgbImage& image) {
  Workers workers;
  return find_faces(image, workers);
}

std::vector<FaceBox> find_faces(const RgbImage& image, Workers& workers) {
  return find_faces(image, workers, GrayImage());
}

// A caller that already has the grey reduction can pass it in. It is used only if its size matches
// the plan exactly; otherwise the image is made here.
std::vector<FaceBox> find_faces(const RgbImage& image, Workers& workers, const GrayImage& reduced) {
  // The embedded model is checked when it is built in, so this only fails on a broken build.
  if (image.width < 2 || image.height < 2) return {};
  if (image.pixels.size() != std::size_t{image.width} * image.height * 3) return {};
  // The model is parsed once; each search takes a copy that shares it and sets its own settings.
  static const std::expected<face::Detector, std::string> parsed = face::Detector::create(assets::face_model());
  if (!parsed) return {};
  // The settings go on this copy, so simultaneous searches do not disturb one another through the
  // static detector.
  std::optional<face::Detector> detector(*parsed);
  const DetectionPlan plan = plan_detection(image.width, image.height);
  detector->set_min_face_size(plan.min_face);
  detector->set_score_threshold(SCORE_THRESHOLD);
  detector->set_pyramid_scale_factor(PYRAMID_FACTOR);
  detector->set_window_step(WINDOW_STEP, WINDOW_STEP);

  // A reduced photo never has a full-size grey copy: the reduction turns each row grey as it goes.
  const bool ready = reduced.width == plan.width && reduced.height == plan.height &&
                     reduced.pixels.size() == std::size_t{plan.width} * plan.height;
  GrayImage made;
  if (!ready)
    made = plan.factor < 1.0f ? resize_triangle_gray709(image, plan.width, plan.height, workers) : to_gray709(image);
  const std::vector<face::Detection> detections = detector->detect(ready ? reduced : made, workers);
  return faces_in_photo(detections, plan.factor);
}

// face_count tells the two outcomes apart: 0 means the marks are the centred fallback. Otherwise
// it counts all the faces, though only the first shapes the marks.
FaceResult marks_for_faces(std::span<const FaceBox> faces, std::uint32_t width, std::uint32_t height) {
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  FaceResult result;
  result.face_count = static_cast<std::uint32_t>(faces.size());
  if (faces.empty()) {
    result.marks.top = {w * 0.5f, h * FALLBACK_TOP};
    result.marks.chin = {w * 0.5f, h * FALLBACK_CHIN};
    return result;
  }
  const FaceBox& b = faces.front();
  // One shared x, so the first proposal never carries a tilt.
  const float x = std::clamp(b.x + b.w * 0.5f, 0.0f, w);
  // normalize_marks clamps both points into the photo and keeps them MIN_MARK_GAP apart.
  result.marks = normalize_marks({{x, b.y - HEAD_ABOVE_BOX * b.h}, {x, b.y + CHIN_BELOW_TOP * b.h}}, width, height);
  return result;
}

FaceResult first_marks(const RgbImage& image) {
  Workers workers;
  return first_marks(image, workers);
}

FaceResult first_marks(const RgbImage& image, Workers& workers) { return first_marks(image, workers, GrayImage()); }

FaceResult first_marks(const RgbImage& image, Workers& workers, const GrayImage& reduced) {
  const std::vector<FaceBox> faces = find_faces(image, workers, reduced);
  return marks_for_faces(faces, image.width, image.height);
}

}  // namespace tavimoro
