// The texture table, the factory and the load manager without a device: makers and the image sniffer, the
// global-scale shrink against numpy, requests and substitution, groups, and queued loads of a dynamic group
// from files on the job worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime.h"
#include "fake_webgpu.h"
#include "images/image_codecs.h"
#include "gfx/render_device.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_table.h"
#include "images/image_test_support.h"
#include "sandbox/file_sandbox.h"
#include "sandbox/file_sources.h"
#include "jobs/job_manager.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Pattern(int32_t w, int32_t h, uint32_t seed) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  uint32_t x = seed;
  for (uint8_t& p : pixels) {
    x = x * 1664525u + 1013904223u;
    p = static_cast<uint8_t>(x >> 24);
  }
  return pixels;
}

class TextureTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zt_texture_table_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    RegisterFileSource(kBundleSource, ResolveBundlePath, dir_);
  }
  void TearDown() override {
    if (JobManager* jobs = JobManager::Get()) jobs->Stop();
    fs::remove_all(dir_);
  }

  // A PNG written by our encoder into the bundle; its bytes.
  std::vector<uint8_t> WritePng(const std::string& name, int32_t w, int32_t h, uint32_t seed) {
    const std::vector<uint8_t> pixels = Pattern(w, h, seed);
    const fs::path path = dir_ / name;
    EXPECT_EQ(SavePNGFile(path.string(), pixels.data(), w, h), 0);
    return ReadBytes(path);
  }

  // A dynamic group over deferred pages "<name>_<n>.png" in the bundle, indexed; its index.
  int32_t DynamicGroup(const std::string& name, const std::vector<int32_t>& ids) {
    int32_t index = -1;
    TextureGroupInfo* group = TextureGroup_Alloc(&index);
    group->name = name;
    group->extension = "png";
    group->mode = static_cast<int32_t>(TextureGroupMode::Dynamic);
    group->texture_ids = ids;
    for (const int32_t id : ids) TextureFactory::CreateDeferredPage(id, 4, 4, 0);
    TextureGroups_IndexTextures();
    return index;
  }

  // Runs frames until the condition holds (at most about five seconds); the frames it took.
  template <class Fn>
  int Frames(Fn&& done) {
    for (int frame = 1; frame <= 5000; ++frame) {
      TextureLoadManager::Instance().Update();
      if (done()) return frame;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
  }

  RuntimeScope scope_;
  fs::path dir_;
};

TEST_F(TextureTableTest, MakersRegisterWhatTheyDecodeAndRefuseWhatTheyCannot) {
  const std::vector<uint8_t> raw = Pattern(2, 2, 1);
  // 16 bytes for 2 x 2 are raw pixels; the same bytes one short are tried as PNG and refused.
  EXPECT_EQ(TextureFactory::CreateFromPixels(10, 2, 2, raw.data(), 16, 0, kTextureFormatRGBA8), 10);
  const Texture* t = Texture_Find(10)->own();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(t->image->pixels(), t->image->pixels() + 16), raw);
  EXPECT_EQ(t->source_size, -1);
  EXPECT_EQ(TextureFactory::CreateFromPixels(11, 2, 2, raw.data(), 15, 0, kTextureFormatRGBA8), -1);
  EXPECT_EQ(Texture_Find(11), nullptr);

  // The sniffer: "qoz2" is QOI, "RIFF" nothing; a PNG given to the QOI maker is refused.
  QoiDescription description{3, 2, 4, 0};
  const std::vector<uint8_t> pixels = Pattern(3, 2, 2);
  size_t size = 0;
  ByteBlock qoz2 = Qoz2Encode(pixels.data(), &size, description);
  ASSERT_NE(qoz2, nullptr);
  EXPECT_EQ(TextureFactory::CreateFromEncoded(12, qoz2.get(), size, kTextureCreateMarked), 12);
  EXPECT_EQ(Texture_Find(12)->width, 3);
  EXPECT_EQ(Texture_Find(12)->own()->flags, kTextureMarked);
  const uint8_t riff[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
  EXPECT_EQ(TextureFactory::CreateFromEncoded(13, riff, sizeof riff, 0), -1);
  EXPECT_EQ(MakeTextureFromEncoded(riff, sizeof riff), nullptr);
  const std::vector<uint8_t> png = WritePng("a.png", 5, 3, 3);
  EXPECT_EQ(TextureFactory::CreateFromQOI(14, png.data(), png.size(), 0), -1);
  EXPECT_EQ(TextureFactory::CreateFromPNG(14, png.data(), png.size(), 0), 14);
  EXPECT_EQ(TextureFactory::CreateFromFile(15, "a.png", 0), 15);
  EXPECT_EQ(TextureFactory::CreateFromFile(16, "missing.png", 0), -1);

  // A PNG header claiming 70,000 texels on a side is refused before decoding.
  std::vector<uint8_t> wide = png;
  wide[16] = 0, wide[17] = 1, wide[18] = 0x11, wide[19] = 0x70;  // 70,000
  EXPECT_EQ(TextureFactory::CreateFromPNG(17, wide.data(), wide.size(), 0), -1);

  // Run-time ids count up from 0xFFFF; targets without CPU images, depth twins of format 8.
  const int32_t white = TextureFactory::CreateWhite();
  EXPECT_GE(white, 0xFFFF);
  EXPECT_EQ(TextureFactory::CreateWhite(), white + 1);
  const int32_t target = TextureFactory::CreateTarget(8, 4, true, 0, kTextureFormatRGBA8, -1);
  EXPECT_EQ(Texture_Find(target)->own()->image, nullptr);
  EXPECT_EQ(Texture_Find(target)->own()->mip_levels, 1);
  const int32_t twin = TextureFactory::CreateTarget(8, 4, true, 0, kTextureFormatDepthStencil, target | 0x7F000000);
  EXPECT_EQ(Texture_Find(twin)->own()->format, kTextureFormatDepthStencil);
  const int32_t blank = TextureFactory::CreateTarget(2, 2, false, 0, kTextureFormatRGBA8, -1);
  EXPECT_EQ(Texture_Find(blank)->own()->image->pixels()[0], 0);

  // Registering an id again reuses its slot (pointers stay good) and frees the old texture.
  TextureSlot* slot = Texture_Find(10);
  EXPECT_EQ(TextureFactory::CreateFromPNG(10, png.data(), png.size(), 0), 10);
  EXPECT_EQ(Texture_Find(10), slot);
  EXPECT_EQ(slot->width, 5);
}

// The global scale shrinks CPU images by box halving; numpy computes the same halvings independently.
TEST_F(TextureTableTest, GlobalScaleShrinksImagesAsNumpyDoes) {
  struct Case {
    int32_t w, h, scale, out_w, out_h;
  };
  const Case cases[] = {{64, 32, 2, 32, 16}, {6, 6, 4, 1, 1}, {3, 3, 2, 1, 1}, {10, 6, 1, 10, 6}, {12, 10, 8, 1, 1}, {40, 24, 8, 5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.scale);
    ClearTextureTable();
    SetTextureGlobalScale(c.scale);
    const std::vector<uint8_t> png = WritePng("page.png", c.w, c.h, static_cast<uint32_t>(c.w * 7 + c.scale));
    ASSERT_EQ(TextureFactory::CreateFromPNG(1, png.data(), png.size(), 0), 1);
    const TextureSlot& slot = *Texture_Find(1);
    EXPECT_EQ(slot.width, c.w);
    EXPECT_EQ(slot.height, c.h);
    EXPECT_FLOAT_EQ(slot.texel_width, 1.0f / static_cast<float>(c.w));
    EXPECT_EQ(slot.scale, c.scale);
    const std::string script =
        "import sys, numpy as np\n"
        "from PIL import Image\n"
        "a = np.asarray(Image.open(sys.argv[1]).convert('RGBA')).astype(np.int32)\n"
        "scale = int(sys.argv[2])\n"
        "while scale >= 2 and a.shape[0] >= 2 and a.shape[1] >= 2:\n"
        "    h, w = a.shape[0], a.shape[1]\n"
        "    nh, nw = h // 2, w // 2\n"
        "    ys = (np.arange(nh) * ((h << 16) // nh)) >> 16\n"
        "    xs = (np.arange(nw) * ((w << 16) // nw)) >> 16\n"
        "    b = (a[ys][:, xs] + a[ys][:, xs + 1] + a[ys + 1][:, xs] + a[ys + 1][:, xs + 1]) // 4\n"
        "    big = scale >= 4 and h >= 4 and w >= 4\n"
        "    a = b\n"
        "    if not big: break\n"
        "    scale //= 2\n"
        "sys.stdout.write(f'{a.shape[1]} {a.shape[0]} ' + ' '.join(map(str, a.astype(np.uint8).flatten())))\n";
    std::ofstream(dir_ / "halve.py") << script;
    const test::Bytes printed = test::RunTool(std::string(ZT_PIL_PYTHON) + " " + (dir_ / "halve.py").string() + " " +
                                              (dir_ / "page.png").string() + " " + std::to_string(c.scale));
    std::istringstream in(std::string(printed.begin(), printed.end()));
    int32_t ow = 0, oh = 0;
    in >> ow >> oh;
    ASSERT_EQ(ow, c.out_w);
    ASSERT_EQ(oh, c.out_h);
    const uint8_t* packed = slot.own()->image->pixels();
    for (int32_t i = 0; i < ow * oh * 4; ++i) {
      int v = -1;
      in >> v;
      ASSERT_EQ(packed[i], v) << "byte " << i;
    }
    // What uploads: max(1, side / scale).
    EXPECT_EQ(ScaledSide(c.w, c.scale), std::max(1, c.w / c.scale));
  }
  SetTextureGlobalScale(3);  // not a power of two: ignored
  EXPECT_EQ(GetTextureGlobalScale(), 8);
}

TEST_F(TextureTableTest, RequestsSubstituteThePlaceholderUntilTheTextureIsItsOwn) {
  TextureLoadManager& manager = TextureLoadManager::Instance();
  WritePng("far_0.png", 4, 4, 9);
  const int32_t group = DynamicGroup("far", {100});
  ASSERT_EQ(Texture_Find(100)->group_index, group);

  // Implicit loading off: nothing is requested unless forced; assumeUsable answers yes for any live slot.
  manager.implicit_loading = false;
  EXPECT_FALSE(Texture_Request(100, false, false, false, true));
  EXPECT_EQ(manager.texture_request_count() + manager.group_request_count(), 0u);
  EXPECT_TRUE(Texture_Request(100, true, false, false, false));
  EXPECT_FALSE(Texture_Request(999, true, false, false, false));

  // No placeholder, no fallback: nothing to draw with.
  EXPECT_EQ(Texture_Acquire(100), nullptr);

  // A placeholder stands in, substituted afresh on each acquire.
  const int32_t placeholder = TextureFactory::CreateWhite();
  manager.placeholder_texture_id = placeholder;
  TextureSlot* slot = Texture_Acquire(100);
  ASSERT_EQ(slot, Texture_Find(100));
  EXPECT_EQ(slot->substituted, 1);
  EXPECT_EQ(slot->texture, Texture_Find(placeholder)->texture);

  // A forced synchronous load of the texture alone installs its own texture.
  EXPECT_TRUE(Texture_Request(100, false, true, true, false));
  slot = Texture_Acquire(100);
  EXPECT_EQ(slot->substituted, 0);
  EXPECT_EQ(slot->texture->id, 100);
  EXPECT_EQ(slot->load_error, 0);

  // Freeing a substituted slot leaves the placeholder's texture alone.
  ClearTextureTable();
  manager.placeholder_texture_id = TextureFactory::CreateWhite();
  TextureFactory::CreateDeferredPage(200, 4, 4, 0);
  manager.implicit_loading = false;
  ASSERT_EQ(Texture_Acquire(200)->substituted, 1);
  Texture_Free(200);
  EXPECT_EQ(Texture_Find(200)->state, 0);
  EXPECT_EQ(Texture_Find(200)->texture, nullptr);
  const TextureSlot* kept = Texture_Find(manager.placeholder_texture_id);
  ASSERT_NE(kept->own(), nullptr);
  EXPECT_NE(kept->own()->image, nullptr);
  EXPECT_FALSE(Texture_Request(200, true, false, false, false)) << "a freed slot is not usable";

  // An internal group's slots load on request even with implicit loading off.
  WritePng("__QX__ui_0.png", 2, 2, 4);
  DynamicGroup("__QX__ui", {300});
  EXPECT_EQ(Texture_Find(300)->internal_group, 1);
  EXPECT_TRUE(Texture_Request(300, false, false, true, false));
}

TEST_F(TextureTableTest, GroupIndicesStayStableAcrossDeletes) {
  for (int i = 0; i < 4; ++i) {
    int32_t index = -1;
    TextureGroup_Alloc(&index)->name = "g" + std::to_string(i);
    EXPECT_EQ(index, i);
  }
  EXPECT_TRUE(TextureGroup_Delete(2));
  EXPECT_FALSE(TextureGroup_Delete(2));
  EXPECT_FALSE(TextureGroup_Delete(-1));
  EXPECT_EQ(TextureGroup_Count(), 4);
  EXPECT_EQ(TextureGroup_Get(2), nullptr);
  int32_t found = -1;
  EXPECT_NE(TextureGroup_FindByName("g3", &found), nullptr);
  EXPECT_EQ(found, 3);
  int32_t reused = -1;
  TextureGroup_Alloc(&reused);
  EXPECT_EQ(reused, 2);

  // An id listed by no group stays at -1; a group marked loaded makes its ids usable as a whole.
  TextureFactory::CreateDeferredPage(7, 2, 2, 0);
  EXPECT_EQ(Texture_Find(7)->group_index, -1);
  TextureGroupInfo* dynamic = TextureGroup_Get(1);
  dynamic->mode = static_cast<int32_t>(TextureGroupMode::Dynamic);
  dynamic->texture_ids = {7};
  dynamic->loaded = true;
  TextureGroups_IndexTextures();
  EXPECT_TRUE(Texture_Request(7, false, false, false, true));
  // Without the whole group the texture itself is requested.
  EXPECT_FALSE(Texture_Request(7, false, false, false, false));
  EXPECT_EQ(TextureLoadManager::Instance().texture_request_count(), 1u);
}

// Queued loads of a dynamic group through the job worker, without a device: statuses over frames, the
// request lists, failures and cancels.
TEST_F(TextureTableTest, QueuedGroupLoadsAdvanceOverFramesAndFailCleanly) {
  JobManager::Create();
  TextureLoadManager& manager = TextureLoadManager::Instance();
  for (int n = 0; n < 3; ++n) WritePng("pages_" + std::to_string(n) + ".png", 8, 8, static_cast<uint32_t>(n));
  const int32_t group = DynamicGroup("pages", {1, 2, 3});
  EXPECT_EQ(manager.GetGroupStatus(group), kTextureGroupUnloaded);
  EXPECT_TRUE(manager.LoadGroup(group, false, true));
  EXPECT_EQ(manager.GetGroupStatus(group), kTextureGroupLoading);
  EXPECT_FALSE(manager.LoadGroup(group, false, true)) << "already queued";
  const int frames = Frames([&] { return manager.GetGroupStatus(group) == kTextureGroupLoaded; });
  ASSERT_GT(frames, 1) << "a queued load takes frames";
  for (const int32_t id : {1, 2, 3}) {
    ASSERT_NE(Texture_Find(id)->own(), nullptr);
    EXPECT_EQ(Texture_Find(id)->own()->image->width(), 8);
  }
  EXPECT_EQ(Frames([&] { return manager.group_request_count() == 0 && manager.texture_request_count() == 0; }) > 0,
            true);

  // Unloading frees the textures and starts nothing again.
  EXPECT_TRUE(manager.UnloadGroup(group));
  EXPECT_EQ(manager.GetGroupStatus(group), kTextureGroupUnloaded);
  EXPECT_EQ(Texture_Find(1)->texture, nullptr);
  manager.Update();
  EXPECT_EQ(manager.texture_request_count(), 0u);

  // A missing page: load error -1 on its slot, the group failed, the request gone.
  fs::remove(dir_ / "pages_1.png");
  manager.LoadGroup(group, false, true);
  ASSERT_GT(Frames([&] { return manager.group_request_count() == 0; }), 0);
  EXPECT_EQ(Texture_Find(2)->load_error, -1);
  EXPECT_TRUE(TextureGroup_Get(group)->failed);
  EXPECT_FALSE(TextureGroup_Get(group)->loaded);

  // A cancelled texture request ends cancelled and is swept; its slot keeps what it had.
  std::unique_ptr<TextureRequest> request = manager.NewTextureRequest(2, false);
  const int32_t request_id = request->id;
  manager.ProcessTextureRequest(request.release(), true);  // listed, its file to be read
  manager.CancelTextureRequests(2, false);
  EXPECT_EQ(manager.FindTextureRequest(2, false), -1) << "a cancelled request no longer counts";
  manager.Update();
  ASSERT_NE(manager.FindTextureRequestById(request_id), nullptr);
  EXPECT_EQ(manager.FindTextureRequestById(request_id)->state.load(), kTexReqCancelled);
  manager.Update();
  EXPECT_EQ(manager.FindTextureRequestById(request_id), nullptr) << "swept";
  EXPECT_EQ(Texture_Find(2)->texture, nullptr);

  // Archive groups are not loaded by request; unknown indices are refused.
  int32_t archive = -1;
  TextureGroup_Alloc(&archive)->name = "inside";
  test::LogCapture::Get().Take();
  log::GetDefaultLogger()->set_threshold(5);
  EXPECT_TRUE(manager.LoadGroup(archive, true, true));
  EXPECT_FALSE(manager.LoadGroup(99, true, true));
  EXPECT_FALSE(manager.UnloadGroup(archive));
  log::GetDefaultLogger()->set_threshold(4);
  EXPECT_EQ(test::LogCapture::Get().Take(),
            (std::vector<std::string>{
                "TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with texturegroup_load() - "
                "\"inside\" is of type Default\n",
                "TextureLoadManager::LoadGroup(): Texture group with index 99 not found\n",
                "TextureLoadManager::UnloadGroup(): Texture group inside is in WAD and can't be unloaded\n"}));
  EXPECT_EQ(manager.group_request_count(), 0u);
}

// Hostile page files end a load with an error on the slot and one level-2 line at most; nothing escapes.
TEST_F(TextureTableTest, HostilePagesEndInAnErrorState) {
  JobManager::Create();
  TextureLoadManager& manager = TextureLoadManager::Instance();
  std::vector<uint8_t> png = WritePng("bad_0.png", 8, 8, 5);
  png.resize(png.size() / 2);
  std::ofstream(dir_ / "bad_0.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                           static_cast<std::streamsize>(png.size()));
  std::ofstream(dir_ / "bad_1.png", std::ios::binary);  // empty
  std::vector<uint8_t> wide = WritePng("bad_2.png", 1, 1, 6);
  wide[16] = 0, wide[17] = 1, wide[18] = 0x11, wide[19] = 0x70;  // claims 70,000 x 1
  std::ofstream(dir_ / "bad_2.png", std::ios::binary).write(reinterpret_cast<const char*>(wide.data()),
                                                           static_cast<std::streamsize>(wide.size()));
  fs::create_directories(dir_ / "bad_3.png");
  const int32_t group = DynamicGroup("bad", {1, 2, 3, 4});
  for (const bool upload : {false, true}) {
    SCOPED_TRACE(upload);
    test::LogCapture::Get().Take();
    manager.LoadGroup(group, upload, true);
    ASSERT_GT(Frames([&] { return manager.group_request_count() == 0 && manager.texture_request_count() == 0; }), 0);
    for (const int32_t id : {1, 2, 3, 4}) {
      EXPECT_EQ(Texture_Find(id)->load_error, -1) << id;
      EXPECT_EQ(Texture_Find(id)->own(), nullptr) << id;
    }
    EXPECT_TRUE(TextureGroup_Get(group)->failed);
    // The two pages that reach a decoder get one line each, naming their texture.
    const std::vector<std::string> lines = test::LogCapture::Get().Take();
    for (const char* id : {"Texture 1: ", "Texture 3: "}) {
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(id); }), 1)
          << id << testing::PrintToString(lines);
    }
  }
}

// Loads, cancels, unloads and table resets interleaved with the worker's reads and decodes: every request
// ends, nothing leaks, and (under ThreadSanitizer) no race is reported.
TEST_F(TextureTableTest, LoadCancelUnloadChurnSettles) {
  JobManager::Create();
  TextureLoadManager& manager = TextureLoadManager::Instance();
  for (int n = 0; n < 4; ++n) WritePng("churn_" + std::to_string(n) + ".png", 32, 32, static_cast<uint32_t>(n));
  const int32_t group = DynamicGroup("churn", {1, 2, 3, 4});
  uint32_t x = 12345;
  for (int round = 0; round < 60; ++round) {
    x = x * 1103515245u + 12345u;
    manager.LoadGroup(group, (x >> 8) % 2 == 0, true);
    for (uint32_t frames = (x >> 12) % 4; frames > 0; --frames) {
      manager.Update();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    switch ((x >> 16) % 3) {
      case 0: manager.CancelGroupRequests(group, true); break;
      case 1: manager.UnloadGroup(group); break;
      default: manager.CancelTextureRequests(2, true); break;
    }
  }
  ASSERT_GT(Frames([&] { return manager.group_request_count() == 0 && manager.texture_request_count() == 0; }), 0);
  // A last clean load still completes after all that.
  ASSERT_TRUE(manager.LoadGroup(group, false, true));
  ASSERT_GT(Frames([&] { return manager.GetGroupStatus(group) == kTextureGroupLoaded; }), 0);
  // Resetting the table under queued work drops it; late completions find nothing.
  manager.UnloadGroup(group);
  manager.LoadGroup(group, true, true);
  manager.Update();
  ClearTextureTable();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(manager.texture_request_count(), 0u);
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

// A decoded page goes to the GPU a band at a time, and the next band waits until the copy of the last one is
// back from the queue (its staging buffer mapped again): while the queue still runs a large copy, making or
// dropping texture views waits for it on some drivers. The page takes its slot only once whole. The bands'
// staging buffer is made while the page decodes, its mapping asked for rather than done at creation, and the
// first band waits for it too. A band seen back when the frame's sweep starts lets the next one go in that
// same sweep.
TEST_F(TextureTableTest, ABandWaitsUntilTheQueueHasCopiedTheLastOne) {
  testing_gfx::FakeWebGpu fake;
  {
    RuntimeScope inner;
    RegisterFileSource(kBundleSource, ResolveBundlePath, dir_);
    testing_gfx::StartFakeHeadlessDevice(fake);
    JobManager::Create();
    // Rows of 8 KiB: bands of 512, 512 and 76 rows at 4 MiB a frame.
    WritePng("bands_0.png", 2048, 1100, 9);
    const int32_t group = DynamicGroup("bands", {1});
    TextureLoadManager& manager = TextureLoadManager::Instance();
    const size_t copies_before = fake.Count("CopyBufferToTexture");
    const size_t buffers_before = fake.Count("CreateBuffer");
    const auto bands = [&] { return fake.Count("CopyBufferToTexture") - copies_before; };
    fake.hold_maps = true;
    ASSERT_TRUE(manager.LoadGroup(group, true, true));
    // The staging buffer is asked for before the page has decoded; no band goes while its map is held.
    const auto staging_made = [&] {
      const std::vector<std::string> made = fake.Calls("CreateBuffer");
      return std::any_of(made.begin() + static_cast<ptrdiff_t>(buffers_before), made.end(),
                         [](const std::string& line) { return line.find("size=4194304 usage=0x6") != std::string::npos; });
    };
    ASSERT_GT(Frames(staging_made), 0);
    for (int frame = 0; frame < 200; ++frame) {
      manager.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(bands(), 0u) << "a band went before its staging buffer was mapped";
    fake.DeliverHeldMaps();
    ASSERT_GT(Frames([&] { return bands() == 1; }), 0);
    for (size_t band = 1; band <= 3; ++band) {
      for (int frame = 0; frame < 3; ++frame) manager.Update();
      EXPECT_EQ(bands(), band) << "band " << band << " is still on the queue";
      EXPECT_EQ(Texture_Find(1)->own() != nullptr, band == 3) << "the slot takes the page with its last band";
      fake.DeliverHeldMaps();
      manager.Update();
    }
    EXPECT_EQ(bands(), 3u);
    ASSERT_NE(Texture_Find(1)->own(), nullptr);
    EXPECT_EQ(manager.GetGroupStatus(group), kTextureGroupFetched);
    const std::vector<std::string> copies = fake.Calls("CopyBufferToTexture");
    ASSERT_GE(copies.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const char* expected[] = {"at=0,0 2048x512", "at=0,512 2048x512", "at=0,1024 2048x76"};
      EXPECT_NE(copies[copies.size() - 3 + i].find(expected[i]), std::string::npos) << copies[copies.size() - 3 + i];
    }
    // Nothing the load made was filled on this thread at creation.
    const std::vector<std::string> made = fake.Calls("CreateBuffer");
    for (size_t i = buffers_before; i < made.size(); ++i) {
      EXPECT_EQ(made[i].find(" mapped"), std::string::npos) << made[i];
    }

    // Loaded again with each answer waiting for a poll of the device: the sweep polls, so every sweep after
    // the first band sends the next one, with no frame's tick in between.
    ASSERT_TRUE(manager.UnloadGroup(group));
    fake.hold_maps = false;
    fake.answer_maps_on_poll = true;
    const size_t reloaded = bands();
    ASSERT_TRUE(manager.LoadGroup(group, true, true));
    ASSERT_GT(Frames([&] { return bands() == reloaded + 1; }), 0);
    manager.Update();
    EXPECT_EQ(bands(), reloaded + 2);
    manager.Update();
    EXPECT_EQ(bands(), reloaded + 3);
    EXPECT_NE(Texture_Find(1)->own(), nullptr);
    fake.answer_maps_on_poll = false;
    fake.DeliverHeldMaps();
    JobManager::Get()->Stop();
  }
}

}  // namespace
}  // namespace zt
