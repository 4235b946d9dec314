// Effect definitions from JSON, from names and "_info" globals, and the "FEDS" chunk and the layer
// component written by their writers and read back by the loader.
#include <unistd.h>

#include <cstdio>
#include <variant>

#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "layer_effects/layer_effects_test_support.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {
namespace {

using testing_support::EffectsTest;

std::vector<float> Floats(const std::optional<EffectValues>& values) {
  if (!values) return {-99};  // marks "no block"
  return std::get<std::vector<float>>(*values);
}

CEffectDefZT* Parse(const std::string& json) {
  CEffectDefZT* d = NewEffectDef();
  CEffectDefZT::ParseDefinition(d, json);
  return d;
}

std::string Filter(const std::string& parameters) {
  return R"({"name": "f", "type": "filter", "parameters": [)" + parameters + "]}";
}

TEST_F(EffectsTest, ParameterValueBlocksFollowElementsArraySizeAndTheDefaultKeys) {
  const struct {
    const char* parameter;
    std::vector<float> defaults;
  } rows[] = {
      {R"({"name": "p", "type": "float", "elements": 2, "defaults": [1, 2, 3]})", {1, 2}},
      {R"({"name": "p", "type": "float", "elements": 2, "defaults": [1]})", {1, 0}},
      {R"({"name": "p", "type": "float", "elements": 1, "default": 0.5})", {0.5f}},
      {R"({"name": "p", "type": "float", "elements": 1, "defaults": 0.25})", {0.25f}},
      {R"({"name": "p", "type": "float", "elements": 1, "default": [7, 8]})", {7}},
      {R"({"name": "p", "type": "float", "elements": 2, "arraysize": 2, "defaults": [1, 2, 3, 4, 5]})", {1, 2, 3, 4}},
      // No scalar form for a vector, and no block at all without a default.
      {R"({"name": "p", "type": "float", "elements": 2, "default": 0.5})", {-99}},
      {R"({"name": "p", "type": "float", "elements": 1})", {-99}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.parameter);
    const CEffectDefZT* d = Parse(Filter(row.parameter));
    ASSERT_EQ(d->parameterCount(), 1);
    EXPECT_EQ(Floats(d->parameters[0].defaults), row.defaults);
  }
}

TEST_F(EffectsTest, SamplerOptionsSetTheirFlagsOnlyOnSamplers) {
  const CEffectDefZT* d = Parse(Filter(R"({"name": "s", "type": "sampler", "elements": 1, "options": "filter||repeat|x"},
                                          {"name": "f", "type": "float", "elements": 1, "options": "filter|repeat"},
                                          {"name": "r", "type": "sampler", "elements": 1, "options": "repeat",
                                           "default": "spr_noise"})"));
  ASSERT_EQ(d->parameterCount(), 3);
  EXPECT_EQ(d->parameters[0].type, kParamSampler);
  EXPECT_EQ(d->parameters[0].repeat, 1);
  EXPECT_EQ(d->parameters[0].filter, 1);
  EXPECT_EQ(d->parameters[1].repeat + d->parameters[1].filter, 0);
  EXPECT_EQ(d->parameters[2].repeat, 1);
  EXPECT_EQ(d->parameters[2].filter, 0);
  EXPECT_EQ(std::get<std::vector<std::string>>(*d->parameters[2].defaults), std::vector<std::string>{"spr_noise"});
}

TEST_F(EffectsTest, AMalformedParameterIsSkippedWithOneVerboseLine) {
  const CEffectDefZT* d = Parse(Filter(R"(3, {"name": "kept", "type": "int", "elements": 1, "default": 4})"));
  ASSERT_EQ(d->parameterCount(), 1);
  EXPECT_EQ(d->parameters[0].name, "kept");
  EXPECT_EQ(std::get<std::vector<int32_t>>(*d->parameters[0].defaults), std::vector<int32_t>{4});
  EXPECT_EQ(log_lines_->Count(5, "Malformed parameter in filter/effect f\n"), 1);
}

// A value that does not convert counts as 0 (false) with one line naming the parameter and the key: the
// definition keeps its parameter and the values around it. What converts (a numeric text, a bool) converts.
TEST_F(EffectsTest, ValuesThatAreNoNumbersCountAsZeroWithALine) {
  const struct {
    const char* parameter;
    std::vector<float> defaults, min;
    const char* line;  // what the one line says of the value, or empty for none
  } rows[] = {
      {R"({"name": "p", "type": "float", "elements": 1, "default": "abc"})", {0}, {-99}, R"(default "abc")"},
      {R"({"name": "p", "type": "float", "elements": 3, "defaults": [1, "x", 3]})", {1, 0, 3}, {-99}, R"(defaults "x")"},
      {R"({"name": "p", "type": "float", "elements": 1, "default": {"a": 1}})", {0}, {-99}, "default"},
      {R"({"name": "p", "type": "float", "elements": 1, "default": 2, "min": "low"})", {2}, {0}, R"(min "low")"},
      {R"({"name": "p", "type": "float", "elements": "two", "default": 1})", {-99}, {-99}, R"(elements "two")"},
      {R"({"name": "p", "type": "float", "elements": 1, "default": "0.5", "min": true})", {0.5f}, {1}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.parameter);
    log_lines_->lines.clear();
    const CEffectDefZT* d = Parse(Filter(row.parameter));
    ASSERT_EQ(d->parameterCount(), 1);
    EXPECT_EQ(Floats(d->parameters[0].defaults), row.defaults);
    EXPECT_EQ(Floats(d->parameters[0].min), row.min);
    EXPECT_EQ(log_lines_->Count(2, "Parameter p of filter/effect f: "), *row.line ? 1 : 0);
    if (*row.line) {
      EXPECT_EQ(log_lines_->Count(2, row.line), 1);
    }
  }
  const CEffectDefZT* d = Parse(Filter(R"({"name": "i", "type": "int", "elements": 2, "defaults": [4, "n"]},
                                          {"name": "b", "type": "bool", "elements": 2, "defaults": ["maybe", 1]})"));
  ASSERT_EQ(d->parameterCount(), 2);
  EXPECT_EQ(std::get<std::vector<int32_t>>(*d->parameters[0].defaults), (std::vector<int32_t>{4, 0}));
  EXPECT_EQ(std::get<std::vector<uint8_t>>(*d->parameters[1].defaults), (std::vector<uint8_t>{0, 1}));
}

// Counts are worked out in 64 bits: none of these may allocate, and each says so once.
TEST_F(EffectsTest, HostileValueCountsKeepNoBlocks) {
  const char* parameters[] = {
      R"({"name": "p", "type": "float", "elements": 4, "arraysize": 2147483647, "defaults": [1]})",
      R"({"name": "p", "type": "float", "elements": 2147483647, "arraysize": 2147483647, "min": [1]})",
      R"({"name": "p", "type": "int", "elements": -1, "defaults": [1]})",
      R"({"name": "p", "type": "bool", "elements": 65537, "defaults": [true]})",
  };
  for (const char* parameter : parameters) {
    SCOPED_TRACE(parameter);
    log_lines_->lines.clear();
    const CEffectDefZT* d = Parse(Filter(parameter));
    ASSERT_EQ(d->parameterCount(), 1);
    EXPECT_FALSE(d->parameters[0].defaults || d->parameters[0].min || d->parameters[0].max);
    EXPECT_EQ(log_lines_->Count(2, "none are kept"), 1);
  }
  // The largest count allowed is kept.
  const CEffectDefZT* d = Parse(Filter(R"({"name": "p", "type": "float", "elements": 4, "arraysize": 16384, "defaults": [1]})"));
  EXPECT_EQ(EffectValueCount(*d->parameters[0].defaults), 65536u);
}

TEST_F(EffectsTest, TheTypeDecidesTheKindAndTheShaderName) {
  const struct {
    const char* type;
    int32_t kind;
    const char* shader;
  } rows[] = {{"effect", kEffectKindEffect, "fx"}, {"filter", kEffectKindFilter, "fx_shader"},
              {"other", kEffectKindNone, "fx_shader"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    const CEffectDefZT* d = Parse(std::string(R"({"name": "fx", "type": ")") + row.type + "\"}");
    EXPECT_EQ(d->kind, row.kind);
    EXPECT_EQ(d->shaderName, row.shader);
    EXPECT_EQ(d->parameterCount(), 0);
  }
  // Not an object: nothing but the defaults.
  const CEffectDefZT* d = Parse("[1, 2]");
  EXPECT_EQ(d->kind, kEffectKindNone);
}

TEST_F(EffectsTest, NamesWithoutADefinitionMakeOneFromTheNameOrTheInfoGlobal) {
  const struct {
    const char* name;
    int32_t kind;
    const char* shader;
  } rows[] = {{"effect_x", kEffectKindEffect, "effect_x"},
              {"_effect_x", kEffectKindEffect, "_effect_x"},
              {"effect", kEffectKindFilter, "effect_shader"},
              {"blur", kEffectKindFilter, "blur_shader"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CEffectDefZT* d = GetOrCreateEffectDef(row.name);
    EXPECT_EQ(d->kind, row.kind);
    EXPECT_EQ(d->shaderName, row.shader);
    EXPECT_EQ(d->name, row.name);
    EXPECT_EQ(GetOrCreateEffectDef(row.name), d);  // found the second time
  }
  GetGlobalObject()->SetOwnValue(
      InternName("wave_info"),
      S(R"({"name": "wave", "type": "effect", "parameters": [{"name": "a", "type": "float", "elements": 1}]})"));
  CEffectDefZT* wave = GetOrCreateEffectDef("wave");
  EXPECT_EQ(wave->kind, kEffectKindEffect);
  EXPECT_EQ(wave->parameterCount(), 1);
  EXPECT_EQ(log_lines_->Count(5, "Info string found for filter/effect \"wave\""), 1);
  GetGlobalObject()->SetOwnValue(InternName("bad_info"), N(3));
  EXPECT_EQ(Throws("fx_create", {S("bad")}), "expected string");
}

// ---- The archive: FEDS records and layer components written by their writers and read by the loader

class EffectArchiveTest : public EffectsTest {
 protected:
  void TearDown() override {
    std::remove(path_.c_str());
    EffectsTest::TearDown();
  }

  struct Property {
    int32_t type;
    const char* name;
    const char* value;
  };
  static QXObjectBase* Component(const char* type, bool enabled, std::vector<Property> props) {
    QXObjectBase* s = NewPlainObject();
    AddGCRoot(s);
    s->SetOwnValue(InternName("effectEnabled"), MakeBoolValue(enabled));
    s->SetOwnValue(InternName("effectType"), S(type));
    std::vector<ztval> elements;
    for (const Property& p : props) {
      QXObjectBase* e = NewPlainObject();
      AddGCRoot(e);
      e->SetOwnValue(InternName("type"), MakeInt32Value(p.type));
      e->SetOwnValue(InternName("name"), S(p.name));
      e->SetOwnValue(InternName("value"), S(p.value));
      elements.push_back(MakeObjectValue(e));
    }
    s->SetOwnValue(InternName("props"), NewZTLArrayFromVector(elements)->ToValue());
    return s;
  }

  // One FEDS record per definition; a room whose layers (id, kind) each carry the component.
  // The definitions through the chunk writer, then a second "FEDS" chunk (which continues the list) with one
  // record that has no JSON.
  bool Load(const std::vector<EffectDefinitionRecord>& definitions, const char* without_json,
            const std::vector<std::pair<int32_t, int32_t>>& layers, QXObjectBase* component,
            int32_t property_count) {
    path_ = ::testing::TempDir() + "effect_archive_" + std::to_string(::getpid()) + ".wad";
    {
      WAD wad(path_, false);
      WriteEffectDefinitionChunk(wad, definitions);
      wad.BeginChunk("FEDS");
      const std::vector<int64_t> bare = wad.WriteOffsetTable(1);
      wad.FillOffsetSlot(bare[0]);
      wad.WriteStringRef(without_json);
      wad.WriteStringRef(std::nullopt);
      wad.BeginChunk("ROOM");
      const std::vector<int64_t> slots = wad.WriteOffsetTable(1);
      wad.AlignTo(4);
      wad.FillOffsetSlot(slots[0]);
      wad.WriteStringRef("rm_effects");
      for (int32_t v : {-1, 100, 100, 0, 0, 1, 0}) wad.WriteInt32(v);
      wad.WriteInt32(0);  // views
      wad.WriteInt32(0);  // instances
      wad.WriteInt32(static_cast<int32_t>(layers.size()));
      for (size_t i = 0; i < layers.size(); ++i) wad.WriteInt32(0);  // the reader follows the running position
      for (const auto& [id, kind] : layers) {
        wad.WriteStringRef("layer_" + std::to_string(id));
        for (int32_t v : {id, kind, 0, 0, 0, 0, 0, 0, 1}) wad.WriteInt32(v);
        // The list's size: its count, one offset, the component's ID reference and its body.
        wad.WriteInt32(4 + 4 + 4 + LayerEffectComponentSize(property_count));
        const std::vector<int64_t> components = wad.WriteOffsetTable(1);
        wad.FillOffsetSlot(components[0]);
        wad.WriteStringRef("ZT.Resources.effect");
        EXPECT_TRUE(WriteLayerEffectComponent(component, wad));
      }
      wad.WriteInt32(4);  // the room's component block
      wad.WriteInt32(0);
      wad.WriteStringTable();
      EXPECT_TRUE(wad.Finish()) << wad.error();
    }
    return WADLoader::TryLoadAll(std::vector<std::string>{path_}, ::testing::TempDir());
  }

  std::string path_;
};

TEST_F(EffectArchiveTest, DefinitionsAndComponentsReadBackAsWritten) {
  QXObjectBase* component = Component(
      "fx_glow", true,
      {{0, "g_Amount", "0.5"}, {0, "g_Amount", " 2 "},          // one entry of two values
       {1, "g_Tint", "#FF0000FF"}, {1, "g_Bare", "FF0000FF"},  // red; no "#": four zeros
       {2, "g_Tex", "spr_noise"}, {2, "g_Pic", "noise.png"},   // a file name is no parameter
       {0, "g_Broken", "abc"},                                 // not a number: skipped with a level-2 line
       {7, "g_Odd", "1"},                                      // an unknown type: skipped with a level-3 line
       {0, "g_Amount", "9"}});                                 // reappearing after others: a new entry
  // A default that is no number does not stop the load.
  ASSERT_TRUE(Load({{"fx_glow", R"({"name": "fx_glow", "type": "filter", "parameters": [
                                     {"name": "g_Amount", "type": "float", "elements": 1, "default": 3},
                                     {"name": "g_Odd", "type": "float", "elements": 1, "default": "high"}]})"}},
                   "fx_plain",
                   {{3, 0}, {4, 6}}, component, 9));
  const CEffectDefZT* glow = FindEffectDef("fx_glow");
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->kind, kEffectKindFilter);
  EXPECT_EQ(Floats(glow->parameters.at(0).defaults), std::vector<float>{3});
  EXPECT_EQ(Floats(glow->parameters.at(1).defaults), std::vector<float>{0});
  const CEffectDefZT* plain = FindEffectDef("fx_plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->kind, kEffectKindNone);  // no JSON

  CRoomZT* room = GetRoom(room_->index() + 1);
  ASSERT_NE(room, nullptr);
  const LayerEffectSlot* slot = Slot(room, 3);
  EXPECT_EQ(slot->enabled, 1);
  EXPECT_EQ(slot->active, 1);
  ASSERT_NE(slot->pending, nullptr);
  const LayerEffectDesc& desc = *slot->pending;
  EXPECT_EQ(desc.typeName, "fx_glow");
  EXPECT_EQ(desc.singleLayer, 1);
  std::vector<std::string> names;
  for (const LayerEffectDesc::Param& p : desc.params) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"g_Amount", "g_Tint", "g_Bare", "g_Tex", "g_Amount"}));
  EXPECT_EQ(desc.params[0].floats, (std::vector<float>{0.5f, 2.0f}));
  EXPECT_EQ(desc.params[0].count, 2);
  EXPECT_EQ(desc.params[1].floats, (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(desc.params[2].floats, (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(desc.params[3].kind, kParamSampler);
  EXPECT_EQ(desc.params[3].texts, std::vector<std::string>{"spr_noise"});
  EXPECT_EQ(desc.params[4].floats, std::vector<float>{9});
  EXPECT_EQ(log_lines_->Count(2, "g_Broken"), 2);  // one per layer
  EXPECT_EQ(log_lines_->Count(3, "g_Odd"), 2);
  // The layer of kind 6 applies its effect to everything below it.
  ASSERT_NE(Slot(room, 4)->pending, nullptr);
  EXPECT_EQ(Slot(room, 4)->pending->singleLayer, 0);
}

}  // namespace
}  // namespace zt
