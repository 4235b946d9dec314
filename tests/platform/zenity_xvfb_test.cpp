// The zenity backend on a real X server: a private Xvfb, zenity's entry answered by keys that xdotool
// sends, read back through the dialog as the game polls it. Skipped when Xvfb, zenity or xdotool is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialog_backends.h"
#include "platform/dialogs.h"
#include "xvfb_server.h"

namespace zt::platform {
namespace {

std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string program = folders.substr(start, end - start) + "/" + name;
    start = end + 1;
    if (access(program.c_str(), X_OK) == 0) return program;
  }
  return std::nullopt;
}

// Runs xdotool to its end, within its own bounded wait; its output without the final line feed.
std::string Xdotool(const std::string& program, const std::vector<std::string>& args) {
  OpenDialogList open;
  ChildProcess process(open);
  if (process.Start(program, args) != 0) return {};
  process.Wait();
  std::string out = process.output();
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(ZenityOnXvfb, TheTypedAnswerComesBackThroughThePolledDialog) {
  const std::optional<std::string> zenity = FindZenity();
  const std::optional<std::string> xdotool = FindOnPath("xdotool");
  if (!zenity || !xdotool) GTEST_SKIP() << "zenity and xdotool are needed";
  zt::testing::XvfbServer server;
  if (!server.ok()) GTEST_SKIP() << server.error();

  OpenDialogList open;
  const std::unique_ptr<DialogBackend> backend = CreateZenityDialogBackend(*zenity, open);
  const std::string title = "Tessalune dialog " + std::to_string(getpid());
  const auto dialog = backend->CreateInputDialog(title, "How many?", "", DialogForm::Modeless);
  ASSERT_EQ(dialog->GetStatus(), kDialogOpen);

  // The window appears when zenity has started; search until it does, bounded.
  std::string window;
  for (int i = 0; i < 300 && window.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(dialog->GetStatus(), kDialogOpen);
    const std::string found = Xdotool(*xdotool, {"search", "--onlyvisible", "--name", "^" + title + "$"});
    window = found.substr(0, found.find('\n'));
  }
  ASSERT_FALSE(window.empty()) << "no zenity window appeared";

  // Without a window manager the keyboard follows the pointer.
  Xdotool(*xdotool, {"mousemove", "--window", window, "20", "20"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Xdotool(*xdotool, {"type", "--delay", "20", "12abc"});
  Xdotool(*xdotool, {"key", "Return"});

  for (int i = 0; i < 300 && dialog->GetStatus() == kDialogOpen; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(dialog->GetStatus(), kDialogConfirmed);
  EXPECT_EQ(dialog->GetText(), "12abc");
}

}  // namespace
}  // namespace zt::platform
