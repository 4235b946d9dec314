// The NeuQuant quantiser on its own: its argument checks, frames of every size it accepts, and a search
// that finds what a brute-force scan of the colour map finds.
#include "gfx/neuquant.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "core/vm_state.h"

namespace zt {
namespace {

class NeuQuantTest : public ::testing::Test {
 protected:
  void SetUp() override { GCHeap::Create(0); }
  void TearDown() override { GCHeap::Destroy(true); }

  std::string ThrownMessage() {
    QXException* exception = ValueAsQXException(GetVMErrorState().pending_thrown_value);
    return exception ? exception->message()->text() : "<not an error>";
  }

  VMStateScope vm_state_;
};

// Random colours from a few clusters, with some pure black and white.
std::vector<uint8_t> ClusteredPixels(int32_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  const int centres[5][3] = {{220, 40, 30}, {30, 200, 60}, {50, 70, 210}, {0, 0, 0}, {255, 255, 255}};
  std::vector<uint8_t> rgba(static_cast<size_t>(count) * 4);
  for (int32_t i = 0; i < count; ++i) {
    const int* c = centres[rng() % 5];
    for (int k = 0; k < 3; ++k) {
      const int spread = c[0] == c[1] ? 0 : static_cast<int>(rng() % 31) - 15;
      rgba[i * 4 + k] = static_cast<uint8_t>(std::clamp(c[k] + spread, 0, 255));
    }
    rgba[i * 4 + 3] = 255;
  }
  return rgba;
}

TEST_F(NeuQuantTest, SampleFactorOutsideOneToThirtyRaises) {
  for (int32_t factor : {0, 31, -5}) {
    SCOPED_TRACE(factor);
    EXPECT_THROW(NeuQuantNetwork{factor}, ZTScriptException);
    EXPECT_EQ(ThrownMessage(), "Sample must be 1..30");
  }
  EXPECT_NO_THROW(NeuQuantNetwork{1});
  EXPECT_NO_THROW(NeuQuantNetwork{30});
}

// Sizes around the smallest accepted, below a hundred samples (the schedule then steps every sample) and
// multiples of the first step primes (the walk then takes the next prime).
TEST_F(NeuQuantTest, LearnsFramesOfEverySizeItAccepts) {
  for (int32_t count : {502, 503, 1600, 2 * 499, 499 * 491, 3000}) {
    SCOPED_TRACE(count);
    const std::vector<uint8_t> rgba = ClusteredPixels(count, static_cast<uint32_t>(count));
    auto network = std::make_unique<NeuQuantNetwork>(30);
    if (count < 503) {
      EXPECT_THROW(network->SetUp(rgba.data(), count), ZTScriptException);
      EXPECT_EQ(ThrownMessage(), "Gif too small");
      continue;
    }
    network->SetUp(rgba.data(), count);
    network->Learn();
    network->Quantise();
    // Black and white are kept exactly.
    const std::array<int32_t, 4>& black = network->ColourAt(network->Search(0, 0, 0));
    const std::array<int32_t, 4>& white = network->ColourAt(network->Search(255, 255, 255));
    EXPECT_EQ(black[0] + black[1] + black[2], 0);
    EXPECT_EQ(white[0] + white[1] + white[2], 3 * 255);
    // Every cluster has an entry near its centre.
    for (const auto& [r, g, b] : {std::array{220, 40, 30}, std::array{30, 200, 60}, std::array{50, 70, 210}}) {
      const std::array<int32_t, 4>& c = network->ColourAt(network->Search(r, g, b));
      EXPECT_LE(std::abs(c[2] - r) + std::abs(c[1] - g) + std::abs(c[0] - b), 30) << r << "," << g << "," << b;
    }
  }
}

TEST_F(NeuQuantTest, SearchFindsTheNearestEntry) {
  for (int32_t factor : {1, 30}) {
    SCOPED_TRACE(factor);
    const std::vector<uint8_t> rgba = ClusteredPixels(64 * 64, 7);
    auto network = std::make_unique<NeuQuantNetwork>(factor);
    network->SetUp(rgba.data(), 64 * 64);
    network->Learn();
    network->Quantise();
    std::mt19937 rng(11);
    for (int trial = 0; trial < 3000; ++trial) {
      const int r = static_cast<int>(rng() % 256), g = static_cast<int>(rng() % 256), b = static_cast<int>(rng() % 256);
      const auto distance = [&](int32_t k) {
        const std::array<int32_t, 4>& c = network->ColourAt(k);
        return std::abs(c[2] - r) + std::abs(c[1] - g) + std::abs(c[0] - b);
      };
      int nearest = distance(0);
      for (int32_t k = 1; k < 256; ++k) nearest = std::min(nearest, distance(k));
      ASSERT_EQ(distance(network->Search(r, g, b)), nearest) << r << "," << g << "," << b;
    }
  }
}

}  // namespace
}  // namespace zt
