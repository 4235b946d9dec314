// The fixture of the golden-frame suites. Before the suite, a script of its own (run with the PIL Python) writes
// the expected pictures into the "expected" folder of a fresh temporary folder, which the suite removes at its
// end unless ZT_KEEP_GOLDEN is set. A test draws on lavapipe into a square RGBA target, and CompareTarget reads
// it back, saves it beside the expected ones and compares it with ImageMagick (-metric AE -fuzz 1%: no pixel may
// differ by more than 1%). TearDown fails a test during which the device reported a validation error.
//
//   class ShapeFrames : public zt::test::GoldenFrameTest {
//    protected:
//     static void SetUpTestSuite() { MakeExpected("zt_shape_frames_", ZT_SHAPE_FRAMES_SCRIPT); }
//     void SetUp() override { GoldenFrameTest::SetUp(); if (IsSkipped() || HasFatalFailure()) return; OpenTarget(64); }
//   };
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/lavapipe_device.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx_pixel_support.h"
#include "images/image_codecs.h"
#include "support/frame_compare.h"

namespace zt::test {

class GoldenFrameTest : public LavapipeTest {
 protected:
  static constexpr int32_t kGoldenTarget = 900;

  // The suite's folder, named prefix and the process id, and its expected pictures, which script writes.
  static void MakeExpected(const std::string& prefix, const std::string& script) {
    folder_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        (prefix + std::to_string(::getpid())));
    std::filesystem::create_directories(*folder_ / "expected");
    const std::string command = std::string(ZT_PIL_PYTHON) + " " + script + " '" + (*folder_ / "expected").string() +
                                "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    if (std::getenv("ZT_KEEP_GOLDEN") == nullptr) std::filesystem::remove_all(*folder_, ignored);
    delete folder_;
    folder_ = nullptr;
  }

  // The device on a size x size target, which the drawing goes to; for a SetUp after LavapipeTest's.
  static void OpenTarget(int32_t size) {
    OpenLavapipeDevice(size, size);
    Render_CreateRenderTarget(kGoldenTarget, size, size, size, size, kFormatCodeRGBA8);
    SetRenderTarget(0, kGoldenTarget, -1);
  }

  // Drawing in the target's pixels: no world transform, a view of size x size pixels from (0, 0).
  static void UsePixelCoordinates(int32_t size) {
    const Matrix44 identity;
    SetMatrix(kMatrixWorld, &identity);
    const float pixels = static_cast<float>(size);
    SetOrthoView(0, 0, pixels, pixels, 0);
    SetViewport(0, 0, pixels, pixels);
  }

  // Reads the size x size target back and compares it with the expected picture `name`.
  static void CompareTarget(const std::string& name, int32_t size) {
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadTexturePixels(kGoldenTarget, size, size, &rgba));
    const std::string actual = (*folder_ / (name + ".png")).string();
    ASSERT_EQ(SavePNGFile(actual, rgba.data(), size, size), 0);
    const std::string expected = (*folder_ / "expected" / (name + ".png")).string();
    EXPECT_EQ(testing::PixelsDiffering(actual, expected), "0")
        << name << ": pixels differ (" << actual << " against " << expected << ")";
  }

  void TearDown() override {
    if (!IsSkipped()) {
      EXPECT_EQ(GetRenderDevice().uncaptured_errors, 0);
    }
  }

  inline static std::filesystem::path* folder_ = nullptr;
};

}  // namespace zt::test
