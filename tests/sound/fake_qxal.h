// An engine table for the bridge's tests: every call is recorded by name (with its main arguments) and
// returns the code scripted for its name, 0 unless set. A failing call writes "<name> failed\n" as the last
// error, as the engine writes its own text.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "sound/qxal_api.h"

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
  std::string stream_path;  // empty: no asset is streamed
  bool emitter_exists = false;
  uint32_t emitter_mask = 0;
  std::vector<std::pair<int32_t, const void*>> asset_data;  // GroupSetAssetData's (index, pointer)
  void* group_block = nullptr;  // what GroupLoad was handed

  // Records the call and answers its scripted code.
  int32_t Call(const std::string& name, const std::string& args = "");
};

FakeQxal& Fake();
// Installs a fresh fake as the sound world's engine table; the engine's own table is put back by Uninstall.
void InstallFakeQxal();
void UninstallFakeQxal();

}  // namespace zt::testing
