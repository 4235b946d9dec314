// NeuQuantNetwork: learning by sampling the frame, then a colour map sorted by green with an index that
// lets the search walk outwards from the right green and stop early.
#include "gfx/neuquant.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/script_errors.h"

namespace zt {

NeuQuantNetwork::NeuQuantNetwork(int32_t sample_factor) : sample_factor_(sample_factor) {
  if (sample_factor < 1 || sample_factor > 30) RaiseError("Sample must be 1..30");
}

void NeuQuantNetwork::SetUp(const uint8_t* rgba, int32_t pixel_count) {
  if (pixel_count < kMinPixels) RaiseError("Gif too small");
  pixel_count_ = pixel_count;
  pixels_.assign(rgba, rgba + static_cast<size_t>(pixel_count) * 4);
  neurons_[0] = {0, 0, 0};
  neurons_[1] = {255, 255, 255};
  for (int32_t i = kSpecials; i < kNetSize; ++i) {
    const double level = (i - kSpecials) * 255.0 / (kNetSize - kSpecials);
    neurons_[i] = {level, level, level};
  }
  frequency_.fill(1.0 / kNetSize);
  bias_.fill(0.0);
}

// The learning neuron closest to the colour after bias (the winner), which also makes the closest neuron
// without bias a little more frequent and less biased.
int32_t NeuQuantNetwork::Contest(double b, double g, double r) {
  double best_distance = std::numeric_limits<float>::max();
  double best_biased_distance = best_distance;
  int32_t best = kSpecials;
  int32_t best_biased = kSpecials;
  for (int32_t i = kSpecials; i < kNetSize; ++i) {
    const Neuron& n = neurons_[i];
    const double distance = std::fabs(n.blue - b) + std::fabs(n.green - g) + std::fabs(n.red - r);
    if (distance < best_distance) best_distance = distance, best = i;
    const double biased = distance - bias_[i];
    if (biased < best_biased_distance) best_biased_distance = biased, best_biased = i;
    frequency_[i] -= kBeta * frequency_[i];
    bias_[i] += kBetaGamma * frequency_[i];
  }
  frequency_[best] += kBeta;
  bias_[best] -= kBetaGamma;
  return best_biased;
}

void NeuQuantNetwork::MoveTowards(Neuron& n, double factor, double b, double g, double r) const {
  n.blue -= factor * (n.blue - b);
  n.green -= factor * (n.green - g);
  n.red -= factor * (n.red - r);
}

// Neighbours at distance q + 1 on both sides move by (rad² − q²) / rad² of the winner's factor; the
// reserved neurons never move this way.
void NeuQuantNetwork::MoveNeighbours(int32_t winner, int32_t rad, double factor, double b, double g, double r) {
  const int32_t low = std::max(winner - rad, kSpecials - 1);
  const int32_t high = std::min(winner + rad, kNetSize);
  const int32_t rad_squared = rad * rad;
  int32_t up = winner + 1;
  int32_t down = winner - 1;
  for (int32_t q = 0; up < high || down > low; ++q) {
    const double a = static_cast<double>(rad_squared - q * q) * factor / rad_squared;
    if (up < high) MoveTowards(neurons_[up++], a, b, g, r);
    if (down > low) MoveTowards(neurons_[down--], a, b, g, r);
  }
}

void NeuQuantNetwork::Learn() {
  const int32_t n = pixel_count_;
  const int32_t samples = n / sample_factor_;
  // Below 100 samples the schedule steps after every sample instead of dividing by zero.
  const int32_t delta = std::max(samples / kCycles, 1);
  const int32_t alpha_decrease = 30 + (sample_factor_ - 1) / 3;
  int32_t alpha = kInitialAlpha;
  int32_t radius = kInitialBiasedRadius;
  int32_t rad = radius >> kRadiusBiasShift;
  if (rad < 2) rad = 0;

  int32_t step = kPrimes[3];
  for (int32_t k = 0; k < 3; ++k) {
    if (n % kPrimes[k] != 0) {
      step = kPrimes[k];
      break;
    }
  }

  int32_t position = 0;
  for (int32_t i = 0; i < samples;) {
    const uint8_t* p = &pixels_[static_cast<size_t>(position) * 4];
    const double r = p[0], g = p[1], b = p[2];
    if (i == 0) neurons_[kFirstSampleNeuron] = {b, g, r};

    bool special = false;
    for (int32_t k = 0; k < kSpecials; ++k) {
      const Neuron& s = neurons_[k];
      special = special || (s.blue == b && s.green == g && s.red == r);
    }
    if (!special) {
      const int32_t winner = Contest(b, g, r);
      const double factor = static_cast<double>(alpha) / kInitialAlpha;
      MoveTowards(neurons_[winner], factor, b, g, r);
      if (rad > 0) MoveNeighbours(winner, rad, factor, b, g, r);
    }

    position = static_cast<int32_t>((int64_t{position} + step) % n);
    ++i;
    if (i % delta == 0) {
      radius -= radius / kRadiusDecrease;
      rad = radius >> kRadiusBiasShift;
      if (rad < 2) rad = 0;
      alpha -= alpha / alpha_decrease;
    }
  }
}

void NeuQuantNetwork::Quantise() {
  const auto component = [](double c) { return std::clamp(static_cast<int32_t>(c + 0.5), 0, 255); };
  for (int32_t i = 0; i < kNetSize; ++i) {
    const Neuron& n = neurons_[i];
    colour_map_[i] = {component(n.blue), component(n.green), component(n.red), i};
  }
  BuildIndex();
}

// Selection sort by green (the first of equal greens moves first); green_index_[g] is the middle of the
// run with green g, or the first position of a larger green when no entry has g.
void NeuQuantNetwork::BuildIndex() {
  int32_t previous = 0;
  int32_t start = 0;
  for (int32_t p = 0; p < kNetSize; ++p) {
    int32_t smallest = p;
    for (int32_t j = p + 1; j < kNetSize; ++j) {
      if (colour_map_[j][1] < colour_map_[smallest][1]) smallest = j;
    }
    std::swap(colour_map_[p], colour_map_[smallest]);
    const int32_t green = colour_map_[p][1];
    if (green != previous) {
      green_index_[previous] = (start + p) / 2;
      for (int32_t j = previous + 1; j < green; ++j) green_index_[j] = p;
      previous = green;
      start = p;
    }
  }
  green_index_[previous] = (start + kNetSize - 1) / 2;
  for (int32_t j = previous + 1; j < 256; ++j) green_index_[j] = kNetSize - 1;
}

// Fast path: the green difference alone bounds the distance, so each walk stops once it reaches the best.
int32_t NeuQuantNetwork::Search(int32_t r, int32_t g, int32_t b) const {
  int32_t best_distance = 1000;
  int32_t best = kNetSize - 1;
  int32_t up = green_index_[std::clamp(g, 0, 255)];
  int32_t down = up - 1;
  const auto consider = [&](int32_t position, int32_t green_distance) {
    const std::array<int32_t, 4>& c = colour_map_[position];
    int32_t distance = std::abs(green_distance) + std::abs(c[0] - b);
    if (distance >= best_distance) return;
    distance += std::abs(c[2] - r);
    if (distance < best_distance) best_distance = distance, best = position;
  };
  while (up < kNetSize || down >= 0) {
    if (up < kNetSize) {
      const int32_t green_distance = colour_map_[up][1] - g;
      if (green_distance >= best_distance) {
        up = kNetSize;
      } else {
        consider(up++, green_distance);
      }
    }
    if (down >= 0) {
      const int32_t green_distance = g - colour_map_[down][1];
      if (green_distance >= best_distance) {
        down = -1;
      } else {
        consider(down--, green_distance);
      }
    }
  }
  return best;
}

}  // namespace zt
