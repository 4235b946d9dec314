// The launch option table over cxxopts. The words it leaves are the program's argument list, which the
// system builtins keep.
#include "app/launch_options.h"

// The library's std::regex tokenizer recurses once per character and overflows the stack on a long
// argument; its hand-written one does not.
#define CXXOPTS_NO_REGEX
#include <cxxopts.hpp>

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "system_builtins/system_builtins.h"

namespace zt {
namespace {

// A boolean option's value. The library's own boolean parser without regex rejects "t" and "f", so the
// accepted words are checked here; the library finds this parser by argument-dependent lookup.
struct LaunchBool {
  bool value = false;
};

void parse_value(const std::string& text, LaunchBool& out) {
  static constexpr std::string_view kTrueWords[] = {"true", "True", "t", "T", "1"};
  static constexpr std::string_view kFalseWords[] = {"false", "False", "f", "F", "0"};
  for (std::string_view word : kTrueWords) {
    if (text == word) {
      out.value = true;
      return;
    }
  }
  for (std::string_view word : kFalseWords) {
    if (text == word) {
      out.value = false;
      return;
    }
  }
  throw cxxopts::exceptions::incorrect_argument_type(text);
}

// A boolean option: written alone it means true, and it never takes the next word as its value.
std::shared_ptr<cxxopts::Value> Boolean(LaunchBool* bound = nullptr) {
  auto value = bound != nullptr ? cxxopts::value<LaunchBool>(*bound) : cxxopts::value<LaunchBool>();
  return value->implicit_value("true");
}

constexpr std::pair<const char*, LaunchFlags> kLaunchFlagOptions[] = {
    {"nowad", kLaunchNoWad},
    {"noloop", kLaunchNoLoop},
    {"profiling", kLaunchProfiling},
    {"profiling-console", kLaunchProfilingConsole},
};

constexpr std::pair<const char*, PlatformFlags> kPlatformFlagOptions[] = {
    {"headless", kPlatformHeadless},
    {"norendering", kPlatformNoRendering},
    {"noaudio", kPlatformNoAudio},
    {"dump-adapter-info", kPlatformDumpAdapterInfo},
};

// The parser reports what it did not consume only as a list of texts, and splits a word such as "-ab" into
// "-a" and "-b" there. So the words it consumed are found here by its own rules instead: "--" ends the
// options; a word its tokenizer reads as one of our long options is consumed, and so is the next word when
// that option takes a value and was written without "=". Everything else stays, whole and in order.
std::vector<std::string> UnconsumedWords(const cxxopts::Options& options, const std::vector<std::string>& words) {
  std::unordered_map<std::string, bool> takes_next_word;
  for (const cxxopts::HelpOptionDetails& option : options.group_help("").options) {
    for (const std::string& name : option.l) takes_next_word[name] = !option.has_implicit;
  }

  std::vector<std::string> kept;
  kept.push_back(words[0]);
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "--") {
      kept.insert(kept.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
      break;
    }
    bool matched = false;
    const cxxopts::values::parser_tool::ArguDesc word =
        cxxopts::values::parser_tool::ParseArgument(words[i].c_str(), matched);
    const auto option = matched && !word.grouping ? takes_next_word.find(word.arg_name) : takes_next_word.end();
    if (option == takes_next_word.end()) {
      kept.push_back(words[i]);
      continue;
    }
    if (option->second && !word.set_value) ++i;
  }
  return kept;
}

// The options as --help prints them: each row's label and description, from the table that parses them.
std::string HelpText(const cxxopts::Options& options) {
  std::string text = "Usage: tessalune [options] [-- words for the game's parameter_string]\n\nOptions:\n";
  for (const cxxopts::HelpOptionDetails& option : options.group_help("").options) {
    std::string label = "  " + option.arg_help;
    label.resize(std::max<size_t>(label.size() + 2, 42), ' ');
    text += label + option.desc + "\n";
  }
  text += "\nOther words (and every word after \"--\") are kept for the game.\n";
  return text;
}

}  // namespace

LaunchSettings ParseLaunchOptions(int argc, const char* const* argv) {
  std::vector<std::string> words;
  words.reserve(argc > 0 ? static_cast<size_t>(argc) : 1);
  for (int i = 0; argv != nullptr && i < argc; ++i) words.emplace_back(argv[i] != nullptr ? argv[i] : "");
  // A process may be started with no arguments at all; entry 0 still exists, as an empty path.
  if (words.empty()) words.emplace_back();
  // The whole command line is kept until the parser has succeeded.
  KeepCommandLineArguments(words);

  LaunchSettings settings;
  LaunchBool nogen;
  LaunchBool debugger;
  cxxopts::Options options("core", "");
  options.allow_unrecognised_options();
  // The fourth text of each row is the option as --help shows it.
  options.add_options()
      ("h,help", "Print these options and exit", Boolean(), "--help, -h")
      ("nowad", "No WAD Mode", Boolean(), "--nowad")
      ("wad", "Initial WAD files", cxxopts::value<std::vector<std::string>>(settings.wad_paths),
       "--wad=<path to initial wad>")
      ("noloop", "No Game Loop", Boolean(), "--noloop")
      ("nogen", "Disable Generational GC", Boolean(&nogen), "--nogen")
      ("interpret", "Load a ZTIR file and run it with the interpreter",
       cxxopts::value<std::string>(settings.interpret_path), "--interpret=<module.ztir>")
      ("debugger", "Wait for a debugger connection before running scripts", Boolean(&debugger), "--debugger")
      ("wd", "Specifies the initial working directory to use",
       cxxopts::value<std::string>(settings.working_directory), "--wd=<folder>")
      ("dump-version", "Dump ZTRT version and exit", Boolean(), "--dump-version")
      ("headless", "Headless Mode", Boolean(), "--headless")
      ("norendering", "Disable Renderer", Boolean(), "--norendering")
      ("noaudio", "Disable Audio", Boolean(), "--noaudio")
      ("dump-adapter-info", "Dump Adapter Info", Boolean(), "--dump-adapter-info")
      ("prefer-render-backend", "Set Preferred Render Backend",
       cxxopts::value<std::string>(settings.platform.preferred_render_backend), "--prefer-render-backend=<null|webgpu|vulkan|opengl|opengles|d3d11|d3d12|metal>")
      ("prefer-render-backend-power", "Set Preferred Render Backend Power",
       cxxopts::value<std::string>(settings.platform.preferred_render_backend_power), "--prefer-render-backend-power=<low-power|high-perf>")
      ("sdl-version", "Override the SDL version (for development purposes only)",
       cxxopts::value<std::string>(settings.platform.sdl_version), "--sdl-version=<version>")
      ("profiling", "Enable profiling on a profiler build", Boolean()->default_value("true"), "--profiling")
      ("profiling-console", "Output profiling info to console on a profiler build", Boolean(), "--profiling-console")
      ("test", "Run test script with the given index", cxxopts::value<int32_t>(settings.test_index), "--test=<index>");

  const std::span<const char* const> kept = GetCommandLineArguments();
  const cxxopts::ParseResult result = options.parse(static_cast<int>(kept.size()), kept.data());

  for (const auto& [name, bit] : kLaunchFlagOptions) {
    if (result.count(name) > 0) settings.launch_flags |= bit;
  }
  settings.dump_version = result.count("dump-version") > 0;
  if (result.count("help") > 0) settings.help_text = HelpText(options);
  settings.nogen = nogen.value;
  settings.debugger = debugger.value;
  for (const auto& [name, bit] : kPlatformFlagOptions) {
    if (result.count(name) > 0) settings.platform.platform_flags |= bit;
  }

  KeepCommandLineArguments(UnconsumedWords(options, words));
  return settings;
}

}  // namespace zt
