// The enum groups and constant tables: every member is an int64 global and a member of its group's enum
// object, both with attribute byte 0; the member counts are the published ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/name_table.h"
#include "core/script_object.h"
#include "script/constant_tables.h"
#include "script/registry.h"
#include "script/vm.h"

namespace zt {
namespace {

// Registers the built-in constants and enum groups in a new VM and compares the result with a
// table of expected member counts. For each row the first test finds the group's enum object by
// name, walks its keys and looks up the same keys among the globals. The order of the rows
// matters, because that test starts comparing values only once it has passed the ZTEvent row. The
// other tests pin single values and extend a group that is already registered.
struct GroupCount {
  const char* group;
  size_t members;
};
// Each group with its published member count, in registration order.
constexpr GroupCount kGroupCounts[] = {
    {"ZTPathEndAction", 4}, {"ZTSpriteSpeed", 2}, {"ZTSequencePlay", 3}, {"ZTSequenceDir", 2},
    {"ZTSequenceTrackType", 20}, {"ZTSequenceTextKey", 7}, {"ZTAnimCurveType", 3}, {"ZTSequenceAudioKey", 2},
    {"ZTSequenceInterpolation", 2}, {"ZTParticleShape", 14}, {"ZTParticleSystemDistribution", 3},
    {"ZTParticleSystemShape", 4}, {"ZTParticleSystemForce", 3}, {"ZTParticleSystemDeflect", 2},
    {"ZTParticleSystemChange", 3}, {"ZTParticleEmitterMode", 2}, {"ZTParticleEffect", 12},
    {"ZTDisplayOrientation", 4}, {"ZTGamepadButton", 28}, {"ZTGamepadAxis", 14}, {"ZTMouseButton", 5},
    {"ZTVKey", 56}, {"ZTPrimitve", 6}, {"ZTBlendMode", 27}, {"ZTTextureFilter", 3}, {"ZTColor", 22}, {"ZTMip", 3},
    {"ZTAudioFalloff", 9}, {"ZTAudioBufferType", 3}, {"ZTFontHAlign", 3}, {"ZTFontVAlign", 3}, {"ZTCursor", 15},
    {"ZTVertexFormatUsage", 14}, {"ZTVertexFormatType", 7}, {"ZTMatrixType", 3}, {"ZTCmpFunc", 8},
    {"ZTStencilOp", 8}, {"ZTCullType", 3}, {"ZTLightType", 2}, {"ZTNetworkConfigType", 9},
    {"ZTNetworkConnectType", 5}, {"ZTNetworkSendType", 2}, {"ZTNetworkSocketType", 8}, {"ZTNetworkType", 7},
    {"ZTNetworkRollback", 16}, {"ZTExternalCallType", 2}, {"ZTExternalArgumentType", 2},
    {"ZTSurfaceFormatType", 8}, {"ZTTextureGroupStatus", 4}, {"ZTNineSlice", 11}, {"ZTIAP", 19},
    {"ZTSpriteAddExtError", 6}, {"AudioEffectType", 12}, {"AudioLFOType", 5}, {"ZTEvent", 161},
    {"ZTEventAsync", 13}, {"ZTOSType", 37}, {"ZTOSPermission", 3}, {"ZTBrowserType", 13}, {"ZTAssetType", 14},
    {"ZTDevice", 12}, {"ZTBufferType", 5}, {"ZTBufferDataType", 13}, {"ZTBufferSeek", 3}, {"ZTBufferError", 3},
    {"ZTTimezone", 2}, {"ZTGameSpeed", 2}, {"ZTTimeStep", 4}, {"ZTLayerElementType", 10}
};

class ConstantTablesTest : public ::testing::Test {
 protected:
  // Each test gets its own VM, so the c_red that the last test redefines cannot reach the others.
  void SetUp() override {
    InitScriptVM(0, false, 1);
    // The steps run in the order written. A later definition replaces an earlier global of the
    // same name, so the order decides which value a shared name ends up with.
    for (void (*step)() : {register_builtin_constants, RegisterCoreEnumGroups, RegisterPathEnumGroup,
                           RegisterParticleEnumGroups, RegisterSequenceEnumGroups, RegisterSpriteSpeedEnumGroup}) {
      step();
    }
  }
  void TearDown() override { ShutdownScriptVM(true); }
  static QXObjectBase* Group(const char* name) { return ValueAsObject(GetGlobalObject()->GetOwnValue(InternName(name))); }
  static PropertySlot Own(QXObjectBase* object, const char* name) { return object->GetOwnProperty(InternName(name)); }
};

TEST_F(ConstantTablesTest, EveryMemberIsAnInt64GlobalAndEnumMemberWithAttributeZero) {
  size_t constant_table_names = 0;
  bool in_constant_tables = false;
  for (const GroupCount& row : kGroupCounts) {
    SCOPED_TRACE(row.group);
    QXObjectBase* group = Group(row.group);
    ASSERT_NE(group, nullptr);
    // Members are never enumerated: read the keys off the object's shape.
    std::vector<KeyId> keys;
    // The shape's key list can hold empty places marked kNoKey, which would inflate the count if
    // they were kept.
    for (KeyId key : group->GetShapeKeys()) {
      if (key != kNoKey) keys.push_back(key);
    }
    EXPECT_EQ(keys.size(), row.members);
    // Matches AudioEffectType and AudioLFOType only. ZTAudioFalloff and ZTAudioBufferType contain
    // the word but do not start with it, so their members must be globals too.
    const bool members_only = std::string(row.group).rfind("Audio", 0) == 0;
    for (KeyId key : keys) {
      const PropertySlot member = group->GetOwnProperty(key);
      EXPECT_TRUE(Is(member.value, ValueKind::Int64));
      EXPECT_EQ(member.attributes, 0);
      const PropertySlot global = GetGlobalObject()->GetOwnProperty(key);
      // Leaves after the member checks, because these groups define no globals to compare with.
      if (members_only) continue;
      EXPECT_FALSE(global.absent);
      EXPECT_EQ(global.attributes, 0);
      // An alias defined in a later group may hold another value; within the tables every name is unique.
      if (in_constant_tables) {
        EXPECT_EQ(DecodeInt64(global.value), DecodeInt64(member.value));
      }
    }
    // Set after the row's own members were checked, so value comparison begins with ZTEventAsync,
    // while the sum on the next line already takes in the 161 members of ZTEvent.
    if (std::string(row.group) == "ZTEvent") in_constant_tables = true;
    if (in_constant_tables) constant_table_names += keys.size();
  }
  // The 161 members of ZTEvent plus the 134 of the fourteen groups after it. A changed member
  // count in one of those groups has to be carried into this total as well.
  EXPECT_EQ(constant_table_names, 295u);
}

TEST_F(ConstantTablesTest, IrregularAndNegativeValuesAndMembersOnlyGroups) {
  // The rows favour values that a plain count from zero would get wrong: negative numbers, gaps,
  // and two names for one value, such as vk_return and vk_enter, both 13.
  const struct {
    const char* group;
    const char* name;
    int64_t value;
  } rows[] = {
      {"ZTColor", "c_red", 255},        {"ZTColor", "c_orange", 4235519},   {"ZTSequenceDir", "seqdir_left", -1},
      {"ZTMouseButton", "mb_any", -1},  {"ZTNineSlice", "nineslice_center", 4}, {"ZTNineSlice", "nineslice_centre", 4},
      {"ZTVKey", "vk_return", 13},      {"ZTVKey", "vk_enter", 13},         {"ZTEvent", "ev_step", 3},
      {"ZTEvent", "ev_alarm", 2},       {"ZTEvent", "ev_draw_normal", 0},   {"ZTEvent", "ev_gui", 64},
      {"ZTEvent", "ev_user15", 25},     {"ZTEvent", "ev_joystick2_button8", 43},
      {"ZTAssetType", "asset_tiles", 9}, {"ZTOSType", "os_xboxseriesxs", 23}, {"ZTDevice", "device_tablet", 2},
      {"ZTBufferError", "buffer_error_invalid_type", -4}, {"ZTGamepadButton", "gp_extra6", 32810},
      {"AudioEffectType", "Reverb1", 5}, {"ZTCursor", "cr_size_all", -22},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DecodeInt64(Own(Group(row.group), row.name).value), row.value);
  }
  // These are read from the global object instead of their groups, so the sign is shown to survive
  // on that side as well.
  for (const char* name : {"os_unknown", "browser_not_a_browser", "asset_unknown", "device_ios_unknown",
                           "os_permission_denied_dont_request", "buffer_error_general"}) {
    EXPECT_EQ(DecodeInt64(Own(GetGlobalObject(), name).value), -1) << name;
  }
  // Reverb1 was read as 5 through its group above, yet a script cannot reach it as a bare global.
  EXPECT_TRUE(Own(GetGlobalObject(), "Reverb1").absent);
  EXPECT_TRUE(Own(GetGlobalObject(), "Sine").absent);
}

TEST_F(ConstantTablesTest, AGroupRegisteredAgainKeepsItsObjectAndGainsMembers) {
  QXObjectBase* colours = Group("ZTColor");
  // One name is new to the group, and the other already exists with the value 255.
  constexpr EnumMember kExtra[] = {{"c_custom", 42}, {"c_red", 254}};
  // The same pointer must come back. A replacement object would leave earlier holders of the group
  // without the new member.
  EXPECT_EQ(DefineEnumGroup(EnumGroup{"ZTColor", kExtra, true}), colours);
  EXPECT_EQ(Group("ZTColor"), colours);
  EXPECT_EQ(DecodeInt64(Own(colours, "c_custom").value), 42);
  EXPECT_EQ(DecodeInt64(Own(GetGlobalObject(), "c_red").value), 254);  // a later definition replaces
}

}  // namespace
}  // namespace zt
