// The vertex format builtins: a format is begun, its elements appended one at a time and ended, which
// hands the script its id; the format table itself belongs to the render state.
#include <algorithm>
#include <cstdint>

#include "core/arrays.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/ztval.h"
#include "draw/draw_world.h"
#include "gfx/vertex_buffers.h"
#include "script/binding.h"
#include "script/vm.h"

namespace zt {

// Defines vertex layouts for scripts through one shared builder in the draw world. A begin creates
// a format and makes it current, the adders append elements to it, and the end returns its id and
// clears the builder. Until then the id is on the unfinished list, which hides the format from
// callers of this lookup, though not from the info and exists queries.
const VertexFormat* FindFinishedVertexFormat(int32_t id) {
  const std::vector<int32_t>& unfinished = GetDrawWorld().vertex_format_builder.unfinished;
  if (std::find(unfinished.begin(), unfinished.end(), id) != unfinished.end()) return nullptr;
  return FindVertexFormat(id);
}

namespace {

VertexFormatBuilder& Builder() { return GetDrawWorld().vertex_format_builder; }

void vertex_format_begin() {
  VertexFormatBuilder& builder = Builder();
  // A begin does not ask whether another format is open: it makes the new one current, and the
  // earlier id stays on the unfinished list.
  builder.format = CreateVertexFormat();
  builder.next_bit = 1;
  builder.unfinished.push_back(builder.format->id);
}

// The adder's two refusal texts name the adder; the append itself is the record's.
void AppendElement(const char* adder, uint32_t type, uint32_t usage) {
  VertexFormatBuilder& builder = Builder();
  if (builder.format == nullptr) RaiseErrorFormat("%s(): haven't started a new format.", adder);
  // Each element gets a bit of its own. The bit moves up one place per element, 1, 2, 4 and so on,
  // until it is shifted out and becomes 0, which means no bit is left.
  if (builder.next_bit == 0) RaiseErrorFormat("%s(): Too many elements", adder);
  builder.format->AddElement(type, usage, builder.next_bit);
  builder.next_bit <<= 1;
}

// The name is a template argument, so each instance is a function without parameters that can be
// bound directly and still names its builtin in errors.
template <FixedString Name, uint32_t Type, uint32_t Usage>
void AddFixedElement() {
  AppendElement(Name.text, Type, Usage);
}

void vertex_format_add_custom(int32_t type, int32_t usage) {
  // The ranges are checked on the signed values, so a negative number is refused before the casts
  // to unsigned below.
  if (type < 1 || type > 6) RaiseErrorFormat("vertex_format_add_custom(): illegal types");
  if (usage < 1 || usage > 16) RaiseErrorFormat("vertex_format_add_custom(): illegal usage");
  // Blend weights and indices travel to the shaders as texture coordinates.
  if (usage == 5 || usage == 6) usage = static_cast<int32_t>(kVertexUsageTexCoord);
  AppendElement("vertex_format_add_custom", static_cast<uint32_t>(type), static_cast<uint32_t>(usage));
}

int32_t vertex_format_end() {
  VertexFormatBuilder& builder = Builder();
  if (builder.format == nullptr) RaiseErrorFormat("vertex_format_end(): Can't end format, you haven't started one yet.");
  const int32_t id = builder.format->id;
  // Taking the id off the list is what lets FindFinishedVertexFormat return the format.
  std::erase(builder.unfinished, id);
  builder.format = nullptr;
  builder.next_bit = 0;
  return id;
}

// The renderer draws every frame in its default format, so that one stays.
void vertex_format_delete(int32_t format) {
  const VertexFormat* fallback = GetDefaultVertexFormat();
  if (fallback != nullptr && fallback->id == format) return;
  VertexFormatBuilder& builder = Builder();
  if (builder.format != nullptr && builder.format->id == format) {
    // Clearing the builder makes a later add raise an error; otherwise it would append through a
    // pointer to a deleted format.
    builder.format = nullptr;
    builder.next_bit = 0;
  }
  std::erase(builder.unfinished, format);
  DeleteVertexFormat(format);
}

ztval vertex_format_get_info(int32_t format) {
  const VertexFormat* found = FindVertexFormat(format);
  if (found == nullptr) return MakeInt32Value(-1);
  QXObjectBase* info = NewPlainObject();
  // Keeps info reachable for the garbage collector while the array and element objects below are
  // allocated.
  const ScopedValueRoot hold_info(MakeObjectValue(info));
  auto put = [](QXObjectBase* object, const char* key, int64_t value) {
    object->DefineOwnValue(InternName(key), MakeInt32Value(static_cast<int32_t>(value)), kAttrPlainData);
  };
  put(info, "stride", found->stride);
  put(info, "num_elements", found->elementCount);
  ZTLArray* elements = NewZTLArray(static_cast<int64_t>(found->elements.size()));
  // The array is attached to the rooted object before it is filled, and each element joins the
  // array before its own fields are set, so the new objects can be reached through info.
  info->DefineOwnValue(InternName("elements"), elements->ToValue(), kAttrPlainData);
  for (size_t i = 0; i < found->elements.size(); ++i) {
    const VertexElement& e = found->elements[i];
    QXObjectBase* element = NewPlainObject();
    elements->SetElement(i, MakeObjectValue(element));
    put(element, "usage", e.usage);
    put(element, "type", e.type);
    put(element, "size", VertexTypeSize(e.type));
    put(element, "offset", e.offset);
  }
  return MakeObjectValue(info);
}

// The id is converted in the body, so a refused conversion keeps the converter's own text.
bool vertex_format_exists(ztval format) { return FindVertexFormat(ValueToInt32(format)) != nullptr; }

constexpr Builtin kAddColour =
    Bind<AddFixedElement<"vertex_format_add_colour", kVertexTypeColour, kVertexUsageColour>, "vertex_format_add_colour">();

// Works on a copy of the row, so the alias runs the same function. An error raised through
// vertex_format_add_color therefore names vertex_format_add_colour.
constexpr Builtin WithName(Builtin row, const char* name) {
  row.name = name;
  return row;
}

constexpr Builtin kVertexFormatBuiltins[] = {
    Bind<vertex_format_begin, "vertex_format_begin">(),
    kAddColour,
    WithName(kAddColour, "vertex_format_add_color"),
    Bind<AddFixedElement<"vertex_format_add_position", kVertexTypeFloat2, kVertexUsagePosition>,
         "vertex_format_add_position">(),
    Bind<AddFixedElement<"vertex_format_add_position_3d", kVertexTypeFloat3, kVertexUsagePosition>,
         "vertex_format_add_position_3d">(),
    Bind<AddFixedElement<"vertex_format_add_texcoord", kVertexTypeFloat2, kVertexUsageTexCoord>,
         "vertex_format_add_texcoord">(),
    Bind<AddFixedElement<"vertex_format_add_normal", kVertexTypeFloat3, kVertexUsageNormal>,
         "vertex_format_add_normal">(),
    Bind<vertex_format_add_custom, "vertex_format_add_custom", "type", "usage">(),
    Bind<vertex_format_end, "vertex_format_end">(),
    Bind<vertex_format_delete, "vertex_format_delete", "format">(),
    Bind<vertex_format_get_info, "vertex_format_get_info", "format">(),
    Bind<vertex_format_exists, "vertex_format_exists", "format">(),
};
// Counts the alias row too, and has to change together with the table.
static_assert(std::size(kVertexFormatBuiltins) == 12);

}  // namespace

// Needs extern for outside use, because a const at namespace scope is otherwise local to its
// source file.
extern const BuiltinFamily kVertexFormatFamily = {"VertexFormat", FunctionLanguage::Script, nullptr,
                                                  kVertexFormatBuiltins};

}  // namespace zt
