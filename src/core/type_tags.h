// Type tags: 16-bit class ids in one single-inheritance tree, by which natives that travel inside script
// values identify themselves without the language's run-time type information.
//
// Record 0 is the implicit root. Ids 1-15 are fixed ids, equal to the value kind that the class stands
// for (1 BoxedDouble, 2 String, 3 Object, 7 BoxedInt64, 11 BigInt, 12 BoxedSymbol); every other class gets
// the next id from 16 on, on first use of its GetTypeTag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace zt {

inline constexpr size_t kMaxTypeTags = 1024;

struct TypeTagRecord {
  const TypeTagRecord* parent;  // null for record 0
  uint16_t depth;
  bool has_children;
  const char* name;  // static text, not copied; may repeat a base's name
};

// Registers a tag under `parent`. A non-zero `fixed_id` is used as the id and leaves the counter alone.
// Throws std::length_error when the registry's 1,024 records are used up.
uint16_t RegisterTypeTag(uint16_t parent, const char* name, uint16_t fixed_id = 0);
uint16_t RegisterRootTypeTag(const char* name);
const TypeTagRecord& GetTypeTagRecord(uint16_t id);

// True when `base` is a proper ancestor of `derived` (false for a record and itself).
bool TypeTagIsA(const TypeTagRecord& derived, const TypeTagRecord& base);

// Fast path: equality first; the walk only runs for bases that have children.
inline bool TypeTagMatches(uint16_t tag, uint16_t target) {
  return tag == target || TypeTagIsA(GetTypeTagRecord(tag), GetTypeTagRecord(target));
}

// The root of tagged native classes. The 16-bit tag directly follows the virtual-table pointer, so a
// native's tag can be found from a pointer to that field alone (FromTypeTagField).
class TaggedBase {
 public:
  virtual ~TaggedBase() = default;
  // Deletes the object through its destructor.
  virtual void Free() { delete this; }

  uint16_t type_tag() const { return type_tag_; }
  const uint16_t* type_tag_field() const { return &type_tag_; }
  static TaggedBase* FromTypeTagField(const uint16_t* field) {
    return reinterpret_cast<TaggedBase*>(const_cast<char*>(reinterpret_cast<const char*>(field)) -
                                         sizeof(void*));
  }

 protected:
  uint16_t type_tag_ = 0;
};

// Classes that sit directly under the root (record 0) rather than under a registered tag.
template <class T>
inline constexpr bool kIsTagRoot = std::is_same_v<T, TaggedBase>;

// A class that declares `static constexpr bool kTagUnderRoot = true` registers its tag under the root
// although it derives from a tagged class: its natives are not tag matches of the base.
template <class T>
constexpr bool TagsUnderRoot() {
  if constexpr (requires { T::kTagUnderRoot; }) {
    return T::kTagUnderRoot;
  } else {
    return false;
  }
}

// The mixin through which every tagged class derives: it gives Derived a tag registered under Base's tag,
// named by Derived::kTypeName (inherited from Base when Derived declares none, so the name repeats), with
// fixed id Kind for the value-kind classes. The constructor stamps the object with the tag; the most
// derived class's stamp is the last, so it wins.
template <class Derived, class Base, uint8_t Kind = 0>
class TaggedInherit : public Base {
 public:
  template <class... Args>
  explicit TaggedInherit(Args&&... args) : Base(std::forward<Args>(args)...) {
    this->type_tag_ = GetTypeTag();
  }

  static uint16_t GetTypeTag() {
    static const uint16_t tag = RegisterTypeTag(ParentTag(), Derived::kTypeName, Kind);
    return tag;
  }

 private:
  static uint16_t ParentTag() {
    if constexpr (kIsTagRoot<Base> || TagsUnderRoot<Derived>()) {
      return 0;
    } else {
      return Base::GetTypeTag();
    }
  }
};

}  // namespace zt
