// Named constants as scripts see them: each a global and a member of an enum object named after its
// group. The four definers write one own data property (null object: the global object); defining a key
// again replaces its value.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/name_table.h"
#include "script/script.h"

namespace zt {

class QXObjectBase;

void DefineIntConstant(QXObjectBase* object, KeyId key, int32_t value, uint8_t attributes);
void DefineInt64Constant(QXObjectBase* object, KeyId key, int64_t value, uint8_t attributes);
void DefineStringConstant(QXObjectBase* object, KeyId key, std::string_view text, uint8_t attributes);
void DefineRealConstant(QXObjectBase* object, KeyId key, double value, uint8_t attributes);

// EnumGroup, DefineEnumGroup and the registration steps of the constant tables are declared in
// script/script.h.

}  // namespace zt
