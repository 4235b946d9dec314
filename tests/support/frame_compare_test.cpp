// The frame comparison on pictures written here: a match is "0", a wrong frame is reported, and the fuzz
// lets a difference of under 1 % through.
#include "support/frame_compare.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zt::testing {
namespace {

namespace fs = std::filesystem;

using Rgb = std::array<uint8_t, 3>;

class FrameCompare : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder_); }
  void TearDown() override { fs::remove_all(folder_); }

  // A 4 x 4 binary PPM of grey 100, with the given pixel (row-major index) changed.
  std::string Picture(const std::string& name, int changed = -1, Rgb colour = {}) {
    const std::string path = (folder_ / (name + ".ppm")).string();
    std::vector<Rgb> pixels(16, Rgb{100, 100, 100});
    if (changed >= 0) pixels[static_cast<size_t>(changed)] = colour;
    std::ofstream out(path, std::ios::binary);
    out << "P6\n4 4\n255\n";
    for (const Rgb& p : pixels) out.write(reinterpret_cast<const char*>(p.data()), 3);
    return path;
  }

  const fs::path folder_ = fs::temp_directory_path() / ("zt_frame_compare_" + std::to_string(::getpid()));
};

TEST_F(FrameCompare, CountsThePixelsBeyondTheFuzz) {
  const std::string grey = Picture("grey");
  const struct {
    const char* name;
    int changed;
    Rgb colour;
    const char* expected;
  } cases[] = {
      {"same", -1, {}, "0"},
      {"one_red", 5, {255, 0, 0}, "1"},
      // 101 against 100 is 0.4 % of the range: within -fuzz 1%.
      {"one_level_off", 5, {101, 101, 101}, "0"},
      // 110 against 100 is 3.9 %: beyond it.
      {"ten_levels_off", 0, {110, 110, 110}, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PixelsDiffering(Picture(c.name, c.changed, c.colour), grey), c.expected);
  }
  // Without fuzz every changed level counts.
  EXPECT_EQ(PixelsDiffering(Picture("exact", 5, {101, 101, 101}), grey, "0%"), "1");
}

TEST_F(FrameCompare, AMissingPictureIsNoMatch) {
  const std::string out = PixelsDiffering((folder_ / "absent.ppm").string(), Picture("grey"));
  EXPECT_NE(out, "0");
  EXPECT_NE(out.find("absent.ppm"), std::string::npos) << out;
}

}  // namespace
}  // namespace zt::testing
