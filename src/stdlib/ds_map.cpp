// The ds_map's table: chains in the iteration order a fixed bucket count gives, over buckets that grow with
// the map, and beside them, once the map holds more than a few entries, an index from the full 32-bit hash
// to the nodes of that hash, which grows with the map so that long chains never slow a lookup.
#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <utility>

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

// The iteration order is fixed by the map's bucket count B: by bucket (hash & (B - 1)), then by insertion. The
// chain keeps that order in P <= B physical buckets, physical bucket p holding the run of buckets whose top
// log2(P) bits are p, each chain sorted by bucket and then by insertion; P starts small and doubles as the map
// grows, so an empty map holds no bucket array and a small one a few buckets, whatever B is. The first
// buckets and the first few nodes share one block made at the first entry (an async event's or a decoded JSON
// object's map is one allocation besides the map); past them the nodes come from the heap and an index on the
// full hash, kept from then on, finds them.
class CHashChain {
 public:
  static CHashChain* MakeAt(void* room, int32_t bucket_count) { return new (room) CHashChain(bucket_count); }
  ~CHashChain() { FreeAll(); }
  CHashChain(const CHashChain&) = delete;
  CHashChain& operator=(const CHashChain&) = delete;

  int32_t count() const { return count_; }
  int32_t bucket_count() const { return static_cast<int32_t>(mask_ + 1); }

  // The first node of the hash, in chain order, whose key compares equal to the key.
  DSMapNode* Lookup(uint32_t hash, ztval key, double epsilon) const {
    if (buckets_ == nullptr) return nullptr;
    if (index_ == nullptr) {
      for (DSMapNode* n = buckets_[Physical(hash)].first; n; n = n->next) {
        if (n->hash == hash && CompareValues(n->entry.key, key, epsilon, 0) == 0) return n;
      }
      return nullptr;
    }
    for (DSMapNode* n = index_[Probe(hash)].head; n; n = n->next_same_hash) {
      if (CompareValues(n->entry.key, key, epsilon, 0) == 0) return n;
    }
    return nullptr;
  }

  // Whether some entry may own a structure (its mark is not plain): set by such an entry, cleared only when
  // the chain empties.
  bool may_own() const { return may_own_; }
  void NoteMark(uint16_t mark) { may_own_ = may_own_ || mark != kDSMarkPlain; }

  // A new node after the last of its bucket.
  void Link(const DSMapEntry& entry, uint32_t hash) {
    if (buckets_ == nullptr) Start();
    NoteMark(entry.mark);
    DSMapNode* node = NewNode();
    node->entry = entry;
    node->hash = hash;
    node->next_same_hash = nullptr;
    const uint32_t passed = Place(node);
    ++count_;
    // More entries than physical buckets, or a walk past the entries of later buckets: the buckets split.
    if (physical_bits_ < bucket_bits_ && (uint32_t(count_) > (1u << physical_bits_) || passed > kMaxPassed)) {
      SplitBuckets();
    }
    if (index_ != nullptr) {
      if (static_cast<size_t>(index_used_ + 1) * 2 > index_size_) GrowIndex(index_size_ * 2);
      IndexNode(node);
    } else if (count_ > kInlineNodes) {
      BuildIndex();
    }
  }

  void Unlink(DSMapNode* node) {
    Bucket& bucket = buckets_[Physical(node->hash)];
    (node->prev ? node->prev->next : bucket.first) = node->next;
    (node->next ? node->next->prev : bucket.last) = node->prev;
    --count_;
    if (index_ != nullptr) {
      size_t i = Probe(node->hash);
      Slot& slot = index_[i];
      DSMapNode* before = nullptr;
      for (DSMapNode* n = slot.head; n != node; n = n->next_same_hash) before = n;
      (before ? before->next_same_hash : slot.head) = node->next_same_hash;
      if (slot.tail == node) slot.tail = before;
      if (!slot.head) EraseSlot(i);
    }
    FreeNode(node);
  }

  DSMapNode* First() const { return FirstFrom(0); }
  DSMapNode* Last() const {
    for (size_t b = physical_count(); b-- > 0;) {
      if (buckets_[b].last) return buckets_[b].last;
    }
    return nullptr;
  }
  DSMapNode* Next(const DSMapNode* node) const { return node->next ? node->next : FirstFrom(Physical(node->hash) + 1); }

  // Every node, the index and the buckets are freed: the chain is as new.
  void FreeAll() {
    if (heap_nodes_ > 0) {
      for (size_t b = 0; b < physical_count(); ++b) {
        for (DSMapNode* n = buckets_[b].first; n;) {
          DSMapNode* next = n->next;
          if (!IsInline(n)) delete n;
          n = next;
        }
      }
    }
    if (buckets_ != nullptr && buckets_ != start_->buckets) delete[] buckets_;
    buckets_ = nullptr;
    start_.reset();
    physical_bits_ = 0;
    delete[] index_;
    index_ = nullptr;
    index_size_ = 0;
    index_used_ = 0;
    count_ = 0;
    inline_used_ = 0;
    free_inline_ = nullptr;
    heap_nodes_ = 0;
    may_own_ = false;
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
  static constexpr int32_t kInlineNodes = 8;
  static constexpr uint32_t kStartBits = 3;  // the block's buckets: 8
  static constexpr uint32_t kMaxPassed = 8;
  struct StartBlock {
    Bucket buckets[size_t{1} << kStartBits];
    DSMapNode nodes[kInlineNodes];
  };

  explicit CHashChain(int32_t bucket_count)
      : mask_(static_cast<uint32_t>(bucket_count - 1)),
        bucket_bits_(static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(bucket_count)))) {}

  size_t physical_count() const { return buckets_ == nullptr ? 0 : size_t{1} << physical_bits_; }
  // The physical bucket of a hash: the top bits of its bucket.
  size_t Physical(uint32_t hash) const { return (hash & mask_) >> (bucket_bits_ - physical_bits_); }

  void Start() {
    start_ = std::make_unique<StartBlock>();
    buckets_ = start_->buckets;
    physical_bits_ = std::min(kStartBits, bucket_bits_);
  }

  bool IsInline(const DSMapNode* node) const {
    return start_ != nullptr && node >= start_->nodes && node < start_->nodes + kInlineNodes;
  }

  // An inline node given back first, then one never used, then one from the heap.
  DSMapNode* NewNode() {
    if (free_inline_) return std::exchange(free_inline_, free_inline_->next);
    if (inline_used_ < kInlineNodes) return start_->nodes + inline_used_++;
    DSMapNode* node = new DSMapNode;
    ++heap_nodes_;
    return node;
  }
  void FreeNode(DSMapNode* node) {
    if (!IsInline(node)) {
      delete node;
      --heap_nodes_;
      return;
    }
    node->next = free_inline_;
    free_inline_ = node;
  }

  // Links the node after the last node of its physical bucket whose bucket is not after its own; the number
  // of nodes of later buckets it passed on the way.
  uint32_t Place(DSMapNode* node) {
    Bucket& bucket = buckets_[Physical(node->hash)];
    const uint32_t home = node->hash & mask_;
    DSMapNode* after = bucket.last;
    uint32_t passed = 0;
    for (; after && (after->hash & mask_) > home; after = after->prev) ++passed;
    node->prev = after;
    node->next = after ? after->next : bucket.first;
    (after ? after->next : bucket.first) = node;
    (node->next ? node->next->prev : bucket.last) = node;
    return passed;
  }

  // Four times the physical buckets (at most the map's bucket count): the nodes, taken in iteration order,
  // join the ends of their new buckets, so each chain stays sorted.
  void SplitBuckets() {
    const uint32_t bits = std::min(bucket_bits_, physical_bits_ + 2);
    Bucket* const split = new Bucket[size_t{1} << bits];
    Bucket* const old = buckets_;
    const size_t old_count = physical_count();
    buckets_ = split;
    physical_bits_ = bits;
    for (size_t b = 0; b < old_count; ++b) {
      for (DSMapNode* n = old[b].first; n;) {
        DSMapNode* const next = n->next;
        Bucket& to = buckets_[Physical(n->hash)];
        n->prev = to.last;
        n->next = nullptr;
        (to.last ? to.last->next : to.first) = n;
        to.last = n;
        n = next;
      }
    }
    if (old != start_->buckets) delete[] old;
  }

  DSMapNode* FirstFrom(size_t b) const {
    for (const size_t count = physical_count(); b < count; ++b) {
      if (buckets_[b].first) return buckets_[b].first;
    }
    return nullptr;
  }

  size_t Home(uint32_t hash) const { return (hash * 0x9E3779B1u) >> index_shift_; }
  // The slot holding the hash, else the empty slot where it would go.
  size_t Probe(uint32_t hash) const {
    const size_t mask = index_size_ - 1;
    size_t i = Home(hash);
    while (index_[i].head && index_[i].head->hash != hash) i = (i + 1) & mask;
    return i;
  }

  // Appends the node to the nodes of its hash.
  void IndexNode(DSMapNode* node) {
    Slot& slot = index_[Probe(node->hash)];
    if (slot.head) {
      slot.tail->next_same_hash = node;
    } else {
      slot.head = node;
      ++index_used_;
    }
    slot.tail = node;
  }

  // The first index, over every node in chain order, so that the nodes of one hash keep that order.
  void BuildIndex() {
    GrowIndex(std::bit_ceil(static_cast<size_t>(count_) * 4));
    for (DSMapNode* n = First(); n; n = Next(n)) {
      n->next_same_hash = nullptr;
      IndexNode(n);
    }
  }

  // Linear probing without tombstones: the run after the hole shifts back over it.
  void EraseSlot(size_t hole) {
    const size_t mask = index_size_ - 1;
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

  void GrowIndex(size_t size) {
    Slot* const old = index_;
    const size_t old_size = index_size_;
    index_ = new Slot[size];
    index_size_ = size;
    index_shift_ = 32 - std::countr_zero(size);
    for (size_t i = 0; i < old_size; ++i) {
      if (old[i].head) index_[Probe(old[i].head->hash)] = old[i];
    }
    delete[] old;
  }

  uint32_t mask_;         // the map's bucket count - 1
  uint32_t bucket_bits_;  // log2 of the bucket count
  uint32_t physical_bits_ = 0;
  int32_t count_ = 0;
  Bucket* buckets_ = nullptr;  // null until the first entry; the start block's or the heap's
  std::unique_ptr<StartBlock> start_;
  Slot* index_ = nullptr;  // made when the map outgrows its inline nodes
  size_t index_size_ = 0;
  int32_t index_used_ = 0;
  int index_shift_ = 28;
  int32_t inline_used_ = 0;
  DSMapNode* free_inline_ = nullptr;  // inline nodes given back, linked through `next`
  int32_t heap_nodes_ = 0;
  bool may_own_ = false;
};

// The chain is placed right after the map object.
static_assert(sizeof(CDS_Map) % alignof(CHashChain) == 0);

namespace {

double Epsilon() { return GetStdlibWorld().ds_epsilon; }

int32_t BucketCount(int32_t hint) {
  if (hint <= 0) return 256;
  return static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(std::clamp(hint, 2, 65536))));
}

const DSMapNode* NodeOf(const DSMapEntry* entry) { return reinterpret_cast<const DSMapNode*>(entry); }

}  // namespace

CDS_Map::CDS_Map(int32_t bucket_count) : table_(CHashChain::MakeAt(this + 1, bucket_count)) {}

CDS_Map::~CDS_Map() {
  if (table_->may_own()) ForEach([](const DSMapEntry& e) { QueueOwned(e.mark, e.value); });
  table_->~CHashChain();
}

CDS_Map* CDS_Map::Make(int32_t bucket_hint) {
  const int32_t buckets = BucketCount(bucket_hint);
  return new (TableRoom{sizeof(CHashChain)}) CDS_Map(buckets);
}

CDS_Map* NewDSMap() { return CDS_Map::Make(0); }
CDS_Map* NewDSMapSized(int32_t bucket_hint) { return CDS_Map::Make(bucket_hint); }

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

void CDS_Map::Link(ztval key, ztval value, uint16_t mark) { LinkHashed(key, value, mark, HashValue(key)); }

void CDS_Map::LinkHashed(ztval key, ztval value, uint16_t mark, uint32_t hash) {
  WriteBarrierValue(this, key);
  WriteBarrierValue(this, value);
  table_->Link({key, value, mark}, hash);
}

bool CDS_Map::Add(ztval key, ztval value, uint16_t mark) {
  const uint32_t hash = HashValue(key);
  if (table_->Lookup(hash, key, Epsilon())) return false;
  LinkHashed(key, value, mark, hash);
  return true;
}

// The key is hashed once, for the lookup and the new entry alike.
ztval CDS_Map::Set(ztval key, ztval value) { return SetHashed(key, HashValue(key), value); }

ztval CDS_Map::SetHashed(ztval key, uint32_t hash, ztval value) {
  DSMapNode* node = table_->Lookup(hash, key, Epsilon());
  if (!node) {
    LinkHashed(key, value, kDSMarkPlain, hash);
    return value;
  }
  DSMapEntry* entry = &node->entry;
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
CDS_Map::PreparedKey CDS_Map::Prepare(QXString* key) {
  const ztval word = MakeStringValue(key);
  return {word, HashValue(word)};
}
CDS_Map* CDS_Map::SetValue(const PreparedKey& key, ztval value) {
  SetHashed(key.key, key.hash, value);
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
  const uint32_t hash = HashValue(key);
  DSMapNode* node = table_->Lookup(hash, key, Epsilon());
  if (!node) {
    LinkHashed(key, value, mark, hash);
    return false;
  }
  WriteBarrierValue(this, value);
  node->entry.value = value;
  node->entry.mark = mark;
  table_->NoteMark(mark);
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
