// The display and concatenation writers, the template expander and BigInt decimal text.
#include "core/value_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/core.h"
#include "core/error_texts.h"
#include "core/fmt_shared.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"

namespace zt {
namespace {

// Turns script values into text along two separate paths. WriteValueText sends scalars, arrays and
// structs through a DisplayWriter, which tracks the open containers to place separators and
// quotes; AppendValueText appends straight to the output and takes an object's text only from its
// toString. Both can run script code midway, so their cycle guards live in the VM state, where a
// write started inside a toString still sees them: a stack of containers for the first, marks on
// objects for the second. FormatTemplate and BigIntToDecimalString need none of that state.
template <class... Args>
void AppendFormat(std::string& out, fmt::format_string<Args...> format, Args&&... args) {
  fmt::format_to(std::back_inserter(out), format, std::forward<Args>(args)...);
}

// Both styles: NaN, then whole values as integers (-0.0 gives "0"), then two decimals. The int64
// truncation of an infinity or of 1e300 is not equal to it, and fmt writes infinities as "inf"/"-inf".
void AppendRealText(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "NaN";
  } else if (const int64_t whole = RealToInt64(d); static_cast<double>(whole) == d) {
    AppendFormat(out, "{}", whole);
  } else {
    // 2.5 truncates to 2, which differs, so it gives "2.50"; 0.001 gives "0.00", while 3.0 took
    // the branch above and gives "3".
    AppendFormat(out, "{:.2f}", d);
  }
}

ztval GetNamedProperty(QXObjectBase* object, std::string_view name) {
  const auto key = FindName(name);  // a name never interned cannot be a property
  return key ? object->Get(*key) : kUndefinedValue;
}

}  // namespace

void AppendResourceRefText(std::string& out, ztval v) {
  const uint64_t payload = ResourcePayload(v);
  const uint16_t tag = ResourcePayloadTag(payload);
  // The range test comes first so that a tag outside the table is never looked up; it shows as
  // "unknown", like a tag without a name.
  const char* name = tag < kMaxTypeTags ? GetTypeTagRecord(tag).name : nullptr;
  AppendFormat(out, "@ref {}({})", name ? name : "unknown", ResourcePayloadIndex(payload));
}

namespace {

// ---- The visited stack of the display writer

std::vector<const void*>& VisitedStack() { return GetVMState().value_text.visited; }

bool IsBeingWritten(const void* container) {
  const auto& stack = VisitedStack();
  return std::find(stack.begin(), stack.end(), container) != stack.end();
}

void PopVisited() {
  auto& stack = VisitedStack();
  if (stack.empty()) throw std::runtime_error("Cannot pop from an empty stack");
  stack.pop_back();
}

// Containers nested deeper than this end the writing with a RangeError rather than exhausting the
// native stack: each level is a few native frames and a copy of nothing else.
constexpr size_t kMaxDisplayDepth = kMaxValueNesting;

// Popped again on the way out, also when writing an element raises.
class VisitScope {
 public:
  explicit VisitScope(const void* container) {
    auto& stack = VisitedStack();
    // Raised before the push: the destructor of a scope whose constructor throws does not run, so
    // an entry pushed earlier would stay on the stack.
    if (stack.size() >= kMaxDisplayDepth) RaiseStackOverflow();
    stack.push_back(container);
  }
  ~VisitScope() { PopVisited(); }
  VisitScope(const VisitScope&) = delete;
  VisitScope& operator=(const VisitScope&) = delete;
};

bool WriteArray(QXArray* array, DisplayWriter& writer) {
  // Only containers still open count as recursion. An array that holds the same inner array twice
  // writes it twice, because the first visit was popped before the second began.
  if (IsBeingWritten(array)) {
    writer.QuotedString("Warning: recursive array found");
    return true;
  }
  VisitScope scope(array);
  writer.StartArray();
  // The length is read on every step: an element's toString may shorten the array.
  for (uint64_t i = 0; i < array->length(); ++i) WriteValueText(array->GetElement(i), writer);
  writer.EndArray();
  return true;
}

bool WriteStruct(QXObjectBase* object, DisplayWriter& writer) {
  if (IsBeingWritten(object)) {
    writer.QuotedString("Warning: recursive struct found");
    return true;
  }
  // Entered before toString is looked up and called, so a toString that asks for the display text
  // of its own object meets the warning above instead of calling itself again.
  VisitScope scope(object);
  const ztval to_string = GetNamedProperty(object, "toString");
  if (IsCallableValue(to_string)) {
    const QXString* text = ValueAsString(JS_Call(MakeObjectValue(object), to_string, 0, nullptr));
    // Nothing has been written yet, not even a separator: such an object between 1 and 2 in an
    // array gives "[ 1,2 ]", since WriteArray ignores the result.
    if (!text) return false;
    writer.Raw(text->view());
    return true;
  }
  // StructToText lays the members out with a writer of its own; Raw then adds the whole text as
  // one value, so the outer writer supplies the comma before it.
  writer.Raw(StructToText(object)->view());
  return true;
}

void WriteFunctionStub(CScriptRef* function, DisplayWriter& writer) {
  const QXString* name = ValueAsString(GetNamedProperty(function, "name"));
  std::string text;
  // The doubled braces are fmt escapes: a function named f gives "function f() { }".
  AppendFormat(text, "function {}() {{ }}", name ? name->view() : std::string_view("unknown"));
  writer.Raw(text);
}

// What the core cannot write itself: unset raises, the host may know a text, else it is an error.
bool WriteValueWithHostText(ztval v, DisplayWriter& writer) {
  if (Is(v, ValueKind::Unset)) RaiseError(kStringArgumentUnset);
  if (const auto hook = GetVMHostHooks().value_to_text) {
    if (const auto text = hook(v)) {
      writer.Raw(*text);
      return true;
    }
  }
  ThrowFormattedError("incorrect type ({}) expecting a String (QXGS)", ValueKindName(v));
}

// ---- The concatenation style's recursion guard

// Every object met during one outermost AppendValueText call is marked and converted only if it was not
// marked yet. The marks are cleared when the outermost call ends.
ConcatenationGuard& Guard() { return GetVMState().value_text.concatenation; }

// Counts nested conversions so that only the outermost one clears the marks. As a destructor does
// it, the marks also go when a toString raises; a mark left behind would make later concatenations
// skip the object.
class ConcatenationScope {
 public:
  ConcatenationScope() { ++Guard().depth; }
  ~ConcatenationScope() {
    ConcatenationGuard& g = Guard();
    if (--g.depth == 0) {
      for (QXObjectBase* object : g.marked) object->set_visit_mark(false);
      g.marked.clear();
    }
  }
  ConcatenationScope(const ConcatenationScope&) = delete;
  ConcatenationScope& operator=(const ConcatenationScope&) = delete;
};

void AppendObjectText(std::string& out, QXObjectBase* object) {
  ConcatenationScope scope;
  ConcatenationGuard& g = Guard();
  // The mark outlasts the object's own conversion, so this also skips plain repeats: if a toString
  // concatenates another object twice, the second time adds nothing.
  if (object->visit_mark()) return;  // already converted in this call: a cycle
  object->set_visit_mark(true);
  g.marked.push_back(object);
  const ztval to_string = GetNamedProperty(object, "toString");
  if (!IsCallableValue(to_string)) return;
  if (const QXString* text = ValueAsString(JS_Call(MakeObjectValue(object), to_string, 0, nullptr))) {
    out += text->view();
  }
}

}  // namespace

// ---- DisplayWriter

void DisplayWriter::BeforeValue() {
  if (levels_.empty()) return;
  Level& level = levels_.back();
  // Only arrays count here; in an object Key has already counted the member and written its
  // separator, so the value follows " : " directly.
  if (level.is_array && level.count++ > 0) out_ += ',';
}

void DisplayWriter::StartArray() {
  // Must run before the new level is pushed: the comma belongs to the enclosing array. An array
  // holding the array of 1, then 2, comes out as "[ [ 1 ],2 ]".
  BeforeValue();
  out_ += "[ ";
  levels_.push_back({true, 0});
}

void DisplayWriter::EndArray() {
  ZT_ASSERT(!levels_.empty() && levels_.back().is_array);
  out_ += " ]";
  levels_.pop_back();
}

void DisplayWriter::StartObject() {
  BeforeValue();
  out_ += "{ ";
  levels_.push_back({false, 0});
}

void DisplayWriter::EndObject() {
  ZT_ASSERT(!levels_.empty() && !levels_.back().is_array);
  out_ += " }";
  levels_.pop_back();
}

void DisplayWriter::Key(std::string_view key) {
  ZT_ASSERT(!levels_.empty() && !levels_.back().is_array);
  if (levels_.back().count++ > 0) out_ += ", ";
  out_ += key;
  out_ += " : ";
}

void DisplayWriter::String(std::string_view text) {
  if (levels_.empty()) {
    out_ += text;
  } else {
    QuotedString(text);
  }
}

void DisplayWriter::QuotedString(std::string_view text) {
  BeforeValue();
  out_ += '"';
  for (const char ch : text) {
    // Where char is signed, a byte such as 0xC3 is negative and would pass the test for control
    // characters below; unsigned, it is copied.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case 0x08: out_ += "\\b"; break;
      case 0x09: out_ += "\\t"; break;
      case 0x0A: out_ += "\\n"; break;
      case 0x0C: out_ += "\\f"; break;
      case 0x0D: out_ += "\\r"; break;
      default:
        if (c < 0x20) {
          AppendFormat(out_, "\\u00{:02X}", c);
        } else {
          out_ += ch;  // bytes of 0x80 and above are copied as they are
        }
    }
  }
  out_ += '"';
}

void DisplayWriter::Raw(std::string_view text) {
  BeforeValue();
  out_ += text;
}

// ---- Display style

bool WriteValueText(ztval v, DisplayWriter& writer) {
  // Scalars collect their text here and reach the writer through the one Raw call at the end,
  // which adds the separator. Strings, containers and host texts write themselves and return
  // early.
  std::string text;
  switch (Kind(v)) {
    case ValueKind::Number: AppendRealText(text, RealOf(v)); break;
    case ValueKind::Int32: AppendFormat(text, "{}", AsInt32(v)); break;
    case ValueKind::Int64: AppendFormat(text, "{}", DecodeInt64(v)); break;
    case ValueKind::Bool: text = AsBool(v) ? "1" : "0"; break;
    case ValueKind::Undefined: text = "undefined"; break;
    case ValueKind::Null: text = "null"; break;
    case ValueKind::Pointer:
      if (const void* p = GetValuePointer(v)) {
        // Sixteen upper-case hex digits, zero-padded: address 255 gives "00000000000000FF".
        AppendFormat(text, "{:016X}", reinterpret_cast<uintptr_t>(p));
      } else {
        text = "null";
      }
      break;
    case ValueKind::ResourceRef: AppendResourceRefText(text, v); break;
    case ValueKind::String:
      if (const QXString* s = ValueAsString(v)) {
        writer.String(s->view());
        return true;
      }
      return WriteValueWithHostText(v, writer);
    case ValueKind::Symbol: {
      if (!GetValuePointer(v)) return WriteValueWithHostText(v, writer);
      const char* name = GetNameText(static_cast<KeyId>(GetSymbolId(v)));
      AppendFormat(text, "Symbol({})", name ? name : "");
      break;
    }
    case ValueKind::Object: {
      QXObjectBase* object = ValueAsObject(v);
      if (!object) return WriteValueWithHostText(v, writer);
      // Tested before the struct case, since a function is an Object too and would otherwise have
      // its properties listed.
      if (CScriptRef* function = ValueAsFunction(v)) {
        WriteFunctionStub(function, writer);
        return true;
      }
      if (QXArray* array = ValueAsArray(v)) return WriteArray(array, writer);
      return WriteStruct(object, writer);
    }
    case ValueKind::TaggedNative:
      if (QXArray* array = ValueAsArray(v)) return WriteArray(array, writer);
      return WriteValueWithHostText(v, writer);
    // BigInt lands here as well: only the concatenation style spells one out itself, the display
    // style leaves it to the host hook.
    default: return WriteValueWithHostText(v, writer);
  }
  writer.Raw(text);
  return true;
}

void AppendDisplayText(std::string& out, ztval v) {
  DisplayWriter writer(out);
  WriteValueText(v, writer);
}

QXString* StructToText(QXObjectBase* object) {
  // The object is not pushed on the visited stack here; WriteStruct does that before calling.
  // Called directly on a struct whose member self is the struct, without a toString, this writes
  // one extra level: the warning appears inside the inner braces.
  std::string out;
  DisplayWriter writer(out);
  writer.StartObject();
  PropertyEnumerator walk(object, true, PropertyEnumerator::Filter::Strings, nullptr);
  while (const auto key = walk.Next()) {
    const char* name = GetNameText(*key);
    writer.Key(name ? name : "");
    WriteValueText(object->Get(*key), writer);
  }
  writer.EndObject();
  return QXString::FromStdString(std::move(out));
}

// ---- Concatenation style

void AppendValueText(std::string& out, ztval v) {
  // A case that finds its payload returns; one that finds it null breaks out to the error at the
  // end. The host hook is not consulted in this style.
  switch (Kind(v)) {
    case ValueKind::String:
      if (const QXString* s = ValueAsString(v)) {
        out += s->view();
        return;
      }
      break;
    case ValueKind::Number: AppendRealText(out, RealOf(v)); return;
    case ValueKind::Int32: AppendFormat(out, "{}", AsInt32(v)); return;
    case ValueKind::Int64: AppendFormat(out, "{}", DecodeInt64(v)); return;
    case ValueKind::Bool: out += AsBool(v) ? '1' : '0'; return;
    case ValueKind::Undefined: out += "undefined"; return;
    case ValueKind::Null: out += "null"; return;
    // fmt writes pointers as 0x and lower-case hex without padding, so this text differs from the
    // display style's, and null gives "0x0".
    case ValueKind::Pointer: AppendFormat(out, "{}", static_cast<const void*>(GetValuePointer(v))); return;
    case ValueKind::ResourceRef: AppendResourceRefText(out, v); return;
    case ValueKind::BigInt:
      if (!GetValuePointer(v)) break;
      out += BigIntToDecimalString(GetBigIntPayload(v));
      return;
    case ValueKind::Symbol: {
      const auto* box = static_cast<const QXSymbolBox*>(static_cast<TracedGCBase*>(GetValuePointer(v)));
      if (!box) break;
      out += "Symbol(";
      out += box->description;
      out += ')';
      return;
    }
    case ValueKind::Object:
      if (QXObjectBase* object = ValueAsObject(v)) {
        AppendObjectText(out, object);
        return;
      }
      break;
    case ValueKind::Unset: RaiseError(kStringArgumentUnset);
    default: break;
  }
  RaiseError("Invalid kind");
}

// ---- Templates

void FormatTemplate(std::string& out, std::string_view format, std::span<const std::string_view> args) {
  const size_t n = format.size();
  size_t i = 0;
  while (i < n) {
    // Copy up to the next brace, a UTF-8 sequence at a time by its lead byte.
    const size_t run_start = i;
    while (i < n && format[i] != '{' && format[i] != '}') {
      const auto lead = static_cast<unsigned char>(format[i]);
      const size_t length = lead < 0x80 ? 1 : lead >= 0xC0 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : 4;
      // The minimum stops a sequence cut short by the end of the template from carrying i past n.
      i += std::min(length, n - i);
    }
    out.append(format, run_start, i - run_start);
    if (i == n) break;
    const char brace = format[i];
    // Tested before the placeholder, so "{{0}}" gives the text "{0}" and not the first argument.
    if (i + 1 < n && format[i + 1] == brace) {  // "{{" or "}}"
      out += brace;
      i += 2;
      continue;
    }
    if (brace == '{') {
      size_t j = i + 1;
      uint64_t index = 0;
      while (j < n && format[j] >= '0' && format[j] <= '9') {
        // Clamping keeps a long run of digits from wrapping round to a small, valid index:
        // "{4294967296}" stays at 4294967295.
        index = std::min<uint64_t>(index * 10 + static_cast<uint64_t>(format[j] - '0'), UINT32_MAX);
        ++j;
      }
      // At least one digit and a closing brace are required. For "{}", "{x}" or "{12" only the
      // brace is copied below, and the scan resumes right after it.
      if (j > i + 1 && j < n && format[j] == '}') {
        if (index < args.size()) {
          // Inserted as it is and not scanned again: an argument containing "{1}" is not expanded.
          out += args[index];
        } else {
          out.append(format, i, j + 1 - i);  // no such argument: the placeholder stays
        }
        i = j + 1;
        continue;
      }
    }
    out += brace;
    ++i;
  }
}

void FormatValues(std::string& out, std::string_view format, std::span<const ztval> values,
                  ValueToStringFn converter) {
  // Holds views, not copies: the converted strings must stay alive until FormatTemplate returns.
  // Every value is converted, in order, even one the template does not mention, and the converter
  // must not return null.
  std::vector<std::string_view> texts;
  texts.reserve(values.size());
  for (const ztval v : values) texts.push_back(converter(v)->view());
  FormatTemplate(out, format, texts);
}

std::string BigIntToDecimalString(const BigIntValue& value) {
  std::string out;
  if (!value.non_negative) out += '-';
  if (value.digits.empty()) return out;
  AppendFormat(out, "{}", value.digits.back());
  // Digits are base 1,000,000,000, least significant first. The top one is written without padding
  // and the rest with nine places: digits {5, 1} give "1" and "000000005", so 1000000005.
  for (size_t i = value.digits.size() - 1; i-- > 0;) AppendFormat(out, "{:09}", value.digits[i]);
  return out;
}

// ---- Small text utilities

std::span<char> AppendZeroBytes(std::string& text, size_t n) {
  const size_t old_size = text.size();
  text.resize(old_size + n, '\0');
  // Taken after the resize, which may move the buffer; the span lasts only until the text is next
  // reallocated.
  return {text.data() + old_size, n};
}

void AppendBoundedCString(std::string& text, const char* c_text, size_t n) {
  // strnlen looks at no more than n bytes, so a buffer filled to n without a terminator works too.
  if (c_text) text.append(c_text, strnlen(c_text, n));
}

void AppendSpan(std::string& text, const char* bytes, size_t length) { text.append(bytes, length); }

}  // namespace zt
