// What the glTF tests share: the log lines an import writes, and the fixture folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "gfx/gfx.h"
#include "gltf/gltf.h"
#include "scene3d/scene3d.h"

namespace zt::testing {

struct LogLine {
  int32_t level;
  std::string text;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const LogLine& line) {
  return out << "(" << line.level << ") " << line.text;
}

// Collects every line the default logger writes; the sink is added once per process.
class LogLines : public log::Sink {
 public:
  static LogLines& Get() {
    static const std::shared_ptr<LogLines> sink = [] {
      auto made = std::make_shared<LogLines>();
      log::GetDefaultLogger()->AddSink(made);
      return made;
    }();
    return *sink;
  }
  void Log(const log::Message& m) override { lines.push_back({m.level, std::string(m.text, m.length)}); }
  void Flush() override {}
  // The lines since the last call.
  std::vector<LogLine> Take() { return std::exchange(lines, {}); }

  std::vector<LogLine> lines;
};

// Makes the worlds an import reaches in layer order, as the program does, so that they are destroyed in the
// reverse order: pooled meshes free their formats and buffers while the graphics world still holds them.
inline void MakeImportWorlds() {
  MakeGfxWorld();
  MakeScene3DWorld();
  MakeGltfWorld();
}

inline std::string Fixture(const std::string& name) { return std::string(ZT_GLTF_FIXTURES) + "/" + name; }
// A model of the format's own samples, kept in tests/gltf/data.
inline std::string Sample(const std::string& name) { return std::string(ZT_GLTF_SAMPLES) + "/" + name; }

}  // namespace zt::testing
