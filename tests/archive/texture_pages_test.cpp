// Texture pages: the manager's model, the image stages, the compile with its cache, and the page files.
#include "archive/texture_pages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "archive/worker_pool.h"
#include "images/image_codecs.h"

namespace zt {
namespace {

using namespace texture_stages;
namespace fs = std::filesystem;

// Collects the text of each logged message so that a test can count warnings afterwards. The mutex
// guards the list because messages may come from worker threads while a compile runs.
class CaptureSink : public log::Sink {
 public:
  void Log(const log::Message& m) override {
    std::lock_guard lock(mutex_);
    // The string is built from pointer and length, so the message text need not end in a zero
    // byte, and the stored copy outlives the message.
    lines_.emplace_back(m.text, m.length);
  }
  void Flush() override {}
  // Counts the lines that contain the text, not its occurrences: a line holding it twice adds one.
  // Matching is by substring, so "Unable to write border" also counts the longer warnings that
  // name a texture.
  int Count(std::string_view text) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const std::string& line : lines_) n += line.find(text) != std::string::npos;
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

struct Captured {
  // Must stay declared above the logger: members are initialised in declaration order, and the
  // logger's initialiser reads this pointer through "this".
  std::shared_ptr<CaptureSink> sink = std::make_shared<CaptureSink>();
  std::shared_ptr<log::Logger> logger = [this] {
    auto l = std::make_shared<log::Logger>("test");
    l->AddSink(sink);
    return l;
  }();
};

// Fills every pixel with the colour 200, 100, 50 and one alpha value, at four bytes per pixel.
// Several tests rely on the 200 in the first channel to recognise the entry's own colour.
std::shared_ptr<VexaImage> Solid(int32_t w, int32_t h, uint8_t alpha = 255) {
  auto image = std::make_shared<VexaImage>(w, h);
  for (size_t i = 0; i < image->byte_size(); i += 4) {
    image->pixels()[i] = 200;
    image->pixels()[i + 1] = 100;
    image->pixels()[i + 2] = 50;
    image->pixels()[i + 3] = alpha;
  }
  return image;
}

// Opaque only inside columns [x0, x1] and rows [y0, y1].
std::shared_ptr<VexaImage> OpaqueBox(int32_t w, int32_t h, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  // Starts from alpha 0 but keeps the colour 200, 100, 50 under it, so a test can tell a
  // transparent pixel that came from the image from one that was never written.
  auto image = Solid(w, h, 0);
  for (int32_t y = y0; y <= y1; ++y) {
    // Only the alpha byte, at offset 3 of the pixel, is raised. Both box bounds are inclusive, so
    // columns 10 to 19 make a box 10 wide.
    for (int32_t x = x0; x <= x1; ++x) image->pixels()[(static_cast<size_t>(y) * w + x) * 4 + 3] = 255;
  }
  return image;
}

uint8_t AlphaAt(const VexaImage& image, int32_t x, int32_t y) {
  return image.pixels()[(static_cast<size_t>(y) * image.width() + x) * 4 + 3];
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string instead of
// an error, so callers that need content must check for it, as the size test before the bzip2
// check does.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives a test an empty directory of its own and removes it with everything inside when the object
// goes out of scope. The process id separates test processes running at once, and the counter
// separates the directories within one process.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() /
            ("zt_texpages_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    // A process id can come round again, so a directory left by a run that ended abruptly may
    // already have this name. Old cache files in it would change how many groups are recovered.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::string str() const { return path_.string(); }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

TEST(TexturePageModel, PageKeyIsLowWordOfFnv1a64) {
  // Expected values from python3 over the formatted texts ("tp_%s_%d", cut to 63 bytes).
  EXPECT_EQ(TexturePageKey("main", 0), 1102239716u);
  EXPECT_EQ(TexturePageKey("ui:main", 12), 1664321687u);
  // With 70 letters the text "tp_ggg..._3" is longer than 63 bytes, so what gets hashed is "tp_"
  // and 60 letters. The page number is cut off, and such a long name gives the same key for every
  // page.
  EXPECT_EQ(TexturePageKey(std::string(70, 'g'), 3), 3173402454u);
}

TEST(TexturePageModel, GroupsResourcesAndEntries) {
  Captured log;
  TexturePageManager manager(2048, 2048, log.logger);
  TextureGroup* a = manager.AddGroup("ui:main.v-2", "dir", 1, 1, 3);
  ASSERT_NE(a, nullptr);
  // The characters ':', '.' and '-' each turn into '_', which makes the name usable in file names.
  EXPECT_EQ(a->file_name, "ui_main_v_2");
  // Adding a name that exists returns the same group and ignores the new settings: the load type
  // checked next is still the 1 of the first call, not the 0 passed here.
  EXPECT_EQ(manager.AddGroup("ui:main.v-2", "other", 0, 0, 0), a);
  EXPECT_EQ(a->loadType, 1);
  // Another name with the same file name would share its cache files.
  EXPECT_EQ(manager.AddGroup("ui.main:v_2", "dir", 0, 0, 0), nullptr);
  TextureGroup* b = manager.AddGroup("B", "", 0, 0, 0);
  // Indexes outside the list give null on both sides. The refused group above took no slot, so "B"
  // has index 1 and index 2 is already past the end.
  EXPECT_EQ(manager.GetGroup(-1), nullptr);
  EXPECT_EQ(manager.GetGroup(2), nullptr);
  EXPECT_EQ(manager.GetGroup(1), b);

  // A resource put into two groups is kept in both lists and warned about once, while a lookup by
  // name finds the group that received it first.
  manager.AddResource(a, "sprite", "hero");
  manager.AddResource(b, "sprite", "hero");
  EXPECT_EQ(log.sink->Count("warning: resource hero was added to multiple texture groups"), 1);
  EXPECT_EQ(manager.FindGroupForResource("hero"), a);
  ASSERT_EQ(b->categories.size(), 1u);
  EXPECT_EQ(b->categories[0].resources, std::vector<std::string>{"hero"});

  // No resource group and no "Default": no entry. With "Default", unknown names land there.
  EXPECT_EQ(manager.AddEntry("x.png", "nobody", {}, Solid(4, 4)), nullptr);
  TextureGroup* fallback = manager.AddGroup("Default", "", 0, 0, 0);
  EXPECT_EQ(manager.AddEntry("x.png", "nobody", {}, Solid(4, 4))->group, fallback);
  // The resource is stored with a generated suffix after its name, and an entry that asks for
  // plain "logo" must still find this group instead of falling back to "Default".
  manager.AddResource(b, "embed", "logo_DPW_AUTO_GEN_TEX_GROUP_NAME_");
  TexturePageEntry* logo = manager.AddEntry("logo.png", "logo", {0, 1, 1, 0}, Solid(30, 20));
  EXPECT_EQ(logo->group, b);
  // The image is given, so the original size and the crop size come from its pixels and the path
  // "logo.png" does not have to exist.
  EXPECT_EQ(logo->ow, 30);
  EXPECT_EQ(logo->cropHeight, 20);
  // Unreadable file without an image: 16 x 16.
  TexturePageEntry* missing = manager.AddEntry("/nonexistent/z.png", "hero", {}, nullptr);
  EXPECT_EQ(missing->w, 16);
  EXPECT_EQ(missing->h, 16);
}

// Fixes the order between two entries: size decides first, so the 10 x 10 entry precedes the 5 x 4
// one that wants its own page; at equal size the separate entry leads; after that the greater path
// comes first, "b" before "a".
TEST(TexturePageModel, SortOrder) {
  TexturePageEntry big, separate, plain, path_b, path_a;
  big.w = 10, big.h = 10;
  for (TexturePageEntry* e : {&separate, &plain, &path_b, &path_a}) e->w = 5, e->h = 4;
  separate.separateTexturePage = 1;
  path_a.imageSrcPath = "a";
  path_b.imageSrcPath = "b";
  EXPECT_TRUE(TextureEntryBefore(big, separate));
  EXPECT_TRUE(TextureEntryBefore(separate, plain));
  EXPECT_TRUE(TextureEntryBefore(path_b, path_a));
  EXPECT_FALSE(TextureEntryBefore(path_a, path_b));
}

// Each halving rounds down: 100 goes to 50 and 25, 61 goes to 30 and 15.
TEST(TexturePageModel, PrepareImageCropsThenHalves) {
  TexturePageEntry entry;
  entry.image = Solid(100, 61);
  entry.cropWidth = 100;
  entry.cropHeight = 61;
  entry.halvings = 2;
  entry.PrepareImage();
  EXPECT_EQ(entry.image->width(), 25);
  EXPECT_EQ(entry.image->height(), 15);

  TexturePageEntry cropped;
  // The crop rectangle matches the opaque box exactly. If the crop were shifted by a single row or
  // column, transparent pixels would enter the result and the alpha checks below would fail.
  cropped.image = OpaqueBox(32, 32, 10, 19, 5, 9);
  cropped.xOffset = 10, cropped.yOffset = 5, cropped.cropWidth = 10, cropped.cropHeight = 5;
  cropped.PrepareImage();
  ASSERT_EQ(cropped.image->width(), 10);
  ASSERT_EQ(cropped.image->height(), 5);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(AlphaAt(*cropped.image, x, y), 255);
  }
}

// One entry of the given size packed alone into a group of a 2048 x 2048 manager.
struct PackedOne {
  // Owns the entry that the raw pointer below refers to. The entry in turn stores the address of
  // this member, so a PackedOne has to stay where it was constructed.
  TextureGroup group;
  TexturePageEntry* entry;
  explicit PackedOne(int32_t w, int32_t h, uint8_t separate = 0) {
    auto e = std::make_unique<TexturePageEntry>();
    // Current, original and crop size all start equal, the state of an entry that has been neither
    // trimmed nor halved.
    e->w = e->ow = e->cropWidth = w;
    e->h = e->oh = e->cropHeight = h;
    e->separateTexturePage = separate;
    e->group = &group;
    // The raw pointer is taken before ownership moves into the group. Moving a unique_ptr does not
    // move the object, so the pointer stays valid.
    entry = e.get();
    group.entries.push_back(std::move(e));
    Pack(group, 2048, 2048);
  }
};

TEST(TexturePageStages, FitRule) {
  struct Row {
    int32_t w, h, want_w, want_h, halvings, x;
  };
  // Halving goes on until the entry fits: 5000 becomes 2500, still above 2048, then 1250, hence
  // two halvings. A width of 2045 leaves no room for 2 pixels on both sides, since 2045 + 4 =
  // 2049, and gives 1022 x 150; a width of exactly 2048 is let through without spacing and sits at
  // x = 0.
  const Row rows[] = {
      {2048, 300, 2048, 300, 0, 0},   // equal to the maximum: fits, no horizontal spacing
      {2045, 300, 1022, 150, 1, 2},   // within the margin: halved once
      {5000, 5000, 1250, 1250, 2, 2},
      {1, 5000, 1, 1250, 2, 2},       // a 1-pixel side never halves to 0
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    PackedOne one(r.w, r.h);
    EXPECT_EQ(one.entry->w, r.want_w);
    EXPECT_EQ(one.entry->h, r.want_h);
    EXPECT_EQ(one.entry->halvings, r.halvings);
    EXPECT_EQ(one.entry->x, r.x);
    ASSERT_EQ(one.group.pages.size(), 1u);
    // Pack leaves a shared page at the manager's full width, whatever the entry needs. Reducing it
    // is the separate work of Shrink.
    EXPECT_EQ(one.group.pages[0]->width, 2048);
    EXPECT_EQ(one.entry->border_vertical, 2);
  }
}

TEST(TexturePageStages, PagePlacement) {
  {
    SCOPED_TRACE("separate page");
    // An entry with a page of its own is neither halved nor spaced, even though 3000 exceeds the
    // 2048 maximum: the page takes exactly the entry's size.
    PackedOne one(3000, 200, 1);
    ASSERT_EQ(one.group.pages.size(), 1u);
    TexturePage& page = *one.group.pages[0];
    EXPECT_EQ(page.width, 3000);
    EXPECT_EQ(page.height, 200);
    EXPECT_EQ(one.entry->x, 0);
    EXPECT_EQ(one.entry->halvings, 0);
    // Shrink leaves a separate page at exactly 3000 x 200, whereas the shared pages in the blocks
    // below end up with power-of-two sides.
    Shrink(page);
    EXPECT_EQ(page.width, 3000);
    EXPECT_EQ(page.height, 200);
    one.entry->image = Solid(3000, 200);
    EXPECT_TRUE(Compose(*one.entry));  // no border fits: nothing falls outside
  }
  {
    SCOPED_TRACE("100 x 60 alone");
    // With 2 pixels of spacing on each side the entry takes 104 x 64. After Shrink the page is 128
    // x 64, with the height filled exactly and the position unchanged.
    PackedOne one(100, 60);
    EXPECT_EQ(one.entry->x, 2);
    EXPECT_EQ(one.entry->y, 2);
    Shrink(*one.group.pages[0]);
    EXPECT_EQ(one.group.pages[0]->width, 128);
    EXPECT_EQ(one.group.pages[0]->height, 64);
    EXPECT_EQ(one.entry->x, 2);
    EXPECT_EQ(one.entry->y, 2);
  }
  {
    SCOPED_TRACE("62 x 62 alone");
    // Spacing on both sides would need 62 + 4 = 66 pixels. On the 64-pixel page the entry moves to
    // 0, 0 instead, which leaves columns and rows 62 and 63 for the right and bottom borders.
    PackedOne one(62, 62);
    TexturePage& page = *one.group.pages[0];
    Shrink(page);
    EXPECT_EQ(page.width, 64);
    EXPECT_EQ(page.height, 64);
    EXPECT_EQ(one.entry->x, 0);
    EXPECT_EQ(one.entry->y, 0);
    one.entry->image = Solid(62, 62);
    // The false result reports only that part of the border was lost. The image and the borders
    // that fit are drawn all the same, as the corner pixel at 63, 63 shows.
    EXPECT_FALSE(Compose(*one.entry));  // the left and top borders fall outside
    EXPECT_EQ(AlphaAt(*page.image, 63, 63), 255);  // right and bottom filled
  }
  {
    SCOPED_TRACE("largest first, first page with room");
    TextureGroup group;
    // The 1000 cannot share a page with the 1500, as 2500 exceeds 2048 in both directions, so a
    // second page is opened. The 400 then returns to the first page, because earlier pages are
    // tried before later ones.
    for (int32_t size : {1500, 1000, 400}) {
      auto e = std::make_unique<TexturePageEntry>();
      e->w = e->h = size;
      group.entries.push_back(std::move(e));
    }
    Pack(group, 2048, 2048);
    ASSERT_EQ(group.pages.size(), 2u);
    EXPECT_EQ(group.entries[0]->page, group.pages[0].get());
    EXPECT_EQ(group.entries[1]->page, group.pages[1].get());
    EXPECT_EQ(group.entries[2]->page, group.pages[0].get());
  }
}

TEST(TexturePageStages, TinyPageBordersNeverOverwriteANeighbour) {
  // A 6 x 3 page with two 3 x 3 entries side by side: neither is padded, and each border would reach the
  // other's pixels.
  TextureGroup group;
  auto page = std::make_unique<TexturePage>();
  // The page is put together by hand because it is smaller than anything Pack would start from.
  // The packer has to be reset to the same 6 x 3 size as the page and its image.
  page->width = 6, page->height = 3, page->spacing_x = page->spacing_y = 2;
  page->packer.Reset(6, 3);
  page->image = std::make_shared<VexaImage>(6, 3);
  TexturePageEntry left, right;
  left.image = Solid(3, 3);
  right.image = Solid(3, 3);
  // Changes only the first channel of the top left pixel, from 200 to 7. That pixel lands in
  // column 3, row 0 of the page.
  right.image->pixels()[0] = 7;  // marks the right entry's colour
  for (TexturePageEntry* e : {&left, &right}) {
    e->w = e->h = e->ow = e->oh = e->cropWidth = e->cropHeight = 3;
    e->border_vertical = e->border_horizontal = 2;
    // Placement succeeds although the spacing of 2 does not fit: both entries fill the full height
    // of 3 and together the full width of 6.
    ASSERT_TRUE(PlaceOnPage(*page, *e));
    e->page = page.get();
    // Pack does not run here, so the link between page and entry is made by hand in both
    // directions.
    page->entries.push_back(e);
  }
  ASSERT_EQ(left.x, 0);
  ASSERT_EQ(right.x, 3);
  Compose(right);
  Compose(left);  // drawn last: its right border would overwrite column 3
  // Row 0 is the telling one: it must still hold the right entry's 7. The other rows have 200 in
  // both images and would look the same if the left entry's border had run over them.
  for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(page->image->pixels()[(y * 6 + 3) * 4], y == 0 ? 7 : 200);
}

// Trimming moves the offsets to the first opaque column and row and reduces both the current and
// the crop size. The box in columns 10 to 19 and rows 5 to 9 gives offset 10, 5 and size 10 x 5.
TEST(TexturePageStages, Trim) {
  struct Row {
    const char* name;
    std::shared_ptr<VexaImage> image;
    int32_t x_offset, y_offset, w, h;
  };
  // A fully transparent image keeps its full size instead of shrinking to nothing, so no entry of
  // size 0 reaches the packer. The single pixel in the top right corner checks that the bounds are
  // inclusive: it leaves 1 x 1, not 0 x 0.
  const Row rows[] = {
      {"box", OpaqueBox(32, 32, 10, 19, 5, 9), 10, 5, 10, 5},
      {"transparent", Solid(64, 64, 0), 0, 0, 64, 64},
      {"single pixel", OpaqueBox(8, 8, 7, 7, 0, 0), 7, 0, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TexturePageEntry e;
    e.image = r.image;
    e.w = e.ow = e.cropWidth = r.image->width();
    e.h = e.oh = e.cropHeight = r.image->height();
    Trim(e);
    EXPECT_EQ(e.xOffset, r.x_offset);
    EXPECT_EQ(e.yOffset, r.y_offset);
    EXPECT_EQ(e.w, r.w);
    EXPECT_EQ(e.cropWidth, r.w);
    EXPECT_EQ(e.h, r.h);
    EXPECT_EQ(e.cropHeight, r.h);
  }
}

// A side where trimming removed transparent pixels gets a transparent border, while a side where
// the image reached its own edge gets that edge repeated.
TEST(TexturePageCompile, TrimmedSideBorderIsTransparent) {
  TempDir dir;
  TexturePageManager manager(2048, 2048, Captured().logger);
  manager.AddGroup("Default", "", 0, 0, 0);
  // Opaque in columns 5..16 of 17: trimmed on the left only.
  TexturePageEntry* e = manager.AddEntry("mem", "s", {0, 0, 1, 0}, OpaqueBox(17, 10, 5, 16, 0, 9));
  ASSERT_TRUE(manager.Compile(dir.str(), dir.str()));
  // The first opaque column is 5 and the last is 16, which gives a width of 12. With 2 pixels on
  // either side that fills the 16-pixel page exactly.
  ASSERT_EQ(e->xOffset, 5);
  ASSERT_EQ(e->w, 12);
  ASSERT_EQ(e->x, 2);  // on a 16 x 16 page
  const VexaImage& page = *e->page->image;
  for (int32_t y = e->y; y < e->y + e->h; ++y) {
    // The two columns on the left stand for pixels that were trimmed away as transparent. The two
    // on the right repeat column 16, which is opaque.
    EXPECT_EQ(AlphaAt(page, e->x - 1, y), 0);
    EXPECT_EQ(AlphaAt(page, e->x - 2, y), 0);
    EXPECT_EQ(AlphaAt(page, e->x + e->w, y), 255);
    EXPECT_EQ(AlphaAt(page, e->x + e->w + 1, y), 255);
  }
  EXPECT_EQ(page.pixels()[((e->y) * page.width() + e->x - 1) * 4], 200);  // colour kept under alpha 0
}

// Entries of one source are linked in a chain, each to the next, and only the last has no link.
// All three get the same page and position, and the page lists all of them.
TEST(TexturePageCompile, DuplicateChain) {
  TempDir dir;
  const std::string path = dir / "same.png";
  auto image = Solid(10, 6);
  ASSERT_EQ(SavePNGFile(path, image->pixels(), 10, 6), 0);
  TexturePageManager manager(2048, 2048, Captured().logger);
  TextureGroup* group = manager.AddGroup("Default", "", 0, 0, 0);
  // No image is passed, so the pixels have to come from the PNG file written above.
  for (int i = 0; i < 3; ++i) manager.AddEntry(path, "s", {}, nullptr);
  ASSERT_TRUE(manager.Compile(dir / "cache", dir / "assets"));
  const auto& e = group->entries;
  EXPECT_EQ(e[0]->duplicate, e[1].get());
  EXPECT_EQ(e[1]->duplicate, e[2].get());
  EXPECT_EQ(e[2]->duplicate, nullptr);
  ASSERT_EQ(group->pages.size(), 1u);
  EXPECT_EQ(group->pages[0]->entries.size(), 3u);
  for (const auto& entry : e) {
    EXPECT_EQ(entry->page, group->pages[0].get());
    EXPECT_EQ(entry->x, e[2]->x);
    EXPECT_EQ(entry->y, e[2]->y);
    EXPECT_EQ(entry->w, 10);
  }
}

// The 62 x 62 entry loses both its top and its left border on a 64 x 64 page, yet the warning
// appears once per entry, not once per side.
TEST(TexturePageCompile, BorderWarningOnce) {
  TempDir dir;
  Captured log;
  TexturePageManager manager(2048, 2048, log.logger);
  manager.AddGroup("Default", "", 0, 0, 0);
  TexturePageEntry* e = manager.AddEntry("sixty-two", "s", {}, Solid(62, 62));
  ASSERT_TRUE(manager.Compile(dir.str(), dir.str()));
  EXPECT_EQ(e->page->width, 64);
  EXPECT_EQ(log.sink->Count("Unable to write border for texture sixty-two"), 1);
}

TEST(TexturePageCache, InputDescriptionBytes) {
  TempDir dir;
  const std::string path = dir / "abc.png";
  // The stream is a temporary that is closed at the end of this statement, so the bytes are on
  // disk before HashSource reads them. They are no image, which does not matter because only their
  // hash is used.
  std::ofstream(path, std::ios::binary) << "abc";
  TextureGroup group;
  group.name = "ui\"main";
  // The quote here and the tab below check the JSON escaping. The resource listed twice must
  // appear twice in the text.
  group.loadType = 1;
  group.mipsToGenerate = -3;
  group.categories.push_back({"sprite", {"a\tb", "a\tb"}});
  auto e = std::make_unique<TexturePageEntry>();
  e->imageSrcPath = path;
  // Only the original size is set. The description shows it as width and height, so the text takes
  // these values from ow and oh, not from w and h, which packing changes.
  e->ow = 2048, e->oh = 1, e->separateTexturePage = 1;
  // The hash has to be filled in before the description is built, since BuildInputDescription
  // writes the stored words.
  HashSource(*e);
  group.entries.push_back(std::move(e));
  // The MD5 words of "abc" are from python3 (struct.unpack('<4I', md5(b'abc').digest())).
  EXPECT_EQ(BuildInputDescription(group),
            "{\"name\":\"ui\\\"main\",\"loadType\":1.0,\"format\":0.0,\"mipsToGenerate\":-3.0,"
            "\"categories\":[{\"category\":\"sprite\",\"resources\":[\"a\\tb\",\"a\\tb\"]}],"
            "\"entries\":[{\"separateTexturePage\":true,\"width\":2048.0,\"height\":1.0,\"imageSrcPath\":\"" +
                path +
                "\",\"xOffset\":0.0,\"yOffset\":0.0,"
                "\"imageHash\":[2555380112.0,2958021180.0,2101319382.0,1920983336.0]}]}");
}

// Reading is tolerant about form and strict about structure: a byte order mark, fractions and
// absent number fields are accepted, while a wrong entry count, a page index outside the list, a
// page without a path or a value of the wrong type refuses the whole text.
TEST(TexturePageCache, OutputDescriptionRoundTripsAndRefusesDamage) {
  TextureGroup group;
  // Two entries, because a description is accepted only when its entry list has the same length as
  // the group's.
  for (int i = 0; i < 2; ++i) group.entries.push_back(std::make_unique<TexturePageEntry>());
  const std::string good =
      "\xEF\xBB\xBF{\"textures\":[{\"index\":0,\"scale\":0,\"mipsToGenerate\":1,\"width\":64.9,\"height\":32,"
      "\"cachePath\":\"c/g_0.png\"}],\"entries\":[{\"page\":0,\"x\":2,\"y\":3,\"w\":10,\"h\":5,\"xOffset\":1,"
      "\"yOffset\":0,\"cropWidth\":10,\"cropHeight\":5,\"ow\":12,\"oh\":5},{\"page\":0.0,\"x\":-1.5}]}";
  const char* bad[] = {
      "not json",
      "{\"textures\":[]}",
      "{\"textures\":[],\"entries\":[{\"page\":0},{\"page\":0}]}",                      // page outside
      "{\"textures\":[{\"cachePath\":\"p\"}],\"entries\":[{\"page\":0}]}",             // too few entries
      "{\"textures\":[{\"width\":1}],\"entries\":[{\"page\":0},{\"page\":0}]}",        // no cachePath
      "{\"textures\":[{\"cachePath\":\"p\"}],\"entries\":[{\"page\":\"0\"},{}]}",      // not a number
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ApplyOutputDescription(group, text));
    // A refused text must leave no pages behind, even when the fault lies in a later entry,
    // because the group is then compiled from its sources. The same group is used for all the
    // texts, so leftovers of one would show in the next.
    EXPECT_TRUE(group.pages.empty());
  }
  ASSERT_TRUE(ApplyOutputDescription(group, good));
  ASSERT_EQ(group.pages.size(), 1u);
  // Fractions are cut toward zero: 64.9 gives 64 here, and -1.5 gives -1 further down, where
  // rounding down would give -2.
  EXPECT_EQ(group.pages[0]->width, 64);
  EXPECT_EQ(group.pages[0]->cachePath, "c/g_0.png");
  EXPECT_EQ(group.entries[0]->x, 2);
  EXPECT_EQ(group.entries[0]->ow, 12);
  EXPECT_EQ(group.entries[1]->x, -1);
  // The second entry names only its page and x. Fields that are absent become 0.
  EXPECT_EQ(group.entries[1]->w, 0);
  EXPECT_EQ(group.pages[0]->entries.size(), 2u);
  // Writing back gives the normal form, not the text that was read: no byte order mark, numbers
  // with ".0", the cut values 64.0 and -1.0, and every absent field written out as 0.0.
  EXPECT_EQ(BuildOutputDescription(group),
            "{\"textures\":[{\"index\":0.0,\"scale\":0.0,\"mipsToGenerate\":1.0,\"width\":64.0,\"height\":32.0,"
            "\"cachePath\":\"c/g_0.png\"}],\"entries\":[{\"page\":0.0,\"x\":2.0,\"y\":3.0,\"w\":10.0,\"h\":5.0,"
            "\"xOffset\":1.0,\"yOffset\":0.0,\"cropWidth\":10.0,\"cropHeight\":5.0,\"ow\":12.0,\"oh\":5.0},"
            "{\"page\":0.0,\"x\":-1.0,\"y\":0.0,\"w\":0.0,\"h\":0.0,\"xOffset\":0.0,\"yOffset\":0.0,"
            "\"cropWidth\":0.0,\"cropHeight\":0.0,\"ow\":0.0,\"oh\":0.0}]}");
}

// Three groups (PNG in the cache directory, QOI and qoz2 in the assets directory) over source files.
struct ThreeGroups {
  // Must stay the first member: the two paths below are initialised from it, and it has to exist
  // before the constructor writes the sources into it.
  TempDir dir;
  std::string cache = dir / "cache";
  std::string assets = dir / "assets";
  std::vector<std::string> sources;

  ThreeGroups() {
    for (int i = 0; i < 6; ++i) {
      sources.push_back(dir / ("src" + std::to_string(i) + ".png"));
      // Widths run from 24 to 39 and the opaque boxes grow as well, so no two sources are alike.
      // Each has a transparent margin on all four sides, which gives the trimming something to
      // remove.
      auto image = OpaqueBox(24 + i * 3, 20, 1, 20 + i, 2, 17);
      // EXPECT is used because the ASSERT macros return from the function they stand in, which a
      // constructor does not allow.
      EXPECT_EQ(SavePNGFile(sources.back(), image->pixels(), image->width(), image->height()), 0);
    }
  }
  bool Compile(log::Logger* out_counts, Captured& log) {
    // A new manager for each call means that nothing carries over between compiles except the
    // files in the two directories.
    TexturePageManager manager(2048, 2048, log.logger);
    const char* names[] = {"ui:main", "world", "fx"};
    for (int g = 0; g < 3; ++g) {
      // Group 0 gets the values 0 and 0 and ends up as a PNG in the cache directory. Groups 1 and
      // 2 get 1 with 1 and 1 with 2 and end up as QOI and qoz2 in the assets directory.
      TextureGroup* group = manager.AddGroup(names[g], "", g == 0 ? 0 : 1, g, 0);
      manager.AddResource(group, "sprite", names[g]);
      // Group g takes sources 2g and 2g + 1, so sources 2 and 3 belong to "world". The test that
      // alters one source depends on this split.
      for (int i = 0; i < 2; ++i) manager.AddEntry(sources[g * 2 + i], names[g], {0, 0, 1, 0}, nullptr);
    }
    const bool ok = manager.Compile(cache, assets);
    for (const auto& group : manager.groups()) {
      // Holds for restored groups as well: a page taken from the cache must also carry its encoded
      // bytes.
      for (const auto& page : group->pages) EXPECT_FALSE(page->encoded.empty()) << page->cachePath;
    }
    return ok;
  }
};

// Describes a directory by the name, content and modification time of each file. The time is
// included so that rewriting a file with identical bytes also shows as a change.
std::string Listing(const std::string& dir) {
  std::string out;
  std::vector<std::string> lines;
  for (const auto& f : fs::directory_iterator(dir)) {
    lines.push_back(f.path().filename().string() + " " + ReadFile(f.path()) + " " +
                    std::to_string(f.last_write_time().time_since_epoch().count()));
  }
  // Directory iteration has no guaranteed order, so the lines are sorted before two listings are
  // compared.
  std::sort(lines.begin(), lines.end());
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

TEST(TexturePageCache, SecondCompileRestoresAndOneChangedByteRecompilesOneGroup) {
  ThreeGroups t;
  {
    Captured log;
    ASSERT_TRUE(t.Compile(nullptr, log));
    EXPECT_EQ(log.sink->Count("0/3 texture groups were recovered from the cache"), 1);
    EXPECT_EQ(log.sink->Count("Failed"), 0);
  }
  EXPECT_TRUE(fs::exists(t.cache + "/ui_main.input.json"));
  EXPECT_TRUE(fs::exists(t.cache + "/ui_main_0.png"));
  EXPECT_TRUE(fs::exists(t.assets + "/world_0.qoi"));
  EXPECT_TRUE(fs::exists(t.assets + "/fx_0.bz2"));
  // Taken after the first compile and compared after the second, to show that restoring from the
  // cache writes no file at all.
  const std::string before = Listing(t.cache) + Listing(t.assets);
  {
    Captured log;
    ASSERT_TRUE(t.Compile(nullptr, log));
    EXPECT_EQ(log.sink->Count("3/3 texture groups were recovered from the cache"), 1);
    EXPECT_EQ(log.sink->Count("6/6 texture page entries were recovered from the cache"), 1);
  }
  EXPECT_EQ(Listing(t.cache) + Listing(t.assets), before);

  // Source 3 is the second image of "world", so that group alone must miss the cache and the count
  // drops to 2/3.
  std::string bytes = ReadFile(t.sources[3]);
  bytes[bytes.size() - 20] ^= 1;  // inside the image data: the file changes, still decodable or not
  std::ofstream(t.sources[3], std::ios::binary | std::ios::trunc) << bytes;
  {
    Captured log;
    // The result is ignored on purpose, because the altered image may no longer decode. What
    // counts is which groups were restored.
    t.Compile(nullptr, log);
    EXPECT_EQ(log.sink->Count("2/3 texture groups were recovered from the cache"), 1);
  }
}

// Hands the written files to independent programs. The commands pngcheck, qoiconv and bzip2 must
// be on the search path, otherwise the shell returns a nonzero status and the test fails.
TEST(TexturePageCache, PageFilesPassExternalCheckers) {
  ThreeGroups t;
  Captured log;
  ASSERT_TRUE(t.Compile(nullptr, log));
  EXPECT_EQ(std::system(("pngcheck -q " + t.cache + "/ui_main_0.png").c_str()), 0);
  // Written to the parent directory, so the converted image does not mix with the files the
  // compile produced.
  const std::string qoi_png = t.dir / "world.png";
  EXPECT_EQ(std::system(("qoiconv " + t.assets + "/world_0.qoi " + qoi_png + " >/dev/null").c_str()), 0);
  EXPECT_EQ(std::system(("pngcheck -q " + qoi_png).c_str()), 0);
  const std::string qoz2 = ReadFile(t.assets + "/fx_0.bz2");
  // Makes sure there is something after the 12-byte header before it is cut off. A missing file
  // would read as an empty string and stop here.
  ASSERT_GT(qoz2.size(), 12u);
  EXPECT_EQ(qoz2.substr(0, 4), "qoz2");
  // Despite its extension the page file starts with a "qoz2" header of 12 bytes, and only what
  // follows is a plain bzip2 stream. The temporary stream closes at the end of the statement, so
  // the file is complete when bzip2 opens it.
  std::ofstream(t.dir / "fx.bz2", std::ios::binary) << qoz2.substr(12);
  EXPECT_EQ(std::system(("bzip2 -tq " + (t.dir / "fx.bz2")).c_str()), 0);
}

TEST(TexturePageCache, DamagedOutputDescriptionRecompiles) {
  ThreeGroups t;
  Captured first;
  ASSERT_TRUE(t.Compile(nullptr, first));
  // The input description and the page file stay as they were, so only the broken JSON can keep
  // this group from being restored.
  std::ofstream(t.cache + "/ui_main.output.json", std::ios::trunc) << "{\"textures\":[";
  Captured log;
  ASSERT_TRUE(t.Compile(nullptr, log));
  EXPECT_EQ(log.sink->Count("2/3 texture groups were recovered from the cache"), 1);
  EXPECT_EQ(ReadFile(t.cache + "/ui_main.output.json").substr(0, 13), "{\"textures\":[");
  // This check proves the rewrite. The damaged text is itself exactly the 13 characters compared
  // above, so that comparison alone would also pass on an untouched file.
  EXPECT_GT(ReadFile(t.cache + "/ui_main.output.json").size(), 20u);
}

// Without groups the compile succeeds, even with directories that do not exist, and still reports
// its counts as 0/0.
TEST(TexturePageCompile, EmptyManagerReportsZeroCounts) {
  Captured log;
  TexturePageManager manager(2048, 2048, log.logger);
  EXPECT_TRUE(manager.Compile("/nonexistent", "/nonexistent"));
  EXPECT_EQ(log.sink->Count("0/0 texture groups were recovered from the cache"), 1);
  EXPECT_EQ(log.sink->Count("0/0 texture page entries were recovered from the cache"), 1);
}

// A packer that hands the manager decoded pixels and their hash: the source file is never read (it does not
// exist), progress reaches every stage's total in stage order, and released images leave the encoded pages.
TEST(TexturePageCompile, GivenHashProgressAndReleasedImages) {
  TempDir dir;
  Captured log;
  TexturePageManager manager(2048, 2048, log.logger);
  manager.AddGroup("Default", "", 0, 0, 0);
  std::mutex mutex;
  std::vector<std::pair<int32_t, size_t>> finished;  // (stage, total) of every report that reached its total
  int32_t last_stage = 0;
  bool in_order = true;
  // Reports may arrive from worker threads, so the lock protects the three variables. A stage may
  // repeat but never go back, and the number done may not exceed the total.
  manager.set_progress([&](int32_t stage, size_t done, size_t total) {
    std::lock_guard lock(mutex);
    in_order = in_order && stage >= last_stage && done <= total;
    last_stage = stage;
    if (done == total) finished.emplace_back(stage, total);
  });
  // Asks the compile to drop the decoded pixels once they are no longer needed. The null checks on
  // the entries and the page below depend on it.
  manager.set_release_images(true);
  const std::string bytes = "bytes the packer read";
  const auto hash = TextureSourceHash({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  std::vector<TexturePageEntry*> entries;
  for (int i = 0; i < 3; ++i) {
    entries.push_back(manager.AddEntry(dir / ("missing" + std::to_string(i) + ".png"), "s", {}, Solid(8 + i, 8)));
    entries.back()->imageHash = hash;
    // Marks the hash as supplied. Without it the compile would have to hash the source, and that
    // file does not exist.
    entries.back()->hash_given = true;
  }
  ASSERT_TRUE(manager.Compile(dir / "cache", dir / "assets"));

  EXPECT_TRUE(in_order);
  // Stages over entries (1, 3, 5, 7, 9) count 3 tasks, over groups or pages 1; stages without tasks report
  // nothing.
  const std::vector<std::pair<int32_t, size_t>> expected = {{1, 3}, {2, 1}, {3, 3}, {4, 1},  {5, 3},  {6, 1},
                                                            {7, 3}, {8, 1}, {9, 3}, {10, 1}, {11, 1}, {12, 1}};
  // Exact equality also shows that each stage reaches its total once and not several times.
  EXPECT_EQ(finished, expected);
  for (TexturePageEntry* e : entries) {
    EXPECT_EQ(e->imageHash, hash);
    EXPECT_EQ(e->image, nullptr);
  }
  const TexturePage& page = *manager.groups()[0]->pages[0];
  EXPECT_EQ(page.image, nullptr);
  ASSERT_FALSE(page.encoded.empty());
  const auto decoded = LoadPNGFromBuffer(page.encoded.data(), page.encoded.size());
  // Only the encoded bytes are left, so the page is decoded again, and the first entry's top left
  // pixel must be opaque at the position recorded for it.
  EXPECT_EQ(AlphaAt(*decoded, entries[0]->x, entries[0]->y), 255);
  EXPECT_EQ(log.sink->Count("Failed"), 0);
}

// Pixels that differ in every row and column, opaque only inside the box [x0, x1] x [y0, y1], so a row
// composed one off or a border taken from the wrong edge shows.
std::shared_ptr<VexaImage> Pattern(int32_t w, int32_t h, int32_t seed, int32_t x0, int32_t x1, int32_t y0,
                                   int32_t y1) {
  // With seed 1, the pixel at x = 3, y = 2 becomes 22, 29, 2 and alpha 133 if it lies inside the
  // box. Alpha inside runs from 128 to 255 and is never 0, so the opaque bounds are exactly the
  // box; outside it the colours stay and only alpha is 0.
  auto image = std::make_shared<VexaImage>(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = image->pixels() + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = static_cast<uint8_t>(x * 7 + seed);
      p[1] = static_cast<uint8_t>(y * 13 + seed * 3);
      p[2] = static_cast<uint8_t>((x ^ y) + seed);
      p[3] = x >= x0 && x <= x1 && y >= y0 && y <= y1 ? static_cast<uint8_t>(128 + (x + y) % 128) : 0;
    }
  }
  return image;
}

// The pages a packer gets when entries are decoded only while their page is composed, and that page is
// composed band by band while its PNG file is written, are those of the whole-page compile with every image
// given up front: same placements, same pixels (image rows, borders, trimmed sides, a page taller than many
// bands, entries across band edges), same border warnings. Each drawn entry is decoded once, a duplicate
// never, and no entry keeps pixels afterwards.
TEST(TexturePageCompile, DecodedWhileComposedMatchesWholePages) {
  struct Source {
    std::string path;
    int32_t w, h, x0, x1, y0, y1;
    TextureEntryFlags flags;
    std::string resource = "many";
    int32_t seed = 0;  // the pixels; one source, one seed
  };
  std::vector<Source> sources;
  // A wide entry makes the page 2048 wide, so a band holds 128 rows; the rest stack well below it.
  sources.push_back({"wide.png", 2040, 20, 0, 2039, 0, 19, {0, 0, 0, 0}, "many", 100});
  for (int i = 0; i < 40; ++i) {
    // Widths run from 60 to 249 and heights from 50 to 279, for example 97 x 103 at i = 1. The
    // steps 37 and 53 spread the sizes, so that entries begin and end at many different rows of
    // the page.
    const int32_t w = 60 + (i * 37) % 190, h = 50 + (i * 53) % 230;
    sources.push_back({"f" + std::to_string(i) + ".png", w, h, i % 7, w - 1 - i % 5, i % 4, h - 1 - i % 9,
                       {0, 0, static_cast<uint8_t>(i % 3 != 0), static_cast<uint8_t>(i % 11 == 4)}, "many",
                       i + 1});
  }
  // The wide entry is index 0 and the loop fills 1 to 40, so this copy of index 5 becomes index
  // 41. The duplicate check further down names both numbers, and an insertion before this line
  // would break it.
  sources.push_back(sources[5]);                                      // a second entry of one source
  sources.push_back({"own.png", 300, 40, 0, 299, 0, 39, {1, 0, 0, 0}, "many", 101});  // a page of its own
  sources.push_back({"edge.png", 62, 62, 0, 61, 0, 61, {0, 0, 0, 0}, "edge", 102});  // borders fall off its page

  // Adds the same sources to either manager. Without a counter list the entries carry their pixels
  // from the start; with one they carry only size and opaque bounds, plus a function that produces
  // the pixels when called.
  auto build = [&](TexturePageManager& manager, std::vector<int>* decodes) {
    manager.AddGroup("Default", "", 0, 0, 0);
    manager.AddResource(manager.AddGroup("edge_group", "", 0, 0, 0), "test", "edge");
    std::vector<TexturePageEntry*> entries;
    for (size_t i = 0; i < sources.size(); ++i) {
      const Source& s = sources[i];
      auto image = Pattern(s.w, s.h, s.seed, s.x0, s.x1, s.y0, s.y1);
      if (decodes == nullptr) {
        entries.push_back(manager.AddEntry(s.path, s.resource, s.flags, image));
      } else {
        // Points into the caller's vector, which must not grow until the compile has finished,
        // because the decoder writes through this pointer.
        int* count = &(*decodes)[i];
        // The opaque bounds are passed up front because trimming and packing need them before any
        // pixels are decoded. The function shares ownership of the image, so it outlives this loop
        // pass.
        entries.push_back(manager.AddDecodableEntry(s.path, s.resource, s.flags, s.w, s.h,
                                                    image->GetOpaqueBounds(), [image, count] {
                                                      ++*count;
                                                      return VexaImage::FromPixels(image->pixels(), image->width(),
                                                                                   image->height());
                                                    }));
      }
      // All seeds are below 256 and survive the cast. Only the two entries of one source have the
      // same seed, so only they share a hash.
      entries.back()->imageHash[0] = static_cast<uint8_t>(s.seed);  // no file: a hash of its own per source
      entries.back()->hash_given = true;
    }
    return entries;
  };

  TempDir dir;
  Captured whole_log, banded_log;
  TexturePageManager whole(2048, 2048, whole_log.logger);
  TexturePageManager banded(2048, 2048, banded_log.logger);
  banded.set_release_images(true);
  std::vector<int> decodes(sources.size(), 0);
  const auto whole_entries = build(whole, nullptr);
  const auto banded_entries = build(banded, &decodes);
  ASSERT_TRUE(whole.Compile(dir / "whole", dir / "whole"));
  // Each manager gets its own directory. With a shared one the second compile could restore the
  // pages of the first from the cache and compare them with themselves.
  ASSERT_TRUE(banded.Compile(dir / "banded", dir / "banded"));

  for (size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(sources[i].path);
    const TexturePageEntry& a = *whole_entries[i];
    const TexturePageEntry& b = *banded_entries[i];
    EXPECT_EQ(std::tie(a.x, a.y, a.w, a.h, a.xOffset, a.yOffset, a.cropWidth, a.cropHeight),
              std::tie(b.x, b.y, b.w, b.h, b.xOffset, b.yOffset, b.cropWidth, b.cropHeight));
    ASSERT_NE(b.page, nullptr);
    EXPECT_EQ(a.page->index, b.page->index);
    EXPECT_EQ(b.image, nullptr);
    // The counter tells both halves of the promise: exactly one call for an entry that is drawn
    // and none for one that links to another.
    EXPECT_EQ(decodes[i], b.duplicate == nullptr ? 1 : 0);
  }
  // The two entries of one source: one is drawn, the other links to it.
  EXPECT_TRUE((banded_entries[5]->duplicate == banded_entries[41]) !=
              (banded_entries[41]->duplicate == banded_entries[5]));

  size_t pages = 0;
  bool tall_page = false;
  for (size_t g = 0; g < whole.groups().size(); ++g) {
    ASSERT_EQ(whole.groups()[g]->pages.size(), banded.groups()[g]->pages.size());
    for (size_t p = 0; p < whole.groups()[g]->pages.size(); ++p) {
      const TexturePage& a = *whole.groups()[g]->pages[p];
      const TexturePage& b = *banded.groups()[g]->pages[p];
      SCOPED_TRACE(b.cachePath);
      // Images are not released in this manager, so its page still has the pixels that the decoded
      // banded page is compared with.
      ASSERT_NE(a.image, nullptr);
      EXPECT_EQ(b.image, nullptr);
      ASSERT_FALSE(b.encoded.empty());
      const auto decoded = LoadPNGFromBuffer(b.encoded.data(), b.encoded.size());
      ASSERT_EQ(decoded->width(), a.image->width());
      ASSERT_EQ(decoded->height(), a.image->height());
      size_t differing = 0;
      // Differences are summed and checked once, since a check per byte would flood the output
      // when a large page goes wrong.
      for (size_t k = 0; k < a.image->byte_size(); ++k) differing += a.image->pixels()[k] != decoded->pixels()[k];
      EXPECT_EQ(differing, 0u);
      EXPECT_EQ(a.encoded, b.encoded);  // the same file, byte for byte
      tall_page = tall_page || (b.width == 2048 && b.height >= 512);
      ++pages;
    }
  }
  // One shared page for "Default", one for the entry that asked for its own, and one for the group
  // with the 62 x 62 entry.
  EXPECT_EQ(pages, 3u);
  // Guards the test data: at 128 rows per band, 512 rows mean at least four bands. If the entries
  // were made smaller, the comparison might no longer cross a band edge.
  EXPECT_TRUE(tall_page);
  EXPECT_EQ(whole_log.sink->Count("Unable to write border for texture edge.png"), 1);
  EXPECT_EQ(banded_log.sink->Count("Unable to write border for texture edge.png"), 1);
  EXPECT_EQ(banded_log.sink->Count("Unable to write border"), whole_log.sink->Count("Unable to write border"));
}

// Composing a page band by band gives the page the entries compose into whole, whatever the band height:
// bands of one row, bands that end one row into an entry or its border, bands taller than the page. The
// border warning comes once per entry whose border falls off the page.
TEST(TexturePageStages, BandsComposeTheWholePage) {
  TempDir dir;
  Captured log;
  TexturePageManager manager(256, 256, log.logger);
  manager.AddGroup("Default", "", 0, 0, 0);
  // A group of its own keeps this entry alone on its page, so the page shrinks to the point where
  // borders no longer fit. The next line does the same for the tall entry.
  manager.AddResource(manager.AddGroup("alone", "", 0, 0, 0), "test", "edge");
  manager.AddResource(manager.AddGroup("upright", "", 0, 0, 0), "test", "tall");
  auto add = [&](const std::string& path, std::string_view resource, int32_t w, int32_t h, int32_t seed,
                 int32_t margin, TextureEntryFlags flags) {
    // Each side gets its own kind of margin: with margin 3 the box leaves 3 columns on the left, 1
    // on the right, 1 row at the top and 3 at the bottom. Borders taken from the wrong side
    // therefore show.
    auto image = Pattern(w, h, seed, margin, w - 1 - margin / 2, margin / 2, h - 1 - margin);
    TexturePageEntry* e = manager.AddDecodableEntry(path, resource, flags, w, h, image->GetOpaqueBounds(),
                                                    [image] { return image; });
    e->imageHash[0] = static_cast<uint8_t>(seed);
    e->hash_given = true;
  };
  for (int i = 0; i < 14; ++i) {
    add("e" + std::to_string(i) + ".png", "many", 9 + (i * 23) % 70, 5 + (i * 41) % 90, i + 1, i % 4,
        {0, 0, static_cast<uint8_t>(i % 2), static_cast<uint8_t>(i == 6)});
  }
  add("wide.png", "many", 256, 7, 50, 0, {0, 0, 0, 0});  // no room for spacing across the page
  add("edge.png", "edge", 62, 62, 51, 0, {0, 0, 0, 0});  // alone: its top and left borders fall off
  add("tall.png", "tall", 10, 62, 52, 0, {0, 0, 0, 0});  // alone: only its top border falls off
  ASSERT_TRUE(manager.Compile(dir / "cache", dir / "assets"));
  ASSERT_EQ(log.sink->Count("Unable to write border for texture edge.png"), 1);
  ASSERT_EQ(log.sink->Count("Unable to write border for texture tall.png"), 1);
  // The total of 2 shows that no other entry lost a border, including the 256-pixel one that fills
  // the whole width.
  ASSERT_EQ(log.sink->Count("Unable to write border"), 2);

  int32_t tallest = 0;
  for (const auto& group : manager.groups()) {
    for (const auto& owned : group->pages) {
      TexturePage& page = *owned;
      // Holds the pixels of the whole-page compile. The page's own pointer is reset below before
      // each pass, and without this reference the image would be gone.
      const std::shared_ptr<VexaImage> whole = page.image;
      ASSERT_NE(whole, nullptr);
      for (const int32_t rows : {1, 2, 3, 5, 8, 13, 64, 1000}) {
        SCOPED_TRACE(group->name + ", bands of " + std::to_string(rows) + " rows");
        page.image.reset();
        std::vector<std::string> unbordered;
        // The callback receives the entries whose border falls off the page, and their paths are
        // collected afresh for each band height.
        ComposeAndWritePNGPage(page, dir / "cache", dir / "assets", [&](const TexturePageEntry& e) {
          unbordered.push_back(e.imageSrcPath);
        }, rows);
        // The result is read back from the file, so both the composing and the row-by-row PNG
        // writing are covered.
        const auto written = LoadPNGFileOrBlank(page.cachePath);
        ASSERT_EQ(written->width(), whole->width());
        ASSERT_EQ(written->height(), whole->height());
        size_t differing = 0;
        for (size_t k = 0; k < whole->byte_size(); ++k) differing += whole->pixels()[k] != written->pixels()[k];
        EXPECT_EQ(differing, 0u);
        const std::map<std::string, std::vector<std::string>> warned = {{"alone", {"edge.png"}},
                                                                        {"upright", {"tall.png"}}};
        // Comparing whole lists also catches repeats: with bands of one row the 62-row entry is
        // spread over at least 62 bands and must still be reported once.
        EXPECT_EQ(unbordered, warned.contains(group->name) ? warned.at(group->name) : std::vector<std::string>{});
        // Pixels decoded for a pass are dropped again, so each of the eight band heights has to
        // decode the entries anew.
        for (const TexturePageEntry* e : page.entries) EXPECT_EQ(e->image, nullptr);
      }
      tallest = std::max(tallest, page.height);
    }
  }
  EXPECT_GT(tallest, 64);  // several bands of the largest table height
}

// An entry whose bytes no longer decode when its page is composed stays transparent in its place, as an
// unreadable source does, and the rest of the page is composed.
TEST(TexturePageCompile, DeferredEntryThatFailsToDecodeStaysTransparent) {
  TempDir dir;
  Captured log;
  TexturePageManager manager(2048, 2048, log.logger);
  manager.set_release_images(true);
  manager.AddGroup("Default", "", 0, 0, 0);
  auto good = Pattern(40, 30, 1, 0, 39, 0, 29);
  TexturePageEntry* ok = manager.AddDecodableEntry("ok.png", "s", {}, 40, 30, good->GetOpaqueBounds(),
                                                   [good] { return good; });
  // Size and bounds are given without decoding, so the entry is packed at 20 x 10 as usual. The
  // exception comes only when its pixels are asked for during composing.
  TexturePageEntry* bad = manager.AddDecodableEntry("bad.png", "s", {}, 20, 10, {0, 0, 19, 9},
                                                    []() -> std::shared_ptr<VexaImage> {
                                                      throw std::runtime_error("damaged");
                                                    });
  // The compile still succeeds: one entry that cannot be decoded does not fail the page or the
  // group.
  ASSERT_TRUE(manager.Compile(dir / "cache", dir / "assets"));
  const TexturePage& page = *manager.groups()[0]->pages[0];
  const auto decoded = LoadPNGFromBuffer(page.encoded.data(), page.encoded.size());
  // The good entry must be in its place. Its alpha at 5, 5 is 128 + 10 = 138, a value that neither
  // an empty page nor a solid fill would give.
  EXPECT_EQ(AlphaAt(*decoded, ok->x + 5, ok->y + 5), AlphaAt(*good, 5, 5));
  for (int32_t y = bad->y; y < bad->y + bad->h; ++y) {
    // ASSERT ends the test at the first wrong pixel instead of reporting up to 200 of them.
    for (int32_t x = bad->x; x < bad->x + bad->w; ++x) ASSERT_EQ(AlphaAt(*decoded, x, y), 0) << x << "," << y;
  }
}

TEST(WorkerPoolTest, RunsEveryTaskAndCountsFailures) {
  WorkerPool pool(4);
  std::atomic<int> ran{0};
  const std::function<void(size_t)> task = [&](size_t i) {
    // Counted before the throw, so failing tasks are included in the total.
    ran.fetch_add(1);
    if (i % 10 == 3) throw std::runtime_error("task failed");
  };
  // Indexes 3, 13 and so on up to 93 throw, which makes 10 failures in 100 tasks. The other tasks
  // still run, and the count read right after shows that Run returns only when all of them are
  // done.
  EXPECT_EQ(pool.Run(100, task), 10u);
  EXPECT_EQ(ran.load(), 100);
  // No tasks means no failures and no call. The same pool then takes another batch, where of the
  // indexes 0 to 6 only 3 throws, and the total rises by 7 to 107.
  EXPECT_EQ(pool.Run(0, task), 0u);
  EXPECT_EQ(pool.Run(7, task), 1u);
  EXPECT_EQ(ran.load(), 107);
}

}  // namespace
}  // namespace zt
