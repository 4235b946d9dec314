// The options record and the core's options components.
#include "archive/options_record.h"

#include <optional>
#include <string>
#include <vector>

#include "archive/archive_world.h"
#include "archive/registries.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "timing/game_timer.h"
#include "window/runtime_framework.h"
#include "shell/shell.h"

namespace zt {
namespace {

// Moves the options chunk between its archived form and the runtime's settings. On reading, each
// record in the offset table has its version checked and its flag byte applied, then its component
// list is dispatched through the options component registry to the readers here. Those readers
// ignore the COptionsZT they are handed and store into the framework, OS and timer settings. On
// writing, each script description becomes one record, with component writers found by ID in the
// same registry, so registration must come before either direction. A writer's field order is the
// reader's layout, so the two must change together.
constexpr int32_t kOptionsVersion = 2;
constexpr int64_t kOptionsHeaderSize = 24;  // version, flag byte, 19 bytes not read
constexpr uint8_t kFlagSandboxLifted = 0x20;

// "ZT.Framework" payload: ten int32 fields and the display name's reference.
constexpr int64_t kFrameworkSize = 44;
// Bit n belongs to entry n of kFlagKeys in WriteFrameworkComponent, so a change of order here
// needs the same change there.
enum FrameworkFlag : int32_t {
  kInterpolatePixels = 0x01,
  kUseNewAudio = 0x02,  // not read
  kShowCursor = 0x04,
  kScreenKey = 0x08,
  kFullScreen = 0x10,
  kBorderless = 0x20,
  kSizeable = 0x40,
  kStayOnTop = 0x80,
};

}  // namespace

COptionsZT& COptionsZT::Get() { return GetArchiveWorld().options; }

bool COptionsZT::Read(COptionsZT& options, WADFile& wad, int32_t record) {
  // Only the version is bounds-checked at first, so a record of another version gets the version
  // error even when it is shorter than the 24-byte header.
  wad.CheckInChunk(record, 4, "options record");
  if (wad.Read<int32_t>(record) != kOptionsVersion) RaiseError("any WAD version other than V2 not supported");
  wad.CheckInChunk(record, kOptionsHeaderSize, "options record");
  const uint8_t flags = wad.image().bytes()[static_cast<size_t>(record) + 4];
  // Bit i becomes switch i, replacing the defaults: a flag byte of 0x22 sets switch 1, clears the
  // other four and also lifts the sandbox through bit 5.
  for (int i = 0; i < kSwitchCount; ++i) options.switches_[static_cast<size_t>(i)] = (flags >> i) & 1;
  // Games rely on this, so it is kept; but a player should know the archive asked for it.
  OsSettings& os = GetOsSettings();
  // Assigned rather than or-ed in, so a later record with the bit clear puts both restrictions
  // back.
  os.path_sandbox_lifted = os.source_sandbox_lifted = (flags & kFlagSandboxLifted) != 0;
  if (os.path_sandbox_lifted) {
    log::GetDefaultLogger()->Log(log::Level::Warning,
                                 "Warning: the WAD '{}' turned the file sandbox off: scripts may read and write "
                                 "files anywhere\n",
                                 wad.path());
  }
  wad.ReadComponents(OptionsComponents(), int64_t{record} + kOptionsHeaderSize, &options);
  return true;
}

bool ReadOptionsChunk(WADFile& wad, int32_t payload) {
  const int32_t count = wad.Read<int32_t>(payload);
  if (count < 0) wad.Check(WadError::NegativeCount, payload);
  // The count plus its offsets, so 3 entries need 16 bytes. The product is 64-bit because a count
  // of 1073741824 needs over 4294967296 bytes, which no int32 can hold.
  wad.CheckInChunk(payload, 4 + 4 * int64_t{count}, "options table");
  const WadOffsetTable table = wad.ReadOffsetTable(payload);
  for (int32_t i = 0; i < table.count(); ++i) {
    // A zero offset marks an entry with no record.
    if (table[i] != 0) COptionsZT::Read(COptionsZT::Get(), wad, table[i]);
  }
  return true;
}

bool ReadFrameworkComponent(WADFile& wad, int32_t position, COptionsZT*) {
  const int64_t p = position;
  // This covers the fixed fields up to the speed at p + 40, so the later reads that use no
  // reference need no check of their own.
  wad.CheckInChunk(p, kFrameworkSize, "ZT.Framework component");
  // Everything is read before anything changes, so a damaged name leaves the settings as they were.
  const int32_t flags = wad.Read<int32_t>(p) & 0xFF;
  const WadString display_name = wad.ReadStringRef(p + 16);

  FrameworkOptions& options = GetFrameworkOptions();
  options.interpolate_pixels = (flags & kInterpolatePixels) != 0;
  options.show_cursor = (flags & kShowCursor) != 0;
  options.screen_key = (flags & kScreenKey) != 0;
  options.fullscreen = (flags & kFullScreen) != 0;
  options.borderless = (flags & kBorderless) != 0;
  options.sizeable = (flags & kSizeable) != 0;
  options.stay_on_top = (flags & kStayOnTop) != 0;
  options.draw_colour = wad.Read<uint32_t>(p + 4);
  options.keep_aspect = wad.Read<int32_t>(p + 8) != 0;
  options.window_colour = wad.Read<uint32_t>(p + 12);
  options.display_name = std::string(display_name.text);
  // The four version parts lie at p + 20, 24, 28 and 32, between the name reference and the sleep
  // margin.
  for (int i = 0; i < 4; ++i) options.version[i] = wad.Read<int32_t>(p + 20 + 4 * i);
  SetSleepMargin(wad.Read<int32_t>(p + 36));
  // The speed is unsigned: a stored -1 asks for 4294967295 frames per second.
  const uint32_t game_speed = wad.Read<uint32_t>(p + 40);
  // Without a timer the stored speed is dropped, not kept for a later one.
  if (GameTimer* timer = GetGameTimer()) timer->SetTargetFPS(static_cast<double>(game_speed));
  return true;
}

bool ReadCoreComponent(WADFile& wad, int32_t position, COptionsZT*) {
  wad.CheckInChunk(position, 4, "ZT.Core component");
  const WadString config = wad.ReadStringRef(position);
  // A string that is not present resets the name, so one set by an earlier record does not
  // survive.
  GetOsSettings().configuration_name =
      config.present() ? std::optional<std::string>(config.text) : std::nullopt;
  return true;
}

bool WriteCoreComponent(QXObjectBase* description, WAD& writer) {
  writer.WriteStringRef(RequireString(description->GetOwnValue(InternName("config")))->view());
  return true;
}

bool WriteFrameworkComponent(QXObjectBase* description, WAD& writer) {
  const auto property = [description](const char* key) { return description->Get(InternName(key)); };
  static constexpr const char* kFlagKeys[] = {"interpolatePixels", "useNewAudio", "showCursor", "screenKey",
                                              "fullScreen",        "borderless",  "sizeable",   "stayOnTop"};
  int32_t flags = 0;
  // For example, fullScreen is entry 4 and gives 0x10. useNewAudio is still stored as bit 1,
  // although the reader skips it.
  for (int bit = 0; bit < 8; ++bit) {
    if (ValueToInt32(property(kFlagKeys[bit])) != 0) flags |= 1 << bit;
  }
  writer.WriteInt32(flags);
  // "scale" lands at p + 8, where the reader takes any nonzero value as keep_aspect.
  for (const char* key : {"drawColour", "scale", "windowColour"}) writer.WriteInt32(ValueToInt32(property(key)));
  writer.WriteStringRef(RequireString(property("displayName"))->view());
  // A part that yields no integer is written as 0 instead of being left out, which would shift
  // every field after it.
  for (const char* key : {"versionMajor", "versionMinor", "versionBuild", "versionRevision"}) {
    writer.WriteInt32(ConvertToInt32(property(key), true).value_or(0));
  }
  for (const char* key : {"sleepMargin", "gameSpeed"}) writer.WriteInt32(ValueToInt32(property(key)));
  return true;
}

// Returns true without touching the payload, since false would count as a failed read and end the
// process.
bool ReadEmbeddedImagesComponent(WADFile&, int32_t, COptionsZT*) { return true; }

namespace {

QXObjectBase* DescriptionOrRaise(ztval value) {
  QXObjectBase* description = ValueAsObject(value);
  if (description == nullptr) RaiseError(kExpectedObject);
  return description;
}

// One options record: its header, then its component list, each component found and checked before any
// byte of the record is written.
void WriteOptionsRecord(WAD& writer, QXObjectBase* record) {
  QXArray* list = ValueAsArray(record->Get(InternName("components")));
  if (list == nullptr) RaiseTypeErrorObject(kTypeError);
  struct Component {
    QXObjectBase* description;
    std::string id;
    ComponentWriter write;
  };
  std::vector<Component> components;
  for (uint64_t i = 0; i < list->length(); ++i) {
    // A missing element becomes undefined, which DescriptionOrRaise rejects like any other value
    // that is no object.
    QXObjectBase* description = DescriptionOrRaise(list->TryGetElement(i).value_or(kUndefinedValue));
    std::string id(RequireString(description->Get(InternName("id")))->view());
    const ComponentWriter write = OptionsComponents().FindWriter(id);
    if (write == nullptr) RaiseErrorFormat("wad_write_options - no writer for the options component '%s'", id.c_str());
    components.push_back({description, std::move(id), write});
  }

  writer.WriteInt32(kOptionsVersion);
  // Only the low byte is kept: 290 (0x122) is stored as 0x22.
  const uint8_t flags = static_cast<uint8_t>(ValueToInt32(record->Get(InternName("flags"))));
  writer.WriteBytes(&flags, 1);
  // 19 zero bytes fill the header up to 24, where the reader expects the component list.
  const uint8_t unread[kOptionsHeaderSize - 5] = {};
  writer.WriteBytes(unread, sizeof unread);
  // The size is known only after the last component, so its slot is reserved here and filled at
  // the end.
  const int64_t size = writer.WriteSizeSlot();
  const std::vector<int64_t> slots = writer.WriteOffsetTable(static_cast<int64_t>(components.size()));
  for (size_t i = 0; i < components.size() && i < slots.size(); ++i) {
    writer.FillOffsetSlot(slots[i]);
    // The ID reference goes first because a reader is given the position just after it.
    writer.WriteStringRef(components[i].id);
    components[i].write(components[i].description, writer);
  }
  writer.FillSizeSlot(size);
}

}  // namespace

void WriteOptionsChunk(WAD& writer, QXArray* options_list) {
  writer.BeginChunk("OPTN");
  const std::vector<int64_t> slots = writer.WriteOffsetTable(static_cast<int64_t>(options_list->length()));
  for (size_t i = 0; i < slots.size(); ++i) {
    QXObjectBase* record = DescriptionOrRaise(options_list->TryGetElement(i).value_or(kUndefinedValue));
    writer.FillOffsetSlot(slots[i]);
    WriteOptionsRecord(writer, record);
  }
}

}  // namespace zt
