// Targets: the reference bindings convert "an instance, an object, or a special id" into, and the
// iteration over the instances a target denotes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/ztval.h"

namespace zt {

class CInstance;
class CObjectZT;

// Special ids.
inline constexpr int32_t kSelfId = -1;
inline constexpr int32_t kOtherId = -2;
inline constexpr int32_t kAllId = -3;
inline constexpr int32_t kNooneId = -4;
inline constexpr int32_t kGlobalId = -5;

// -7..-1, -14 and -15 are special ids; every other number is not.
std::optional<int32_t> AsSpecialInstanceId(int32_t id);

struct ObjectOrInstanceRef {
  enum Kind : int32_t { kObject = 0, kInstance = 1, kSpecial = 2 };
  int32_t kind = kSpecial;
  int32_t value = kNooneId;

  static ObjectOrInstanceRef FromObject(const CObjectZT* object);
  static ObjectOrInstanceRef FromInstance(const CInstance* instance);
  bool IsObject() const { return kind == kObject; }
  bool IsInstance() const { return kind == kInstance; }
  int32_t GetObjectIndex() const { return IsObject() ? value : -1; }
  int32_t GetInstanceId() const { return IsInstance() ? value : -1; }
  std::optional<int32_t> GetObjectIndexIfObject() const {
    return IsObject() ? std::optional<int32_t>(value) : std::nullopt;
  }
  // Kind 0: the table's object; kind 1: the object of the live instance with that id; else null.
  CObjectZT* GetObject() const;
  CInstance* FirstLiveInstance() const;
  ztval ToValue() const;
  friend bool operator==(const ObjectOrInstanceRef&, const ObjectOrInstanceRef&) = default;
};
static_assert(sizeof(ObjectOrInstanceRef) == 8);

struct CoercedRef {
  ObjectOrInstanceRef ref;
  bool ok;
};
// Instances, undefined (noone), object references and special ids; lenient answers ok = false where
// strict raises.
CoercedRef CoerceToObjectOrInstanceRef(ztval v, bool lenient);
ObjectOrInstanceRef ValueToObjectOrInstanceRef(ztval v);
// The instance a value denotes; raises "could not coerce to instance" when there is none.
CInstance* ValueToCInstance(ztval v);

// Protocol: Init; then { instance = Current(); stop at null; use it; Next(); }. Events may run between
// Current and Next: every phase keeps indices and takes its end at entry, so lists that grow meanwhile
// stay valid and their new entries are not visited.
class TargetIterator {
 public:
  enum class Phase : uint8_t { All, Single, ObjectList, ActivatedThisStep, DeactivatedList, Finished };

  void Init(const ObjectOrInstanceRef& target, ztval self, ztval other, bool include_deactivated);
  CInstance* Current();
  void Next();

  Phase phase() const { return phase_; }
  // The one value a single-valued target denotes (the global object for -5), or undefined.
  ztval single_value() const { return single_value_; }

 private:
  void EnterDeactivatedList();

  size_t object_cursor_ = 0, object_end_ = 0;
  size_t all_cursor_ = 0, all_end_ = 0;
  size_t deactivated_cursor_ = 0, deactivated_end_ = 0;
  CObjectZT* object_ = nullptr;
  ztval single_value_ = kUndefinedValue;
  ObjectOrInstanceRef target_;
  Phase phase_ = Phase::Finished;
  int32_t position_ = 0;
  bool include_deactivated_ = false;
};

}  // namespace zt
