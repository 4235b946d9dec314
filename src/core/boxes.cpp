// Strings and boxes.
#include "core/boxes.h"

#include <algorithm>
#include <cstring>

#include "core/vm_state.h"

namespace zt {

QXString::QXString(size_t length) : TaggedInherit(uint8_t{2}, uint8_t{kGCFlagLeaf}), size_(length) {
  bytes()[length] = '\0';
  GCHeap::current()->CountPayloadBytes(static_cast<int64_t>(Footprint()));
}

bool QXString::ReadTextClass() const {
  const std::string_view all = view();
  const size_t nul = all.find('\0');
  const std::string_view text = all.substr(0, nul);
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80u; });
  if (nul == std::string_view::npos) {
    set_class_byte(ascii ? kTextPlainAscii : kTextOther);
  } else {
    set_class_byte(ascii ? kTextNulAscii : kTextNulOther);
  }
  // The marks start out here, once the text is written, and are read only once it is classed.
  if (HasMarks(size_)) {
    *const_cast<CharMarks*>(MarksAt(size_, bytes())) = {static_cast<uint32_t>(text.size()), kUncounted, 0, 0, false};
  }
  return class_byte() == kTextPlainAscii;
}

QXString::~QXString() {
  if (GCHeap* heap = GCHeap::current()) heap->CountPayloadBytes(-static_cast<int64_t>(Footprint()));
}

QXString* QXString::Empty() {
  // One per VM: the shared string is rooted for the heap's life and dies with it.
  QXString*& empty = GetVMState().empty_string;
  if (!empty) {
    empty = Allocate(0);
    GCHeap::current()->AddRoot(empty);
  }
  return empty;
}

QXString* QXString::FromCString(const char* text) {
  if (!text) return Empty();
  return FromStringView(text, std::strlen(text));
}

QXString* QXString::FromStringView(const char* bytes, size_t length) {
  return Build(length, [&](char* out) { std::memcpy(out, bytes, length); });
}

QXString* QXString::FromStdString(std::string&& text) {
  QXString* const s = FromStringView(text.data(), text.size());
  // The caller gave the storage up: free it now rather than at the end of its full expression.
  std::string().swap(text);
  return s;
}

ztval MakeNewSymbolValue(int32_t key_id, const char* description) {
  return MakeSymbolValue(new QXSymbolBox(key_id, description));
}

int32_t GetSymbolId(ztval v) {
  return static_cast<QXSymbolBox*>(static_cast<TracedGCBase*>(GetValuePointer(v)))->key_id;
}

ztval MakeBigIntValue(const BigIntValue& value) { return MakeBigIntBoxValue(new QXBigIntBox(value)); }

const BigIntValue& GetBigIntPayload(ztval v) {
  return static_cast<QXBigIntBox*>(static_cast<TracedGCBase*>(GetValuePointer(v)))->value;
}

}  // namespace zt
