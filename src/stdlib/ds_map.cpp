// The ds_map's table: a fixed number of buckets whose chains give the iteration order, and beside them an
// index from the full 32-bit hash to the nodes of that hash, which grows with the map so that long chains
// never slow a lookup.
#include <algorithm>
#include <bit>
#include <vector>

#include "core/boxes.h"
#include "core/conversions.h"
#include "stdlib/ds_structures.h"
#include "stdlib/stdlib_world.h"

namespace zt {

struct DSMapNode {
  DSMapEntry entry;  // first, so that an entry's address is its node's
  DSMapNode* prev;
  DSMapNode* next;
  DSMapNode* next_same_hash;  // in chain order: every node of one hash sits in one bucket
  uint32_t hash;
};

class CHashChain {
 public:
  explicit CHashChain(int32_t bucket_count)
      : buckets_(static_cast<size_t>(bucket_count)), mask_(static_cast<uint32_t>(bucket_count - 1)) {}
  ~CHashChain() { FreeAll(); }
  CHashChain(const CHashChain&) = delete;
  CHashChain& operator=(const CHashChain&) = delete;

  int32_t count() const { return count_; }
  int32_t bucket_count() const { return static_cast<int32_t>(buckets_.size()); }

  // The first node of the hash whose key compares equal to the key.
  DSMapNode* Lookup(uint32_t hash, ztval key, double epsilon) const {
    if (index_.empty()) return nullptr;
    for (DSMapNode* n = index_[Probe(hash)].head; n; n = n->next_same_hash) {
      if (CompareValues(n->entry.key, key, epsilon, 0) == 0) return n;
    }
    return nullptr;
  }

  // Appends a node to the end of its bucket's chain.
  void Link(DSMapNode* node) {
    Bucket& bucket = buckets_[node->hash & mask_];
    node->prev = bucket.last;
    node->next = nullptr;
    node->next_same_hash = nullptr;
    (bucket.last ? bucket.last->next : bucket.first) = node;
    bucket.last = node;
    ++count_;
    if (static_cast<size_t>(index_used_ + 1) * 2 > index_.size()) GrowIndex();
    Slot& slot = index_[Probe(node->hash)];
    if (slot.head) {
      slot.tail->next_same_hash = node;
    } else {
      slot.head = node;
      ++index_used_;
    }
    slot.tail = node;
  }

  void Unlink(DSMapNode* node) {
    Bucket& bucket = buckets_[node->hash & mask_];
    (node->prev ? node->prev->next : bucket.first) = node->next;
    (node->next ? node->next->prev : bucket.last) = node->prev;
    --count_;
    size_t i = Probe(node->hash);
    Slot& slot = index_[i];
    DSMapNode* before = nullptr;
    for (DSMapNode* n = slot.head; n != node; n = n->next_same_hash) before = n;
    (before ? before->next_same_hash : slot.head) = node->next_same_hash;
    if (slot.tail == node) slot.tail = before;
    if (!slot.head) EraseSlot(i);
    delete node;
  }

  DSMapNode* First() const { return FirstFrom(0); }
  DSMapNode* Last() const {
    for (size_t b = buckets_.size(); b-- > 0;) {
      if (buckets_[b].last) return buckets_[b].last;
    }
    return nullptr;
  }
  DSMapNode* Next(const DSMapNode* node) const { return node->next ? node->next : FirstFrom((node->hash & mask_) + 1); }

  void FreeAll() {
    for (Bucket& bucket : buckets_) {
      for (DSMapNode* n = bucket.first; n;) {
        DSMapNode* next = n->next;
        delete n;
        n = next;
      }
      bucket = {};
    }
    std::vector<Slot>().swap(index_);
    index_used_ = 0;
    count_ = 0;
  }

 private:
  struct Bucket {
    DSMapNode* first = nullptr;
    DSMapNode* last = nullptr;
  };
  struct Slot {
    DSMapNode* head = nullptr;
    DSMapNode* tail = nullptr;
  };

  DSMapNode* FirstFrom(size_t b) const {
    for (; b < buckets_.size(); ++b) {
      if (buckets_[b].first) return buckets_[b].first;
    }
    return nullptr;
  }

  size_t Home(uint32_t hash) const { return (hash * 0x9E3779B1u) >> index_shift_; }
  // The slot holding the hash, else the empty slot where it would go.
  size_t Probe(uint32_t hash) const {
    const size_t mask = index_.size() - 1;
    size_t i = Home(hash);
    while (index_[i].head && index_[i].head->hash != hash) i = (i + 1) & mask;
    return i;
  }

  // Linear probing without tombstones: the run after the hole shifts back over it.
  void EraseSlot(size_t hole) {
    const size_t mask = index_.size() - 1;
    index_[hole] = {};
    --index_used_;
    for (size_t i = (hole + 1) & mask; index_[i].head; i = (i + 1) & mask) {
      const size_t home = Home(index_[i].head->hash);
      if (((i - home) & mask) >= ((i - hole) & mask)) {
        index_[hole] = index_[i];
        index_[i] = {};
        hole = i;
      }
    }
  }

  void GrowIndex() {
    std::vector<Slot> old;
    old.swap(index_);
    const size_t size = old.empty() ? 16 : old.size() * 2;
    index_.resize(size);
    index_shift_ = 32 - std::countr_zero(size);
    for (const Slot& slot : old) {
      if (slot.head) index_[Probe(slot.head->hash)] = slot;
    }
  }

  std::vector<Bucket> buckets_;
  uint32_t mask_;
  int32_t count_ = 0;
  std::vector<Slot> index_;
  int32_t index_used_ = 0;
  int index_shift_ = 28;
};

namespace {

double Epsilon() { return GetStdlibWorld().ds_epsilon; }

int32_t BucketCount(int32_t hint) {
  if (hint <= 0) return 256;
  return static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(std::clamp(hint, 2, 65536))));
}

const DSMapNode* NodeOf(const DSMapEntry* entry) { return reinterpret_cast<const DSMapNode*>(entry); }

}  // namespace

CDS_Map::CDS_Map(int32_t bucket_hint) : table_(new CHashChain(BucketCount(bucket_hint))) {}

CDS_Map::~CDS_Map() {
  ForEach([](const DSMapEntry& e) { QueueOwned(e.mark, e.value); });
  delete table_;
}

CDS_Map* NewDSMap() { return new CDS_Map(0); }
CDS_Map* NewDSMapSized(int32_t bucket_hint) { return new CDS_Map(bucket_hint); }

int32_t CDS_Map::bucket_count() const { return table_->bucket_count(); }
int32_t CDS_Map::Size() const { return table_->count(); }

void CDS_Map::Trace(GCHeap& heap) {
  ForEach([&](const DSMapEntry& e) {
    heap.MarkValue(e.key);
    heap.MarkValue(e.value);
  });
}

DSMapEntry* CDS_Map::Find(ztval key) const {
  DSMapNode* node = table_->Lookup(HashValue(key), key, Epsilon());
  return node ? &node->entry : nullptr;
}

std::optional<ztval> CDS_Map::FindValue(std::string_view key) const {
  const DSMapEntry* entry = Find(MakeStringValueFromView(key.data(), key.size()));
  return entry ? std::optional<ztval>(entry->value) : std::nullopt;
}

void CDS_Map::Link(ztval key, ztval value, uint16_t mark) {
  WriteBarrierValue(this, key);
  WriteBarrierValue(this, value);
  table_->Link(new DSMapNode{{key, value, mark}, nullptr, nullptr, nullptr, HashValue(key)});
}

bool CDS_Map::Add(ztval key, ztval value, uint16_t mark) {
  if (Find(key)) return false;
  Link(key, value, mark);
  return true;
}

ztval CDS_Map::Set(ztval key, ztval value) {
  DSMapEntry* entry = Find(key);
  if (!entry) {
    Link(key, value, kDSMarkPlain);
    return value;
  }
  const ztval old = entry->value;
  WriteBarrierValue(this, key);
  WriteBarrierValue(this, value);
  entry->key = key;
  entry->value = value;
  return old;
}

CDS_Map* CDS_Map::SetValue(QXString* key, ztval value) {
  Set(MakeStringValue(key), value);
  return this;
}
CDS_Map* CDS_Map::SetReal(QXString* key, double value) { return SetValue(key, MakeRealValue(value)); }
CDS_Map* CDS_Map::SetString(QXString* key, QXString* value) { return SetValue(key, MakeStringValue(value)); }
CDS_Map* CDS_Map::SetValue(std::string_view key, ztval value) {
  return SetValue(QXString::FromStringView(key.data(), key.size()), value);
}
CDS_Map* CDS_Map::SetReal(std::string_view key, double value) { return SetValue(key, MakeRealValue(value)); }
CDS_Map* CDS_Map::SetString(std::string_view key, std::string_view value) {
  return SetValue(key, MakeStringValueFromView(value.data(), value.size()));
}

bool CDS_Map::Replace(ztval key, ztval value, uint16_t mark) {
  DSMapEntry* entry = Find(key);
  if (!entry) {
    Link(key, value, mark);
    return false;
  }
  WriteBarrierValue(this, value);
  entry->value = value;
  entry->mark = mark;
  return true;
}

void CDS_Map::Delete(ztval key) {
  DSMapEntry* entry = Find(key);
  if (!entry) return;
  DestroyNestedDS(entry->mark, entry->value);
  // A map that owned itself has just been emptied: look again.
  if (DSMapNode* node = table_->Lookup(HashValue(key), key, Epsilon())) table_->Unlink(node);
}

void CDS_Map::Clear() {
  destroying_ = true;
  for (DSMapNode* n = table_->First(); n; n = table_->Next(n)) DestroyNestedDS(n->entry.mark, n->entry.value);
  table_->FreeAll();
  destroying_ = false;
}

void CDS_Map::Assign(const CDS_Map* source) {
  if (source == this) return;
  table_->FreeAll();
  if (!source) return;
  source->ForEach([&](const DSMapEntry& e) { Link(e.key, e.value, kDSMarkPlain); });
}

void CDS_Map::Destroy() {
  Clear();
  destroyed_ = true;
}

const DSMapEntry* CDS_Map::FindFirst() const {
  const DSMapNode* n = table_->First();
  return n ? &n->entry : nullptr;
}

const DSMapEntry* CDS_Map::FindLast() const {
  const DSMapNode* n = table_->Last();
  return n ? &n->entry : nullptr;
}

const DSMapEntry* CDS_Map::NextInOrder(const DSMapEntry* entry) const {
  const DSMapNode* n = table_->Next(NodeOf(entry));
  return n ? &n->entry : nullptr;
}

// Neighbours compare keys by value alone, without the hash, walking in iteration order.
const DSMapEntry* CDS_Map::FindNext(ztval key) const {
  const double epsilon = Epsilon();
  for (const DSMapNode* n = table_->First(); n; n = table_->Next(n)) {
    if (CompareValues(n->entry.key, key, epsilon, 0) == 0) {
      const DSMapNode* next = table_->Next(n);
      return next ? &next->entry : nullptr;
    }
  }
  return nullptr;
}

const DSMapEntry* CDS_Map::FindPrevious(ztval key) const {
  const double epsilon = Epsilon();
  const DSMapNode* before = nullptr;
  for (const DSMapNode* n = table_->First(); n; n = table_->Next(n)) {
    if (CompareValues(n->entry.key, key, epsilon, 0) == 0) return before ? &before->entry : nullptr;
    before = n;
  }
  return nullptr;
}

}  // namespace zt
