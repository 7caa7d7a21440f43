#pragma once
// Reading the shared face fixtures: binary PGMs and the expected answers beside them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tavimoro/image.h"
#include "test_images.h"

namespace tavimoro::face_test {

// The fixtures folder's faces/ directory, or nothing when TAVIMORO_FIXTURES is unset.
inline std::optional<std::filesystem::path> fixture_dir() {
  const char* root = std::getenv("TAVIMORO_FIXTURES");
  if (root == nullptr || *root == '\0') return std::nullopt;
  return std::filesystem::path(root) / "faces";
}

// A fixture's PGM; a file that does not read fails the test.
inline GrayImage read_pgm(const std::filesystem::path& path) {
  std::optional<GrayImage> image = read_pgm_file(path);
  if (!image) {
    ADD_FAILURE() << "not a whole P5 PGM: " << path;
    return {};
  }
  return std::move(*image);
}

struct Fixture {
  std::string name;
  GrayImage image;
  std::int32_t min_face = 0;
  std::vector<std::string> faces;  // "x y w h score" lines
};

inline std::vector<Fixture> read_fixtures(const std::filesystem::path& dir) {
  std::vector<Fixture> fixtures;
  std::vector<std::filesystem::path> answers;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    if (file.ends_with(".expected.txt")) answers.push_back(entry.path());
  }
  std::sort(answers.begin(), answers.end());
  for (const std::filesystem::path& answer : answers) {
    Fixture fixture;
    const std::string file = answer.filename().string();
    fixture.name = file.substr(0, file.size() - std::string(".expected.txt").size());
    fixture.image = read_pgm(dir / (fixture.name + ".pgm"));
    std::ifstream in(answer);
    std::string line;
    std::getline(in, line);
    std::istringstream header(line);
    std::string hash, key;
    header >> hash >> key >> fixture.min_face;
    if (hash != "#" || key != "min_face") ADD_FAILURE() << "no min_face line in " << answer;
    while (std::getline(in, line)) {
      if (!line.empty()) fixture.faces.push_back(line);
    }
    fixtures.push_back(std::move(fixture));
  }
  return fixtures;
}

}  // namespace tavimoro::face_test
