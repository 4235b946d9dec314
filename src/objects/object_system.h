// The objects subsystem's start-up, shutdown and registration; the OBJT record reader; alarms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ztval.h"

namespace zt {

class CInstance;
class CObjectZT;
class WadImage;

// Makes the subsystem's state; ShutdownObjectSystem releases every id-map entry and deletes the objects.
void InitObjectSystem();
void ShutdownObjectSystem();

// Needs a running VM: the "[[ObjectResource]]" and "[[ZTObjectInstance]]" prototypes, the event
// constants (globals and "ZTEvent"), the event and alarm builtins and the instance variable "alarm".
void RegisterObjectBuiltins();
// The VM host hooks: numbers used as instances or objects, values to ids, display texts.
void InstallObjectHostHooks();

// ---- OBJT records

// Maps archive-local record indices to run-time resources, and gives an object its name; supplied by the
// archive loader for the archive being read.
class ObjtArchiveResolver {
 public:
  virtual ~ObjtArchiveResolver() = default;
  // Run-time index of the resource made for a record of this archive's OBJT, SCPT or SPRT chunk; -1
  // for a negative index or one that names no record.
  virtual int32_t ObjectIndex(int32_t local) const = 0;
  virtual int32_t ScriptIndex(int32_t local) const = 0;
  virtual int32_t SpriteIndex(int32_t local) const = 0;
  // Stores the name and, when it is not empty and the global object has no own property of that name,
  // defines a global holding the object's handle.
  virtual void RegisterName(std::string_view name, CObjectZT* object);
};

// Reads one OBJT record into the object. Damage (a field outside the image, a bad string) answers its
// text and leaves the object partly filled; a component handler that fails answers
// "Handler failed to parse chunk with ID: {}" with the component ID.
std::optional<std::string> ReadObjtRecord(const WadImage& image, int32_t record, CObjectZT* object,
                                          ObjtArchiveResolver& resolver);

// ---- Alarms

int32_t GetAlarm(const int32_t* counters, uint32_t index);
void SetAlarm(int32_t* counters, uint32_t index, int32_t value);
// The per-step alarm pass over the objects of the alarm dispatch lists.
void AlarmStep();

}  // namespace zt
