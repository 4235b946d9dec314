// Reference-counted natives that scripts can hold (instances, audio buses, GPU boxes...). Native owners
// count references; scripts see the native through a script object made on first use, rooted while the
// count is above 0. A native that nobody counts and whose script object died is deleted by the deferred
// pass at the end of the frame, never while a frame runs.
#pragma once

#include <cstdint>

#include "core/script_object.h"
#include "core/type_tags.h"

namespace zt {

class ZTInstance : public TaggedInherit<ZTInstance, TaggedBase> {
 public:
  static constexpr const char* kTypeName = "ZTInstance";
  static constexpr uint32_t kCountMask = 0x0FFFFFFF;
  static constexpr uint32_t kQueuedBit = 0x10000000;

  // Born queued with count 0: unless an owner counts it this frame, the frame's pass deletes it.
  ZTInstance();
  ~ZTInstance() override = default;

  void AddRef();
  // At count 0 with no script object the native is queued for deletion. A release with no reference
  // left is logged as an error and changes nothing.
  void Release();
  QXObjectBase* GetScriptObject();
  // The script object's finaliser: queues or unroots the native and detaches the two.
  static void OnScriptObjectFinalised(QXObjectBase* object);

  uint32_t ref_count() const { return count_word_ & kCountMask; }
  bool queued() const { return count_word_ & kQueuedBit; }
  QXObjectBase* script_object() const { return script_object_; }
  const char* class_name() const { return class_name_; }
  // The class name scripts see for this native; a static text.
  void set_class_name(const char* name) { class_name_ = name; }
  int32_t id = -1;

 protected:
  virtual QXObjectBase* CreateScriptObject();
  const char* class_name_ = "[[ZTInstance]]";

 private:
  friend void ProcessDeferredInstanceDeletes();
  void Queue();

  uint32_t count_word_;

 protected:
  // A word of the derived class's own, in what would otherwise be padding before the script object.
  uint32_t derived_word_ = 0;

 private:
  QXObjectBase* script_object_ = nullptr;
};

// Releases the native a slot holds, if any, and clears the slot.
void ReleaseRefCountedPtr(ZTInstance** slot);
// The end-of-frame pass: deletes every queued native that is unreferenced and has no script object.
void ProcessDeferredInstanceDeletes();
size_t PendingInstanceDeleteCount();
// Makes room in the pending list for `count` natives about to be made (each is born queued), so that making
// many at once does not grow the list step by step.
void ExpectNewInstances(size_t count);

}  // namespace zt
