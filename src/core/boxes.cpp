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
  const std::string_view text = view();
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) - 1u < 0x7Fu;  // 1 .. 0x7F
  });
  set_class_byte(plain ? kTextPlainAscii : kTextOther);
  return plain;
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
