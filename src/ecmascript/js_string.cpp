// UTF-8 reading and writing, the UTF-16 view with its cache, and the String wrapper's internal methods.
#include "ecmascript/js_string.h"

#include <cstring>

#include "core/accessors.h"
#include "core/function.h"
#include "core/js_conversions.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "ecmascript/ecmascript_world.h"

namespace zt {

// Converts strings between UTF-8 bytes and UTF-16 units, and gives String wrapper objects their
// length and index keys. Text flows through DecodeUtf8At and EncodeUtf16 into a Utf16Buffer, and
// back through UnitsToString and AppendUtf8. ViewOf keeps recent buffers in a small ring held by
// the ECMAScript world, rooted while they sit there and tied to the heap they were made on.
// CompleteStringWrapper stores a buffer in a wrapper before it installs the method table, and that
// table is what WrapperView recognises a wrapper by.
void ThrowStringTooLong() { ThrowRangeError("Invalid string length"); }

// Null gives an empty view. The result borrows the string's bytes and must not outlive them.
std::string_view TextOf(const QXString* s) {
  if (!s) return {};
  const std::string_view all = s->view();
  const size_t zero = all.find('\0');
  return zero == std::string_view::npos ? all : all.substr(0, zero);
}

uint32_t DecodeUtf8At(std::string_view text, size_t* pos) {
  const auto lead = static_cast<uint8_t>(text[*pos]);
  int extra = 0;
  uint32_t cp = lead;
  if (lead >= 0xF0 && lead < 0xF8) {
    extra = 3;
    cp = lead & 0x07;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xC0 && lead < 0xE0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0x80) {
    // A stray continuation byte or a lead the rule does not know stands for itself.
    ++*pos;
    return lead;
  }
  // The index tested is that of the last byte the sequence needs. Moving to the end of the text
  // also ends the callers' loops.
  if (*pos + static_cast<size_t>(extra) >= text.size()) {
    *pos = text.size();
    return 0xFFFD;
  }
  // For E2 82 AC the lead leaves 2, the next byte makes it 0x82 and the last one 0x20AC.
  for (int i = 1; i <= extra; ++i) cp = cp << 6 | (static_cast<uint8_t>(text[*pos + i]) & 0x3F);
  *pos += static_cast<size_t>(extra) + 1;
  return cp;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18 & 7));
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int EncodeUtf16(uint32_t cp, char16_t units[2]) {
  if (cp < 0x10000) {
    units[0] = static_cast<char16_t>(cp);
    return 1;
  }
  // For 0x1F600 the offset 0xF600 shifted by 10 is 0x3D, giving D83D; the low ten bits, 0x200,
  // give DE00. Subtracting 0x10000 does not change those ten bits, so the second line skips it.
  units[0] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
  units[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

QXString* UnitsToString(const char16_t* units, size_t count) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t cp = units[i];
    if (cp == 0) break;
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      ++i;
    }
    AppendUtf8(out, cp);
  }
  return QXString::FromStdString(std::move(out));
}

Utf16Buffer* Utf16Buffer::FromUtf8(std::string_view text) {
  std::vector<char16_t> units;
  units.reserve(text.size() + 1);
  bool ascii = true;
  for (size_t pos = 0; pos < text.size();) {
    const uint32_t cp = DecodeUtf8At(text, &pos);
    if (cp == 0) break;
    if (cp >= 0x80) ascii = false;
    char16_t pair[2];
    const int n = EncodeUtf16(cp, pair);
    units.insert(units.end(), pair, pair + n);
  }
  // length() subtracts this terminator, so the vector must never be empty, even for an empty text.
  units.push_back(0);
  return new Utf16Buffer(std::move(units), ascii);
}

QXString* Utf16Buffer::ToQXString(int64_t start, int64_t count) const {
  // Comparing with length() - start, not start + count, cannot overflow for a huge count. Start 3
  // and count 10 on 5 units gives 2 units.
  if (count <= 0 || start < 0 || start >= length()) return QXString::Empty();
  count = std::min<int64_t>(count, length() - start);
  if (ascii_) {
    // Fast path: every unit is one byte.
    std::string out(static_cast<size_t>(count), '\0');
    for (int64_t i = 0; i < count; ++i) out[static_cast<size_t>(i)] = static_cast<char>(units_[start + i]);
    return QXString::FromStdString(std::move(out));
  }
  return UnitsToString(units_.data() + start, static_cast<size_t>(count));
}

void ForgetStringViews() {
  // The entries' heap is gone (or going): forget them without unrooting.
  ECMAScriptWorld& world = GetECMAScriptWorld();
  for (auto& entry : world.views) entry = {};
  world.checked_subject = nullptr;
  world.views_heap = GCHeap::current();
}

Utf16Buffer* ViewOf(QXString* s) {
  ECMAScriptWorld& world = GetECMAScriptWorld();
  // Must come before the lookup: entries are matched by address, and a string on a new heap may
  // have the address of an old one.
  if (world.views_heap != GCHeap::current()) ForgetStringViews();
  // Matches the same string object, not equal text. s must not be null, since a cleared slot holds
  // null too.
  for (const auto& entry : world.views) {
    if (entry.string == s) return entry.view;
  }
  Utf16Buffer* view = Utf16Buffer::FromUtf8(TextOf(s));
  // Slots are replaced in turn; a hit does not move an entry back in line.
  auto& slot = world.views[world.next_view++ % std::size(world.views)];
  if (slot.string) {
    RemoveGCRoot(slot.string);
    RemoveGCRoot(slot.view);
  }
  // The root on s keeps its address from being reused while the slot still compares against it.
  AddGCRoot(s);
  AddGCRoot(view);
  slot = {s, view};
  return view;
}

ztval UnitString(char16_t unit) { return MakeStringValue(UnitsToString(&unit, 1)); }

namespace {

constexpr uint8_t kAttrIndex = 0x71;  // enumerable, neither writable nor configurable
constexpr uint8_t kAttrView = 0x88;

KeyId StringDataKey() { return InternName("[[StringData]]"); }
KeyId ViewKey() { return InternName("[[PrimitiveValue_UTF16]]"); }

// The canonical array index a key names ("0", "17"; not "01" or "-1"), else -1.
int64_t CanonicalIndex(KeyId key) {
  const char* text = GetNameText(key);
  if (!text || !*text || (text[0] == '0' && text[1])) return -1;
  int64_t index = 0;
  for (const char* p = text; *p; ++p) {
    // The bound is tested before the multiplication, so index stays near 10 times 2^40 at most and
    // cannot overflow.
    if (*p < '0' || *p > '9' || index > (int64_t{1} << 40)) return -1;
    index = index * 10 + (*p - '0');
  }
  return index;
}

// The index properties are not stored: each is the unit at its index of the wrapper's view, so making a
// wrapper (which every method call on a string primitive does) costs no work per unit.
void StringGetOwnProperty(PropertySlot* result, QXObjectBase* o, KeyId key, PropertyLookupCache* cache) {
  // Stored properties come first; an index is worked out only when nothing is stored under the
  // key.
  JS_OrdinaryGetOwnProperty(result, o, key, cache);
  if (!result->absent) return;
  const Utf16Buffer* view = WrapperView(o);
  if (!view) return;
  const int64_t index = CanonicalIndex(key);
  if (index < 0 || index >= view->length()) return;
  *result = PropertySlot{UnitString(view->units()[index]), kAttrIndex, 0, false};
}

// The index keys in ascending order, then the stored keys.
void StringOwnPropertyKeys(QXObjectBase* o, std::vector<KeyId>& keys) {
  if (const Utf16Buffer* view = WrapperView(o)) {
    for (int32_t i = 0; i < view->length(); ++i) keys.push_back(InternIndexName(i));
  }
  JS_OrdinaryOwnPropertyKeys(o, keys);
}

// The address of this table is also the mark WrapperView tests, so an object given another table
// stops counting as a String wrapper.
const ObjectMethodTable kStringWrapperMethods = {
    JS_OrdinaryGet,          JS_OrdinarySet,           StringGetOwnProperty,      JS_OrdinaryDelete,
    JS_OrdinaryDefineOwnProperty, JS_OrdinarySetPrototypeOf, JS_OrdinaryGetPrototypeOf, StringOwnPropertyKeys,
    JS_OrdinaryHasProperty,  JS_OrdinaryIsExtensible,  JS_OrdinaryPreventExtensions,
};

}  // namespace

// The "[[StringData]]" slot must be set beforehand, otherwise the wrapper is completed as one of
// the empty string.
void CompleteStringWrapper(QXObjectBase* wrapper) {
  QXString* s = ValueAsString(wrapper->GetOwnValue(StringDataKey()));
  if (!s) s = QXString::Empty();
  Utf16Buffer* view = ViewOf(s);
  wrapper->DefineOwnValue(ViewKey(), MakeTaggedNativeValue(view), kAttrView);
  wrapper->DefineOwnValue(GetStandardNames().length, MakeInt32Value(view->length()), kAttrPrototype);
  wrapper->SetMethods(&kStringWrapperMethods);
}

Utf16Buffer* WrapperView(QXObjectBase* object) {
  if (!object || object->GetMethods() != &kStringWrapperMethods) return nullptr;
  TracedGCBase* native = ValueAsTaggedNative(object->GetOwnValue(ViewKey()));
  // The tag is checked before the cast because the slot's value is typed only as a traced native.
  return native && native->type_tag() == Utf16Buffer::GetTypeTag() ? static_cast<Utf16Buffer*>(native) : nullptr;
}

QXString* WrapperString(QXObjectBase* object) {
  if (!object) return nullptr;
  return ValueAsString(object->GetOwnValue(StringDataKey()));
}

// False means the caller must ask a real wrapper. True with kUnsetValue means there is no such own
// key: for "abc", key "1" gives "b" and key "5" stays unset.
bool StringPrimitiveOwnValue(QXString* s, KeyId key, ztval* value) {
  // The wrapper's internal slots ("[[StringData]]", the view) are its own keys too: leave them to it.
  const char* text = GetNameText(key);
  if (text && text[0] == '[' && text[1] == '[') return false;
  *value = kUnsetValue;
  if (key == GetStandardNames().length) {
    *value = MakeInt32Value(ViewOf(s)->length());
    return true;
  }
  const int64_t index = CanonicalIndex(key);
  if (index < 0) return true;
  const Utf16Buffer* view = ViewOf(s);
  if (index < view->length()) *value = UnitString(view->units()[index]);
  return true;
}

ztval JS_NewStringObject(QXObjectBase*, QXObjectBase*, int32_t argc, const ztval* argv) {
  // No argument gives the empty string, while an explicit undefined goes through JS_ToString.
  QXString* s = argc > 0 ? JS_ToString(argv[0]) : QXString::Empty();
  return MakeObjectValue(NewStringWrapper(MakeStringValue(s)));
}

}  // namespace zt
