// The ds_map: entries in insertion order; keys match as texts, as numbers, or as the same word.
#include "shell/ds_map.h"

#include <algorithm>
#include <bit>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/script_object.h"

namespace zt {
namespace {

bool IsNumeric(ztval v) { return IsNumberValue(v) || Is(v, ValueKind::Int32) || Is(v, ValueKind::Int64); }

// An Int64 word is decoded separately and cast. Beyond 2^53 the cast rounds, so 9007199254740993
// compares equal to 9007199254740992.
double NumericOf(ztval v) {
  if (Is(v, ValueKind::Int64)) return static_cast<double>(DecodeInt64(v));
  return ValueToReal(v);
}

// The same word matches at once, which also covers values that are neither text nor number. Text
// never matches a number: "1" and 1 are different keys, while an Int32 1 and a real 1.0 are the
// same.
bool KeysMatch(ztval a, ztval b) {
  if (a == b) return true;
  const QXString* text_a = ValueAsString(a);
  const QXString* text_b = ValueAsString(b);
  if (text_a && text_b) return text_a->text() == text_b->text();
  if (IsNumeric(a) && IsNumeric(b)) return NumericOf(a) == NumericOf(b);
  return false;
}

}  // namespace

// A front-to-back scan; the bucket count plays no part. The pointer goes into the vector and is
// valid only until the next insertion.
CDS_Map::Entry* CDS_Map::FindEntry(ztval key) {
  for (Entry& entry : entries_) {
    if (KeysMatch(entry.key, key)) return &entry;
  }
  return nullptr;
}

std::optional<ztval> CDS_Map::Find(ztval key) const {
  Entry* entry = const_cast<CDS_Map*>(this)->FindEntry(key);
  return entry ? std::optional<ztval>(entry->value) : std::nullopt;
}

std::optional<ztval> CDS_Map::Find(std::string_view key) const {
  // Compares the text directly, so no script string is made for the lookup. Keys that are not
  // strings are skipped.
  for (const Entry& entry : entries_) {
    const QXString* text = ValueAsString(entry.key);
    if (text && text->text() == key) return entry.value;
  }
  return std::nullopt;
}

bool CDS_Map::Add(ztval key, ztval value, bool nested) {
  if (FindEntry(key)) return false;
  entries_.push_back({key, value, nested});
  // The collector must learn of both new references held by the map.
  WriteBarrierValue(this, key);
  WriteBarrierValue(this, value);
  return true;
}

void CDS_Map::Set(ztval key, ztval value) {
  // An existing entry keeps its place and its original key word, so only the value needs a
  // barrier.
  if (Entry* entry = FindEntry(key)) {
    entry->value = value;
    entry->nested = false;
  } else {
    entries_.push_back({key, value, false});
    WriteBarrierValue(this, key);
  }
  WriteBarrierValue(this, value);
}

CDS_Map* CDS_Map::SetReal(std::string_view key, double value) {
  const ztval key_word = MakeStringValue(QXString::FromStringView(key.data(), key.size()));
  Set(key_word, MakeRealValue(value));
  return this;
}

CDS_Map* CDS_Map::SetString(std::string_view key, std::string_view value) {
  const ztval key_word = MakeStringValue(QXString::FromStringView(key.data(), key.size()));
  Set(key_word, MakeStringValue(QXString::FromStringView(value.data(), value.size())));
  return this;
}

CDS_Map* NewDSMapSized(int32_t bucket_hint) {
  int32_t buckets = 256;
  if (bucket_hint > 0) {
    // The hint is capped before rounding up: 100 gives 128, 70000 gives 65536, and 1 stays 1 until
    // the next line raises it to 2.
    buckets = static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(std::min(bucket_hint, 65536))));
    buckets = std::max(buckets, 2);
  }
  return new CDS_Map(buckets);
}

}  // namespace zt
