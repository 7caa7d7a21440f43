/*
 * Checks read_photo_file against real files: the size limit, the kind of error for what cannot be
 * read as a photo file, and unusual paths. Each test works in a folder of its own under the
 * temporary directory, which the fixture clears before and after. Success is judged by size or
 * content, refusal by the kind of the error.
 */
#include "tavimoro/photo_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tavimoro {
namespace {

namespace fs = std::filesystem;
using Kind = PhotoFileError::Kind;

class PhotoFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           (std::string("tavimoro-photo-file-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An interrupted run may have left files behind, so the folder is cleared before use as well
    // as after.
    remove_scratch();
    fs::create_directories(dir_);
  }
  void TearDown() override { remove_scratch(); }

  void remove_scratch() {
#ifdef _WIN32
    // The C runtime under the library's remove_all stops at 260 characters; the system does not.
    std::error_code ignored;
    fs::remove_all(fs::path(L"\\\\?\\" + dir_.native()), ignored);
#else
    fs::remove_all(dir_);
#endif
  }

  fs::path write(const fs::path& name, std::size_t size) {
    const fs::path path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    // Byte i is i * 7 modulo 256, so byte 40 is 24; a test can work out the expected value from
    // the position alone.
    for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7));
    return path;
  }

  fs::path dir_;
};

TEST_F(PhotoFile, ReadsUpToTheLimitAndRefusesOneByteMore) {
  struct Case {
    std::size_t size;
    std::uint64_t limit;
    std::optional<Kind> error;
  };
  // The limit is inclusive, and an empty file is a success with no bytes, not an error.
  for (const Case& c : {Case{0, 10, {}}, Case{10, 10, {}}, Case{11, 10, Kind::TooLarge}, Case{200'000, 200'000, {}},
                        Case{200'001, 200'000, Kind::TooLarge}}) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
    const fs::path path = write("photo.jpg", c.size);
    const auto read = read_photo_file(path, c.limit);
    if (c.error) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().kind, *c.error);
    } else {
      ASSERT_TRUE(read) << read.error().os_text;
      ASSERT_EQ(read->size(), c.size);
      for (std::size_t i = 0; i < c.size; i += 997) EXPECT_EQ((*read)[i], static_cast<std::uint8_t>(i * 7));
    }
  }
}

TEST_F(PhotoFile, TheProgramsLimitIsEightyMebibytes) {
  const fs::path at_limit = dir_ / "big.jpg";
  { std::ofstream{at_limit}; }
  // Growing the file sets its size without the test having to write the data. The read below
  // passes no limit, so the default one applies.
  fs::resize_file(at_limit, MAX_PHOTO_FILE_BYTES + 1);
  const auto read = read_photo_file(at_limit);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, Kind::TooLarge);
}

TEST_F(PhotoFile, RefusesFoldersAndMissingFilesWithTheirReasons) {
  const auto folder = read_photo_file(dir_);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind, Kind::NotRegular);

  const auto missing = read_photo_file(dir_ / "missing.jpg");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, Kind::Unopenable);
  EXPECT_FALSE(missing.error().os_text.empty());
}

#ifndef _WIN32
// A FIFO would block an ordinary open until some writer came; it is refused at once instead.
TEST_F(PhotoFile, RefusesAPipeWithoutWaitingForAWriter) {
  const fs::path fifo = dir_ / "pipe.jpg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Nothing opens the pipe for writing, so a blocking open would hang here and never reach the
  // assertion.
  const auto read = read_photo_file(fifo);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, Kind::NotRegular);
}
#endif

// Names that the ANSI code page cannot spell, and paths past the old 260-character limit, read as on
// Linux: the file is opened by its wide name.
TEST_F(PhotoFile, ReadsNamesOutsideTheAnsiCodePageAndPathsPastTheOldLimit) {
  const fs::path unusual = write(fs::path(u8"фото 照片 ✓.jpg"), 1234);
  const auto read = read_photo_file(unusual);
  ASSERT_TRUE(read) << read.error().os_text;
  EXPECT_EQ(read->size(), 1234u);

  // Each round adds a separator and 40 letters, so a 60-character folder ends at 306. Short
  // components keep each name within the file system's own limit, so that only the total length is
  // tested.
  fs::path deep = dir_;
  while (deep.native().size() < 300) deep /= std::string(40, 'd');
  fs::create_directories(deep);
  const fs::path long_path = deep / "portrait.jpg";
  { std::ofstream(long_path, std::ios::binary) << "abc"; }
  ASSERT_GT(long_path.native().size(), 260u);
  const auto long_read = read_photo_file(long_path);
  ASSERT_TRUE(long_read) << long_read.error().os_text;
  EXPECT_EQ(long_read->size(), 3u);
}

}  // namespace
}  // namespace tavimoro
