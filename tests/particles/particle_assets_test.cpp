// Particle-system assets: the golden "PSYS" record against our reader and writer, running systems made from
// assets and bursts of them, particle_add with every refusal it raises, the info structs, the room's
// particle elements made from assets and the layer_particle_ builtins.
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/name_table.h"
#include "particle_test_support.h"
#include "particles/particle_assets.h"
#include "particles/particle_info.h"
#include "particles/particle_element.h"
#include "stdlib/json.h"

namespace zt {
namespace {

using testing_support::ParticlesTest;

// Copies the bytes because the offset need not be aligned for an int32_t. The range is not
// checked, so callers make sure that four bytes follow the offset.
int32_t Int32At(const std::vector<uint8_t>& bytes, int64_t at) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// A file that cannot be opened gives an empty vector, so a caller has to check the size or the
// chunk it finds before it indexes into the result.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// An emitter description: every word 0 but those given (by record key), sizes and scales 1, life 100.
EmitterDescription Emitter(const std::string& name, std::map<std::string, double> words) {
  EmitterDescription e;
  e.name = name;
  // try_emplace leaves a key alone when the caller has given it, so these defaults only fill the
  // gaps and the order of the two does not matter.
  for (const char* key : {"scaleX", "scaleY", "sizeMinX", "sizeMaxX", "sizeMinY", "sizeMaxY"}) words.try_emplace(key, 1);
  words.try_emplace("lifetimeMin", 100);
  words.try_emplace("lifetimeMax", 100);
  words.try_emplace("enabled", 1);
  words.try_emplace("delayUnit", 1);
  words.try_emplace("intervalUnit", 1);
  // Each key that is found is removed from the map, so what remains after the loop matches no
  // record key. That turns a misspelt key in a test into a failure instead of a silent zero.
  for (size_t w = 0; w < std::size(kEmitterRecordKeys); ++w) {
    if (auto found = words.find(kEmitterRecordKeys[w].key); found != words.end()) {
      e.words[w] = found->second;
      words.erase(found);
    }
  }
  EXPECT_TRUE(words.empty()) << "unknown key " << words.begin()->first;
  return e;
}

// Tests describe emitters, and Load writes them to an archive on disk and reads it back through
// the real loader. The assets and types under test have thus been through both writer and reader.
class ParticleAssetsTest : public ParticlesTest {
 protected:
  void SetUp() override {
    ParticlesTest::SetUp();
    RegisterBuiltinFamily(kParticleSystemWriterFamily);
    // The process id keeps test processes that run at the same time from overwriting each other's
    // archive. Within one test the file is written again by each load.
    path_ = ::testing::TempDir() + "particle_assets_" + std::to_string(::getpid()) + ".wad";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    ParticlesTest::TearDown();
  }

  // Writes the systems as an archive, loads it and answers the first one's asset index.
  int32_t Load(std::vector<ParticleSystemDescription> systems) {
    {
      // The inner block ends the writer's life before the loader opens the same file.
      WAD wad(path_, false);
      WriteParticleSystemChunk(wad, systems);
      // The string table follows the chunk because the records refer to strings, and those
      // references are filled in with the places where the texts end up.
      wad.WriteStringTable();
      EXPECT_TRUE(wad.Finish()) << wad.error();
    }
    // Assets are appended to the table, so its size before the load is the index the first new
    // asset will get. Reading it after the load would point past the new assets.
    const auto first = static_cast<int32_t>(CParticleSystem::Table().size());
    EXPECT_TRUE(WADLoader::TryLoadAll(std::vector<std::string>{path_}, ::testing::TempDir()));
    return first;
  }
  int32_t LoadOne(std::vector<EmitterDescription> emitters, int32_t draw_order = 0) {
    ParticleSystemDescription system;
    system.name = "psys_test";
    system.drawOrder = draw_order;
    system.emitters = std::move(emitters);
    return Load({system});
  }
  static ztval Json(const std::string& text) {
    return F_JsonParse(nullptr, QXString::FromStdString(std::string(text)), std::nullopt, false);
  }
  static ztval Key(ztval object, const char* key) { return ValueAsObject(object)->GetOwnValue(InternName(key)); }
  static QXArray* Emitters(ztval info) { return ValueAsArray(Key(info, "emitters")); }
  static std::string Text(ztval v) { return std::string(ValueAsString(v)->view()); }

  std::string path_;
};

// ---- The golden record

struct GoldenFile {
  // The JSON text given to wad_write_particles to produce the record.
  std::string descriptions;
  // The expected bytes, with the words that refer to strings set to zero, since their values
  // depend on where the string table lands.
  std::vector<uint8_t> record;
  // Offset of each string reference from the start of the record, with the text it must lead to.
  std::vector<std::pair<int64_t, std::string>> string_refs;
  std::vector<std::tuple<std::string, std::string, std::string>> fields;  // where, field, value
};

// Sorts the lines by their first word. A line "template 2 type.shape 8" becomes the field
// {"template 2", "type.shape", "8"}. A file that cannot be opened gives an empty result, which the
// test catches by its empty record.
GoldenFile ReadGolden() {
  GoldenFile golden;
  std::ifstream in(ZT_PSYS_GOLDEN);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string head;
    words >> head;
    if (head == "descriptions") {
      // The rest of the line is taken whole, because the JSON may contain spaces that reading word
      // by word would split at.
      golden.descriptions = line.substr(head.size() + 1);
    } else if (head == "record") {
      std::string hex;
      words >> hex;
      // Two hex digits make one byte, so "0a1f" gives 10 and 31. The bound keeps substr from
      // taking half a pair at the end.
      for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        golden.record.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      }
    } else if (head == "stringref") {
      int64_t offset = 0;
      words >> offset;
      std::string text;
      std::getline(words, text);
      // getline leaves the space after the offset at the front of the text, and substr(1) drops
      // just that one so that further spaces in the text survive. An offset with nothing after it
      // stands for the empty text.
      golden.string_refs.emplace_back(offset, text.empty() ? "" : text.substr(1));
    } else {
      std::string where = head, field, value;
      // Template lines carry an index as their second word. It is joined to the first, so that
      // fields of different templates stay apart and the test can recover the index.
      if (head == "template") {
        std::string index;
        words >> index;
        where += " " + index;
      }
      words >> field;
      std::getline(words, value);
      golden.fields.emplace_back(where, field, value.empty() ? "" : value.substr(1));
    }
  }
  return golden;
}

// The template's and its type's fields by the golden file's names, as doubles (names compare apart).
double FieldOf(const SEmitter& t, const SParticleType& type, const std::string& name) {
  // The map is built anew on each call because its functions refer to this call's template and
  // type. Making it static would leave them pointing at the first pair. Integers and floats both
  // come out as double, so one comparison serves them all.
  const std::map<std::string, std::function<double()>> fields = {
      {"enabled", [&] { return t.enabled() ? 1 : 0; }},
      {"relative", [&] { return (t.flags & kEmitterRelative) ? 1 : 0; }},
      {"mode", [&] { return t.mode; }},
      {"number", [&] { return t.number; }},
      {"delay_min", [&] { return t.delay_min; }},
      {"delay_max", [&] { return t.delay_max; }},
      {"delay_unit", [&] { return t.delay_unit; }},
      {"interval_min", [&] { return t.interval_min; }},
      {"interval_max", [&] { return t.interval_max; }},
      {"interval_unit", [&] { return t.interval_unit; }},
      {"distribution", [&] { return t.distribution; }},
      {"shape", [&] { return t.shape; }},
      {"xmin", [&] { return t.xmin; }},
      {"xmax", [&] { return t.xmax; }},
      {"ymin", [&] { return t.ymin; }},
      {"ymax", [&] { return t.ymax; }},
      {"type.sprite", [&] { return type.sprite; }},
      {"type.frame", [&] { return type.frame; }},
      {"type.animate", [&] { return type.animate; }},
      {"type.stretch", [&] { return type.stretch; }},
      {"type.random", [&] { return type.random; }},
      {"type.shape", [&] { return type.shape; }},
      {"type.size_xmin", [&] { return type.size_xmin; }},
      {"type.size_xmax", [&] { return type.size_xmax; }},
      {"type.size_ymin", [&] { return type.size_ymin; }},
      {"type.size_ymax", [&] { return type.size_ymax; }},
      {"type.size_xincr", [&] { return type.size_xincr; }},
      {"type.size_yincr", [&] { return type.size_yincr; }},
      {"type.size_xwiggle", [&] { return type.size_xwiggle; }},
      {"type.size_ywiggle", [&] { return type.size_ywiggle; }},
      {"type.xscale", [&] { return type.xscale; }},
      {"type.yscale", [&] { return type.yscale; }},
      {"type.life_min", [&] { return type.life_min; }},
      {"type.life_max", [&] { return type.life_max; }},
      {"type.death_type", [&] { return type.death_type; }},
      {"type.death_number", [&] { return type.death_number; }},
      {"type.step_type", [&] { return type.step_type; }},
      {"type.step_number", [&] { return type.step_number; }},
      {"type.speed_min", [&] { return type.speed_min; }},
      {"type.speed_max", [&] { return type.speed_max; }},
      {"type.speed_incr", [&] { return type.speed_incr; }},
      {"type.speed_wiggle", [&] { return type.speed_wiggle; }},
      {"type.grav_amount", [&] { return type.grav_amount; }},
      {"type.grav_dir", [&] { return type.grav_dir; }},
      {"type.dir_min", [&] { return type.dir_min; }},
      {"type.dir_max", [&] { return type.dir_max; }},
      {"type.dir_incr", [&] { return type.dir_incr; }},
      {"type.dir_wiggle", [&] { return type.dir_wiggle; }},
      {"type.ang_min", [&] { return type.ang_min; }},
      {"type.ang_max", [&] { return type.ang_max; }},
      {"type.ang_incr", [&] { return type.ang_incr; }},
      {"type.ang_wiggle", [&] { return type.ang_wiggle; }},
      {"type.ang_relative", [&] { return type.ang_relative; }},
      {"type.color_mode", [&] { return type.color_mode; }},
      {"type.color1", [&] { return type.color1; }},
      {"type.color2", [&] { return type.color2; }},
      {"type.color3", [&] { return type.color3; }},
      {"type.color4", [&] { return type.color4; }},
      {"type.color5", [&] { return type.color5; }},
      {"type.color6", [&] { return type.color6; }},
      {"type.alpha1", [&] { return type.alpha1; }},
      {"type.alpha2", [&] { return type.alpha2; }},
      {"type.alpha3", [&] { return type.alpha3; }},
      {"type.additive", [&] { return type.additive; }},
  };
  const auto found = fields.find(name);
  if (found == fields.end()) {
    // An unknown name fails the test here, and the 0 returned merely lets the caller go on to the
    // next field.
    ADD_FAILURE() << "no field " << name;
    return 0;
  }
  return found->second();
}

TEST_F(ParticleAssetsTest, TheGoldenRecordIsReadFieldByFieldAndWrittenByteForByte) {
  const GoldenFile golden = ReadGolden();
  // Without this a missing golden file would pass the byte comparison, since an empty record
  // equals an empty slice.
  ASSERT_FALSE(golden.record.empty());
  // Written by wad_write_particles from the same descriptions.
  {
    WAD wad(path_, false);
    // Declared after the writer, so the loan ends before the writer is destroyed. The object's
    // "Ref" holds the writer's raw address, so the writer must also outlive the builtin's call.
    const WadWriterLoan loan(wad);
    QXObjectBase* wad_object = NewPlainObject();
    wad_object->SetOwnValue(InternName("Ref"), MakeRawPointerValue(&wad));
    Call("wad_write_particles", {MakeObjectValue(wad_object), Json(golden.descriptions)});
    wad.WriteStringTable();
    ASSERT_TRUE(wad.Finish()) << wad.error();
  }
  const std::vector<uint8_t> bytes = ReadBytes(path_);
  WadChunkWalker walker(WadImage({bytes.data(), bytes.size()}));
  WadChunk chunk;
  int64_t record = -1;
  while (walker.Next(&chunk)) {
    if (chunk.id == WadChunkId("PSYS")) {
      // The chunk's payload starts with the number of systems, followed by one offset for each.
      // The offset counts from the start of the archive, so it can index the file's bytes
      // directly.
      ASSERT_EQ(Int32At(bytes, chunk.payload), 1);
      record = Int32At(bytes, chunk.payload + 4);
    }
  }
  // Both bounds are asserted before the slice is taken, because the iterator arithmetic below has
  // no check of its own.
  ASSERT_GT(record, 0);
  ASSERT_LE(record + static_cast<int64_t>(golden.record.size()), static_cast<int64_t>(bytes.size()));
  std::vector<uint8_t> written(bytes.begin() + record, bytes.begin() + record + static_cast<int64_t>(golden.record.size()));
  // The string references point at the texts; with them zeroed the record is the golden one.
  for (const auto& [offset, text] : golden.string_refs) {
    // The reference is read from the copied record but followed in the whole file. It points at a
    // four-byte length with the characters right after it, so the text "A" has 1 at the offset and
    // its letter at the offset + 4.
    const int32_t at = Int32At(written, offset);
    if (at != 0) {
      EXPECT_EQ(Int32At(bytes, at), static_cast<int32_t>(text.size())) << text;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + at + 4, text.size()), text);
    } else {
      // A reference of 0 stands for the empty text and is not followed.
      EXPECT_EQ(text, "");
    }
    // The reference has been checked by what it leads to, so it is cleared to leave only bytes
    // that do not depend on the archive's layout.
    std::memset(written.data() + offset, 0, 4);
  }
  EXPECT_EQ(written, golden.record);

  // Read back: the asset, and each record's template with its type.
  const auto first = static_cast<int32_t>(CParticleSystem::Table().size());
  ASSERT_TRUE(WADLoader::TryLoadAll(std::vector<std::string>{path_}, ::testing::TempDir()));
  const CParticleSystem* asset = GetParticleSystemAsset(first);
  ASSERT_NE(asset, nullptr);
  ASSERT_EQ(asset->templates.size(), 3u);
  // The two owned lists stay empty for an asset read from an archive. They are filled for assets
  // made by particle_add, which has to release what it made.
  EXPECT_TRUE(asset->owned_templates.empty());
  EXPECT_TRUE(asset->owned_types.empty());
  int checked = 0;
  for (const auto& [where, field, value] : golden.fields) {
    if (where == "asset") {
      if (field == "name") {
        EXPECT_EQ(asset->name(), value);
        continue;
      }
      const std::map<std::string, double> asset_fields = {{"xorigin", asset->xorigin},
                                                          {"yorigin", asset->yorigin},
                                                          {"draw_order", asset->draw_order},
                                                          {"global_space", asset->global_space ? 1 : 0}};
      // at() throws for a field name missing from the map, so an unknown name in the golden file
      // fails the test instead of comparing with 0.
      EXPECT_EQ(asset_fields.at(field), std::stod(value)) << field;
      ++checked;
      continue;
    }
    // The prefix "template " is nine characters long, so "template 2" leaves "2" for the index.
    const size_t index = std::stoul(where.substr(std::strlen("template ")));
    const SEmitter* t = GetEmitterTemplate(asset->templates[index]);
    ASSERT_NE(t, nullptr);
    // A template is only a pattern and is never alive. The copies made of it in a running system
    // are.
    EXPECT_FALSE(t->alive());
    if (field == "name") {
      EXPECT_EQ(t->name, value);
      continue;
    }
    const SParticleType* type = GetParticleTypeTable().Get(t->parttype);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(FieldOf(*t, *type, field), std::stod(value)) << where << " " << field;
    ++checked;
  }
  // Guards against a golden file that lists too little: 4 fields of the asset and 64 of each of
  // the 3 templates make 196 comparisons. Names are checked but not counted. A field added to
  // FieldOf and the golden file must be added here too.
  EXPECT_EQ(checked, 4 + 3 * 64);
}

// ---- Damaged records

void PutWord(std::vector<uint8_t>& bytes, int64_t at, uint32_t word) { std::memcpy(bytes.data() + at, &word, 4); }
// Keeps the exact bit pattern, which is how a NaN can be put into a record word. A numeric
// conversion would not preserve it.
uint32_t FloatBits(float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  return bits;
}

TEST_F(ParticleAssetsTest, DamagedRecordsEndTheLoadAndOddValuesReadAsDefinedOnes) {
  struct Case {
    const char* what;
    int64_t at;  // from the record's start; -1: the chunk's offset slot
    // The word is written as raw bits, so one table can hold counts, offsets and floats.
    uint32_t word;
    // False where following the word would lead outside the data it belongs to. True where the
    // word is merely an odd value that the reader turns into a defined one.
    bool loads;
  };
  const uint32_t nan = FloatBits(std::numeric_limits<float>::quiet_NaN());
  // The emitter count is the word at 20 and the first emitter starts at 24, so 24 + 12 is that
  // emitter's emit count. Two emitters are written, so a count of 3 is the smallest one that runs
  // past the chunk.
  const Case cases[] = {
      {"emitter count 2^31 - 1", 20, 0x7FFFFFFF, false},
      {"emitter count one past the chunk", 20, 3, false},
      {"record offset outside the archive", -1, 0x7FFFFFF0, false},
      {"record offset inside the header", -1, 4, false},
      {"name offset outside", 0, 0x7FFFFFF0, false},
      {"emitter name offset outside", 24 + 236, 0xFFFFFFF0, false},
      {"negative emitter count", 20, 0x80000000, true},
      {"NaN emit count", 24 + 12, nan, true},
      {"NaN life and frame", 24 + 112, nan, true},
      {"NaN region", 24 + 52, nan, true},
      {"NaN delay", 24 + 20, nan, true},
  };
  for (const Case& c : cases) {
    {
      WAD wad(path_, false);
      ParticleSystemDescription system;
      system.name = "psys_damaged";
      // The first emitter bursts without delay, so the damaged words of its count, region, life
      // and delay are used as soon as the system is made or updated.
      system.emitters = {Emitter("A", {{"mode", 1}, {"emitCount", 2}, {"delayMin", 0}}),
                         Emitter("B", {{"emitCount", 1}})};
      WriteParticleSystemChunk(wad, std::vector<ParticleSystemDescription>{system});
      wad.WriteStringTable();
      ASSERT_TRUE(wad.Finish()) << wad.error();
    }
    std::vector<uint8_t> bytes = ReadBytes(path_);
    WadChunkWalker walker(WadImage({bytes.data(), bytes.size()}));
    WadChunk chunk;
    int64_t record = -1, slot = -1;
    while (walker.Next(&chunk)) {
      // The first offset slot follows the four-byte system count. Both places are kept: the slot
      // for damaging the offset itself and the record for damaging a word inside it.
      if (chunk.id == WadChunkId("PSYS")) slot = chunk.payload + 4, record = Int32At(bytes, slot);
    }
    ASSERT_GT(record, 0);
    PutWord(bytes, c.at < 0 ? slot : record + c.at, c.word);
    {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Read anew for each case, because assets loaded by earlier cases stay in the table.
    const auto first = static_cast<int32_t>(CParticleSystem::Table().size());
    const bool loaded = WADLoader::TryLoadAll(std::vector<std::string>{path_}, ::testing::TempDir());
    EXPECT_EQ(loaded, c.loads) << c.what;
    if (!loaded) continue;
    // Whatever was read runs: instantiated, updated and burst without a fault.
    RParticleSystem* system = InstantiateParticleSystemAsset(first, -1, true, nullptr);
    ASSERT_NE(system, nullptr) << c.what;
    // The updates let a delay end and particles move, and the burst then uses the templates
    // directly, so both ways of emitting meet the odd values.
    for (int step = 0; step < 3; ++step) system->Update();
    BurstAsset(system, 0, 0, first);
    EXPECT_GE(system->CountParticles(), 0);
    const CParticleSystem* asset = GetParticleSystemAsset(first);
    // 0x80000000 is the lowest int32_t and is read as no emitters at all. The cases below can
    // index templates[0] because their count was left intact.
    if (std::string(c.what) == "negative emitter count") {
      EXPECT_TRUE(asset->templates.empty());
    }
    if (std::string(c.what) == "NaN emit count") {
      // The archive held a count of 2 before the damage, so 0 here comes from the NaN and not from
      // a default.
      EXPECT_EQ(GetEmitterTemplate(asset->templates[0])->number, 0);
    }
    if (std::string(c.what) == "NaN life and frame") {
      EXPECT_EQ(GetParticleTypeTable().Get(GetEmitterTemplate(asset->templates[0])->parttype)->life_min, 0);
    }
    // Ends the system before the next case loads its asset, so the cases do not share running
    // systems.
    system->Destroy();
  }
}

// ---- Running systems from assets

TEST_F(ParticleAssetsTest, InstantiationCopiesTheTemplatesLastFirst) {
  const int32_t asset = LoadOne({Emitter("A", {{"startColour", static_cast<int32_t>(0x80FFFFFF)},
                                              {"regionX", 100}, {"regionW", 50}, {"regionY", 10}, {"regionH", 4}}),
                                 Emitter("B", {}), Emitter("C", {{"emitRelative", 1}})},
                                1);
  RParticleSystem* system = System(Call("part_system_create", {ParticleSystemAssetToValue(asset)}));
  ASSERT_NE(system, nullptr);
  ASSERT_EQ(system->emitters.size(), 3u);
  // The asset lists its templates as A, B, C while the system holds the copies as C, B, A. Code
  // that pairs emitters with templates has to count from opposite ends.
  EXPECT_EQ(system->emitters[0]->name, "C");
  EXPECT_EQ(system->emitters[1]->name, "B");
  EXPECT_EQ(system->emitters[2]->name, "A");
  EXPECT_TRUE(system->emitters[0]->flags & kEmitterRelative);
  EXPECT_TRUE(system->emitters[2]->alive());
  EXPECT_EQ(system->asset_index, asset);
  EXPECT_FALSE(system->flags & kSystemOldToNew);  // draw order 1: new to old
  const SEmitter* a = system->emitters[2];
  // The region is given by its centre and size and stored as edges: x 100 with width 50 gives 75
  // and 125, and y 10 with height 4 gives 8 and 12.
  EXPECT_EQ(a->xmin, 75.0f);
  EXPECT_EQ(a->xmax, 125.0f);
  EXPECT_EQ(a->ymin, 8.0f);
  EXPECT_EQ(a->ymax, 12.0f);
  const SParticleType* type = GetParticleTypeTable().Get(a->parttype);
  ASSERT_NE(type, nullptr);
  // The top byte of the start colour is its alpha: 0x80 is 128, hence 128/255. The colour word
  // keeps that byte as well, so code that wants the colour alone must mask it.
  EXPECT_EQ(type->alpha1, 128.0f / 255.0f);
  EXPECT_EQ(static_cast<uint32_t>(type->color1), 0x80FFFFFFu);
  EXPECT_EQ(type->color1 & 0xFFFFFF, 0xFFFFFF);  // drawn white
  EXPECT_EQ(type->color_mode, kColourThree);
}

TEST_F(ParticleAssetsTest, BurstTemplatesEmitOnceAtInstantiationOrWhenTheirDelayEnds) {
  struct Case {
    double delay;
    std::vector<int32_t> counts;  // after instantiation, then after each update
  };
  // With no delay the four particles are there at once. With a delay of 3 the first two updates
  // make nothing and the third one bursts. The counts then stay at 4, which shows that the burst
  // does not repeat.
  const Case cases[] = {{0, {4, 4, 4, 4, 4}}, {3, {0, 0, 0, 4, 4}}};
  for (const Case& c : cases) {
    const int32_t asset =
        LoadOne({Emitter("burst", {{"mode", 1}, {"emitCount", 4}, {"delayMin", c.delay}, {"delayMax", c.delay}})});
    RParticleSystem* system = System(Call("part_system_create", {ParticleSystemAssetToValue(asset)}));
    ASSERT_NE(system, nullptr);
    // Taken before any update, to tell a burst at instantiation from one in the first step. The
    // default life of 100 is far longer than the four updates, so no particle ends while they are
    // counted.
    std::vector<int32_t> counts = {system->CountParticles()};
    for (int step = 0; step < 4; ++step) {
      system->Update();
      counts.push_back(system->CountParticles());
    }
    EXPECT_EQ(counts, c.counts) << "delay " << c.delay;
  }
}

TEST_F(ParticleAssetsTest, AnAssetBurstAddsEmittersAndPairsThemLastTemplateFirst) {
  const int32_t asset = LoadOne({Emitter("A", {{"emitCount", 1}}), Emitter("B", {{"emitCount", 2}}),
                                 Emitter("C", {{"emitCount", 3}, {"regionX", 10}, {"regionY", 20}})});
  const ztval handle = Call("part_system_create");
  RParticleSystem* system = System(handle);
  // Gives the system one emitter of its own beforehand. The burst uses it and adds only the two
  // that are lacking for three templates.
  Call("part_emitter_create", {handle});
  ASSERT_EQ(system->emitters.size(), 1u);
  Call("part_particles_burst", {handle, N(100), N(200), ParticleSystemAssetToValue(asset)});
  ASSERT_EQ(system->emitters.size(), 3u);
  const std::vector<size_t> sizes = {system->emitters[0]->particles.size(), system->emitters[1]->particles.size(),
                                     system->emitters[2]->particles.size()};
  // Emitter 0 is paired with the last template, C, and gets its 3 particles, then B gives 2 and A
  // gives 1. Pairing from the front would give 1, 2, 3.
  EXPECT_EQ(sizes, (std::vector<size_t>{3, 2, 1}));
  const SParticle& p = system->emitters[0]->particles.front();
  // The region is relative to the burst point, 100 + 10 and 200 + 20. C's region has no width or
  // height, so the position is exact.
  EXPECT_EQ(p.x, 110.0f);
  EXPECT_EQ(p.y, 220.0f);
  const CParticleSystem* loaded = GetParticleSystemAsset(asset);
  EXPECT_EQ(p.type, GetEmitterTemplate(loaded->templates.back())->parttype);
}

// ---- particle_add

TEST_F(ParticleAssetsTest, AddingFromAStructFillsTheAssetAndItsDefaults) {
  // An empty struct is a valid asset with no emitters, so what it reports below are the defaults.
  const ztval empty = Call("particle_add", {Json("{}")});
  EXPECT_TRUE(True(Call("particle_exists", {empty})));
  const ztval info = Call("particle_get_info", {empty});
  EXPECT_EQ(Key(info, "xorigin"), N(0));
  EXPECT_TRUE(True(Key(info, "oldtonew")));
  EXPECT_EQ(Emitters(info)->length(), 0u);

  // Without "parttype" an emitter gets type 0; mode -1 is accepted; a type struct always gets mode 2.
  Call("part_type_create");
  const ztval added = Call("particle_add", {Json(R"({"xorigin": 3.9, "oldtonew": false, "global_space": true,
      "emitters": [{"name": "plain", "mode": -1, "number": 7.9, "relative": 1, "xmin": -5, "xmax": 5},
                   {"name": "typed", "parttype": {"color1": 255, "color2": 65280, "life_min": 3, "alpha2": 0.5}}]})")});
  const CParticleSystem* asset = ResolveParticleSystemAssetRef(added);
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->name(), "");
  // Fractions are cut off, not rounded: 3.9 becomes 3, and the emitter's number 7.9 becomes 7.
  EXPECT_EQ(asset->xorigin, 3);
  // The draw order is the opposite of "oldtonew": false is stored as 1, new to old.
  EXPECT_EQ(asset->draw_order, 1);
  EXPECT_TRUE(asset->global_space);
  ASSERT_EQ(asset->templates.size(), 2u);
  const SEmitter* plain = GetEmitterTemplate(asset->templates[0]);
  EXPECT_EQ(plain->mode, -1);
  EXPECT_EQ(plain->number, 7);
  EXPECT_EQ(plain->parttype, 0);
  EXPECT_TRUE(plain->enabled());
  EXPECT_TRUE(plain->flags & kEmitterRelative);
  EXPECT_EQ(plain->xmin, -5.0f);
  const SParticleType* type = GetParticleTypeTable().Get(GetEmitterTemplate(asset->templates[1])->parttype);
  ASSERT_NE(type, nullptr);
  // The struct gives no colour mode, yet the type is a three-colour one, so color1 and color2 are
  // both used.
  EXPECT_EQ(type->color_mode, kColourThree);
  EXPECT_EQ(type->color1, 255);
  EXPECT_EQ(type->color2, 65280);
  EXPECT_EQ(type->life_min, 3);
  EXPECT_EQ(type->alpha2, 0.5f);
  // The asset made this type from the struct and so lists it as its own, which is how deleting the
  // asset knows to unregister it.
  EXPECT_EQ(asset->owned_types, std::vector<int32_t>{type->id});
  // An existing type is used as it is, and not owned.
  const ztval own_type = Call("part_type_create");
  // JSON text cannot hold a reference to a type, so the emitter is parsed empty and the reference
  // is set on it afterwards.
  QXObjectBase* with_type = ValueAsObject(Json(R"({"emitters": [{}]})"));
  ValueAsObject(ValueAsArray(with_type->GetOwnValue(InternName("emitters")))->GetElement(0))
      ->SetOwnValue(InternName("parttype"), own_type);
  const CParticleSystem* shared = ResolveParticleSystemAssetRef(Call("particle_add", {MakeObjectValue(with_type)}));
  EXPECT_EQ(GetEmitterTemplate(shared->templates[0])->parttype, Type(own_type)->id);
  // Ownership follows who made the type. If a script's type were listed here, deleting the asset
  // would take it away from the script.
  EXPECT_TRUE(shared->owned_types.empty());
}

TEST_F(ParticleAssetsTest, EveryRefusalUndoesTheCallAndRaisesItsText) {
  struct Row {
    const char* info;
    const char* message;
  };
  // The accepted kinds differ by field: "oldtonew" refuses the number 1, while an emitter's
  // "relative" takes it and refuses only the string. The message for a bad mode ends in a space,
  // which is part of the expected text.
  const Row rows[] = {
      {R"({"xorigin": "a"})", "particle_add: xorigin invalid type (string) needs to be a number"},
      {R"({"yorigin": true})", "particle_add: yorigin invalid type (bool) needs to be a number"},
      {R"({"oldtonew": 1})", "particle_add: oldtonew invalid type (number) needs to be a bool"},
      {R"({"global_space": "yes"})", "particle_add: global_space invalid type (string) needs to be a bool"},
      {R"({"emitters": 3})", "particle_add: emitters invalid type (number) needs to be an Array"},
      {R"({"emitters": [{}, 4]})", "particle_add: emitters[1] invalid type (number) needs to be an Object"},
      {R"({"emitters": [{"name": 1}]})", "particle_add: emitters[0].name invalid type (number) needs to be a string"},
      {R"({"emitters": [{"mode": 2}]})",
       "particle_add: emitters[0].mode invalid value (2) needs to be a valid particle emitter mode constant "},
      {R"({"emitters": [{"mode": "x"}]})",
       "particle_add: emitters[0].mode invalid type (string) needs to be a number"},
      {R"({"emitters": [{"number": null}]})",
       "particle_add: emitters[0].number invalid type (null) needs to be a number"},
      {R"({"emitters": [{"ymax": "1"}]})", "particle_add: emitters[0].ymax invalid type (string) needs to be a number"},
      {R"({"emitters": [{"relative": "x"}]})",
       "particle_add: emitters[0].relative invalid type (string) needs to be a bool"},
      {R"({"emitters": [{"enabled": null}]})",
       "particle_add: emitters[0].enabled invalid type (null) needs to be a bool"},
      {R"({"emitters": [{"delay_unit": 2}]})",
       "particle_add: emitters[0].delay_unit invalid value (2) needs to be a valid time source unit constant"},
      {R"({"emitters": [{"interval_unit": -1}]})",
       "particle_add: emitters[0].interval_unit invalid value (-1) needs to be a valid time source unit constant"},
      {R"({"emitters": [{"distribution": 3}]})",
       "particle_add: emitters[0].distribution invalid value (3) needs to be a valid particle emitter distribution "
       "constant"},
      {R"({"emitters": [{"shape": 4}]})",
       "particle_add: emitters[0].shape invalid value (4) needs to be a valid particle emitter shape constant"},
      {R"({"emitters": [{"parttype": 5}]})",
       "particle_add: emitters[0].parttype invalid type (number) needs to be a particle type or an Object"},
      {R"({"emitters": [{"parttype": {"sprite": 3}}]})",
       "particle_add: emitters[0].parttype.sprite invalid type (number) needs to be a spriteref"},
      {R"({"emitters": [{"parttype": {"frame": "a"}}]})",
       "particle_add: emitters[0].parttype.frame invalid type (string) needs to be a number"},
      {R"({"emitters": [{"parttype": {"alpha3": false}}]})",
       "particle_add: emitters[0].parttype.alpha3 invalid type (bool) needs to be a number"},
      {R"({"emitters": [{"parttype": {"additive": "no"}}]})",
       "particle_add: emitters[0].parttype.additive invalid type (string) needs to be a bool"},
      {R"({"emitters": [{"parttype": {"shape": 14}}]})",
       "particle_add: emitters[0].parttype.shape invalid value (14) needs to be a valid particle shape constant"},
      {R"({"emitters": [{"parttype": {"death_type": 3}}]})",
       "particle_add: emitters[0].parttype.death_type invalid type (number) needs to be a particle type ref"},
      {R"({"emitters": [{"parttype": {"step_type": "t"}}]})",
       "particle_add: emitters[0].parttype.step_type invalid type (string) needs to be a particle type ref"},
  };
  for (const Row& row : rows) {
    // Table size and live count are taken for each row because a refused call still uses up an
    // index. The size grows by one each time while the number of live assets stays the same.
    const size_t assets = CParticleSystem::Table().size();
    const int32_t live = CParticleSystem::Table().live_count();
    EXPECT_EQ(Throws("particle_add", {Json(row.info)}), row.message) << row.info;
    // The asset took the next index and was deleted again.
    EXPECT_EQ(CParticleSystem::Table().size(), assets + 1);
    EXPECT_EQ(CParticleSystem::Table().live_count(), live);
  }
  // -1 is no sprite and no death type.
  const ztval ok = Call("particle_add", {Json(R"({"emitters": [{"parttype": {"sprite": -1, "death_type": -1}}]})")});
  const SParticleType* type =
      GetParticleTypeTable().Get(GetEmitterTemplate(ResolveParticleSystemAssetRef(ok)->templates[0])->parttype);
  EXPECT_EQ(type->sprite, -1);
  EXPECT_EQ(type->death_type, -1);
}

TEST_F(ParticleAssetsTest, AnErrorInALaterEmitterReleasesWhatTheEarlierOnesMade) {
  // Held by reference, so later sizes and entries are seen through the same name after the calls
  // have changed the table.
  const std::vector<SEmitter*>& templates = GetParticlesWorld().templates;
  const size_t slots = templates.size();
  const size_t types = GetParticleTypeTable().size();
  // The first emitter is complete and has made a template and a type when the second one is
  // refused for its mode, so there is something to release.
  EXPECT_EQ(Throws("particle_add", {Json(R"({"emitters": [{"parttype": {}}, {"mode": 9}]})")}),
            "particle_add: emitters[1].mode invalid value (9) needs to be a valid particle emitter mode constant ");
  // The failed asset took the last index, so the size after the call less one is that index.
  const auto failed_index = static_cast<int32_t>(CParticleSystem::Table().size()) - 1;
  EXPECT_FALSE(True(Call("particle_exists", {I(failed_index)})));
  // The table grew by one slot, not two, since the refused second emitter left none behind. The
  // slot itself stays and is merely emptied, which keeps the indices of other templates valid.
  ASSERT_EQ(templates.size(), slots + 1);
  EXPECT_EQ(templates[slots], nullptr);
  ASSERT_EQ(GetParticleTypeTable().size(), types + 1);
  EXPECT_EQ(GetParticleTypeTable().Get(static_cast<int32_t>(types)), nullptr);
  // The next call takes the next asset index but the emptied template slot and type id.
  const CParticleSystem* next =
      ResolveParticleSystemAssetRef(Call("particle_add", {Json(R"({"emitters": [{"parttype": {}}]})")}));
  EXPECT_EQ(next->index(), failed_index + 1);
  EXPECT_EQ(next->templates, std::vector<int32_t>{static_cast<int32_t>(slots)});
  EXPECT_EQ(GetEmitterTemplate(next->templates[0])->parttype, static_cast<int32_t>(types));
}

// ---- Info structs

TEST_F(ParticleAssetsTest, AssetAndSystemInfoListTheEmittersInSystemOrder) {
  // Both emitters have number 0, so the system made later holds no particles and only the
  // descriptions are compared.
  const ztval asset = Call("particle_add", {Json(R"({"xorigin": 4, "emitters": [
      {"name": "A", "mode": 1, "number": 0, "parttype": {"speed_min": 2, "speed_max": 2}},
      {"name": "B", "number": 0, "xmin": 1, "xmax": 2, "ymin": 3, "ymax": 4, "delay_min": 0.5, "delay_unit": 0}]})")});
  const ztval info = Call("particle_get_info", {asset});
  EXPECT_EQ(Text(Key(info, "name")), "");
  EXPECT_EQ(Key(info, "xdraw"), N(0));
  QXArray* listed = Emitters(info);
  ASSERT_EQ(listed->length(), 2u);
  // Info lists emitters in the order a running system holds them, last template first, so B comes
  // before A both for the asset and for the system below.
  EXPECT_EQ(Text(Key(listed->GetElement(0), "name")), "B");
  EXPECT_EQ(Text(Key(listed->GetElement(1), "name")), "A");
  const ztval b = listed->GetElement(0);
  EXPECT_EQ(Key(b, "xmax"), N(2));
  EXPECT_EQ(Key(b, "delay_min"), N(0.5));
  EXPECT_EQ(Key(b, "delay_unit"), I(0));
  EXPECT_TRUE(True(Key(b, "enabled")));
  const ztval a_type = Key(listed->GetElement(1), "parttype");
  EXPECT_EQ(Key(a_type, "color_mode"), I(2));
  EXPECT_EQ(Key(a_type, "speed_min"), N(2));
  EXPECT_EQ(Key(a_type, "death_type"), I(-1));

  const ztval handle = Call("part_system_create", {asset});
  Call("part_system_position", {handle, N(7), N(8)});
  const ztval running = Call("part_system_get_info", {handle});
  // Moving the system changes where it is drawn and leaves the origin from the asset as it was, so
  // the two values must be kept apart.
  EXPECT_EQ(Key(running, "xorigin"), N(4));
  EXPECT_EQ(Key(running, "xdraw"), N(7));
  QXArray* emitters = Emitters(running);
  ASSERT_EQ(emitters->length(), 2u);
  EXPECT_EQ(Text(Key(emitters->GetElement(0), "name")), "B");
  EXPECT_EQ(Text(Key(emitters->GetElement(1), "name")), "A");
  // Only a running system has emitter objects to hand out, and "ind" must be the very object of
  // the emitter at the same place in the list.
  EXPECT_EQ(Key(emitters->GetElement(0), "ind"), MakeObjectValue(System(handle)->emitters[0]->GetScriptObject()));

  // Deleting the asset: its info is gone, its types are unregistered and their particles stop.
  Call("particle_delete", {asset});
  EXPECT_FALSE(True(Call("particle_exists", {asset})));
  EXPECT_EQ(Throws("particle_get_info", {asset}), "asset not found");
  Call("particle_delete", {asset});  // nothing left to delete
  RParticleSystem* system = System(handle);
  // Emitter 1 is A, whose type was made from a struct and so belonged to the asset. The running
  // emitter keeps the id, and a lookup then gives null, which code that uses an emitter's type
  // must expect.
  EXPECT_EQ(GetParticleTypeTable().Get(system->emitters[1]->parttype), nullptr);
  // A system of the named asset reads an empty name once the asset is gone.
  EXPECT_EQ(Text(Key(Call("part_system_get_info", {handle}), "name")), "");
}

TEST_F(ParticleAssetsTest, ParticlesOfADeletedAssetsTypeStopMoving) {
  const ztval asset =
      Call("particle_add", {Json(R"({"emitters": [{"parttype": {"speed_min": 3, "speed_max": 3, "life_min": 50}}]})")});
  const ztval handle = Call("part_system_create", {asset});
  Call("part_particles_burst", {handle, N(0), N(0), asset});
  RParticleSystem* system = System(handle);
  ASSERT_EQ(system->CountParticles(), 0);  // number 0: nothing
  const int32_t type = system->emitters[0]->parttype;
  // The asset's emitter has number 0 and makes nothing by itself, so one particle is made
  // directly. It lands in emitter 0.
  system->CreateParticles(0, 0, type, 1);
  // A reference to the live list and not a copy, so the reads after each update see the current
  // particle.
  const std::vector<SParticle>& particles = system->emitters[0]->particles;
  ASSERT_EQ(particles.size(), 1u);
  system->Update();
  const float moved = particles[0].x;
  EXPECT_NE(moved, 0.0f);
  Call("particle_delete", {asset});
  system->Update();
  // The particle is still there but no longer moves. Its position after one more update must equal
  // the one before the asset was deleted.
  ASSERT_EQ(particles.size(), 1u);
  EXPECT_EQ(particles[0].x, moved);
}

// ---- Room elements and the layer_particle_ builtins

TEST_F(ParticleAssetsTest, ARoomElementMakesItsAssetsSystemAndGlobalUnlessTheAssetWasDeleted) {
  const int32_t asset = LoadOne({Emitter("A", {})});
  CRoomZT* room = GetLayerTargetRoom();
  CLayer* layer = CLayerManager::GetLayerFromName(room, "Parts");
  auto element = NewCLayerParticleElement();
  element->asset = asset;
  element->name = "ps_room";
  // The plain pointer is taken before the element is moved into the layer, because the unique
  // pointer is empty after that.
  CLayerParticleElement* placed = element.get();
  // With the last argument true the element is set up at once and has its system when the call
  // returns. The next test passes false and leaves that to the start of the room.
  CLayerManager::AddElement(room, layer, std::move(element), true);
  RParticleSystem* system = GetParticleSystemInstance(placed->system);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->element_id, placed->id);
  EXPECT_EQ(system->emitters.size(), 1u);
  // The element's name becomes a global that holds the system's object. Destroying the system
  // clears it again, so a script does not keep a dead object under that name.
  EXPECT_EQ(GetGlobalObject()->GetOwnValue(InternName("ps_room")), MakeObjectValue(system->GetScriptObject()));
  EXPECT_EQ(Call("layer_particle_get_system", {I(placed->id)}), ParticleSystemAssetToValue(asset));
  EXPECT_EQ(Call("layer_particle_get_instance", {I(placed->id)}), MakeObjectValue(system->GetScriptObject()));
  system->Destroy();
  EXPECT_EQ(GetGlobalObject()->GetOwnValue(InternName("ps_room")), kUnsetValue);

  Call("particle_delete", {ParticleSystemAssetToValue(asset)});
  auto late = NewCLayerParticleElement();
  late->asset = asset;
  CLayerParticleElement* refused = late.get();
  CLayerManager::AddElement(room, layer, std::move(late), true);
  // -1 means that the element has no system. The element itself is still added to the layer.
  EXPECT_EQ(refused->system, -1);
}

TEST_F(ParticleAssetsTest, AParticleElementWithASystemGetsNoNewOneAtRoomStart) {
  const int32_t asset = LoadOne({Emitter("A", {})});
  CRoomZT* room = GetLayerTargetRoom();
  CLayer* layer = CLayerManager::GetLayerFromName(room, "Parts");
  const ztval kept_system = Call("part_system_create", {});
  auto with_system = NewCLayerParticleElement();
  with_system->asset = asset;
  // Sets the system before the element enters the room, which is the state the start of the room
  // has to respect. The asset is set too, so without that rule a second system would be made and
  // the first one lost to the element.
  with_system->system = System(kept_system)->id;
  with_system->name = "ps_kept";
  auto without = NewCLayerParticleElement();
  without->asset = asset;
  without->name = "ps_given";
  CLayerParticleElement* kept = with_system.get();
  CLayerParticleElement* given = without.get();
  const int32_t kept_id = System(kept_system)->id;
  // The false leaves both elements not set up, so that RoomStart is what handles them.
  CLayerManager::AddElement(room, layer, std::move(with_system), false);
  CLayerManager::AddElement(room, layer, std::move(without), false);
  CLayerManager::RoomStart(room);
  EXPECT_EQ(kept->system, kept_id);
  // The element counts as set up although nothing was made for it, so it is not taken up again
  // later.
  EXPECT_TRUE(kept->initialised);
  EXPECT_EQ(GetGlobalObject()->GetOwnValue(InternName("ps_kept")), kUnsetValue);  // no system was made for it
  RParticleSystem* made = GetParticleSystemInstance(given->system);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(given->system, kept_id);
  EXPECT_TRUE(given->initialised);
  EXPECT_EQ(GetGlobalObject()->GetOwnValue(InternName("ps_given")), MakeObjectValue(made->GetScriptObject()));
}

// Leaving a room that is discarded takes the systems made not persistent with it: the one its element made
// from the asset (and that element's global) and a script's; a persistent system stays, and so does every
// system of a persistent room, which is only suspended.
TEST_F(ParticleAssetsTest, ADiscardedRoomTakesItsNotPersistentSystemsWithIt) {
  for (const bool persistent_room : {false, true}) {
    SCOPED_TRACE(persistent_room ? "persistent room" : "room discarded");
    const int32_t asset = LoadOne({Emitter("A", {})});
    CRoomZT* room = GetLayerTargetRoom();
    room->persistent = persistent_room;
    auto element = NewCLayerParticleElement();
    element->asset = asset;
    element->name = "ps_room";
    CLayerParticleElement* placed = element.get();
    CLayerManager::AddElement(room, CLayerManager::GetLayerFromName(room, "Parts"), std::move(element), true);
    const int32_t from_asset = placed->system;
    ASSERT_NE(GetParticleSystemInstance(from_asset), nullptr);
    // Gives the system particles, so that it is discarded while in use and not just when empty.
    GetParticleSystemInstance(from_asset)->CreateParticles(10, 10, Type(Call("part_type_create"))->id, 3);
    const int32_t not_persistent = System(Call("part_system_create_layer", {S("Parts"), MakeBoolValue(false)}))->id;
    const int32_t moved = System(Call("part_system_create_layer", {S("Parts"), MakeBoolValue(false)}))->id;
    // Moved to another layer of the same room, the system must still go with the room and not
    // outlive it by having left the layer it was made on.
    Call("part_system_layer", {I(moved), S("Zero")});
    const int32_t persistent = System(Call("part_system_create_layer", {S("Parts"), MakeBoolValue(true)}))->id;

    // The old room ends before the new one is entered, the order of a real room change. Whether
    // the systems go is decided by the room's persistent flag.
    EndRoom(room, false);
    EnterRoom(NewRoom(), false);
    for (const int32_t id : {from_asset, not_persistent, moved}) {
      EXPECT_EQ(ParticleSystemExists(id), persistent_room) << "system " << id;
    }
    EXPECT_TRUE(ParticleSystemExists(persistent));
    // The global follows its system: it is cleared when the room is discarded and kept when the
    // persistent room is only suspended.
    EXPECT_EQ(GetGlobalObject()->GetOwnValue(InternName("ps_room")) == kUnsetValue, !persistent_room);
    // Removes the systems that are left and goes back to the fixture's room, so the second pass
    // starts without anything from the first.
    DestroyAllParticleSystems();
    EndRoom(GetLayerTargetRoom(), false);
    EnterRoom(room_, false);
  }
}

TEST_F(ParticleAssetsTest, LayerParticleBuiltinsReadAndWriteParticleElementsOnly) {
  const ztval handle = Call("part_system_create_layer", {S("Parts"), MakeBoolValue(true)});
  RParticleSystem* system = System(handle);
  const int32_t id = system->element_id;
  CRoomZT* room = GetLayerTargetRoom();
  // A system made directly on a layer gets a particle element too. The test reaches it through the
  // system's element id to give it a name.
  CLayerParticleElement* element = AsParticleElement(CLayerManager::GetElementFromID(room, id));
  ASSERT_NE(element, nullptr);
  element->name = "ps_fire";

  struct Pair {
    const char* setter;
    const char* getter;
    // What the setter is given, what the getter must then answer, and what the getter answers when
    // the id is not that of a particle element.
    ztval value;
    ztval read;
    ztval fallback;
  };
  // Scales are stored as floats, so 0.1 comes back as the nearest float widened to a double, while
  // 2.5 is exact and comes back unchanged. The fallbacks are not uniform: -1 for the x scale but 1
  // for the y scale.
  const Pair pairs[] = {
      {"layer_particle_xscale", "layer_particle_get_xscale", N(0.1), N(static_cast<float>(0.1)), N(-1)},
      {"layer_particle_yscale", "layer_particle_get_yscale", N(2.5), N(2.5), N(1)},
      {"layer_particle_angle", "layer_particle_get_angle", N(30), N(30), N(0)},
      {"layer_particle_blend", "layer_particle_get_blend", I(0xFF0000), I(0xFF0000), I(0)},
      {"layer_particle_alpha", "layer_particle_get_alpha", N(0.25), N(0.25), N(0)},
      {"layer_particle_x", "layer_particle_get_x", N(50), N(50), N(0)},
      {"layer_particle_y", "layer_particle_get_y", N(-6), N(-6), N(0)},
  };
  // Another kind of element, and an id that names none: setters change nothing, getters give fallbacks.
  auto other = NewCLayerSpriteElement();
  const int32_t other_id =
      CLayerManager::AddElement(room, CLayerManager::GetLayerFromName(room, "Parts"), std::move(other), false);
  for (const Pair& p : pairs) {
    // An element of another kind and an unused id take the same path: the setter raises nothing
    // and the getter gives its fallback.
    for (const int32_t not_particles : {other_id, 9999}) {
      Call(p.setter, {I(not_particles), p.value});
      EXPECT_EQ(Call(p.getter, {I(not_particles)}), p.fallback) << p.getter;
    }
    Call(p.setter, {I(id), p.value});
    EXPECT_EQ(Call(p.getter, {I(id)}), p.read) << p.getter;
  }
  EXPECT_EQ(Call("layer_particle_get_instance", {I(other_id)}), MakeObjectValue(nullptr));
  EXPECT_EQ(Call("layer_particle_get_system", {I(other_id)}), I(-1));
  EXPECT_EQ(Call("layer_particle_get_system", {I(id)}), I(-1));  // made without an asset

  // The layer by name in any letter case or by id; a name on another layer is not found there.
  EXPECT_EQ(Call("layer_particle_get_id", {S("pARTS"), S("ps_fire")}), I(id));
  EXPECT_EQ(Call("layer_particle_get_id", {I(5), S("ps_fire")}), I(id));
  // The element is on "Parts", so the search on "Zero" answers -1, the same as for a layer that
  // does not exist.
  EXPECT_EQ(Call("layer_particle_get_id", {S("Zero"), S("ps_fire")}), I(-1));
  EXPECT_EQ(Call("layer_particle_get_id", {S("none"), S("ps_fire")}), I(-1));

  // The element's x reaches the particles' transform at the next update, not at once.
  Call("layer_particle_xscale", {I(id), N(1)});
  // The loop left a scale and an angle on the element. They are put back to neutral so that the
  // transform below shows the position alone.
  Call("layer_particle_yscale", {I(id), N(1)});
  Call("layer_particle_angle", {I(id), N(0)});
  system->Update();
  Call("layer_particle_x", {I(id), N(80)});
  // Still the 50 set in the loop: the update before this took it over, and the new 80 waits for
  // the next update.
  EXPECT_EQ(system->transform.m[12], 50.0f);
  system->Update();
  EXPECT_EQ(system->transform.m[12], 80.0f);
  // The -6 also comes from the loop, and the change of x must leave it as it is.
  EXPECT_EQ(system->transform.m[13], -6.0f);
}

}  // namespace
}  // namespace zt
