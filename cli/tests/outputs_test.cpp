#include "outputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavimoro::cli {
namespace {

Options out_dir_options(std::vector<std::string> photos) {
  const std::vector<std::string_view> args{"--out-dir", "out", "--make", "online", "x.jpg"};
  auto options = parse_args(args, Defaults{Lang::En, "2026-01-02", 1, 1});
  EXPECT_TRUE(options);
  options->photos = std::move(photos);
  return *options;
}

// Every camera names its photos IMG_0001.JPG: a batch from many cards holds thousands of the same name,
// and each must still get its own, in argument order, in one pass over the batch.
TEST(Outputs, ThousandsOfSameNamedPhotosAreNumberedInArgumentOrder) {
  constexpr std::size_t CARDS = 10'000;
  std::vector<std::string> photos;
  for (std::size_t card = 0; card < CARDS; ++card) {
    photos.push_back("card" + std::to_string(card) + "/IMG_0001.JPG");
    photos.push_back("card" + std::to_string(card) + "/IMG_0002.jpeg");
  }
  const std::vector<PhotoPlan> plans = plan_outputs(out_dir_options(photos));
  ASSERT_EQ(plans.size(), photos.size());
  for (std::size_t card = 0; card < CARDS; ++card) {
    for (const std::size_t index : {2 * card, 2 * card + 1}) {
      const std::string base = index % 2 == 0 ? "IMG_0001-us-passport" : "IMG_0002-us-passport";
      const std::string name = card == 0 ? base : base + "-" + std::to_string(card + 1);
      ASSERT_EQ(plans[index].outputs.size(), 1u);
      ASSERT_EQ(plans[index].outputs[0].path, std::filesystem::path("out") / (name + ".jpg")) << index;
      ASSERT_EQ(plans[index].numbered_after, card == 0 ? std::nullopt : std::optional(photos[index % 2]));
    }
  }
  EXPECT_EQ(output_clash(out_dir_options(photos), plans), std::nullopt);
}

}  // namespace
}  // namespace tavimoro::cli
