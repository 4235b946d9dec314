// Strings and boxes.
#include "core/boxes.h"

#include <cstring>

#include "core/vm_state.h"

namespace zt {

QXString::QXString(std::string&& text) : TaggedInherit(uint8_t{2}, uint8_t{kGCFlagLeaf}), text_(std::move(text)) {
  GCHeap::current()->CountPayloadBytes(static_cast<int64_t>(Footprint()));
}

QXString::~QXString() {
  if (GCHeap* heap = GCHeap::current()) heap->CountPayloadBytes(-static_cast<int64_t>(Footprint()));
}

size_t QXString::Footprint() const {
  // Text past the short-string room inside the object has a block of its own.
  static const size_t kInlineRoom = std::string().capacity();
  return sizeof(QXString) + (text_.capacity() > kInlineRoom ? text_.capacity() + 1 : 0);
}

QXString* QXString::Empty() {
  // One per VM: the shared string is rooted for the heap's life and dies with it.
  QXString*& empty = GetVMState().empty_string;
  if (!empty) {
    empty = new QXString(std::string());
    GCHeap::current()->AddRoot(empty);
  }
  return empty;
}

QXString* QXString::FromCString(const char* text) {
  if (!text || !*text) return Empty();
  return new QXString(std::string(text));
}

QXString* QXString::FromStringView(const char* bytes, size_t length) {
  if (length == 0) return Empty();
  return new QXString(std::string(bytes, length));
}

QXString* QXString::FromStdString(std::string&& text) {
  if (text.empty()) return Empty();
  return new QXString(std::move(text));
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
