// Sprites and backgrounds: the frame lookups and box rules, and archives written by the writers and read
// back through the registered readers.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "archive/load_fixture.h"
#include "script/binding.h"
#include "sprite_test_support.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

using testing::FindChunk;
using testing::LoadFixture;
using testing::PutInt32;
using testing::ReadFile;
using testing::WriteFile;

// Checks the sprite rules that need no archive, then writes archives and loads them again to
// compare the objects and raw bytes with what was described. In the archive tests descriptions and
// generated PNGs go through Write, which puts the resource chunks before the texture chunks, and
// TryLoad fills the tables that FindSprite and the background lookups read. Pattern supplies
// images whose pixels can be computed again, so masks and frames are checked without stored files.
// Some tests also read or damage the file's bytes directly, which ties them to the record layout.
TEST(SpriteResource, WrapsFramesAndRoundsTheCullRadiusUp) {
  CSpriteZT sprite;
  EXPECT_EQ(sprite.WrapFrameIndex(3.0f), 0);  // no frames
  sprite.frameCount = 4;
  EXPECT_EQ(sprite.WrapFrameIndex(-1.0f), 3);
  EXPECT_EQ(sprite.WrapFrameIndex(5.7f), 1);
  EXPECT_EQ(sprite.WrapFrameIndex(NAN), 0);
  // Both sides are 0: the value is held at -2^63, a multiple of 4, and floats near 9e18 are
  // multiples of 4 as well.
  EXPECT_EQ(sprite.WrapFrameIndex(-1e30f), sprite.WrapFrameIndex(-9e18f)) << "past the int64 range: its end";
  // The farthest corner is sqrt(200) = 14.14 away, rounded up to 15; from a centred origin it is
  // sqrt(50) = 7.07, giving 8.
  EXPECT_EQ(CSpriteZT::CullRadius(10, 10, 0, 0), 15);
  EXPECT_EQ(CSpriteZT::CullRadius(10, 10, 5, 5), 8);
  // A damaged record's sizes and origins: the radius saturates instead of overflowing (UBSan checks).
  EXPECT_EQ(CSpriteZT::CullRadius(2147483647, 2147483647, -2147483647 - 1, 0), 2147483647);
  // The exact distance is a hair over 2000000000, but in double precision the added 1 vanishes, so
  // nothing is left to round up.
  EXPECT_EQ(CSpriteZT::CullRadius(2000000000, 1, 0, 0), 2000000000);
  EXPECT_EQ(sprite.GetFrameTexture(0), -1);  // no entries and no owned textures
  EXPECT_FLOAT_EQ(sprite.playbackSpeed, 30.0f);
  EXPECT_EQ(sprite.sequenceId, -1);
}

TEST(SpriteResource, BoxModesFullImageManualAndInvalid) {
  CSpriteZT sprite;
  sprite.width = 32;
  sprite.height = 16;
  sprite.frameCount = 1;
  sprite.transparent = 1;
  sprite.SetBBoxMode(1);
  // The right and bottom edges name the last pixel, 32 - 1 and 16 - 1, not the one after it.
  EXPECT_EQ((std::array{sprite.bBoxLeft, sprite.bBoxTop, sprite.bBoxRight, sprite.bBoxBottom}),
            (std::array{0.0f, 0.0f, 31.0f, 15.0f}));
  // An unknown mode is refused and leaves the current one in place.
  sprite.SetBBoxMode(3);
  EXPECT_EQ(sprite.bBoxMode, 1);
  sprite.bBoxLeft = 5;
  sprite.xOrig = 16;
  sprite.SetBBoxMode(2);  // manual keeps the box, the radius follows the origin
  EXPECT_EQ(sprite.bBoxLeft, 5.0f);
  // The far corners are 16 across and 16 down from the origin, so the radius is sqrt(512) = 22.6
  // rounded up to 23.
  EXPECT_EQ(sprite.cullRadius, CSpriteZT::CullRadius(32, 16, 16, 0));
}

// A frame's extent: its page entry's offset and source size, the opaque bounds of its image when the sprite
// has no entries, and nothing outside the frame range or for a missing entry.
TEST(SpriteResource, FrameRects) {
  CSpriteZT sprite;
  sprite.frameCount = 2;
  const std::array<uint8_t, 24> entry = testing::Entry(40, 50, 6, 7, 3, 2, 6, 7, 16, 16);
  // The sprite keeps raw pointers, so the entry must live as long as they are used; the null
  // stands for a frame without an entry.
  sprite.frames = {entry.data(), nullptr};
  // Offset plus size gives an exclusive end: 3 + 6 = 9 and 2 + 7 = 9.
  EXPECT_EQ(sprite.GetFrameRect(0), (std::array{3.0f, 2.0f, 9.0f, 9.0f}));
  EXPECT_EQ(sprite.GetFrameRect(1), (std::array{0.0f, 0.0f, 0.0f, 0.0f})) << "no entry";
  EXPECT_EQ(sprite.GetFrameRect(2), (std::array{0.0f, 0.0f, 0.0f, 0.0f})) << "past the last frame";
  EXPECT_EQ(sprite.GetFrameRect(-1), (std::array{0.0f, 0.0f, 0.0f, 0.0f}));
  sprite.frames.clear();
  auto image = std::make_shared<VexaImage>(8, 8);
  image->pixels()[(5 * 8 + 2) * 4 + 3] = 255;  // one opaque pixel at (2, 5)
  image->pixels()[(6 * 8 + 4) * 4 + 3] = 10;   // and one at (4, 6)
  sprite.frameImages = {image};
  EXPECT_EQ(sprite.GetFrameRect(0), image->GetOpaqueBounds());
  // Unlike the entry's rectangle, the right and bottom here are the last opaque column and row.
  // The pixel with alpha 10 counts as opaque.
  EXPECT_EQ(sprite.GetFrameRect(0), (std::array{2.0f, 5.0f, 4.0f, 6.0f}));
  EXPECT_EQ(sprite.GetFrameRect(1), (std::array{0.0f, 0.0f, 0.0f, 0.0f})) << "no image";
}

// Alpha depends only on x + y, every third diagonal being clear, so all seeds share one solid
// shape. The seed goes into red and blue and tells frames apart.
std::shared_ptr<VexaImage> Pattern(int32_t w, int32_t h, uint8_t seed) {
  auto image = std::make_shared<VexaImage>(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = image->pixels() + (y * w + x) * 4;
      p[0] = static_cast<uint8_t>(x * 7 + seed);
      p[1] = static_cast<uint8_t>(y * 13);
      p[2] = seed;
      p[3] = (x + y) % 3 == 0 ? 0 : 255;
    }
  }
  return image;
}

class SpriteArchive : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    // A static local runs the registration once per process however many tests use the fixture;
    // the comma expression ends in true only to give it a value.
    static const bool registered =
        (RegisterTextureChunks(), kSpriteWriterFamily.finish(), kBackgroundWriterFamily.finish(), true);
    (void)registered;
  }

  std::string Png(const std::string& name, const std::shared_ptr<VexaImage>& image) {
    const std::string path = Path(name);
    EXPECT_TRUE(image->SaveAsPNG(path));
    return path;
  }

  // Writes the sprites and backgrounds with the texture chunks after them, as the builtins order it.
  void Write(const std::string& path, std::span<const SpriteDescription> sprites,
             std::span<const BackgroundDescription> backgrounds, bool big_endian = false) {
    WAD wad(path, big_endian);
    // The page manager has to be there before the writers add their images, and Compile has to run
    // before the texture chunks can be written.
    TexturePageManager& manager = wad.AttachTexturePageManager();
    manager.AddGroup("Default", "", 0, 0, 0);
    SpriteImageCache cache;
    if (!sprites.empty()) WriteSprites(wad, sprites, cache);
    if (!backgrounds.empty()) WriteBackgrounds(wad, backgrounds);
    // A failed assertion leaves only Write; the calling test carries on to its load, which then
    // reports a failure too.
    ASSERT_TRUE(manager.Compile(Path("cache"), Path("assets")));
    WriteTPAGChunk(wad);
    WriteTXTRChunk(wad);
    WriteTGINChunk(wad);
    ASSERT_TRUE(wad.Finish());
  }
};

TEST_F(SpriteArchive, FieldsFramesAndMasksReadBackAsWritten) {
  const std::string frames[] = {Png("a.png", Pattern(12, 6, 1)), Png("b.png", Pattern(12, 6, 2)),
                                Png("c.png", Pattern(12, 6, 3))};
  std::vector<SpriteDescription> sprites(3);
  for (size_t i = 0; i < sprites.size(); ++i) {
    SpriteDescription& s = sprites[i];
    s.name = "spr_" + std::to_string(i);
    s.width = 12;
    s.height = 6;
    // Deliberately larger than the 12 x 6 frame: the box must read back unchanged, while the mask
    // is limited to the frame.
    s.bBoxLeft = 2, s.bBoxTop = 4, s.bBoxRight = 30, s.bBoxBottom = 28;
    s.bBoxMode = 2;
    s.xOrig = 3, s.yOrig = 4;
    s.transparent = true;
    s.colKind = 0;
    s.playbackSpeed = 12.5f;
    s.playbackSpeedType = ImageSpeedType::PerGameFrame;
    s.frames = {frames[0], frames[1], frames[2]};
  }
  // The second sprite gets a mask for each of its three frames and the third, having no frames,
  // gets none, against the single shared mask of the first.
  sprites[1].sepMasks = true;
  sprites[2].frames.clear();
  Write(Path("spr.wad"), sprites, {});
  ASSERT_TRUE(TryLoad(Path("spr.wad")));

  const CSpriteZT* a = FindSprite(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name(), "spr_0");
  EXPECT_EQ((std::array{a->bBoxLeft, a->bBoxTop, a->bBoxRight, a->bBoxBottom}), (std::array{2.0f, 4.0f, 30.0f, 28.0f}));
  EXPECT_EQ(a->width, 12);
  EXPECT_EQ(a->xOrig, 3);
  EXPECT_EQ(a->yOrig, 4);
  EXPECT_FLOAT_EQ(a->playbackSpeed, 12.5f);
  EXPECT_EQ(a->playbackSpeedType, ImageSpeedType::PerGameFrame);
  EXPECT_EQ(a->frameCount, 3);
  EXPECT_EQ(a->cullRadius, CSpriteZT::CullRadius(12, 6, 3, 4));
  EXPECT_EQ(a->maskCount, 1);
  EXPECT_FALSE(a->masksPerFrame);
  EXPECT_EQ(FindSprite(1)->maskCount, 3);
  EXPECT_TRUE(FindSprite(1)->masksPerFrame);
  EXPECT_EQ(FindSprite(2)->maskCount, 0);
  EXPECT_EQ(FindSprite(2)->archiveMasks, nullptr);

  // The shared mask is every frame's solid pixels merged (the box lies past the frame, so it clips).
  const size_t row_bytes = 2;
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 12; ++x) {
      // The leftmost pixel is the highest bit, so x 9 is in byte 1 at shift 7 - 1 = 6.
      const bool bit = (a->archiveMasks[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
      const bool inside = x >= 2 && y >= 4;
      EXPECT_EQ(bit, inside && (x + y) % 3 != 0) << x << "," << y;
    }
  }

  // Frames read back from the pages equal their source images, trimmed margins and all.
  auto* sprite = const_cast<CSpriteZT*>(FindSprite(1));
  // Building the images changes the sprite, and the lookup returns it as const.
  ASSERT_TRUE(sprite->BuildFrameImages());
  ASSERT_EQ(sprite->frameImages.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    const auto source = Pattern(12, 6, static_cast<uint8_t>(k + 1));
    const VexaImage& got = *sprite->frameImages[k];
    ASSERT_EQ(got.width(), 12);
    ASSERT_EQ(got.height(), 6);
    for (size_t i = 0; i < source->byte_size(); i += 4) {
      // A clear pixel need only come back clear; its colour is not compared, since trimming may
      // drop it.
      if (source->pixels()[i + 3] == 0) {
        EXPECT_EQ(got.pixels()[i + 3], 0) << "frame " << k << " byte " << i;
      } else {
        EXPECT_EQ(std::memcmp(got.pixels() + i, source->pixels() + i, 4), 0) << "frame " << k << " byte " << i;
      }
    }
  }
  EXPECT_GE(sprite->GetFrameTexture(-1), 0);
  // Of three frames, -1 wraps to 2.
  EXPECT_EQ(sprite->GetFrameTexture(-1), sprite->GetFrameTexture(2));
}

TEST_F(SpriteArchive, NineSliceBlocksBecomeTheSpritesSettings) {
  std::vector<SpriteDescription> sprites(2);
  for (SpriteDescription& s : sprites) {
    s.name = "panel";
    s.width = s.height = 4;
    s.frames = {Png("p.png", Pattern(4, 4, 1))};
  }
  sprites[0].nineSlice = NineSliceDescription{1, 2, 3, 4, true, {4, 3, 2, 1, 9}};
  Write(Path("nine.wad"), sprites, {});
  ASSERT_TRUE(TryLoad(Path("nine.wad")));
  const CNineSliceData* settings = FindSprite(0)->GetNineSlice();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ((std::array{settings->left, settings->top, settings->right, settings->bottom}), (std::array{1, 2, 3, 4}));
  EXPECT_TRUE(settings->enabled);
  // The 9 shows that reading does not clamp or reject a tile mode.
  EXPECT_EQ(settings->tileMode, (std::array<int32_t, 5>{4, 3, 2, 1, 9})) << "stored as the archive holds them";
  EXPECT_TRUE(settings->cache.dirty);
  // After the load the sprite holds the only reference to its settings.
  EXPECT_EQ(settings->ref_count(), 1u);
  EXPECT_EQ(FindSprite(1)->GetNineSlice(), nullptr);
}

TEST_F(SpriteArchive, DamagedCountsAndOffsetsEndTheLoad) {
  std::vector<SpriteDescription> sprites(1);
  sprites[0].name = "spr";
  sprites[0].width = 4;
  sprites[0].height = 4;
  sprites[0].frames = {Png("a.png", Pattern(4, 4, 1))};
  Write(Path("ok.wad"), sprites, {});
  const std::vector<uint8_t> good = ReadFile(Path("ok.wad"));
  const WadChunk chunk = FindChunk(good, "SPRT");
  // The second word of the chunk is the offset of the first record, counted from the start of the
  // file and stored lowest byte first.
  const int32_t record = static_cast<int32_t>(good[chunk.payload + 4] | good[chunk.payload + 5] << 8 |
                                              good[chunk.payload + 6] << 16 | good[chunk.payload + 7] << 24);
  struct Damage {
    const char* what;
    int64_t at;
    int32_t value;
  };
  // Positions are words from the start of the record. They fit only this sprite with one frame,
  // whose mask count directly follows its frame entry. A count of 1 << 28 would need 2^30 bytes
  // for a table of four-byte words.
  const Damage damages[] = {
      {"frame count", record + 4 * 21, 1 << 28},
      {"negative frame count", record + 4 * 21, -1},
      {"frame entry outside TPAG", record + 4 * 23, 8},
      {"mask count", record + 4 * 24, 1000},
      {"nine-slice offset", record + 4 * 20, static_cast<int32_t>(good.size()) - 8},
  };
  for (const Damage& d : damages) {
    // A fresh copy for each case, so that a refusal comes from that one damage.
    std::vector<uint8_t> bytes = good;
    PutInt32(bytes, d.at, d.value);
    WriteFile(Path("bad.wad"), bytes);
    EXPECT_FALSE(TryLoad(Path("bad.wad"))) << d.what;
  }
}

TEST_F(SpriteArchive, SkeletonTailStartsAtTheNextMultipleOfFour) {
  // A 10 x 1 mask is 2 bytes, so the record after it starts at 4k + 2.
  std::vector<SpriteDescription> sprites(2);
  sprites[0].name = "spr_odd";
  sprites[0].width = 10;
  sprites[0].height = 1;
  sprites[0].frames = {Png("a.png", Pattern(10, 1, 1))};
  sprites[1].name = "spr_skeleton";
  sprites[1].spriteType = 2;
  sprites[1].cachedQXSData = Path("skeleton.bin");
  {
    const int32_t words[] = {2, 0, 0, 0, 0};  // version 2, no texts, no atlas textures
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Write reads it.
    std::ofstream(sprites[1].cachedQXSData, std::ios::binary).write(reinterpret_cast<const char*>(words), sizeof words);
  }
  Write(Path("skel.wad"), sprites, {});
  ASSERT_TRUE(TryLoad(Path("skel.wad")));
  const std::vector<uint8_t> bytes = ReadFile(Path("skel.wad"));
  const WadChunk chunk = FindChunk(bytes, "SPRT");
  // The third word is the second record's offset; three bytes are enough for a file under 16 MB.
  const int64_t second = bytes[chunk.payload + 8] | bytes[chunk.payload + 9] << 8 | bytes[chunk.payload + 10] << 16;
  // Without this the test would prove nothing, as an aligned record needs no padding.
  ASSERT_EQ(second % 4, 2);
  const CSpriteZT* skeleton = FindSprite(1);
  // 84 is a multiple of 4, so the end of the record's fixed part is also at 4k + 2 and two bytes
  // of padding follow.
  EXPECT_EQ(skeleton->skeletonOffset, second + 84 + 2);
  EXPECT_EQ(skeleton->frameCount, CSpriteZT::kSkeletonFrameCount);
}

TEST_F(SpriteArchive, VectorBlocksSitWhereTheReaderLooksAtVersionsSevenAndEight) {
  // Version 8 puts a frame table between the version word and the block; version 7 none. The block is the
  // generator's, so the reader must find it whole at the offset it computes.
  const std::string json = Path("vec.json"), block = Path("vec.bin");
  std::ofstream(json) << R"({"version": 7, "bounds": [0, 320, 0, 160], "frames": [{}, {}]})";
  // The script reads the JSON written just above, whose temporary stream has already closed it,
  // and leaves the block that both sprites embed.
  ASSERT_EQ(std::system((std::string(ZT_PIL_PYTHON) + " " + ZT_VECTOR_BLOCK_SCRIPT + " " + json + " " + block).c_str()), 0);
  const int64_t block_size = static_cast<int64_t>(ReadFile(block).size());
  std::vector<SpriteDescription> sprites(2);
  for (int32_t k = 0; k < 2; ++k) {
    sprites[size_t(k)].name = "spr_v" + std::to_string(7 + k);
    sprites[size_t(k)].spriteType = 1;
    sprites[size_t(k)].swfFileVersion = 7 + k;
    sprites[size_t(k)].cachedQXSData = block;
  }
  sprites[1].frames = {Png("f0.png", Pattern(16, 8, 1)), Png("f1.png", Pattern(16, 8, 2))};
  Write(Path("vec.wad"), sprites, {});
  ASSERT_TRUE(TryLoad(Path("vec.wad")));

  const std::vector<uint8_t> bytes = ReadFile(Path("vec.wad"));
  for (int32_t k = 0; k < 2; ++k) {
    const CSpriteZT* s = FindSprite(k);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->swfData, nullptr) << s->name();
    EXPECT_EQ(s->swfVersion, 7 + k);
    // The version 7 sprite has no frame images, so its count of 2 can only come from the block.
    EXPECT_EQ(s->frameCount, 2);
    // Compares the file's bytes at the offset the reader found with the whole block, so an offset
    // wrong by even one word fails.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + s->vectorOffset, bytes.begin() + s->vectorOffset + block_size),
              ReadFile(block))
        << s->name();
  }
  EXPECT_EQ(FindSprite(0)->frames.size(), 0u);
  ASSERT_EQ(FindSprite(1)->frames.size(), 2u);
  EXPECT_NE(FindSprite(1)->frames[1], nullptr);
}

TEST_F(SpriteArchive, MissingCachedDataFileIsAScriptError) {
  SpriteDescription s;
  s.name = "spr_vector";
  s.spriteType = 1;
  s.cachedQXSData = Path("absent.bin");
  WAD wad(Path("v.wad"), false);
  wad.AttachTexturePageManager().AddGroup("Default", "", 0, 0, 0);
  SpriteImageCache cache;
  // The braces make a span over the single local description. The error comes while writing,
  // before there is an archive to load.
  EXPECT_THROW(WriteSprites(wad, {&s, 1}, cache), ZTScriptException);
  WAD bare(Path("bare.wad"), false);
  EXPECT_THROW(WriteSprites(bare, {&s, 1}, cache), ZTScriptException);
}

TEST_F(SpriteArchive, TilesetRecordsInBothByteOrders) {
  std::vector<SpriteDescription> sprites(1);
  sprites[0].name = "spr_tiles";
  sprites[0].frames = {Png("s.png", Pattern(4, 4, 1))};
  std::vector<BackgroundDescription> backgrounds(3);
  backgrounds[0].name = "ts_image";
  // The second path names a file that is never created, so the write succeeds only if the first
  // image alone is read.
  backgrounds[0].imagePaths = {Png("t.png", Pattern(32, 16, 5)), Path("unused.png")};
  backgrounds[0].tileWidth = 16, backgrounds[0].tileHeight = 16, backgrounds[0].columns = 2;
  backgrounds[0].frames = 1, backgrounds[0].tileCount = 2;
  backgrounds[0].frameData = {0, 1};
  backgrounds[0].spriteIndex = 0;
  // Needs both 32-bit halves, 1 and 5, so a reader that dropped or swapped one would be noticed.
  backgrounds[0].frameLength = (int64_t{1} << 32) + 5;
  backgrounds[1].name = "ts_empty";
  // There is only one sprite, so index 7 names none and must read back as -1.
  backgrounds[1].spriteIndex = 7;
  backgrounds[2].name = "ts_after";
  Write(Path("bg.wad"), sprites, backgrounds);
  ASSERT_TRUE(TryLoad(Path("bg.wad")));

  const auto* image = static_cast<const CBackgroundZT*>(CBackgroundZT::Table().Get(0));
  ASSERT_NE(image, nullptr);
  EXPECT_NE(image->GetFirstFrame(), nullptr);
  EXPECT_EQ(image->frameLength, (int64_t{1} << 32) + 5);
  EXPECT_EQ(image->spriteIndex, 0);
  EXPECT_EQ(image->frameData[1], 1);
  const CBackgroundZT* empty = FindBackgroundByName("ts_empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetFirstFrame(), nullptr);
  EXPECT_EQ(empty->spriteIndex, -1);
  EXPECT_EQ(FindBackgroundByName(std::nullopt), nullptr);

  const std::vector<uint8_t> bytes = ReadFile(Path("bg.wad"));
  const WadChunk chunk = FindChunk(bytes, "BGND");
  const auto word = [&](int64_t at) {
    return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  };
  // The difference between the third and second record offsets: a tileset without image or tile
  // data takes just the fixed record.
  EXPECT_EQ(word(chunk.payload + 12) - word(chunk.payload + 8), CBackgroundZT::kRecordSize);
  EXPECT_EQ(word(word(chunk.payload + 8) + 16), -1);

  // Big-endian: the high half of the frame length comes first, each half highest byte first.
  backgrounds.resize(1);
  Write(Path("bg_be.wad"), {}, backgrounds, true);
  const std::vector<uint8_t> be = ReadFile(Path("bg_be.wad"));
  bool found = false;
  const uint8_t want[] = {0, 0, 0, 1, 0, 0, 0, 5};
  // Searches the whole file for the eight bytes instead of working out the field's position.
  // Testing i + 8 against the size keeps the comparison inside the buffer.
  for (size_t i = 0; i + 8 <= be.size() && !found; ++i) found = std::memcmp(be.data() + i, want, 8) == 0;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace zt
