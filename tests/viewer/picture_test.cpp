// Snapshots written as BMP and PNG, read back.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "frame_layout.h"
#include "picture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A bottom-up BGR frame whose every byte says where it is.
Bytes Frame(int32_t w, int32_t h) {
  // The loop below writes 3 * w bytes of each row, so padding keeps 0xEE. In the 5x3 frame the
  // largest written value is 2 * 40 + 14 = 94: no value wraps, repeats or equals the filler.
  Bytes f(size_t(tarvik::OutputFrameBytes(w, h)), 0xEE);  // filler marked
  for (int32_t row = 0; row < h; ++row)
    for (int32_t i = 0; i < 3 * w; ++i)
      f[size_t(row * tarvik::DestStride(w) + i)] = uint8_t(row * 40 + i);
  return f;
}

// The process id keeps runs at the same time out of each other's folder.
fs::path ScratchDir() {
  return fs::temp_directory_path() / ("viewer-picture-test-" + std::to_string(::getpid()));
}

// Creating a folder that exists is no error, so each call may do it.
fs::path Scratch(const char* name) {
  fs::create_directories(ScratchDir());
  return ScratchDir() / name;
}

// Removes the scratch folder after the last test.
class ScratchCleanup : public ::testing::Environment {
 public:
  // Also takes away files of tests that an ASSERT ended before their own remove.
  void TearDown() override { fs::remove_all(ScratchDir()); }
};
// Registered while globals are initialized, before the tests run. GoogleTest owns the object and
// deletes it.
const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

// BMP rows are stored bottom-up in BGR and padded to four bytes, just like the frame, so the
// pixels follow the headers unchanged. The headers take 14 + 40 = 54 bytes.
TEST(ViewerPicture, BmpHoldsTheFrameAsItIs) {
  const int32_t w = 5, h = 3;  // rows of 15 bytes, padded to 16
  const Bytes frame = Frame(w, h);
  const fs::path path = Scratch("a.bmp");
  std::string error;
  ASSERT_TRUE(viewer::WritePicture(path.string(), frame.data(), frame.size(), w, h, &error))
      << error;
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), 54u + frame.size());
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  for (int32_t row = 0; row < h; ++row)
    for (int32_t i = 0; i < 3 * w; ++i)
      EXPECT_EQ(file[size_t(54 + row * 16 + i)], uint8_t(row * 40 + i));
  fs::remove(path);
}

TEST(ViewerPicture, PngHoldsTheFrameTopRowFirstInRgbOrder) {
  const int32_t w = 4, h = 2;
  const Bytes frame = Frame(w, h);
  const fs::path path = Scratch("a.png");
  std::string error;
  ASSERT_TRUE(viewer::WritePicture(path.string(), frame.data(), frame.size(), w, h, &error))
      << error;
  png_image image{};
  // libpng checks the version, so it must be set before the read begins.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.string().c_str()));
  // Reading the header sets the format to the file's own; this asks for plain RGB instead. It must
  // come before PNG_IMAGE_SIZE, which depends on it: 4 * 2 * 3 = 24 bytes.
  image.format = PNG_FORMAT_RGB;
  Bytes rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(image.width, 4u);
  ASSERT_EQ(image.height, 2u);
  for (int32_t y = 0; y < h; ++y) {
    const int32_t row = h - 1 - y;  // the frame's bottom-up row
    // Red comes first in the PNG but last in the frame, hence 2 - c. The top left pixel is in
    // frame row 1, so its red is 40 + 0 + 2 = 42.
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(rgb[size_t((y * w + x) * 3 + c)], uint8_t(row * 40 + x * 3 + (2 - c)));
  }
  fs::remove(path);
}

TEST(ViewerPicture, RefusesOtherNamesShortFramesAndUnwritablePlaces) {
  const Bytes frame = Frame(4, 2);
  std::string error;
  EXPECT_FALSE(
      viewer::WritePicture(Scratch("a.jpg").string(), frame.data(), frame.size(), 4, 2, &error));
  EXPECT_NE(error.find("a snapshot is a .png or a .bmp file"), std::string::npos) << error;
  // 23 of the 24 bytes. The size is checked before the file is made, so no empty b.png may stay
  // behind.
  EXPECT_FALSE(viewer::WritePicture(Scratch("b.png").string(), frame.data(), frame.size() - 1, 4, 2,
                                    &error));
  EXPECT_EQ(error, "no whole frame to save");
  EXPECT_FALSE(fs::exists(Scratch("b.png")));
  // Scratch makes the scratch folder but not "none" inside it, so the file cannot be opened.
  const std::string nowhere = (Scratch("none") / "c.bmp").string();
  EXPECT_FALSE(viewer::WritePicture(nowhere, frame.data(), frame.size(), 4, 2, &error));
  EXPECT_NE(error.find("c.bmp"), std::string::npos) << error;
}

}  // namespace
