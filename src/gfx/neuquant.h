// NeuQuantNetwork: the neural-network colour quantiser behind quantised GIF frames, a floating-point
// variant with three reserved colours (black, white and the first sampled pixel) and 253 learning neurons.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zt {

class NeuQuantNetwork {
 public:
  static constexpr int32_t kNetSize = 256;
  static constexpr int32_t kSpecials = 3;
  // Learning steps through the pixels by one of these primes, so the smallest frame it accepts is the
  // last of them: fewer pixels and a step could cover the same few pixels over and over.
  static constexpr int32_t kPrimes[4] = {499, 491, 487, 503};
  static constexpr int32_t kMinPixels = kPrimes[3];

  // Raises "Sample must be 1..30" for a sample factor outside 1-30.
  explicit NeuQuantNetwork(int32_t sample_factor);

  // Copies the pixels (4 bytes each: red, green, blue, alpha; alpha is ignored) and seeds the neurons.
  // Raises "Gif too small" for fewer than kMinPixels pixels.
  void SetUp(const uint8_t* rgba, int32_t pixel_count);
  void Learn();
  // Rounds the neurons into the colour map and sorts it by green, building the green index.
  void Quantise();

  // Position in the sorted colour map of the colour closest to (r, g, b): least sum of the three absolute
  // differences, the first found on ties.
  int32_t Search(int32_t r, int32_t g, int32_t b) const;

  // Colour map entry: blue, green, red and the neuron it came from; valid after Quantise.
  const std::array<int32_t, 4>& ColourAt(int32_t position) const { return colour_map_[position]; }

 private:
  struct Neuron {
    double blue, green, red;
  };

  int32_t Contest(double b, double g, double r);
  void MoveTowards(Neuron& n, double factor, double b, double g, double r) const;
  void MoveNeighbours(int32_t winner, int32_t rad, double factor, double b, double g, double r);
  void BuildIndex();

  static constexpr int32_t kCycles = 100;
  static constexpr int32_t kFirstSampleNeuron = 2;
  static constexpr int32_t kRadiusBiasShift = 6;
  static constexpr int32_t kInitialBiasedRadius = 32 << kRadiusBiasShift;
  static constexpr int32_t kRadiusDecrease = 30;
  static constexpr int32_t kAlphaBiasShift = 10;
  static constexpr int32_t kInitialAlpha = 1 << kAlphaBiasShift;
  static constexpr double kGamma = 1024.0;
  static constexpr double kBeta = 1.0 / 1024.0;
  static constexpr double kBetaGamma = kBeta * kGamma;

  std::array<Neuron, kNetSize> neurons_{};
  std::array<std::array<int32_t, 4>, kNetSize> colour_map_{};
  std::array<int32_t, 256> green_index_{};
  std::array<double, kNetSize> bias_{};
  std::array<double, kNetSize> frequency_{};
  std::vector<uint8_t> pixels_;
  int32_t pixel_count_ = 0;
  int32_t sample_factor_;
};

}  // namespace zt
