// The texture load manager with a device (lavapipe): a dynamic group of three ImageMagick pages loads over
// frames to loaded, then fetched; pages read back with ImageMagick's colours; region reads clip as the table
// says; the debug line names the file and its size; unloading frees and stays unloaded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/runtime.h"
#include "gfx/render_device.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_table.h"
#include "gfx_pixel_support.h"
#include "images/image_test_support.h"
#include "sandbox/file_sandbox.h"
#include "sandbox/file_sources.h"
#include "jobs/job_manager.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

class TextureLoadingOnDevice : public test::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
    dir_ = fs::temp_directory_path() / ("zt_texture_loading_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    RegisterFileSource(kBundleSource, ResolveBundlePath, dir_);
    JobManager::Create();
    GetRenderDevice().headless = true;
    CreateRenderDevice(6, 0);
    CreateRenderSurface(nullptr, {}, 64, 64, 64, 64);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    EXPECT_EQ(GetRenderDevice().uncaptured_errors, 0);
    JobManager::Get()->Stop();
    fs::remove_all(dir_);
  }

  // Frames until the condition holds; the number of frames, or -1 after about ten seconds. Each frame ends
  // with the device tick, as the runtime's loop does, so finished copies hand their staging buffers back.
  template <class Fn>
  int Frames(Fn&& done) {
    for (int frame = 1; frame <= 10000; ++frame) {
      Render_EndFrame();
      Render_BeginNextFrame(false);
      Render_DeviceTick();
      if (done()) return frame;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
  }

  RuntimeScope scope_;
  fs::path dir_;
};

TEST_F(TextureLoadingOnDevice, ADynamicGroupLoadsThenFetchesOverFramesAndUnloads) {
  const char* colours[] = {"#ff0000", "#00ff80", "#3366cc"};
  fs::create_directories(dir_ / "pages");
  for (int n = 0; n < 3; ++n) {
    test::RunTool("convert -size 100x20 xc:'" + std::string(colours[n]) + "' -define png:color-type=6 '" +
                  (dir_ / ("pages/world_" + std::to_string(n) + ".png")).string() + "'");
  }
  int32_t group = -1;
  TextureGroupInfo* info = TextureGroup_Alloc(&group);
  info->name = "world";
  info->directory = "pages";
  info->extension = "png";
  info->mode = static_cast<int32_t>(TextureGroupMode::Dynamic);
  info->texture_ids = {40, 41, 42};
  for (const int32_t id : info->texture_ids) TextureFactory::CreateDeferredPage(id, 100, 20, 0);
  TextureGroups_IndexTextures();

  TextureLoadManager& manager = TextureLoadManager::Instance();
  std::vector<int32_t> statuses{manager.GetGroupStatus(group)};
  ASSERT_TRUE(manager.LoadGroup(group, false, true));
  statuses.push_back(manager.GetGroupStatus(group));
  EXPECT_FALSE(manager.LoadGroup(group, false, true)) << "a second load while queued";
  ASSERT_GT(Frames([&] { return manager.GetGroupStatus(group) == kTextureGroupLoaded; }), 1);
  statuses.push_back(manager.GetGroupStatus(group));
  // Loaded, not yet on the GPU: loading with upload queues the uploads.
  ASSERT_TRUE(manager.LoadGroup(group, true, true));
  ASSERT_GT(Frames([&] { return manager.GetGroupStatus(group) == kTextureGroupFetched; }), 0);
  statuses.push_back(manager.GetGroupStatus(group));
  EXPECT_EQ(statuses, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(manager.LoadGroup(group, true, true)) << "already fetched";

  // Each page reads back as ImageMagick drew it; a region clips at the texture's edges and packs the
  // readable texels in rows of the readable width.
  const uint8_t expected[3][4] = {{0xff, 0, 0, 0xff}, {0, 0xff, 0x80, 0xff}, {0x33, 0x66, 0xcc, 0xff}};
  for (int n = 0; n < 3; ++n) {
    const Texture& texture = *Texture_Find(40 + n)->own();
    EXPECT_EQ(texture.image, nullptr) << "the CPU copy goes once uploaded";
    std::unique_ptr<uint8_t[]> all = Texture_ReadRegion(texture, 0, 0, 100, 20);
    ASSERT_NE(all, nullptr);
    for (int i = 0; i < 100 * 20; ++i) {
      ASSERT_EQ(std::vector<uint8_t>(all.get() + 4 * i, all.get() + 4 * i + 4),
                std::vector<uint8_t>(expected[n], expected[n] + 4))
          << "page " << n << " texel " << i;
    }
  }
  const Texture& first = *Texture_Find(40)->own();
  std::unique_ptr<uint8_t[]> left = Texture_ReadRegion(first, -5, 0, 10, 2);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left[4 * 9 + 0], 0xff) << "x -5 reads 10 texels from 0";
  std::unique_ptr<uint8_t[]> right = Texture_ReadRegion(first, 95, 0, 10, 2);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right[4 * 4], 0xff) << "texel 99 of row 0";
  EXPECT_EQ(right[4 * 5], 0xff) << "row 1 starts after 5 texels";
  EXPECT_EQ(right[4 * 9 + 3], 0xff) << "row 1 ends at texel 9";
  EXPECT_EQ(right[4 * 10 + 3], 0) << "the rest of the block stays zero";
  EXPECT_EQ(Texture_ReadRegion(first, 100, 0, 10, 2), nullptr);
  EXPECT_EQ(Texture_ReadRegion(first, 0, 0, 0, 2), nullptr);

  // Unloading frees the pages and cancels nothing new; later frames do not reload them.
  EXPECT_TRUE(manager.UnloadGroup(group));
  EXPECT_EQ(manager.GetGroupStatus(group), kTextureGroupUnloaded);
  EXPECT_EQ(FindGPUTexture(40), nullptr);
  Frames([] { return true; });
  EXPECT_EQ(manager.GetGroupStatus(group), kTextureGroupUnloaded);
  EXPECT_EQ(manager.texture_request_count(), 0u);
}

// A page larger than a frame's upload budget goes up a band a frame: its slot keeps no texture of its own
// (drawing substitutes) until every row is on the GPU, and then reads back as ImageMagick decodes the file.
// A load cancelled between bands leaves no GPU copy and no texture behind.
TEST_F(TextureLoadingOnDevice, ALargePageGoesUpInBandsAndTakesItsSlotWhenWhole) {
  fs::create_directories(dir_ / "pages");
  for (int n = 0; n < 2; ++n) {
    test::RunTool("convert -size 1024x1200 plasma:fractal -seed " + std::to_string(n + 3) +
                  " -define png:color-type=6 '" + (dir_ / ("pages/big_" + std::to_string(n) + ".png")).string() + "'");
  }
  int32_t group = -1;
  TextureGroupInfo* info = TextureGroup_Alloc(&group);
  info->name = "big";
  info->directory = "pages";
  info->extension = "png";
  info->mode = static_cast<int32_t>(TextureGroupMode::Dynamic);
  info->texture_ids = {60};
  TextureFactory::CreateDeferredPage(60, 1024, 1200, 0);
  int32_t other = -1;
  TextureGroupInfo* other_info = TextureGroup_Alloc(&other);
  other_info->name = "big";
  other_info->directory = "pages";
  other_info->extension = "png";
  other_info->mode = static_cast<int32_t>(TextureGroupMode::Dynamic);
  other_info->texture_ids = {61, 62};
  TextureFactory::CreateDeferredPage(61, 1024, 1200, 0);
  TextureFactory::CreateDeferredPage(62, 1024, 1200, 0);
  TextureGroups_IndexTextures();

  TextureLoadManager& manager = TextureLoadManager::Instance();
  ASSERT_TRUE(manager.LoadGroup(group, true, true));
  int banded_frames = 0;
  ASSERT_GT(Frames([&] {
              const bool partial = FindGPUTexture(60) != nullptr && Texture_Find(60)->own() == nullptr;
              banded_frames += partial ? 1 : 0;
              return manager.GetGroupStatus(group) == kTextureGroupFetched;
            }),
            0);
  EXPECT_GE(banded_frames, 1) << "4.8 MB of rows at 4 MiB a frame";
  const Texture& texture = *Texture_Find(60)->own();
  EXPECT_EQ(texture.image, nullptr);
  std::unique_ptr<uint8_t[]> read = Texture_ReadRegion(texture, 0, 0, 1024, 1200);
  ASSERT_NE(read, nullptr);
  const test::Bytes expected = test::MagickRgba((dir_ / "pages/big_0.png").string());
  ASSERT_EQ(expected.size(), size_t{1024} * 1200 * 4);
  for (size_t i = 0; i < expected.size(); i += 4) {
    ASSERT_EQ(std::vector<uint8_t>(read.get() + i, read.get() + i + 4),
              std::vector<uint8_t>(expected.begin() + static_cast<ptrdiff_t>(i),
                                   expected.begin() + static_cast<ptrdiff_t>(i) + 4))
        << "texel " << i / 4 << " (row " << i / 4 / 1024 << ")";
  }

  // The second group is unloaded as soon as one of its pages has a band on the GPU.
  ASSERT_TRUE(manager.LoadGroup(other, true, true));
  ASSERT_GT(Frames([] { return FindGPUTexture(61) != nullptr || FindGPUTexture(62) != nullptr; }), 0);
  EXPECT_TRUE(manager.UnloadGroup(other));
  Frames([&] { return manager.texture_request_count() == 0; });
  Frames([] { return true; });
  EXPECT_EQ(manager.texture_request_count(), 0u);
  for (const int32_t id : {61, 62}) {
    EXPECT_EQ(FindGPUTexture(id), nullptr) << id;
    EXPECT_EQ(Texture_Find(id)->own(), nullptr) << id;
  }
}

TEST_F(TextureLoadingOnDevice, BuiltinTexturesHoldTheirTexelsOnTheGpu) {
  MakeBuiltinTextures();
  const std::pair<int32_t, std::vector<uint8_t>> expected[] = {{WhiteTextureId(), {0xff, 0xff, 0xff, 0xff}},
                                                               {FlatNormalTextureId(), {0x7f, 0x7f, 0xff, 0xff}}};
  for (const auto& [id, texel] : expected) {
    const Texture* texture = Texture_Find(id)->own();
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->flags & kTextureResident, 0u);
    EXPECT_EQ(texture->image, nullptr) << "freed once uploaded";
    std::unique_ptr<uint8_t[]> read = Texture_ReadRegion(*texture, 0, 0, 1, 1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(read.get(), read.get() + 4), texel);
  }
}

TEST_F(TextureLoadingOnDevice, TheDebugLineNamesTheFileAndItsSize) {
  // A PNG padded after its end to exactly 1000 bytes.
  test::RunTool("convert -size 4x4 xc:'#808080' 'png:" + (dir_ / "texture_7.qxtex").string() + "'");
  fs::resize_file(dir_ / "texture_7.qxtex", 1000);
  TextureFactory::CreateDeferredPage(70, 4, 4, 0);
  Texture_Find(70)->file_number = 7;  // a slot in no group names its file by its file number
  TextureLoadManager& manager = TextureLoadManager::Instance();
  manager.debug_message_level = 1;
  test::LogCapture::Get().Take();
  log::GetDefaultLogger()->set_threshold(5);
  ASSERT_FALSE(Texture_Request(70, false, false, false, true)) << "queued, not usable yet";
  ASSERT_GT(Frames([] { return Texture_Find(70)->own() != nullptr; }), 1);
  Frames([&] { return manager.texture_request_count() == 0; });
  log::GetDefaultLogger()->set_threshold(4);
  const std::vector<std::string> lines = test::LogCapture::Get().Take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Loaded texture - texture_7.qxtex - 1000(0x0003e8)\n"), lines.end())
      << testing::PrintToString(lines);
  EXPECT_NE((Texture_Find(70)->own()->flags & kTextureResident), 0u);
}

}  // namespace
}  // namespace zt
