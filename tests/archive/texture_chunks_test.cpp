// The texture chunks written from a texture-page manager and read back into the texture table, the
// runtime texture groups and the embedded-image table; the readers' refusals of damaged chunks; and the
// archive-writing builtins as scripts call them.
#include "archive/texture_chunks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/asset_tags.h"
#include "archive/component_records.h"
#include "archive/extension_chunk.h"
#include "archive/options_record.h"
#include "archive/rect_packer.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/texture_pages.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "support/builtin_calls.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "images/image_codecs.h"
#include "gfx/texture_table.h"
#include "load_fixture.h"

namespace zt {
namespace texture_chunks_test {
namespace {

using testing::CallBuiltin;

using testing::FindChunk;
using testing::PutInt32;
using testing::ReadFile;

// Builds the value from the high byte down, so the file is read as little-endian on any host and
// at any alignment.
int32_t Word(const std::vector<uint8_t>& bytes, int64_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[static_cast<size_t>(at + i)];
  return static_cast<int32_t>(v);
}
// The cast brings the sign back: bytes FC FF read as -4.
int16_t Half(const std::vector<uint8_t>& bytes, int64_t at) {
  return static_cast<int16_t>(bytes[static_cast<size_t>(at)] | bytes[static_cast<size_t>(at + 1)] << 8);
}

// An image whose pixel (x, y) is (x, y, 7, 255): every pixel tells where it came from.
std::shared_ptr<VexaImage> Gradient(int32_t w, int32_t h) {
  auto image = std::make_shared<VexaImage>(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // Four bytes a pixel and no gap between rows. The cast comes first so that the product is
      // computed in size_t.
      uint8_t* p = image->pixels() + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 7;
      p[3] = 255;
    }
  }
  return image;
}

// Script values.
ztval S(const char* text) { return MakeStringValueFromCString(text); }
ztval I(int32_t v) { return MakeInt32Value(v); }
ztval B(bool v) { return MakeBoolValue(v); }
struct Field {
  const char* name;
  ztval value;
};
ztval Object(std::vector<Field> fields) {
  QXObjectBase* object = NewPlainObject();
  for (const Field& f : fields) object->SetOwnValue(InternName(f.name), f.value);
  return MakeObjectValue(object);
}
ztval Array(std::vector<ztval> values) {
  return NewZTLArrayFromValues(values.data(), static_cast<int64_t>(values.size()))->ToValue();
}
// The nested shape that wad_initialise_texture_groups reads. The directory and the mip count are
// fixed, because the tests vary only the other fields.
ztval GroupDescription(const char* name, const char* format, int32_t load_type, std::vector<ztval> resources) {
  return Object({{"name", S(name)},
                 {"data", Object({{"compressFormat", S(format)}, {"directory", S("pages")}, {"loadType", I(load_type)},
                                  {"mipsToGenerate", I(0)}, {"resources", Array(std::move(resources))}})}});
}
// The two flags must be real booleans; BindingAndBodyErrors shows that an integer is refused.
ztval ImageDescription(const char* name, const std::string& path) {
  return Object({{"name", S(name)},
                 {"data", Object({{"fullpath", S(path.c_str())}, {"separateTexturePage", B(false)},
                                  {"separateTextureGroup", B(false)}})}});
}

class TextureChunksTest : public testing::LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    // A static local is initialised once in the process, so the chunk readers are registered by
    // the first test only, while the builtin families below are registered again for every test.
    static const bool registered = (RegisterTextureChunks(), true);
    (void)registered;
    for (const BuiltinFamily* family : {&kWadWriteTagFamily, &kWadTextureFamily, &kWadWriteExtensionFamily}) {
      RegisterBuiltinFamily(*family);
    }
  }

  // Goes through a file, because the PNG encoder used here writes to a path. Each call overwrites
  // the same file, and the bytes returned are independent of it.
  std::vector<uint8_t> Encoded(const VexaImage& image) {
    const std::string path = Path("encoded.png");
    EXPECT_TRUE(image.SaveAsPNG(path));
    return ReadFile(path);
  }

  // The thrown text: "Kind: message" for native errors, else the thrown string; "" when nothing is thrown.
  static std::string Throws(const char* name, std::vector<ztval> args) {
    return testing::ThrownWithKindBy(name, std::move(args));
  }
  // A wad object for the writer, lent to scripts until the test ends.
  ztval WadObject(WAD& wad) {
    loans_.push_back(std::make_unique<WadWriterLoan>(wad));
    // Scripts find the writer through the raw pointer in "Ref"; the loan above is what makes the
    // builtins accept that pointer.
    return Object({{"Ref", MakeRawPointerValue(&wad)}});
  }
  std::vector<std::unique_ptr<WadWriterLoan>> loans_;
};

// A manager laid out by hand: group "Default" (pages inside the archive) with two pages, one placed entry
// and one without a page; group "far" (pages beside the archive, format 5) with one 300-byte page. An
// EMBI chunk written before TPAG refers to the placed entry.
struct HandBuilt {
  // Keys are computed from a group name and a page index, so they are known before any page
  // exists.
  uint32_t key0 = TexturePageKey("Default", 0);
  uint32_t key1 = TexturePageKey("Default", 1);
  uint32_t far_key = TexturePageKey("far", 0);
  // Points into the writer's page manager, so it is of use only while the writer lives. After that
  // the tests read just the keys.
  TexturePageEntry* placed = nullptr;
};

// The chunks are filled without Compile: pages get ready-made bytes and the placed entry gets its
// rectangle by hand, which makes each written field predictable. The sizes given to the pages are
// not taken from the PNG bytes, so a caller may pass the same image twice.
HandBuilt WriteHandBuilt(WAD& wad, const std::vector<uint8_t>& png5x3, const std::vector<uint8_t>& png4x4) {
  HandBuilt h;
  TexturePageManager& manager = wad.AttachTexturePageManager();
  TextureGroup* group = manager.AddGroup("Default", "", 0, 0, 0);
  TextureGroup* far = manager.AddGroup("far", "beside", 1, 5, 1);
  // The two categories come back as the group's asset lists in this order.
  manager.AddResource(group, "embed", "fallbacktexture");
  manager.AddResource(group, "sprite", "spr_a");
  // Index and group together must give the key that HandBuilt computes, so the indexes in a group
  // count up from 0.
  auto page = [](TextureGroup* g, int32_t index, int32_t scale, int32_t mips, std::vector<uint8_t> bytes,
                 int32_t w, int32_t h) {
    auto p = std::make_unique<TexturePage>();
    p->index = index;
    p->group = g;
    p->scale = scale;
    p->mipsToGenerate = mips;
    p->encoded = std::move(bytes);
    p->width = w;
    p->height = h;
    g->pages.push_back(std::move(p));
  };
  page(group, 0, 1, 0, png5x3, 5, 3);
  page(group, 1, 1, 3, png4x4, 4, 4);
  // These bytes are no image. The page stays outside the archive, so only their count is written
  // and nothing decodes them while loading.
  page(far, 0, 0, 1, std::vector<uint8_t>(300, 0xAB), 64, 32);
  h.placed = manager.AddEntry("unused.png", "fallbacktexture", {}, Gradient(5, 3));
  h.placed->x = 1;
  h.placed->y = 2;
  h.placed->w = 3;
  h.placed->h = 1;
  h.placed->xOffset = -4;  // read back as signed 16-bit
  // 70000 - 65536 = 4464 is what reaches the file.
  h.placed->cropWidth = 70000;  // the low 16 bits only
  // An entry takes its page key from this pointer. The entry added next has none and is written
  // with key 0.
  h.placed->page = group->pages[0].get();
  manager.AddEntry("unused.png", "spr_a", {}, Gradient(2, 2));

  // Comes before TPAG on purpose: the entry has no place in the file yet, so WritePointerTo must
  // leave a slot that is filled in when TPAG writes the record.
  wad.BeginChunk("EMBI");
  const std::vector<int64_t> slots = wad.WriteOffsetTable(1);
  wad.FillOffsetSlot(slots[0]);
  wad.WriteStringRef("my_pt_shape_disk_v2");
  wad.WritePointerTo(h.placed);
  WriteTPAGChunk(wad);
  WriteTXTRChunk(wad);
  WriteTGINChunk(wad);
  return h;
}

TEST_F(TextureChunksTest, HandBuiltGroupsWriteAndLoadBack) {
  const std::vector<uint8_t> png5x3 = Encoded(*Gradient(5, 3));
  const std::vector<uint8_t> png4x4 = Encoded(*Gradient(4, 4));
  const std::string path = Path("hand.wad");
  HandBuilt h;
  {
    // The block ends the writer's life before the file is read back.
    WAD wad(path, false);
    h = WriteHandBuilt(wad, png5x3, png4x4);
    ASSERT_TRUE(wad.Finish());
  }
  const std::vector<uint8_t> bytes = ReadFile(path);

  // TPAG: two entries, the placed one with its fields, the other with page key 0.
  const WadChunk tpag = FindChunk(bytes, "TPAG");
  // A chunk with a table starts with the count, followed by one offset for each record.
  ASSERT_EQ(Word(bytes, tpag.payload), 2);
  const int32_t entry0 = Word(bytes, tpag.payload + 4);
  const int32_t entry1 = Word(bytes, tpag.payload + 8);
  // Records lie back to back, in the order in which the entries were added.
  EXPECT_EQ(entry1 - entry0, kTexturePageEntrySize);
  // Inside an entry record, xOffset is at 8, cropWidth at 12 and the page key at 20.
  EXPECT_EQ(Half(bytes, entry0 + 8), -4);
  EXPECT_EQ(Half(bytes, entry0 + 12), static_cast<int16_t>(70000 & 0xFFFF));
  EXPECT_EQ(static_cast<uint32_t>(Word(bytes, entry0 + 20)), h.key0);
  EXPECT_EQ(Word(bytes, entry1 + 20), 0);
  // The EMBI reference written before TPAG placed the entry was patched to the entry's record.
  const WadChunk embi = FindChunk(bytes, "EMBI");
  // The inner read follows the first table slot to the image record; its second word is the
  // reference to the entry.
  EXPECT_EQ(Word(bytes, Word(bytes, embi.payload + 4) + 4), entry0);

  // TXTR: chunk start and page data on 128-byte boundaries; the far page keeps offset 0 and its size.
  const WadChunk txtr = FindChunk(bytes, "TXTR");
  EXPECT_EQ(txtr.start % 128, 0);
  ASSERT_EQ(Word(bytes, txtr.payload), 3);
  std::vector<int32_t> data_offsets, sizes;
  for (int i = 0; i < 3; ++i) {
    // In a page record the data size is at 16 and the data offset at 28.
    const int32_t record = Word(bytes, txtr.payload + 4 + 4 * i);
    sizes.push_back(Word(bytes, record + 16));
    data_offsets.push_back(Word(bytes, record + 28));
  }
  EXPECT_EQ(sizes,
            (std::vector<int32_t>{static_cast<int32_t>(png5x3.size()), static_cast<int32_t>(png4x4.size()), 300}));
  EXPECT_EQ(data_offsets[0] % 128, 0);
  // Rounds the end of the first page up to the next multiple of 128. A page of 100 bytes at 256
  // would put the next one at 483 / 128 * 128 = 384.
  EXPECT_EQ(data_offsets[1], (data_offsets[0] + sizes[0] + 127) / 128 * 128);
  // Offset 0 marks a page whose data is not in the archive.
  EXPECT_EQ(data_offsets[2], 0);
  EXPECT_TRUE(std::equal(png4x4.begin(), png4x4.end(), bytes.begin() + data_offsets[1]));

  ASSERT_TRUE(TryLoad(path));
  struct TextureRow {
    uint32_t key;
    bool image;
    int32_t width, height;
    uint32_t texture_flags;
    int32_t marked;
  };
  // The deferred page has a slot with its size but no image; its size therefore comes from the
  // record, not from decoding.
  const TextureRow rows[] = {
      {h.key0, true, 5, 3, 0, 0},         // no mips
      {h.key1, true, 4, 4, 0x10, 0},      // mips 3: the texture is marked
      {h.far_key, false, 64, 32, 0, 1},   // deferred: the page lives beside the archive
  };
  for (const TextureRow& row : rows) {
    SCOPED_TRACE(row.key);
    // The texture table takes signed ids, so the unsigned key is cast here and wherever a texture
    // is looked up.
    const TextureSlot* slot = Texture_Find(static_cast<int32_t>(row.key));
    ASSERT_NE(slot, nullptr);
    // A slot may have no texture of its own, so own() is tested before anything is read through
    // it.
    EXPECT_EQ(slot->own() != nullptr && slot->own()->image != nullptr, row.image);
    EXPECT_EQ(slot->width, row.width);
    EXPECT_EQ(slot->height, row.height);
    EXPECT_EQ(slot->own() != nullptr ? slot->own()->flags : 0u, row.texture_flags);
    EXPECT_EQ(slot->marked, row.marked);
    EXPECT_EQ(slot->group_index, -1);  // until the indexing pass
  }
  // The PNG page decodes to the pixels it was made from.
  const TextureSlot* page0 = Texture_Find(static_cast<int32_t>(h.key0));
  // Pixel (4, 2), the last one of the 5 by 3 image: 2 * 5 + 4 = 14, so byte 56 holds x = 4 and
  // byte 57 holds y = 2.
  EXPECT_EQ(page0->own()->image->pixels()[(2 * 5 + 4) * 4], 4);
  EXPECT_EQ(page0->own()->image->pixels()[(2 * 5 + 4) * 4 + 1], 2);

  // Runtime groups keep the order in which AddGroup made them.
  ASSERT_EQ(TextureGroup_Count(), 2);
  const TextureGroupInfo& inside = *TextureGroup_Get(0);
  const TextureGroupInfo& beside = *TextureGroup_Get(1);
  EXPECT_EQ(inside.name, "Default");
  EXPECT_EQ(inside.extension, "png");
  EXPECT_TRUE(inside.loaded);
  EXPECT_EQ(inside.texture_ids, (std::vector<int32_t>{static_cast<int32_t>(h.key0), static_cast<int32_t>(h.key1)}));
  ASSERT_EQ(inside.asset_lists.size(), 2u);
  EXPECT_EQ(inside.asset_lists[0].kind, "embed");
  EXPECT_EQ(inside.asset_lists[0].names, (std::vector<std::string>{"fallbacktexture"}));
  EXPECT_EQ(inside.asset_lists[1].kind, "sprite");
  EXPECT_EQ(beside.name, "far");
  EXPECT_EQ(beside.directory, "beside");
  // Format 5 gives this extension, as format 0 gives "png" for the other group.
  EXPECT_EQ(beside.extension, "bz2");
  EXPECT_EQ(beside.mode, 1);
  // Pages kept beside the archive leave the group unloaded, although its textures already have
  // slots.
  EXPECT_FALSE(beside.loaded);

  // Loading leaves group_index at -1; this pass goes from the groups to their textures and fills
  // in both the group and the place inside it.
  TextureGroups_IndexTextures();
  EXPECT_EQ(Texture_Find(static_cast<int32_t>(h.key1))->group_index, 0);
  EXPECT_EQ(Texture_Find(static_cast<int32_t>(h.key1))->index_in_group, 1);
  EXPECT_EQ(Texture_Find(static_cast<int32_t>(h.far_key))->group_index, 1);

  // The embedded image points at the entry record inside the loaded archive.
  const EmbeddedImage* image = FindEmbeddedImage("pt_shape_disk", true);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->name, "my_pt_shape_disk_v2");
  EXPECT_EQ(FindEmbeddedImage("pt_shape_disk", false), nullptr);
  EXPECT_EQ(FindEmbeddedImage(std::nullopt, true), nullptr);
  // The image holds a position inside the loaded archive, not a copy of the fields; they are read
  // from there when needed.
  const TexturePageEntryRecord entry = ReadTexturePageEntry(image->entry);
  EXPECT_EQ(entry.x, 1);
  EXPECT_EQ(entry.y, 2);
  EXPECT_EQ(entry.xOffset, -4);
  EXPECT_EQ(entry.page_key, h.key0);
}

// Damage, one edit at a time, to an archive that loads: every offset, size and reference is checked.
TEST_F(TextureChunksTest, DamagedChunksAreRefused) {
  const std::vector<uint8_t> png5x3 = Encoded(*Gradient(5, 3));
  const std::string path = Path("good.wad");
  {
    WAD wad(path, false);
    // Both pages of the first group use the same bytes here, since this test looks only at
    // offsets, sizes and counts.
    WriteHandBuilt(wad, png5x3, png5x3);
    ASSERT_TRUE(wad.Finish());
  }
  const std::vector<uint8_t> good = ReadFile(path);
  const WadChunk txtr = FindChunk(good, "TXTR");
  const WadChunk embi = FindChunk(good, "EMBI");
  const WadChunk tgin = FindChunk(good, "TGIN");
  const WadChunk tpag = FindChunk(good, "TPAG");
  // The edit positions come from the good file's own tables, so they stay right if the chunks
  // before them change size.
  const int32_t page0 = Word(good, txtr.payload + 4);
  const int32_t image0 = Word(good, embi.payload + 4);
  // TGIN has a version word before its count, so its first slot is at 8 and not at 4.
  const int32_t group0 = Word(good, tgin.payload + 8);
  const int32_t categories = Word(good, group0 + 20);
  struct Edit {
    const char* what;
    int64_t at;
    int32_t value;
    const char* line;  // a level-2 line holds this text
  };
  // Several values are chosen to pass a coarser check and fail a finer one. Offset 16 is inside
  // the archive but before the chunk. The start of TXTR is a real position but no TPAG entry.
  // Twelve bytes before the end of TPAG an entry would begin inside the chunk and run out of it.
  // An offset of 1 << 30 fails the coarser check itself, which has its own message.
  const Edit edits[] = {
      {"page data past its chunk", page0 + 16, 1 << 20, "texture page data lies outside its chunk"},
      {"page data offset before its chunk", page0 + 28, 16, "texture page data lies outside its chunk"},
      {"page data offset past the image", page0 + 28, 1 << 30, "an offset points outside the archive"},
      {"page record offset outside", txtr.payload + 4, static_cast<int32_t>(good.size()) - 8, "texture page record"},
      {"page count past the chunk", txtr.payload, 1 << 24, "texture page table lies outside its chunk"},
      {"embedded entry outside TPAG", image0 + 4, txtr.payload, "outside every TPAG chunk"},
      {"embedded entry astride the TPAG end", image0 + 4, tpag.payload + tpag.size - 12, "outside every TPAG chunk"},
      {"embedded image count past the chunk", embi.payload, 1000, "embedded image table lies outside its chunk"},
      {"group version 2", tgin.payload, 2, "unknown TGIN version:2 expected:1"},
      {"category count past the chunk", categories, 1 << 20, "category table lies outside its chunk"},
      {"group texture count negative", Word(good, group0 + 16), -1, "a table has a negative count"},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    // Drops the lines of the previous row, so the match below belongs to this edit.
    sink_->lines.clear();
    // Each edit starts from the good bytes, so a refusal has one cause.
    std::vector<uint8_t> bytes = good;
    PutInt32(bytes, edit.at, edit.value);
    const std::string damaged = Path("damaged.wad");
    testing::WriteFile(damaged, bytes);
    EXPECT_FALSE(TryLoad(damaged));
    // The load must fail for the expected reason: another level-2 message would not hold this
    // text.
    EXPECT_NE(LineWith(2, edit.line), "");
  }
}

// Embedded images through the builtins and a real compile, in two archives: the second chunk's images are
// appended after the first's; an uploader takes their pages at the framework start.
TEST_F(TextureChunksTest, EmbeddedImagesThroughTheBuiltins) {
  // Different sizes let the checks below tell which source image an entry came from.
  ASSERT_TRUE(Gradient(12, 9)->SaveAsPNG(Path("fallback.png")));
  ASSERT_TRUE(Gradient(6, 6)->SaveAsPNG(Path("disk.png")));
  // Page keys come from group names, so the two archives use two groups.
  auto write = [&](const std::string& out, ztval group, std::vector<ztval> images) {
    WAD wad(out, false);
    const ztval w = WadObject(wad);
    // Must come first: it creates the page manager that the later calls need.
    CallBuiltin("wad_initialise_texture_groups", {w, Array({group})});
    // Adds the images as entries and writes references to them, before any entry has a page or a
    // place in the file.
    CallBuiltin("wad_write_embedded_images", {w, Array(std::move(images))});
    // Packs the entries onto pages. The entry records and page data written next depend on the
    // result.
    CallBuiltin("wad_compile_texture_pages", {w, S(Path("cache").c_str()), S(Path("assets").c_str())});
    CallBuiltin("wad_write_texture_pages", {w});
    CallBuiltin("wad_write_textures", {w});
    CallBuiltin("wad_write_texture_groups", {w, Array({})});
    return wad.Finish();
  };
  ASSERT_TRUE(write(Path("first.wad"), GroupDescription("Default", "png", 0, {}),
                    {ImageDescription("fallbacktexture", Path("fallback.png"))}));
  ASSERT_TRUE(write(Path("second.wad"),
                    GroupDescription("Shapes", "qoi", 0, {S("my_pt_shape_disk_v2"), S("pt_shape_disk")}),
                    {ImageDescription("my_pt_shape_disk_v2", Path("disk.png")),
                     ImageDescription("pt_shape_disk", Path("disk.png"))}));
  const std::string paths[] = {Path("first.wad"), Path("second.wad")};
  // Both archives go into one load, so their images end up in one table and page keys must not
  // clash.
  ASSERT_TRUE(WADLoader::TryLoadAll(paths, folder_));

  // One image from the first archive, then two from the second.
  ASSERT_EQ(EmbeddedImages().size(), 3u);
  EXPECT_EQ(EmbeddedImages()[0].name, "fallbacktexture");
  EXPECT_EQ(EmbeddedImages()[1].name, "my_pt_shape_disk_v2");
  // Exact names are found by equality; the first substring match wins in table order.
  EXPECT_EQ(FindEmbeddedImage("pt_shape_disk", false)->name, "pt_shape_disk");
  // The table is searched from the front, and the name at index 1 contains the text too, so it
  // wins over the exact match at index 2.
  EXPECT_EQ(FindEmbeddedImage("pt_shape_disk", true)->name, "my_pt_shape_disk_v2");
  const EmbeddedImage* fallback = FindEmbeddedImage("fallbacktexture", false);
  ASSERT_NE(fallback, nullptr);
  const TexturePageEntryRecord entry = ReadTexturePageEntry(fallback->entry);
  // ow and oh keep the size of the source image, whatever rectangle the packer gave it.
  EXPECT_EQ(entry.ow, 12);
  EXPECT_EQ(entry.oh, 9);
  EXPECT_EQ(entry.cropWidth, 12);
  const TextureSlot* page = Texture_Find(static_cast<int32_t>(entry.page_key));
  // Asserts, because the loop below reads pixels through this slot.
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->own() && page->own()->image);
  // The entry's rectangle on its page holds the source image: pixel (x, y) tells its source position.
  for (int32_t y = 0; y < entry.h; ++y) {
    for (int32_t x = 0; x < entry.w; ++x) {
      // Rows are as wide as the whole page, not the entry, so the step between rows is
      // page->width.
      const uint8_t* p = page->own()->image->pixels() + (static_cast<size_t>(entry.y + y) * page->width + entry.x + x) * 4;
      // The entry's rectangle may begin away from the source's corner; xOffset and yOffset give
      // the source position of its first pixel.
      ASSERT_EQ(p[0], x + entry.xOffset);
      ASSERT_EQ(p[1], y + entry.yOffset);
    }
  }

  // Without a device nothing changes: the CPU copy stays for a later upload (the probe program checks the
  // upload with a device).
  UploadEmbeddedImages();
  EXPECT_TRUE(page->own()->image);
  // The resident flag stands for a finished upload, which cannot have happened here.
  EXPECT_EQ(page->own()->flags & kTextureResident, 0u);
}

TEST_F(TextureChunksTest, InitialiseTwiceKeepsOnlyTheSecondGroups) {
  WAD wad(Path("groups.wad"), false);
  const ztval w = WadObject(wad);
  // Two groups with other names go first, so that anything left over from them would show after
  // the second call.
  CallBuiltin("wad_initialise_texture_groups",
       {w, Array({GroupDescription("A", "jpg", 0, {}), GroupDescription("C", "bz2", 1, {})})});
  ASSERT_NE(wad.GetTexturePageManager(), nullptr);
  EXPECT_EQ(wad.GetTexturePageManager()->groups()[0]->format, 0);  // an unknown format is PNG
  EXPECT_EQ(wad.GetTexturePageManager()->groups()[1]->format, 2);
  // Replaces the groups rather than adding to them.
  CallBuiltin("wad_initialise_texture_groups", {w, Array({GroupDescription("B", "qoi", 1, {S("spr_x"), S("spr_y")})})});
  // Fetched again after the second call instead of being kept from before it.
  const TexturePageManager& manager = *wad.GetTexturePageManager();
  ASSERT_EQ(manager.groups().size(), 1u);
  const TextureGroup& group = *manager.groups()[0];
  EXPECT_EQ(group.name, "B");
  EXPECT_EQ(group.format, 1);
  EXPECT_EQ(group.loadType, 1);
  EXPECT_EQ(group.directory, "pages");
  // Resources named in a description all go into one "embed" category, whatever their names begin
  // with.
  ASSERT_EQ(group.categories.size(), 1u);
  EXPECT_EQ(group.categories[0].category, "embed");
  EXPECT_EQ(group.categories[0].resources, (std::vector<std::string>{"spr_x", "spr_y"}));
  EXPECT_EQ(manager.FindGroupForResource("spr_y"), &group);
}

TEST_F(TextureChunksTest, BindingAndBodyErrors) {
  WAD wad(Path("errors.wad"), false);
  const ztval w = WadObject(wad);
  const ztval no_ref = Object({{"name", S("wad")}});
  const ztval null_ref = Object({{"Ref", MakeRawPointerValue(nullptr)}});
  // Neither null nor readable, so the builtin has to refuse it without following it.
  const ztval invalid_ref = Object({{"Ref", MakeRawPointerValue(reinterpret_cast<const void*>(1))}});
  // A real, working writer that was not passed to WadObject: being valid is not enough, it must
  // have been lent.
  WAD other(Path("unlent.wad"), false);
  const ztval unlent = Object({{"Ref", MakeRawPointerValue(&other)}});
  // "Ref" is read from the wad object itself, never from its prototype chain.
  QXObjectBase* inherits = NewObjectWithPrototype(ValueAsObject(w));
  const ztval inherited = MakeObjectValue(inherits);
  const ztval list = Array({});
  struct Row {
    const char* builtin;
    std::vector<ztval> args;
    std::string expected;
  };
  // The order matters. The rows that expect no page manager come before those that give
  // wad_initialise_texture_groups a lent writer and a list, and the rows above them reach that
  // builtin only with objects it refuses.
  const Row rows[] = {
      {"wad_write_resource_tags", {no_ref, list}, "Error: wad_write_resource_tags - invalid wad object"},
      {"wad_compile_texture_pages", {no_ref, S("c"), S("a")}, "Error: wad_compile_texture_pages - invalid wad object"},
      {"wad_initialise_texture_groups", {no_ref, list}, "Error: wad_initialise_texture_groups - invalid wad object"},
      {"wad_write_texture_pages", {no_ref}, "Error: wad_write_texture_pages - invalid wad object"},
      {"wad_write_textures", {inherited}, "Error: wad_write_textures - invalid wad object"},
      {"wad_write_texture_groups", {no_ref, list}, "Error: wad_write_texture_groups - invalid wad object"},
      {"wad_write_embedded_images", {no_ref, list}, "Error: wad_write_embedded_images - invalid wad object"},
      {"wad_write_extensions", {no_ref, list}, "Error: wad_write_extensions - invalid wad object"},
      // A pointer that is null, invalid, or to a writer never lent to scripts is refused before any use.
      {"wad_write_textures", {null_ref}, "Error: wad_write_textures - invalid wad object"},
      {"wad_write_texture_pages", {invalid_ref}, "Error: wad_write_texture_pages - invalid wad object"},
      {"wad_initialise_texture_groups", {unlent, list}, "Error: wad_initialise_texture_groups - invalid wad object"},
      // Texture builtins before wad_initialise_texture_groups.
      {"wad_write_texture_pages", {w}, "Error: no texture-page manager"},
      {"wad_write_textures", {w}, "Error: no texture-page manager"},
      {"wad_write_texture_groups", {w, list}, "Error: no texture-page manager"},
      {"wad_write_embedded_images", {w, list}, "Error: no texture-page manager"},
      {"wad_compile_texture_pages", {w, S("c"), S("a")}, "Error: no texture-page manager"},
      // Lists that are not arrays name their argument.
      {"wad_write_embedded_images", {w, I(5)},
       "argument 'embeddedImages' was invalid in call to 'wad_write_embedded_images'"},
      {"wad_write_texture_groups", {w, S("x")},
       "argument 'textureGroups' was invalid in call to 'wad_write_texture_groups'"},
      {"wad_write_resource_tags", {w, I(1)},
       "argument 'resourceList' was invalid in call to 'wad_write_resource_tags'"},
      {"wad_write_extensions", {w, Object({})},
       "argument 'extensionList' was invalid in call to 'wad_write_extensions'"},
      {"wad_write_textures", {I(-77)}, "argument 'wad' was invalid in call to 'wad_write_textures'"},
      {"wad_initialise_texture_groups", {w},
       "at least 2 arguments required in call to 'wad_initialise_texture_groups', got 1"},
      {"wad_compile_texture_pages", {w, S("c")},
       "at least 3 arguments required in call to 'wad_compile_texture_pages', got 2"},
      // Descriptions.
      {"wad_initialise_texture_groups", {w, Array({I(3)})}, "Error: expected object"},
      {"wad_initialise_texture_groups", {w, Array({Object({{"name", I(3)}})})}, "Error: expected string"},
      {"wad_initialise_texture_groups", {w, Array({GroupDescription("G", "png", 0, {I(1)})})},
       "Error: expected string"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.builtin);
    const std::string thrown = Throws(row.builtin, row.args);
    // Compares only as many characters as the expected text has, so a message may go on after it.
    EXPECT_EQ(thrown.substr(0, row.expected.size()), row.expected) << thrown;
  }
  // The embedded-image list is checked whole before the chunk begins.
  CallBuiltin("wad_initialise_texture_groups", {w, Array({GroupDescription("Default", "png", 0, {})})});
  // The position is compared at the end to show that the refused lists wrote nothing.
  const int64_t before = wad.position();
  // An integer 1 where a boolean is required.
  const ztval bad_flag = Object({{"name", S("x")}, {"data", Object({{"fullpath", S("x.png")},
                                                                      {"separateTexturePage", I(1)},
                                                                      {"separateTextureGroup", B(false)}})}});
  // In the first two lists a good image stands before the bad one. Handling images one at a time
  // would have stored the good one before the error, and the entry check at the end would see it.
  // The last list has an object without "data".
  const ztval images[][2] = {{ImageDescription("ok", "ok.png"), bad_flag},
                             {ImageDescription("ok", "ok.png"), S("not an object")},
                             {Object({{"name", S("x")}}), ImageDescription("ok", "ok.png")}};
  const char* expected[] = {"Error: expected bool", "Error: expected object", "Error: expected object"};
  for (size_t i = 0; i < std::size(images); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Throws("wad_write_embedded_images", {w, Array({images[i][0], images[i][1]})}), expected[i]);
  }
  EXPECT_EQ(wad.position(), before);
  // The group took no entry either, so a refused list changes neither the file nor the manager.
  EXPECT_TRUE(wad.GetTexturePageManager()->groups()[0]->entries.empty());
}

// The splash component refers to entries that TPAG places later; properties that are not strings give 0.
TEST_F(TextureChunksTest, SplashComponentReferencesItsEntries) {
  ASSERT_TRUE(Gradient(10, 4)->SaveAsPNG(Path("back.png")));
  ASSERT_TRUE(Gradient(3, 7)->SaveAsPNG(Path("load.png")));
  const std::string path = Path("splash.wad");
  {
    WAD wad(path, false);
    // The writer is already lent here, so only the manager is lacking; it is attached on the next
    // line.
    EXPECT_EQ(Throws("wad_write_texture_pages", {WadObject(wad)}), "Error: no texture-page manager");
    TexturePageManager& manager = wad.AttachTexturePageManager();
    manager.AddGroup("Default", "", 0, 0, 0);
    wad.BeginChunk("SPLS");
    // frontImage is a number on purpose, and loadAlpha has a fraction to show that it is cut off
    // rather than rounded: 7.9 is stored as 7.
    const ztval data = Object({{"backImage", S(Path("back.png").c_str())}, {"frontImage", I(3)},
                               {"loadImage", S(Path("load.png").c_str())}, {"loadAlpha", MakeRealValue(7.9)}});
    EXPECT_TRUE(WriteEmbeddedImagesComponent(ValueAsObject(data), wad));
    // The component has already written its references. Compile gives the entries their pages, and
    // WriteTPAGChunk then settles where their records lie.
    ASSERT_TRUE(manager.Compile(Path("cache"), Path("assets")));
    WriteTPAGChunk(wad);
    ASSERT_TRUE(wad.Finish());
  }
  const std::vector<uint8_t> bytes = ReadFile(path);
  const WadChunk splash = FindChunk(bytes, "SPLS");
  // The component is four words: back, front and load image, then the alpha.
  const int32_t back = Word(bytes, splash.payload);
  const int32_t load = Word(bytes, splash.payload + 8);
  EXPECT_EQ(Word(bytes, splash.payload + 4), 0);
  EXPECT_EQ(Word(bytes, splash.payload + 12), 7);
  const WadChunk tpag = FindChunk(bytes, "TPAG");
  ASSERT_EQ(Word(bytes, tpag.payload), 2);
  std::vector<int32_t> entries = {Word(bytes, tpag.payload + 4), Word(bytes, tpag.payload + 8)};
  // Both lists are sorted because the test does not rely on the order of the entries in TPAG, only
  // on the two references naming exactly those two records.
  std::sort(entries.begin(), entries.end());
  std::vector<int32_t> referenced = {back, load};
  std::sort(referenced.begin(), referenced.end());
  EXPECT_EQ(referenced, entries);
  // ow is at 16 and oh at 18. The back image is 10 wide and the load image 7 high, which shows
  // that the two references are not swapped.
  EXPECT_EQ(Half(bytes, back + 16), 10);  // ow of the back image
  EXPECT_EQ(Half(bytes, load + 18), 7);   // oh of the load image
}

TEST_F(TextureChunksTest, ResourcePrototypesAndBoundingBoxEnums) {
  RegisterBuiltinFamily(kSpriteResourceFamily);
  RegisterBuiltinFamily(kParticleSystemResourceFamily);
  QXObjectBase* global = GetGlobalObject();
  // This constant sits directly on the global object, while the modes below are members of an enum
  // object.
  const ztval spine = global->GetOwnValue(InternName("bboxkind_spine"));
  EXPECT_EQ(ValueToInt32(spine), 4);
  QXObjectBase* mode = ValueAsObject(global->GetOwnValue(InternName("ZTBBoxMode")));
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(ValueToInt32(mode->GetOwnValue(InternName("bboxmode_manual"))), 2);
  // The prototype is stored on the global object under a bracketed name, and carries the kind of
  // resource it stands for as a string.
  QXObjectBase* particles = ValueAsObject(global->GetOwnValue(InternName("[[ParticleSystemResource]]")));
  ASSERT_NE(particles, nullptr);
  EXPECT_EQ(ValueAsString(particles->GetOwnValue(InternName("[[resourceRefName]]")))->view(),
            "particle_system_resource");
}

}  // namespace
}  // namespace texture_chunks_test
}  // namespace zt
