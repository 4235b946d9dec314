// An engine table for the bridge's tests: every call is recorded by name (with its main arguments) and
// returns the code scripted for its name, 0 unless set. A failing call writes "<name> failed\n" as the last
// error, as the engine writes its own text.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audio_script/qxal_api.h"

namespace zt::testing {

struct FakeQxal {
  std::vector<std::string> calls;
  std::map<std::string, int32_t> codes;
  std::string last_error = "none\n";
  std::vector<SoundPlayParams> plays;
  int32_t next_instance = 400001;
  int32_t next_asset = 0;
  int32_t next_group = 0;
  std::deque<QXALEndedSound> ended;
  std::deque<int32_t> loaded;
  std::deque<void*> released;
  std::map<int32_t, int32_t> group_states;
  int32_t group_count = 2;
  bool device_fallback = false;  // what DeviceIsFallback answers
  std::string stream_path;  // empty: no asset is streamed
  bool emitter_exists = false;
  uint32_t emitter_mask = 0;
  std::vector<std::pair<int32_t, const void*>> asset_data;  // GroupSetAssetData's (index, pointer)
  void* group_block = nullptr;  // what GroupLoad was handed
  const QXALThreadHooks* thread_hooks = nullptr;  // what SetThreadFunctions was handed

  // Sounds made at run time: buffer sounds (id 100000 + slot) with the user value they carry, queues
  // (200000 + slot) with their regions' user values, and the notices waiting to be taken.
  std::map<int32_t, int32_t> buffer_sounds;
  std::map<int32_t, std::deque<int32_t>> queues;
  std::set<int32_t> silent_queues;  // made without notify: the engine reports none of their regions
  std::vector<SoundQueueNotice> notices;
  std::map<std::string, int32_t> streams;  // path -> id
  std::vector<int32_t> stream_compressed;  // the flag of every StreamCreate, in order

  // Capture: the device names, the open handles with the bytes waiting on each.
  std::vector<std::string> devices = {"Fake microphone"};
  std::map<uint32_t, std::vector<uint8_t>> inputs;
  std::map<uint32_t, int32_t> input_device;

  // Sync groups: slot -> state (0 stopped, 1 playing, 2 paused) and track count.
  struct SyncGroup {
    int32_t state = 0;
    int32_t tracks = 0;
  };
  std::map<int32_t, SyncGroup> sync_groups;

  // Emitters and the listener as the engine keeps them.
  struct Emitter {
    bool active = false;
    float position[3] = {};
    float velocity[3] = {};
    float gain = 1.0f;
    float pitch = 1.0f;
    uint32_t mask = 1;
    int32_t bus = 0;
  };
  std::vector<Emitter> emitters;
  uint32_t engine_listener_mask = 1;
  uint32_t falloff_model = 0;
  SoundListenerData listener = {{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0}};
  int32_t output_rate = 48000;

  // Buses (handle -> gain, bypass, eight effect slots) and effects (id -> kind and parameters).
  struct Bus {
    double bypass = 0.0;
    float gain = 1.0f;
    int32_t slots[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  };
  std::map<int32_t, Bus> buses = {{0, Bus{}}};
  struct Effect {
    int32_t kind = -1;
    std::vector<double> params;
    std::map<int32_t, int32_t> sub_effects;  // slot -> effect
  };
  std::map<int32_t, Effect> effects;
  int32_t next_effect = 1;

  // Records the call and answers its scripted code.
  int32_t Call(const std::string& name, const std::string& args = "");
};

FakeQxal& Fake();
// Installs a fresh fake as the sound world's engine table; the engine's own table is put back by Uninstall.
void InstallFakeQxal();
// The fake's table, for a suite that records some of the engine's calls itself: it installs a copy with those
// entries replaced (the copy must outlive the install).
const QxalApi& FakeQxalApi();
void InstallFakeQxal(const QxalApi& table);
void UninstallFakeQxal();

}  // namespace zt::testing
