#include "pipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "support.h"
#include "tavimoro/jpeg.h"
#include "tavimoro/photo_load.h"

namespace tavimoro::cli {
namespace {

using testing::ScratchDir;

// A photo's decoded pixels are what a batch holds most of, so a photo asks the budget for them before
// it is decoded, and holds them until its report is done.
TEST(Pipeline, APhotoWaitsForRoomBeforeItIsDecoded) {
  ScratchDir dir;
  RgbImage photo(600, 800);
  photo.pixels.assign(photo.pixels.size(), 180);
  testing::write_bytes(dir / "p.jpg", encode_jpeg(photo, 90));
  const std::string file = (dir / "p.jpg").string();
  const std::vector<std::string_view> args{"--top", "300,180", "--chin", "300,500", file};
  const auto options = parse_args(args, Defaults{Lang::En, "2026-01-02", 2, 1});
  ASSERT_TRUE(options) << options.error().message;
  const PhotoPlan plan;
  const std::uint64_t needs = load_memory({600, 800});

  // All the room is taken: the photo waits, then runs once the room is given back.
  MemoryBudget budget(needs);
  MemoryBudget::Lease taken = budget.reserve(needs);
  auto report = std::async(std::launch::async, [&] { return process_photo(*options, file, plan, budget); });
  EXPECT_EQ(report.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "the photo was processed while the budget had no room for it";
  taken.release();
  const PhotoReport done = report.get();
  EXPECT_TRUE(done.opened) << done.error << " " << done.log;
  EXPECT_EQ(budget.held(), 0u) << "the room is given back with the report";

  // Larger than the whole budget, alone: it runs all the same.
  MemoryBudget tiny(1);
  EXPECT_TRUE(process_photo(*options, file, plan, tiny).opened);
  EXPECT_EQ(tiny.held(), 0u);
}

}  // namespace
}  // namespace tavimoro::cli
