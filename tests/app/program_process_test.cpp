// Runs the built program and checks exactly what it writes and how it ends.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace zt {
namespace {

struct ProcessResult {
  int exit_code = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

struct ProcessOptions {
  // SDL's video driver for the run: "dummy" needs no display.
  std::string video_driver = "dummy";
  // Sends SIGTERM once the program handles it (the window system's quit request), as a user or a
  // supervisor asking the game to end would.
  bool terminate_when_running = false;
  // More "NAME=value" entries for the process's environment.
  std::vector<std::string> environment;
};

// True once the process catches SIGTERM instead of dying of it.
bool CatchesTerminate(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  }
  return false;
}

// Runs the program with the arguments, from the test's current directory; kills it after 60 seconds.
ProcessResult RunProgramProcess(const std::vector<std::string>& words, const ProcessOptions& options = {}) {
  ProcessResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    ADD_FAILURE() << "pipe";
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);

  std::vector<std::string> args{ZT_TESSALUNE_PATH};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.rfind("SDL_VIDEODRIVER=", 0) != 0 && text.rfind("SDL_AUDIODRIVER=", 0) != 0) environment.emplace_back(text);
  }
  environment.push_back("SDL_VIDEODRIVER=" + options.video_driver);
  // The audio system starts with every framework: the dummy target keeps the machine's devices out of it.
  environment.push_back("SDL_AUDIODRIVER=dummy");
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, ZT_TESSALUNE_PATH, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "posix_spawn: " << spawned;
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }

  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  bool terminated = false;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (open_count > 0) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec > 60) {
      ADD_FAILURE() << "program did not end";
      kill(pid, SIGKILL);
      break;
    }
    if (options.terminate_when_running && !terminated && CatchesTerminate(pid)) {
      kill(pid, SIGTERM);
      terminated = true;
    }
    if (poll(fds, 2, options.terminate_when_running ? 20 : 1000) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

TEST(ProgramProcess, DumpVersionPrintsOnlyTheVersion) {
  const std::vector<std::string> cases[] = {
      {"--dump-version"},
      {"--nowad", "--dump-version=false", "--unknown", "word"},  // presence counts; nothing else starts
  };
  for (const std::vector<std::string>& words : cases) {
    SCOPED_TRACE(words.front());
    const ProcessResult result = RunProgramProcess(words);
    EXPECT_EQ(result.out, "0.20.0\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 0);
  }
}

TEST(ProgramProcess, RunsAndEndsWithTheExpectedExitCodes) {
  const std::string kStartup = "Startup: ZTRT 0.20.0\n";
  struct Case {
    std::vector<std::string> words;
    std::string err;
    int exit_code;
  };
  const Case cases[] = {
      {{"--nowad"}, kStartup, 0},
      {{"--nowad", "--noloop", "extra", "--other"}, kStartup, 0},
      // Nothing to load beside the program: the warning, the framework start with the default options, the
      // graphics adapter (the Null back end keeps this machine's drivers out of the output), the texture start
      // looking for the fallback texture and finding none, then one pass.
      {{"--noloop", "--prefer-render-backend=null"},
       kStartup + "Warning: No initial WADs were given with --wad=<path to initial wad> and --nowad was not set\n" +
           "Framework start: \"Made in Tessalune\", 60 frames per second, sleep margin 0 ms\n" +
           "Graphics adapter: Null backend (Null)\nAudio system initialised successfully.\n"
           "Loading fallback texture from WAD\nFailed to load fallback texture\n",
       0},
      {{"--wd"}, "Error: Invalid command line: Option \xE2\x80\x98wd\xE2\x80\x99 is missing an argument\n", 1},
      {{"--test", "x"}, "Error: Invalid command line: Argument \xE2\x80\x98x\xE2\x80\x99 failed to parse\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.front());
    const ProcessResult result = RunProgramProcess(c.words);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code, c.exit_code);
  }
}

// The frame loop runs until the window system asks to quit; then the program shuts down normally.
TEST(ProgramProcess, AQuitRequestEndsTheFrameLoop) {
  // An archive whose one chunk is an empty options table: it loads, and the game has nothing to run.
  const std::string wad = ::testing::TempDir() + "demo.wad";
  std::ofstream(wad, std::ios::binary) << std::string("FORM\x0C\0\0\0OPTN\x04\0\0\0\0\0\0\0", 20);
  ProcessOptions options;
  options.terminate_when_running = true;
  const ProcessResult result = RunProgramProcess({"--wad", wad}, options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

TEST(ProgramProcess, AWindowThatCannotBeMadeEndsTheStartWithTheReason) {
  ProcessOptions options;
  options.video_driver = "no-such-driver";
  const ProcessResult result = RunProgramProcess({"--noloop"}, options);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("Unhandled exception:\nCould not start the video system: no-such-driver"),
            std::string::npos)
      << result.err;
}

// Without rendering no window is made, so a missing video system does not matter.
TEST(ProgramProcess, NoRenderingNeedsNoVideo) {
  ProcessOptions options;
  options.video_driver = "no-such-driver";
  const ProcessResult result = RunProgramProcess({"--noloop", "--norendering", "--nowad"}, options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const ProcessResult framed = RunProgramProcess({"--noloop", "--norendering"}, options);
  EXPECT_EQ(framed.exit_code, 0) << framed.err;
}

// SDL2 and the libraries it brings are opened by the first window, not at start-up: a run without rendering
// never maps them. The dynamic loader lists every object it opens on stderr under LD_DEBUG=files.
TEST(ProgramProcess, OnlyAWindowOpensTheMediaLibrary) {
  ProcessOptions options;
  options.environment.push_back("LD_DEBUG=files");
  const ProcessResult headless = RunProgramProcess({"--noloop", "--norendering", "--nowad"}, options);
  EXPECT_EQ(headless.exit_code, 0) << headless.err;
  EXPECT_NE(headless.err.find("libstdc++"), std::string::npos) << "the loader's list is missing";
  EXPECT_EQ(headless.err.find("libSDL2"), std::string::npos);
  const ProcessResult windowed = RunProgramProcess({"--noloop"}, options);
  EXPECT_EQ(windowed.exit_code, 0) << windowed.err;
  EXPECT_NE(windowed.err.find("libSDL2"), std::string::npos);
}

// The working directory's "assets" folder is the bundle the program lists for default archives.
TEST(ProgramProcess, AutodetectsDefaultArchivesInTheBundleOfTheWorkingDirectory) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "zt_process_bundle_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  fs::create_directories(root / "assets");
  for (const char* name : {"b.Default.wad", "a.Default.wad", "a.Default.wad.old", "c.wad"}) {
    std::ofstream(root / "assets" / name) << "FORM";
  }
  // The Null back end keeps this machine's graphics drivers out of the output.
  const ProcessResult result = RunProgramProcess({"--noloop", "--prefer-render-backend=null", "--wd", root.string()});
  fs::remove_all(root);
  EXPECT_EQ(result.err,
            "Startup: ZTRT 0.20.0\n"
            "Startup: Initial working directory " + root.string() + "\n"
            "No initial WAD was given with --wad=<path to initial wad>, autodetected:\n"
            "\ta.Default.wad\n\tb.Default.wad\n"
            "Loading WAD: " + (root / "assets/a.Default.wad").string() + "\n"
            "Loading WAD: " + (root / "assets/b.Default.wad").string() + "\n"
            "Framework start: \"Made in Tessalune\", 60 frames per second, sleep margin 0 ms\n"
            "Graphics adapter: Null backend (Null)\n"
            "Audio system initialised successfully.\n"
            "Loading fallback texture from WAD\n"
            "Failed to load fallback texture\n");
  EXPECT_EQ(result.exit_code, 0);
}

}  // namespace
}  // namespace zt
