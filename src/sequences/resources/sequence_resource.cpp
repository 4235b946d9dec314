// The sequence resource family.
#include "sequences/resources/sequence_resource.h"

#include "core/script_object.h"
#include "sequences/sequence_world.h"

namespace zt {

QXObjectBase* CSequence::MakeScriptWrapper() {
  QXObjectBase* wrapper = ZTResource::MakeScriptWrapper();
  if (QXObjectBase* prototype = GetSequenceWorld().prototypes.sequence) wrapper->SetPrototype(prototype);
  return wrapper;
}

CSequence* ValueToSequence(ztval v) { return ValueToResourceOf<CSequence>(v); }

CSequence* ResolveSequenceRef(int32_t index) {
  return index < 0 ? nullptr : static_cast<CSequence*>(CSequence::Table().Get(static_cast<uint32_t>(index)));
}

void FreeAllSequences() {
  if (ResourceHandleTable* table = FindResourceTable(CSequence::TableTag())) table->DestroyAll();
}

}  // namespace zt
