// Named constants as scripts see them: each a global and a member of an enum object named after its
// group. The four definers write one own data property (null object: the global object); defining a key
// again replaces its value.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/name_table.h"

namespace zt {

class QXObjectBase;

void DefineIntConstant(QXObjectBase* object, KeyId key, int32_t value, uint8_t attributes);
void DefineInt64Constant(QXObjectBase* object, KeyId key, int64_t value, uint8_t attributes);
void DefineStringConstant(QXObjectBase* object, KeyId key, std::string_view text, uint8_t attributes);
void DefineRealConstant(QXObjectBase* object, KeyId key, double value, uint8_t attributes);

struct EnumMember {
  const char* name;
  int64_t value;
};
struct EnumGroup {
  const char* name;
  std::span<const EnumMember> members;
  bool also_global;  // each member is first defined as a global
};
// Finds the group's enum object (a global of its name holding an object) or makes it, then defines every
// member in order, int64 with attribute byte 0.
QXObjectBase* DefineEnumGroup(const EnumGroup& group);

// The enum initialisers of the script subsystem and the constant-table step, each one registration step.
void RegisterPathEnumGroup();
void RegisterSpriteSpeedEnumGroup();
void RegisterSequenceEnumGroups();
void RegisterParticleEnumGroups();
void RegisterCoreEnumGroups();
void register_builtin_constants();

}  // namespace zt
