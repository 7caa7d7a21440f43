/*
 * Tests how the two head handles move from the places the face box suggests to the hair and chin
 * seen in the photo. A Scene describes a synthetic portrait; face_box derives the detector's box
 * from it and draw paints it, so the true crown and chin are known exactly. The box rule's marks
 * are computed first and passed on with the box, and the refined marks are then compared with the
 * truth or with that rule. Errors are vertical distances divided by the head height, so photos of
 * different sizes compare. The labelled portrait tests run the real detector and are skipped
 * unless TAVIMORO_FIXTURES is set.
 */
#include "tavimoro/refine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tavimoro/photo_load.h"
#include "tavimoro/resize.h"
#include "tavimoro/specs.h"

namespace tavimoro {
namespace {

using Rgb = std::array<int, 3>;

// Gradient: the wall darkens down the photo. Halo: it is darker close around the head, as with a
// shadow cast on it from the front.
enum class Backdrop { Plain, Gradient, Halo, Busy };

// A head drawn with known crown and chin: a hair cap, a face oval over it whose lowest point is the
// chin, a neck in the jaw's shadow and shoulders, on a wall.
struct Scene {
  // Has no default, so each scene must set it before a test passes it to SCOPED_TRACE or printf.
  const char* name;
  std::uint32_t width = 600;
  std::uint32_t height = 800;
  // Crown and chin are heights in pixels from the photo's top edge. A negative crown puts the top
  // of the hair outside the photo.
  float crown = 200;
  float chin = 560;
  Backdrop backdrop = Backdrop::Plain;
  Rgb wall{236, 234, 229};
  Rgb hair{58, 40, 30};
  float hair_width = 1.0f;  // of the face's, at the temples
  Rgb skin{214, 160, 132};
  bool chin_shadow = true;
  bool chin_front_shade = false;  // a darker band across the chin above its edge (stubble, a dimple)
  float box_offset = 0.0f;        // where the detector puts its box, in box heights from the usual place
  float box_shift = 0.0f;         // and sideways, in box widths
};

constexpr float BOX_PER_HEAD = 1.55f;  // head height over face box height, about as the detector gives
// Distance from the crown down to the top of the box, in box heights.
constexpr float CROWN_ABOVE_BOX = 0.42f;

// Works back from the known head to a square box centred on it. The default scene has a head of
// 560 - 200 = 360 pixels, so the box measures 360 / 1.55, about 232, and its top lies at 200 +
// 0.42 * 232, about 298. A positive box_offset moves it down, a positive box_shift to the right.
FaceBox face_box(const Scene& s) {
  const float h = (s.chin - s.crown) / BOX_PER_HEAD;
  const float x = s.width * 0.5f + s.box_shift * h;
  return {x - h * 0.5f, s.crown + (CROWN_ABOVE_BOX + s.box_offset) * h, h, h, 20.0f};
}

// The outline itself counts as inside. The lowest point is at cy + ry, which is why draw can place
// the face by its chin and the hair by its crown.
bool in_ellipse(float x, float y, float cx, float cy, float rx, float ry) {
  const float dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1.0f;
}

// Paints pixel by pixel from back to front: wall, jacket, neck, hair, face. A later layer
// overwrites an earlier one, so the order of the tests in the loop decides what hides what. The
// random seeds are fixed, so equal scenes give equal pixels.
RgbImage draw(const Scene& s) {
  RgbImage image(s.width, s.height);
  std::mt19937 random(11);
  std::uniform_int_distribution<int> noise(-5, 5);
  const float head = s.chin - s.crown;
  const float cx = s.width * 0.5f;
  // The centre is set back from the chin by the vertical radius, so the oval ends exactly at
  // s.chin. In the default scene it spans heights 272 to 560, which leaves 72 pixels of hair above
  // the forehead.
  const float face_rx = 0.31f * head, face_ry = 0.40f * head, face_cy = s.chin - face_ry;
  // The cap starts exactly at the crown. At a hair_width of 1 its radius is already 12% more than
  // the face's, so hair shows on both sides.
  const float hair_rx = face_rx * 1.12f * s.hair_width, hair_ry = 0.42f * head, hair_cy = s.crown + hair_ry;
  // The busy scene: blocks of unrelated colours about a third of the head high.
  const float block = head * 0.35f;
  std::vector<Rgb> blocks;
  // A generator of its own keeps the block colours independent of the pixel noise.
  std::mt19937 block_random(5);
  std::uniform_int_distribution<int> any(20, 235);
  for (int i = 0; i < 4096; ++i) blocks.push_back({any(block_random), any(block_random), any(block_random)});
  for (std::uint32_t py = 0; py < s.height; ++py) {
    for (std::uint32_t px = 0; px < s.width; ++px) {
      // Pixel centres, so shapes are sampled symmetrically about the middle of the photo.
      const float x = px + 0.5f, y = py + 0.5f;
      Rgb c = s.wall;
      if (s.backdrop == Backdrop::Gradient) {
        // Nothing at the top edge, rising to nearly 40 levels at the bottom.
        const float fall = 40.0f * y / s.height;
        c = {static_cast<int>(c[0] - fall), static_cast<int>(c[1] - fall), static_cast<int>(c[2] - fall)};
      } else if (s.backdrop == Backdrop::Halo) {
        // Distance from the middle of the head, scaled so that 1 is an ellipse slightly larger
        // than the head. The full 60 levels are taken off up to 1.1 and none from 1.5 on. In the
        // default scene the wall just above the crown lies at about 0.82, so it is fully darkened,
        // and the shadow fades out between heights 144 and 65.
        const float r = std::hypot((x - cx) / (0.5f * head), (y - (s.crown + 0.45f * head)) / (0.55f * head));
        const float fall = 60.0f * std::clamp((1.5f - r) / 0.4f, 0.0f, 1.0f);
        c = {static_cast<int>(c[0] - fall), static_cast<int>(c[1] - fall), static_cast<int>(c[2] - fall)};
      } else if (s.backdrop == Backdrop::Busy) {
        // For a head of 360 pixels a block is 126 wide and about 88 high. Horizontal neighbours
        // are 31 entries apart in the colour list and vertical ones 17, so neighbours take
        // different entries.
        const int bx = static_cast<int>(x / block), by = static_cast<int>(y / (block * 0.7f));
        c = blocks[static_cast<std::size_t>(bx * 31 + by * 17) % blocks.size()];
      }
      if (y > s.chin + 0.32f * head && std::abs(x - cx) < 0.8f * head) c = {40, 52, 90};  // jacket
      // Starts a fifth of the head above the chin so that no wall shows beside the narrowing jaw.
      // The face is painted later and covers the part that overlaps it.
      if (y > s.chin - 0.2f * head && std::abs(x - cx) < 0.17f * head) {
        // The neck, darkest right under the jaw when the light comes from above.
        const float under = (y - s.chin) / head;
        // This is what makes the chin visible as an edge: red falls from 214 on the default skin
        // to 96 in the band just under it, which is 7% of the head high. With chin_shadow off the
        // neck has exactly the colour of the face and only noise separates them.
        const float shade = !s.chin_shadow ? 1.0f : under < 0 ? 0.8f : under < 0.07f ? 0.45f : 0.75f;
        for (int k = 0; k < 3; ++k) c[k] = static_cast<int>(s.skin[k] * shade);
      }
      // Cut off at the middle of the face, so the cap does not run down beside the jaw.
      if (in_ellipse(x, y, cx, hair_cy, hair_rx, hair_ry) && y < face_cy) c = s.hair;
      if (in_ellipse(x, y, cx, face_cy, face_rx, face_ry)) {
        c = s.skin;
        // Height within the head, 0 at the crown and 1 at the chin.
        const float fy = (y - s.crown) / head;
        // Eyes and mouth, darker than the skin.
        if (std::abs(fy - 0.45f) < 0.02f && std::abs(std::abs(x - cx) - 0.11f * head) < 0.05f * head) c = {60, 45, 40};
        // The mouth, like the eyes, puts an edge inside the face that must not be taken for the
        // chin.
        if (std::abs(fy - 0.78f) < 0.015f && std::abs(x - cx) < 0.08f * head) c = {150, 70, 70};
        // A false edge close to the true one: in a head of 360 pixels the band covers roughly 328
        // to 342 below the crown, while the chin is at 360.
        if (s.chin_front_shade && fy > 0.91f && fy < 0.95f) {
          for (int k = 0; k < 3; ++k) c[k] = static_cast<int>(c[k] * 0.85f);
        }
      }
      std::uint8_t* p = image.row(py) + std::size_t{px} * 3;
      // One value for all three channels, so the noise changes brightness and not hue.
      const int n = noise(random);
      // The clamp must come before the cast. Random hair can have a channel of 3, and noise of -5
      // would make it -2, which wraps to 254 as a byte.
      for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::clamp(c[k] + n, 0, 255));
    }
  }
  return image;
}

// Hands over a single box as a list of one, so the rule has no other face to choose from.
HeadMarks box_rule(const RgbImage& image, const FaceBox& box) {
  return marks_for_faces(std::span(&box, 1), image.width, image.height).marks;
}

// Each scene changes one or a few things from the defaults: contrast, size, backdrop or where the
// box falls. Both handles must be found and lie within 3% of the head height, about 11 pixels for
// a head of 360.
TEST(RefineMarks, DrawnHeadsGetHandlesOnTheHairAndTheChin) {
  std::vector<Scene> scenes(11);
  scenes[0].name = "short dark hair, off-white wall";
  scenes[1] = {.name = "big hair, box low on the face", .crown = 150, .hair_width = 1.3f, .box_offset = 0.1f};
  scenes[2] = {.name = "blond hair, pale wall", .wall = {228, 230, 232}, .hair = {196, 160, 100}};
  scenes[3] = {.name = "bald head on a blue-grey wall", .wall = {150, 170, 190}, .hair = {214, 160, 132}};
  scenes[4] = {.name = "wall darkening downwards", .backdrop = Backdrop::Gradient, .box_offset = -0.1f};
  scenes[5] = {.name = "little room above the head", .crown = 40, .chin = 470};
  scenes[6] = {.name = "grey hair, white wall", .wall = {245, 245, 245}, .hair = {150, 150, 155}};
  scenes[7] = {.name = "large photo", .width = 1500, .height = 2000, .crown = 420, .chin = 1380};
  scenes[8] = {.name = "dark skin, black hair", .hair = {25, 22, 22}, .skin = {120, 80, 60}};
  scenes[9] = {.name = "shadow on the wall around the head", .backdrop = Backdrop::Halo};
  scenes[10] = {.name = "shaded band across the chin", .chin_front_shade = true};
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    const RgbImage image = draw(scene);
    const FaceBox box = face_box(scene);
    const HeadMarks rule = box_rule(image, box);
    const RefinedMarks refined = refine_marks(image, box, rule);
    const float head = scene.chin - scene.crown;
    std::printf("%-34s top %+6.1f%% -> %+5.1f%%   chin %+6.1f%% -> %+5.1f%%\n", scene.name,
                100 * (scene.crown - rule.top.y) / head, 100 * (scene.crown - refined.marks.top.y) / head,
                100 * (rule.chin.y - scene.chin) / head, 100 * (refined.marks.chin.y - scene.chin) / head);
    // Checked apart from the distance, since a box rule that happens to land close would otherwise
    // pass as a refinement.
    EXPECT_EQ(refined.top, HandleRule::Refined);
    EXPECT_EQ(refined.chin, HandleRule::Refined);
    EXPECT_NEAR(refined.marks.top.y, scene.crown, 0.03f * head);
    EXPECT_NEAR(refined.marks.chin.y, scene.chin, 0.03f * head);
    // Refinement moves the handles only up or down, so the horizontal places must be exactly those
    // of the rule.
    EXPECT_EQ(refined.marks.top.x, rule.top.x);
    EXPECT_EQ(refined.marks.chin.x, rule.chin.x);
  }
}

// Takes a copy, so sorting leaves the caller's list in its order. An even count gives the mean of
// the middle two: 1, 2, 4, 9 gives 3. The list must not be empty.
float median(std::vector<float> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) * 0.5f;
}

// Heads drawn at random: walls, hair, skin, head sizes and room above the head, and the box off
// its usual place as the detector puts it. Errors in shares of the head height.
TEST(RefineMarks, RandomDrawnHeadsLandCloserThanTheBoxRule) {
  // One generator with a fixed seed feeds every choice below, so the run repeats exactly. Adding,
  // removing or reordering a draw changes all the scenes that follow.
  std::mt19937 random(2024);
  const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
  // A near-grey: green takes the base, while red and blue each differ from it by up to 12.
  const auto shade = [&](int low, int high) {
    const int base = std::uniform_int_distribution<int>(low, high)(random);
    std::uniform_int_distribution<int> tint(-12, 12);
    const int red = base + tint(random);
    return Rgb{red, base, base + tint(random)};
  };
  std::vector<float> rule_top, rule_chin, top, chin;
  int refined_tops = 0, refined_chins = 0;
  constexpr int COUNT = 40;
  for (int i = 0; i < COUNT; ++i) {
    Scene scene{.name = "random"};
    const float head = uniform(300, 520);
    scene.crown = uniform(30, 760 - head - 0.45f * head);
    scene.chin = scene.crown + head;
    // Every fourth head, ten of the forty, gets the darkening wall.
    scene.backdrop = i % 4 == 3 ? Backdrop::Gradient : Backdrop::Plain;
    scene.wall = shade(150, 245);
    const float hue = uniform(0, 1);
    // About 60% dark, 20% blond and 20% grey. Only the branch taken draws from the generator, so
    // the number of draws differs between heads.
    scene.hair = hue < 0.6f ? shade(15, 90) : hue < 0.8f ? Rgb{190, 150, 90} : shade(120, 170);
    scene.hair_width = uniform(0.95f, 1.35f);
    const int tone = std::uniform_int_distribution<int>(0, 2)(random);
    scene.skin = tone == 0 ? Rgb{225, 175, 150} : tone == 1 ? Rgb{190, 135, 100} : Rgb{120, 80, 60};
    scene.box_offset = uniform(-0.12f, 0.12f);
    scene.box_shift = uniform(-0.06f, 0.06f);
    const RgbImage image = draw(scene);
    const FaceBox box = face_box(scene);
    const HeadMarks rule = box_rule(image, box);
    const RefinedMarks refined = refine_marks(image, box, rule);
    rule_top.push_back(std::abs(scene.crown - rule.top.y) / head);
    rule_chin.push_back(std::abs(rule.chin.y - scene.chin) / head);
    top.push_back(std::abs(scene.crown - refined.marks.top.y) / head);
    chin.push_back(std::abs(refined.marks.chin.y - scene.chin) / head);
    // The comparison adds 1 or 0. These counts are printed for reading and no bound is set on
    // them.
    refined_tops += refined.top == HandleRule::Refined;
    refined_chins += refined.chin == HandleRule::Refined;
  }
  // Dereferences the result directly, so the list must hold at least one value.
  const auto worst = [](const std::vector<float>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf("%d drawn heads     median |top|  worst |top|  median |chin|  worst |chin|  refined top/chin\n", COUNT);
  std::printf("box rule          %11.1f%% %11.1f%% %13.1f%% %12.1f%%\n", 100 * median(rule_top), 100 * worst(rule_top),
              100 * median(rule_chin), 100 * worst(rule_chin));
  std::printf("refined           %11.1f%% %11.1f%% %13.1f%% %12.1f%%  %d/%d\n", 100 * median(top), 100 * worst(top),
              100 * median(chin), 100 * worst(chin), refined_tops, refined_chins);
  // The bounds apply to the refined errors alone; the box rule's figures are printed beside them
  // for comparison.
  EXPECT_LE(median(top), 0.03f);
  EXPECT_LE(worst(top), 0.08f);
  EXPECT_LE(median(chin), 0.03f);
  EXPECT_LE(worst(chin), 0.08f);
}

// The two handles are judged separately, so losing one edge must not cost the other. A busy wall
// spoils the outline of the hair but not the shadow under the chin, and a chin without shadow
// leaves the crown as clear as before.
TEST(RefineMarks, KeepsTheBoxRuleForAHandleWhoseEdgeIsNotClear) {
  // A scene with the rule that must end up deciding each handle.
  struct Case {
    Scene scene;
    HandleRule top;
    HandleRule chin;
  };
  const Case cases[] = {
      {{.name = "busy background", .backdrop = Backdrop::Busy}, HandleRule::Box, HandleRule::Refined},
      {{.name = "hair reaching the top edge", .crown = -40, .chin = 420}, HandleRule::Box, HandleRule::Refined},
      {{.name = "no shadow under the chin", .chin_shadow = false}, HandleRule::Refined, HandleRule::Box},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene.name);
    const RgbImage image = draw(c.scene);
    const FaceBox box = face_box(c.scene);
    const HeadMarks rule = box_rule(image, box);
    const RefinedMarks refined = refine_marks(image, box, rule);
    EXPECT_EQ(refined.top, c.top);
    EXPECT_EQ(refined.chin, c.chin);
    if (c.top == HandleRule::Box) {
      // Exact equality: a handle left to the box rule must be passed through unchanged, not moved
      // a little.
      EXPECT_EQ(refined.marks.top.y, rule.top.y);
    }
    if (c.chin == HandleRule::Box) {
      EXPECT_EQ(refined.marks.chin.y, rule.chin.y);
    }
  }
}

// Boxes the detector can put where there is no head: on the wall, the clothes, a busy backdrop.
TEST(RefineMarks, SaysSoAndKeepsTheBoxRuleAroundABoxWithNoHead) {
  struct Case {
    const char* name;
    Backdrop backdrop;
    FaceBox box;
  };
  // All three lie clear of the drawn head. The default hair begins at height 200 and about x 175:
  // the first box ends at height 160, the third at x 160, and the second starts below the chin at
  // 560.
  const Case cases[] = {
      {"on the plain wall", Backdrop::Plain, {20, 40, 120, 120, 5}},
      {"on the jacket", Backdrop::Plain, {120, 640, 140, 140, 5}},
      {"on a busy backdrop", Backdrop::Busy, {10, 200, 150, 150, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The photo still contains a head elsewhere, so the refinement must judge the surroundings of
    // the given box and not wander to that head.
    const RgbImage image = draw({.name = c.name, .backdrop = c.backdrop});
    const HeadMarks rule = box_rule(image, c.box);
    const RefinedMarks refined = refine_marks(image, c.box, rule);
    EXPECT_FALSE(refined.head_found);
    EXPECT_EQ(refined.top, HandleRule::Box);
    EXPECT_EQ(refined.chin, HandleRule::Box);
    EXPECT_EQ(refined.marks.top.y, rule.top.y);
    EXPECT_EQ(refined.marks.chin.y, rule.chin.y);
  }
}

// The largest box on the jacket, a smaller one on the face: the handles go on the head.
TEST(RefineMarks, ALargerBoxWithNoHeadGivesWayToTheFace) {
  const Scene scene{.name = "face and jacket"};
  const RgbImage image = draw(scene);
  const FaceBox faces[] = {{100, 630, 170, 170, 3}, face_box(scene)};
  const RefinedMarks refined = refined_marks_for_faces(image, faces);
  const float head = scene.chin - scene.crown;
  EXPECT_TRUE(refined.head_found);
  EXPECT_NEAR(refined.marks.top.y, scene.crown, 0.03f * head);
  EXPECT_NEAR(refined.marks.chin.y, scene.chin, 0.03f * head);
  // Shows which box was used: the face is centred at x 300, the jacket box at 185.
  EXPECT_NEAR(refined.marks.top.x, scene.width * 0.5f, 1.0f);
}

TEST(RefineMarks, WithoutAFaceBothHandlesFollowTheBoxRule) {
  const RgbImage image = draw({.name = "no face"});
  // An empty list of faces is valid input. The result must match what marks_for_faces gives for
  // the same empty list.
  const RefinedMarks refined = refined_marks_for_faces(image, {});
  const HeadMarks rule = marks_for_faces({}, image.width, image.height).marks;
  EXPECT_EQ(refined.top, HandleRule::Box);
  EXPECT_EQ(refined.chin, HandleRule::Box);
  EXPECT_EQ(refined.marks.top.y, rule.top.y);
  EXPECT_EQ(refined.marks.chin.y, rule.chin.y);
  EXPECT_EQ(handle_rule_name(HandleRule::Box), "box");
  EXPECT_EQ(handle_rule_name(HandleRule::Refined), "refined");
}

// Covers boxes partly outside the photo, an empty one, one of 3 pixels, and sizes or places of
// 1e30, far beyond what an integer pixel index can hold.
TEST(RefineMarks, BoxesAtAndBeyondThePhotosEdgesKeepTheHandlesInside) {
  // Only the photo shrinks. The crown stays at 200 and the chin at 560, which is below the bottom
  // edge at 400.
  const RgbImage image = draw({.name = "edges", .width = 300, .height = 400});
  const FaceBox boxes[] = {
      {-150, -100, 200, 200, 5}, {250, 300, 200, 200, 5}, {100, 390, 60, 60, 5}, {0, 0, 0, 0, 5},
      {10, 10, 3, 3, 5},         {10, 10, 1e30f, 1, 5},   {10, 10, 1, 1e30f, 5}, {-1e30f, 10, 50, 50, 5},
  };
  for (const FaceBox& box : boxes) {
    const HeadMarks rule = box_rule(image, box);
    const RefinedMarks refined = refine_marks(image, box, rule);
    for (const Point p : {refined.marks.top, refined.marks.chin}) {
      // The edges themselves are allowed. A coordinate that is not a number fails as well, because
      // every such comparison with it is false.
      EXPECT_GE(p.x, 0.0f);
      EXPECT_LE(p.x, 300.0f);
      EXPECT_GE(p.y, 0.0f);
      EXPECT_LE(p.y, 400.0f);
    }
    // Even an empty box must leave the handles apart. A span of zero would break any scale worked
    // out by dividing by it, as the portrait test does below.
    EXPECT_GE(std::hypot(refined.marks.chin.x - refined.marks.top.x, refined.marks.chin.y - refined.marks.top.y),
              MIN_MARK_GAP);
  }
}

// Portraits with hand-measured crowns and chins: the six shared ones the refinement was first
// developed on, and ten passport-style ones whose marks are ours (refine_portraits.csv beside this
// file, found through TAVIMORO_REFINE_LABELS), kept apart so that how well the method carries over
// stays visible.
struct LabelledHead {
  // Names the photo within its set's folder. The marks are in pixels of that photo: crown and chin
  // from the top edge, centre_x from the left.
  std::string file;
  float crown = 0;
  float chin = 0;
  float centre_x = 0;
};

// Reads columns by position: file, width, height, crown, chin, centre_x. Width and height are read
// only to step past them. A table that cannot be opened gives an empty list, which the callers
// check for; a row with a file name but no number where one is due makes std::stof throw.
std::vector<LabelledHead> read_heads(const std::filesystem::path& table_path) {
  std::ifstream table(table_path);
  std::vector<LabelledHead> heads;
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::stringstream fields(line);
    std::string file, width, height, crown, chin, centre_x;
    std::getline(fields, file, ',');
    std::getline(fields, width, ',');
    std::getline(fields, height, ',');
    std::getline(fields, crown, ',');
    std::getline(fields, chin, ',');
    std::getline(fields, centre_x, ',');
    if (!file.empty()) heads.push_back({file, std::stof(crown), std::stof(chin), std::stof(centre_x)});
  }
  return heads;
}

// Filled by position in portrait_sets, so the order of the fields matters, above all among the
// bounds, which are all plain floats.
struct PortraitSet {
  const char* name;
  const char* folder;  // among the fixtures
  std::filesystem::path table;
  // Bounds on the refined handles' errors, in shares of the head height.
  float median_top, worst_top, median_chin, worst_chin;
  // The worst top when the photos are varied: on the six a busy curtain behind one head keeps the
  // box rule's error when the box moves.
  float varied_worst_top;
};

// The photos of both sets lie under the fixtures folder, but the second table's path comes from a
// macro fixed at compile time.
std::vector<PortraitSet> portrait_sets(const std::filesystem::path& fixtures) {
  return {
      {"six shared portraits", "heads", fixtures / "heads" / "heads.csv", 0.03f, 0.08f, 0.03f, 0.06f, 0.15f},
      {"ten passport-style portraits", "portraits", TAVIMORO_REFINE_LABELS, 0.03f, 0.08f, 0.02f, 0.06f, 0.08f},
  };
}

// Gives nullopt both when the file cannot be opened and when it cannot be decoded.
std::optional<RgbImage> load_fixture(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto photo = load_photo(bytes);
  if (!photo) return std::nullopt;
  return std::move(photo->image);
}

TEST(RefineMarks, LabelledPortraitsLandNearTheirHandMeasuredHeads) {
  const char* root = std::getenv("TAVIMORO_FIXTURES");
  // An empty variable counts as unset. Skipping ends the test here without failing it.
  if (root == nullptr || *root == '\0') GTEST_SKIP() << "TAVIMORO_FIXTURES is not set";
  const std::filesystem::path fixtures(root);
  for (const PortraitSet& set : portrait_sets(fixtures)) {
    SCOPED_TRACE(set.name);
    const std::vector<LabelledHead> heads = read_heads(set.table);
    ASSERT_FALSE(heads.empty()) << "no marks in " << set.table;
    std::vector<float> rule_top, rule_chin, top_errors, chin_errors;
    std::printf("%s\n%-24s %8s %8s %8s %8s  %s\n", set.name, "photo", "top box", "refined", "chin box", "refined",
                "rules");
    for (const LabelledHead& head : heads) {
      SCOPED_TRACE(head.file);
      const std::optional<RgbImage> photo = load_fixture(fixtures / set.folder / head.file);
      // Ends the whole test at the first photo that fails to load, whereas the error bounds
      // further down use EXPECT and let the remaining portraits run.
      ASSERT_TRUE(photo.has_value()) << "missing or unreadable among the fixtures";
      // The real detector, so the box is off by whatever amount it happens to be, unlike the boxes
      // computed for drawn scenes.
      const std::vector<FaceBox> faces = find_faces(*photo);
      ASSERT_FALSE(faces.empty());
      const HeadMarks rule = marks_for_faces(faces, photo->width, photo->height).marks;
      const RefinedMarks refined = refined_marks_for_faces(*photo, faces);
      const float height = head.chin - head.crown;
      // Positive: the top handle above the hair, the chin handle below the chin.
      const float rule_top_error = (head.crown - rule.top.y) / height;
      const float rule_chin_error = (rule.chin.y - head.chin) / height;
      const float top_error = (head.crown - refined.marks.top.y) / height;
      const float chin_error = (refined.marks.chin.y - head.chin) / height;
      // The %s fields read up to a null byte, so the names behind data() must be null-terminated.
      std::printf("%-24s %+7.1f%% %+7.1f%% %+7.1f%% %+7.1f%%  top %s, chin %s\n", head.file.c_str(),
                  100 * rule_top_error, 100 * top_error, 100 * rule_chin_error, 100 * chin_error,
                  handle_rule_name(refined.top).data(), handle_rule_name(refined.chin).data());
      rule_top.push_back(std::abs(rule_top_error));
      rule_chin.push_back(std::abs(rule_chin_error));
      top_errors.push_back(std::abs(top_error));
      chin_errors.push_back(std::abs(chin_error));
      // Where the refinement is unsure it must leave the handle to the box rule, not make it worse.
      EXPECT_LE(std::abs(top_error), std::abs(rule_top_error) + 0.02f) << "top";
      // The allowance is 2% of the head height: if the box rule is off by 3%, the refined handle
      // may be off by at most 5%.
      EXPECT_LE(std::abs(chin_error), std::abs(rule_chin_error) + 0.02f) << "chin";
      // The finished photo draws the span between the handles at the middle of the document's band;
      // the real head must then fall inside the band.
      const Point top = refined.marks.top, bottom = refined.marks.chin;
      const float span = std::hypot(bottom.x - top.x, bottom.y - top.y);
      for (const PhotoSpec& spec : all_specs()) {
        // The span between the handles is scaled to the target, and the true head scales with it.
        // With a head of 360 pixels, handles 400 apart and a target of 30 mm, the head comes out
        // at 27 mm.
        const float head_mm = height / span * target_head_mm(spec);
        EXPECT_GE(head_mm, spec.head_min_mm) << spec.id;
        EXPECT_LE(head_mm, spec.head_max_mm) << spec.id;
      }
    }
    const auto worst = [](const std::vector<float>& v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("%-24s %7.1f%% %7.1f%% %7.1f%% %7.1f%%  median |error|\n", "", 100 * median(rule_top),
                100 * median(top_errors), 100 * median(rule_chin), 100 * median(chin_errors));
    std::printf("%-24s %7.1f%% %7.1f%% %7.1f%% %7.1f%%  worst |error|\n\n", "", 100 * worst(rule_top),
                100 * worst(top_errors), 100 * worst(rule_chin), 100 * worst(chin_errors));
    EXPECT_LE(median(top_errors), set.median_top);
    EXPECT_LE(worst(top_errors), set.worst_top);
    EXPECT_LE(median(chin_errors), set.median_chin);
    EXPECT_LE(worst(chin_errors), set.worst_chin);
  }
}

// The same portraits as another camera or another sitting might give them: mirrored, at half the
// size, a quarter darker, in a shadow around the head, and cut off close above the head. The
// detector's box moves with each, so this shows whether the refinement depends on where exactly the
// box falls.
TEST(RefineMarks, LabelledPortraitsHoldWhenMirroredHalvedDimmedShadedOrCutCloseAboveTheHead) {
  const char* root = std::getenv("TAVIMORO_FIXTURES");
  if (root == nullptr || *root == '\0') GTEST_SKIP() << "TAVIMORO_FIXTURES is not set";
  const std::filesystem::path fixtures(root);
  struct Variant {
    const char* name;
    // Returns the changed photo and adjusts the marks it is given wherever the change moves the
    // crown or chin.
    std::function<RgbImage(const RgbImage&, LabelledHead&)> make;
  };
  const Variant variants[] = {
      {"mirrored",
       [](const RgbImage& image, LabelledHead&) {
         RgbImage out(image.width, image.height);
         // Copies whole pixels of three bytes, so the channels keep their order. Heights do not
         // change in a mirror image, so crown and chin stay as they are.
         for (std::uint32_t y = 0; y < image.height; ++y)
           for (std::uint32_t x = 0; x < image.width; ++x)
             std::copy_n(image.row(y) + std::size_t{x} * 3, 3, out.row(y) + std::size_t{image.width - 1 - x} * 3);
         return out;
       }},
      {"halved",
       [](const RgbImage& image, LabelledHead& head) {
         const std::uint32_t height = image.height / 2;
         // Uses the real ratio and not 0.5, because the halved height is rounded down: 801 rows
         // become 400, and a crown at 200 moves to about 99.9.
         head.crown *= static_cast<float>(height) / static_cast<float>(image.height);
         head.chin *= static_cast<float>(height) / static_cast<float>(image.height);
         return resize_triangle(image, image.width / 2, height);
       }},
      {"dimmed",
       [](const RgbImage& image, LabelledHead&) {
         RgbImage out = image;
         // The product is computed as int, so 255 * 3 does not overflow before the division; 255
         // becomes 191.
         for (std::uint8_t& v : out.pixels) v = static_cast<std::uint8_t>(v * 3 / 4);
         return out;
       }},
      {"in a shadow around the head",
       [](const RgbImage& image, LabelledHead& head) {
         // Darker towards the head's middle, on the wall and the head alike, as a lamp close to
         // the camera leaves a photo.
         RgbImage out = image;
         const float height = head.chin - head.crown, middle = (head.crown + head.chin) * 0.5f;
         for (std::uint32_t y = 0; y < image.height; ++y) {
           for (std::uint32_t x = 0; x < image.width; ++x) {
             const float dx = (x - head.centre_x) / (0.9f * height), dy = (y - middle) / height;
             // Keeps 80% of the brightness at the middle of the head and about 88% at the crown
             // straight above it, and approaches 100% far away.
             const float keep = 1.0f - 0.2f * std::exp(-2.0f * (dx * dx + dy * dy));
             std::uint8_t* p = out.row(y) + std::size_t{x} * 3;
             for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(p[k] * keep);
           }
         }
         return out;
       }},
      {"cut close above the head",
       [](const RgbImage& image, LabelledHead& head) {
         // Leaves 8% of the head height above the hair. A crown at 200 and a chin at 560 give a
         // cut at 171. The limit at 0 comes before the cast, since a negative float has no valid
         // unsigned value; such a photo stays uncut.
         const auto top = static_cast<std::uint32_t>(std::max(head.crown - 0.08f * (head.chin - head.crown), 0.0f));
         RgbImage out(image.width, image.height - top);
         // Drops the first rows in one go, which relies on rows lying one after another at three
         // bytes a pixel.
         std::copy(image.pixels.begin() + std::size_t{top} * image.width * 3, image.pixels.end(), out.pixels.begin());
         head.crown -= static_cast<float>(top);
         head.chin -= static_cast<float>(top);
         return out;
       }},
  };
  std::printf("%-30s %-26s %13s %13s %13s %13s\n", "", "", "median |top|", "worst |top|", "median |chin|",
              "worst |chin|");
  for (const PortraitSet& set : portrait_sets(fixtures)) {
    const std::vector<LabelledHead> heads = read_heads(set.table);
    ASSERT_FALSE(heads.empty()) << "no marks in " << set.table;
    // Loaded once for all variants and kept in the order of heads, so index i means the same
    // portrait in both.
    std::vector<RgbImage> photos;
    for (const LabelledHead& head : heads) {
      std::optional<RgbImage> photo = load_fixture(fixtures / set.folder / head.file);
      ASSERT_TRUE(photo.has_value()) << head.file;
      photos.push_back(std::move(*photo));
    }
    for (const Variant& variant : variants) {
      SCOPED_TRACE(std::string(set.name) + ", " + variant.name);
      std::vector<float> top_errors, chin_errors;
      for (std::size_t i = 0; i < heads.size(); ++i) {
        SCOPED_TRACE(heads[i].file);
        // A fresh copy for each variant, since make may change the marks.
        LabelledHead head = heads[i];
        const RgbImage image = variant.make(photos[i], head);
        const std::vector<FaceBox> faces = find_faces(image);
        if (faces.empty()) continue;  // a small photo halved can fall under the detector's reach
        const HeadMarks rule = marks_for_faces(faces, image.width, image.height).marks;
        const RefinedMarks refined = refined_marks_for_faces(image, faces);
        const float height = head.chin - head.crown;
        const float top_error = std::abs(head.crown - refined.marks.top.y) / height;
        const float chin_error = std::abs(refined.marks.chin.y - head.chin) / height;
        // The rule is worked out anew on the changed photo, so the refinement is measured against
        // the box as it falls there.
        EXPECT_LE(top_error, std::abs(head.crown - rule.top.y) / height + 0.02f) << "top";
        EXPECT_LE(chin_error, std::abs(rule.chin.y - head.chin) / height + 0.02f) << "chin";
        top_errors.push_back(top_error);
        chin_errors.push_back(chin_error);
      }
      // At most one portrait may have gone without a face: a set of ten needs nine results.
      // Otherwise a variant that hides most faces could pass on the few left.
      ASSERT_GE(top_errors.size(), heads.size() - 1);
      const auto worst = [](const std::vector<float>& v) { return *std::max_element(v.begin(), v.end()); };
      std::printf("%-30s %-26s %12.1f%% %12.1f%% %12.1f%% %12.1f%%\n", set.name, variant.name, 100 * median(top_errors),
                  100 * worst(top_errors), 100 * median(chin_errors), 100 * worst(chin_errors));
      // The medians share one bound across sets and variants, while the worst cases keep the set's
      // own bounds.
      EXPECT_LE(median(top_errors), 0.03f);
      EXPECT_LE(worst(top_errors), set.varied_worst_top);
      EXPECT_LE(median(chin_errors), 0.03f);
      EXPECT_LE(worst(chin_errors), set.worst_chin);
    }
  }
}

}  // namespace
}  // namespace tavimoro
