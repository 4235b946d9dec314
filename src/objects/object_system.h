// The objects subsystem's start-up, shutdown and registration; its archive readers; alarms.
#pragma once

#include <cstdint>

namespace zt {

// Makes the subsystem's state; ShutdownObjectSystem releases every id-map entry and deletes the objects.
void InitObjectSystem();
void ShutdownObjectSystem();

// Needs a running VM: the "[[ObjectResource]]" and "[[ZTObjectInstance]]" prototypes, the event
// constants (globals and "ZTEvent"), the event and alarm builtins and the instance variable "alarm".
void RegisterObjectBuiltins();
// alarm_get and alarm_set.
void RegisterAlarmBuiltins();
// The VM host hooks: numbers used as instances or objects, values to ids, display texts.
void InstallObjectHostHooks();

// ---- Archives

// Registers the "OBJT" resource chunk and the object component readers ("ZT.Systems.collision",
// "ZT.Systems.spritemanager", "ZT.Systems.physics") with the archive loader; once per process, before any
// archive is read. A component reader that fails logs "Handler failed to parse chunk with ID: {}" at
// level 2 and ends the process with exit code 1.
void RegisterObjectArchiveReaders();

// ---- Post-load and step

// RunObjectPostLoadSteps (object_resource.h) is the objects' post-load hook: the room system appends it
// to the after-load hooks. The room step calls AlarmStep in its phase 1 and advances StepCounter.

// ---- Alarms

int32_t GetAlarm(const int32_t* counters, uint32_t index);
void SetAlarm(int32_t* counters, uint32_t index, int32_t value);
// The per-step alarm pass over the objects of the alarm dispatch lists.
void AlarmStep();

}  // namespace zt
