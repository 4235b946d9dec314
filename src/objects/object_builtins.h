// What the objects subsystem's builtin families share.
#pragma once

#include "objects/object_resource.h"
#include "objects/targets.h"
#include "script/binding.h"

namespace zt {

class CInstance;
class QXObjectBase;

// An object argument, converted with the asset rule (ValueToObjectIndex); the index may name no object.
struct ObjectArg {
  int32_t index;
  CObjectZT* object() const { return ObjectTable::Find(index); }
};
template <>
struct ArgTo<ObjectArg> {
  static ObjectArg Convert(ztval v) { return ObjectArg{ValueToObjectIndex(v)}; }
};

// A target argument: an instance, an object or a special id.
template <>
struct ArgTo<ObjectOrInstanceRef> {
  static ObjectOrInstanceRef Convert(ztval v) { return ValueToObjectOrInstanceRef(v); }
};

// The instance the receiver is, else the TypeError "type error".
CInstance* ReceiverInstance(ztval self);

// The holder of the instance variables' rows: "[[ZTObjectInstance]]", made by kInstancePrototypeFamily.
QXObjectBase* InstancePrototype();

}  // namespace zt
