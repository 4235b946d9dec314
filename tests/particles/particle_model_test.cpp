// The update, emission and spawning against particle_model.py: each scenario's builtin calls run here and
// in the model (numpy float32 over the WELL512a oracle), and every particle must match after each check.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "particle_test_support.h"

namespace zt {
namespace {

using testing_support::ParticlesTest;

struct Case {
  std::string name;
  uint32_t seed = 0;
  std::vector<std::string> lines;
};

std::vector<Case> ReadCases() {
  std::ifstream in(ZT_PARTICLE_CASES);
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string head;
    words >> head;
    if (head == "case") {
      cases.emplace_back();
      words >> cases.back().name >> cases.back().seed;
    } else if (head != "end" && !cases.empty()) {
      cases.back().lines.push_back(line);
    }
  }
  return cases;
}

class ParticleModelTest : public ParticlesTest {
 protected:
  ztval Arg(const std::string& word) { return word[0] == '$' ? values_.at(word.substr(1)) : N(std::stod(word)); }

  // The particles of the system in emitter order, as the model lists them.
  static std::vector<SParticle> Particles(RParticleSystem* system) {
    std::vector<SParticle> all;
    for (const SEmitter* e : system->emitters) all.insert(all.end(), e->particles.begin(), e->particles.end());
    return all;
  }

  void Run(const Case& c) {
    GetSharedRandom().SetSeedLegacy(c.seed);
    std::string expected_error;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      std::istringstream words(c.lines[i]);
      std::string head;
      words >> head;
      SCOPED_TRACE(c.lines[i]);
      if (head == "call") {
        std::string into, name, word;
        words >> into >> name;
        std::vector<ztval> args;
        while (words >> word) args.push_back(Arg(word));
        const ztval result = Call(name.c_str(), args);
        if (into != "-") values_[into] = result;
      } else if (head == "error") {
        expected_error = c.lines[i].substr(6);
      } else if (head == "update") {
        std::string system;
        words >> system;
        const auto thrown = testing::ThrownBy("part_system_update", {Arg(system)});
        EXPECT_EQ(thrown.value_or(""), expected_error);
        expected_error.clear();
      } else if (head == "check") {
        std::string system;
        size_t count = 0;
        words >> system >> count;
        const std::vector<SParticle> got = Particles(System(Arg(system)));
        ASSERT_EQ(got.size(), count);
        for (size_t k = 0; k < count; ++k) Compare(got[k], c.lines[++i], k);
      }
    }
  }

  static void Compare(const SParticle& p, const std::string& line, size_t index) {
    std::istringstream words(line);
    double x, y, speed, direction, angle, alpha, size_x, size_y;
    int64_t colour;
    int32_t age, lifetime;
    words >> x >> y >> speed >> direction >> angle >> colour >> alpha >> size_x >> size_y >> age >> lifetime;
    SCOPED_TRACE("particle " + std::to_string(index));
    // Within 1e-4, relative to the size of values beyond 1; a position relative to the point's distance
    // from the origin, so that a coordinate crossing 0 far out keeps the rounding it gathered on the way.
    auto near = [](double got, double want) { return std::fabs(got - want) <= 1e-4 * std::max(1.0, std::fabs(want)); };
    const double reach = std::max({1.0, std::fabs(x), std::fabs(y)});
    auto near_point = [reach](double got, double want) { return std::fabs(got - want) <= 1e-4 * reach; };
    EXPECT_PRED2(near_point, p.x, x);
    EXPECT_PRED2(near_point, p.y, y);
    EXPECT_PRED2(near, p.Speed(), speed);
    EXPECT_PRED2(near, p.Direction(), direction);
    EXPECT_PRED2(near, p.angle, angle);
    EXPECT_EQ(p.colour, colour);
    EXPECT_PRED2(near, p.alpha, alpha);
    EXPECT_PRED2(near, p.size_x, size_x);
    EXPECT_PRED2(near, p.size_y, size_y);
    EXPECT_EQ(p.age, age);
    EXPECT_EQ(p.lifetime, lifetime);
  }

  std::map<std::string, ztval> values_;
};

TEST_F(ParticleModelTest, EveryScenarioMatchesTheModel) {
  const std::vector<Case> cases = ReadCases();
  ASSERT_GE(cases.size(), 8u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    values_.clear();
    Run(c);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace zt
