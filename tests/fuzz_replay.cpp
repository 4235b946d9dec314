// The driver of a fuzz target in builds without libFuzzer: every corpus input runs through the target, then a
// fixed series of mutations of them, under the build's sanitizers. The series depends only on the inputs and
// -seed, so a failure is found again with the same arguments; the input that failed is written beside the
// working directory's other files as fuzz-failure-<index> and its index printed.
//
//   <target> [-runs=N] [-seed=S] [-only=K] [-dict=FILE] [other libFuzzer flags, ignored] FILE_OR_FOLDER...
#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" [[gnu::weak]] int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Bytes = std::vector<uint8_t>;

struct Options {
  long runs = 2000;
  uint64_t seed = 1;
  long only = -1;
  std::vector<std::filesystem::path> inputs;
  std::filesystem::path dict;
};

// xorshift64*: small, fast and the same on every machine.
struct Random {
  uint64_t state;
  uint64_t Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1DULL;
  }
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
};

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Tokens of a libFuzzer dictionary: lines `name="text"` or `"text"`, with \\, \" and \xNN escapes.
std::vector<Bytes> ReadDictionary(const std::filesystem::path& path) {
  std::vector<Bytes> tokens;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t open = line.find('"');
    const size_t close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    Bytes token;
    for (size_t i = open + 1; i < close; ++i) {
      if (line[i] == '\\' && i + 1 < close) {
        if (line[i + 1] == 'x' && i + 3 < close) {
          token.push_back(static_cast<uint8_t>(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
          i += 3;
        } else {
          token.push_back(static_cast<uint8_t>(line[++i]));
        }
      } else {
        token.push_back(static_cast<uint8_t>(line[i]));
      }
    }
    if (!token.empty()) tokens.push_back(std::move(token));
  }
  return tokens;
}

// One random edit of `data`: bit flips, interesting bytes and words, insertions, erasures, copies within the
// input, splices with another corpus input and dictionary tokens.
void Mutate(Bytes& data, const std::vector<Bytes>& corpus, const std::vector<Bytes>& dict, Random& rng) {
  static constexpr uint32_t kWords[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000u,
                                        0xFFFFFFFFu};
  const size_t size = data.size();
  switch (rng.Below(8)) {
    case 0:
      if (size) data[rng.Below(size)] ^= static_cast<uint8_t>(1u << rng.Below(8));
      break;
    case 1:
      if (size) data[rng.Below(size)] = static_cast<uint8_t>(kWords[rng.Below(std::size(kWords))]);
      break;
    case 2:
      if (size >= 4) {
        const size_t at = rng.Below(size - 3);
        uint32_t word = kWords[rng.Below(std::size(kWords))];
        if (rng.Below(2)) word = static_cast<uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                                                       uint32_t(data[at + 3]) << 24) + uint32_t(rng.Below(33)) - 16;
        for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(word >> (8 * i));
      }
      break;
    case 3:
      data.insert(data.begin() + static_cast<ptrdiff_t>(rng.Below(size + 1)), rng.Below(8) + 1,
                  static_cast<uint8_t>(rng.Next()));
      break;
    case 4:
      if (size) {
        const size_t at = rng.Below(size);
        const size_t count = std::min(size - at, rng.Below(64) + 1);
        data.erase(data.begin() + static_cast<ptrdiff_t>(at), data.begin() + static_cast<ptrdiff_t>(at + count));
      }
      break;
    case 5:
      if (size) {
        const size_t from = rng.Below(size);
        const size_t count = std::min(size - from, rng.Below(128) + 1);
        const Bytes chunk(data.begin() + static_cast<ptrdiff_t>(from),
                          data.begin() + static_cast<ptrdiff_t>(from + count));
        const size_t to = rng.Below(size);
        std::copy_n(chunk.begin(), std::min(count, size - to), data.begin() + static_cast<ptrdiff_t>(to));
      }
      break;
    case 6:
      if (!corpus.empty()) {
        const Bytes& other = corpus[rng.Below(corpus.size())];
        const size_t keep = rng.Below(size + 1);
        const size_t from = rng.Below(other.size() + 1);
        data.resize(keep);
        data.insert(data.end(), other.begin() + static_cast<ptrdiff_t>(from), other.end());
      }
      break;
    default:
      if (!dict.empty()) {
        const Bytes& token = dict[rng.Below(dict.size())];
        const size_t at = rng.Below(size + 1);
        if (rng.Below(2) && at + token.size() <= size) {
          std::copy(token.begin(), token.end(), data.begin() + static_cast<ptrdiff_t>(at));
        } else {
          data.insert(data.begin() + static_cast<ptrdiff_t>(at), token.begin(), token.end());
        }
      }
      break;
  }
}

// What the sanitizer's death callback writes: the input being run.
struct Current {
  const Bytes* data = nullptr;
  long index = -1;
};
Current* g_current = nullptr;

void WriteFailure() {
  if (g_current == nullptr || g_current->data == nullptr) return;
  const std::string name = "fuzz-failure-" + std::to_string(g_current->index);
  if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
    std::fwrite(g_current->data->data(), 1, g_current->data->size(), f);
    std::fclose(f);
  }
  std::fprintf(stderr, "fuzz replay: input %ld failed; written to %s (run again with -only=%ld)\n",
               g_current->index, name.c_str(), g_current->index);
}

bool Flag(std::string_view arg, std::string_view name, std::string& value) {
  if (!arg.starts_with(name)) return false;
  value = std::string(arg.substr(name.size()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string value;
    if (Flag(arg, "-runs=", value)) {
      options.runs = std::stol(value);
    } else if (Flag(arg, "-seed=", value)) {
      options.seed = std::stoull(value);
    } else if (Flag(arg, "-only=", value)) {
      options.only = std::stol(value);
    } else if (Flag(arg, "-dict=", value)) {
      options.dict = value;
    } else if (!arg.starts_with("-")) {
      options.inputs.emplace_back(arg);
    }
  }
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);

  // The corpus: files named directly, and the files directly inside folders, in name order.
  std::vector<std::filesystem::path> files;
  for (const auto& input : options.inputs) {
    if (std::filesystem::is_directory(input)) {
      std::vector<std::filesystem::path> inside;
      for (const auto& entry : std::filesystem::directory_iterator(input)) {
        if (entry.is_regular_file()) inside.push_back(entry.path());
      }
      std::sort(inside.begin(), inside.end());
      files.insert(files.end(), inside.begin(), inside.end());
    } else if (std::filesystem::is_regular_file(input)) {
      files.push_back(input);
    } else {
      std::fprintf(stderr, "fuzz replay: %s is not a file or folder\n", input.c_str());
      return 2;
    }
  }
  std::vector<Bytes> corpus;
  for (const auto& file : files) corpus.push_back(ReadFile(file));
  const std::vector<Bytes> dict = options.dict.empty() ? std::vector<Bytes>{} : ReadDictionary(options.dict);

  Current current;
  g_current = &current;
  __sanitizer_set_death_callback(WriteFailure);
  auto run = [&](const Bytes& data, long index) {
    current = {&data, index};
    LLVMFuzzerTestOneInput(data.data(), data.size());
  };

  // Inputs are numbered: the corpus first, then the mutations.
  const long total = static_cast<long>(corpus.size()) + options.runs;
  Random rng{options.seed * 0x9E3779B97F4A7C15ULL + 1};
  Bytes mutated;
  for (long index = 0; index < total; ++index) {
    if (index < static_cast<long>(corpus.size())) {
      if (options.only < 0 || options.only == index) run(corpus[static_cast<size_t>(index)], index);
      continue;
    }
    // Each mutation starts from a corpus input (or nothing) and stacks one to four edits.
    mutated = corpus.empty() ? Bytes{} : corpus[rng.Below(corpus.size())];
    const size_t edits = rng.Below(4) + 1;
    for (size_t e = 0; e < edits; ++e) Mutate(mutated, corpus, dict, rng);
    if (mutated.size() > (1u << 20)) mutated.resize(1u << 20);
    if (options.only < 0 || options.only == index) run(mutated, index);
  }
  g_current = nullptr;
  std::printf("fuzz replay: %zu corpus inputs and %ld mutations ran clean\n", corpus.size(), options.runs);
  return 0;
}
