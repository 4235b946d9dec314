// A fixture for the effect tests: the room runtime with a room entered (layers 5 "Back" and 6 "Front"), the
// effect families registered, and the log lines each test wrote with their levels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/shader_resource.h"
#include "core/log.h"
#include "layer_effects/layer_effect_defs.h"
#include "layer_effects/layer_effect_instance.h"
#include "layer_effects/layer_effects.h"
#include "layer_effects/layer_effects_world.h"
#include "gfx/shader_program.h"
#include "rooms/rooms_test_support.h"
#include "support/builtin_calls.h"

namespace zt::testing_support {

class EffectLogLines : public log::Sink {
 public:
  void Log(const log::Message& m) override { lines.push_back({static_cast<int32_t>(m.level), std::string(m.text, m.length)}); }
  void Flush() override {}
  // How many lines of that level contain the text.
  int Count(int32_t level, const std::string& text) const {
    int n = 0;
    for (const auto& [l, line] : lines) n += l == level && line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  std::vector<std::pair<int32_t, std::string>> lines;
};

class EffectsTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    static const std::shared_ptr<EffectLogLines> sink = [] {
      auto made = std::make_shared<EffectLogLines>();
      log::GetDefaultLogger()->AddSink(made);
      return made;
    }();
    log_lines_ = sink.get();
    log_lines_->lines.clear();
    threshold_ = log::GetDefaultLogger()->threshold();
    log::GetDefaultLogger()->set_threshold(5);
    RegisterRoomReadersOnce();
    static const bool registered = (RegisterBuiltinFamily(kWadWriteEffectFamily), true);
    (void)registered;
    SetUpEffects();
    // The effect world lives as long as the process; each test starts with an empty pool at step 0.
    GetEffectsWorld().temp_surfaces.clear();
    GetEffectsWorld().effectStep = 0;
    RegisterBuiltinFamily(kFxBuiltinsFamily);
    room_ = NewRoom();
    CLayerManager::SetLayerName(Layer(room_, 5, 100), "Back");
    CLayerManager::SetLayerName(Layer(room_, 6, 0), "Front");
  }
  void TearDown() override {
    log::GetDefaultLogger()->set_threshold(threshold_);
    RoomsTest::TearDown();
  }

  static ztval N(double v) { return MakeRealValue(v); }
  static ztval S(const char* text) { return MakeStringValue(QXString::FromStdString(text)); }
  static ztval Call(const char* name, std::vector<ztval> args = {}) {
    return testing::CallBuiltinOrFail(name, std::move(args));
  }
  static std::string Throws(const char* name, std::vector<ztval> args = {}) {
    return testing::ThrownBy(name, std::move(args)).value_or("(returned)");
  }
  // A shader resource of that name without code whose fragment stage's zt_Global block has these members (one
  // 16-byte slot each, handles 1000 on in order) and these samplers (slots 0 on).
  static ShaderProgram* AddShader(const char* name, std::vector<std::string> members = {},
                                  std::vector<std::string> samplers = {}) {
    ShaderReflection fragment;
    fragment.blocks.push_back({"zt_Global", 0, 3, 0, static_cast<uint32_t>(16 * std::max<size_t>(members.size(), 1))});
    for (size_t i = 0; i < members.size(); ++i) {
      UniformMemberInfo member;
      member.name = members[i];
      member.offset = static_cast<uint32_t>(16 * i);
      fragment.members.push_back(member);
    }
    for (size_t i = 0; i < samplers.size(); ++i) fragment.samplers.push_back({samplers[i], 0, static_cast<uint32_t>(i)});
    fragment.blockCount = 1;
    fragment.memberCount = static_cast<uint32_t>(fragment.members.size());
    fragment.samplerCount = static_cast<uint32_t>(fragment.samplers.size());
    auto* shader = static_cast<CShaderZT*>(CShaderZT::Create());
    shader->SetName(name);
    shader->program = SetShaderResourceProgram(
        shader->index(), CreateShaderProgram(nullptr, name, 0, kShaderFormatWGSL, nullptr, name, 0, kShaderFormatWGSL,
                                             ShaderReflection{}, fragment));
    return shader->program;
  }
  // A filter definition of that name with its shader "<name>_shader", from the JSON list of parameters.
  static CEffectDefZT* AddFilter(const std::string& name, const std::string& parameters,
                                 std::vector<std::string> members = {}, std::vector<std::string> samplers = {}) {
    CEffectDefZT* d = NewEffectDef();
    CEffectDefZT::ParseDefinition(d, R"({"name": ")" + name + R"(", "type": "filter", "parameters": [)" + parameters + "]}");
    AddShader((name + "_shader").c_str(), std::move(members), std::move(samplers));
    return d;
  }
  static LayerEffectSlot* Slot(CRoomZT* room, int32_t id) {
    return AsLayerImpl(CLayerManager::GetLayerFromID(room, id))->GetEffectSlot();
  }

  CRoomZT* room_ = nullptr;
  EffectLogLines* log_lines_ = nullptr;

 private:
  int32_t threshold_ = 4;
};

}  // namespace zt::testing_support
