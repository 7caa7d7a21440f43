/*
 * Checks the size limit of photo reading and the errors it reports. Paths in a scratch folder go
 * through read_photo, while read_limited gets the descriptor of a pipe and a smaller limit of its
 * own. Both give back either the bytes or a ReadError, whose kind tells too large, unopenable and
 * failed apart.
 */
#include "photo_input.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "support.h"

namespace tavimoro::cli {
namespace {

using testing::ScratchDir;

// resize_file needs an existing file, hence the stream opened and closed first. The file grows
// without data being written, and its bytes read as zeros.
void make_sparse(const std::filesystem::path& file, std::uint64_t size) {
  std::ofstream(file).close();
  std::filesystem::resize_file(file, size);
}

TEST(PhotoInput, ReadsUpToEightyMebibytesAndNotOneByteMore) {
  ScratchDir dir;
  make_sparse(dir / "limit.jpg", MAX_PHOTO_FILE_BYTES);
  make_sparse(dir / "over.jpg", MAX_PHOTO_FILE_BYTES + 1);
  const auto at_limit = read_photo((dir / "limit.jpg").string());
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->size(), MAX_PHOTO_FILE_BYTES);
  const auto over = read_photo((dir / "over.jpg").string());
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, ReadError::Kind::TooLarge);
  // The log names the limit, 80 × 1024 × 1024 = 83886080, not the size of the file, which is one
  // more.
  EXPECT_EQ(over.error().log, "file larger than 83886080 bytes");
}

TEST(PhotoInput, AStreamIsCutOffPastTheLimit) {
#ifdef _WIN32
  const auto make_pipe = [](int* ends) { return ::_pipe(ends, 65536, _O_BINARY); };
#else
  ::signal(SIGPIPE, SIG_IGN);  // the reader may close its end first
  const auto make_pipe = [](int* ends) { return ::pipe(ends); };
#endif
  // A pipe has no size to ask for beforehand, so the extra byte shows up just by reading. Both
  // lengths exceed what a pipe usually buffers, so the writer needs its own thread.
  for (const std::size_t length : {std::size_t{300'000}, std::size_t{300'001}}) {
    int ends[2];
    ASSERT_EQ(make_pipe(ends), 0);
    std::thread writer([&] {
      const std::vector<char> data(length, 'x');
      std::size_t done = 0;
      while (done < data.size()) {
        const ssize_t n = ::write(ends[1], data.data() + done, data.size() - done);
        if (n <= 0) break;  // the reader stopped early
        done += static_cast<std::size_t>(n);
      }
      ::close(ends[1]);
    });
    const auto read = read_limited(ends[0], 300'000);
    ::close(ends[0]);
    // With the read end closed, a writer blocked on a full pipe gets an error and leaves its loop;
    // otherwise join could wait forever.
    writer.join();
    if (length == 300'000) {
      ASSERT_TRUE(read);
      EXPECT_EQ(read->size(), length);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().kind, ReadError::Kind::TooLarge);
    }
  }
}

TEST(PhotoInput, MissingFilesAndFoldersAreReportedWithTheSystemText) {
  ScratchDir dir;
  const auto missing = read_photo((dir / "gone.jpg").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ReadError::Kind::Unopenable);
  EXPECT_EQ(missing.error().os_text, testing::missing_file_text());
  EXPECT_EQ(missing.error().log, "cannot open: " + testing::missing_file_text());

  const auto folder = read_photo(dir.path().string());
  ASSERT_FALSE(folder);
  // A folder counts as a failed read, unlike the missing file above, which is unopenable.
  EXPECT_EQ(folder.error().kind, ReadError::Kind::Failed);
  EXPECT_EQ(folder.error().log, "read failed: Is a directory");
}

}  // namespace
}  // namespace tavimoro::cli
