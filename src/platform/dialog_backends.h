// The backends' own parts that the dialog layer puts together: SDL's message boxes and the zenity
// process. Private to the platform layer.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"

namespace zt::platform {

// SDL's message box: shown and answered before the factory returns, whatever the form.
std::unique_ptr<MessageDialog> CreateSdlMessageDialog(std::string_view caption, std::string_view text);
std::unique_ptr<QuestionDialog> CreateSdlQuestionDialog(std::string_view caption, std::string_view text);

// One run of a program with an argument vector (no shell), its standard output collected through a pipe.
// It is on the open list from its start until it has ended.
class ChildProcess {
 public:
  explicit ChildProcess(OpenDialogList& open) : open_(open) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Ends a child that still runs and reaps it.
  ~ChildProcess();

  // 0 when the program started, else the errno of the failure. The arguments follow the program's path.
  int Start(const std::string& program, const std::vector<std::string>& args);
  // Takes what the child wrote so far without blocking; true once it has ended and all output is in.
  bool Poll();
  void Wait();
  // Asks a running child to end and waits for it.
  void Terminate();
  // The exit status, or 128 plus the signal that ended the child.
  int exit_code() const { return exit_code_; }
  const std::string& output() const { return output_; }

 private:
  void Read(bool until_end);
  void Reap(int wait_status);
  void Unlist() { std::erase(open_.children_, this); }

  OpenDialogList& open_;
  pid_t pid_ = -1;
  int fd_ = -1;
  bool ended_ = false;
  int exit_code_ = -1;
  std::string output_;
};

// The argument vectors the zenity backend runs, one function per dialog kind; also what tests read.
std::vector<std::string> ZenityMessageArguments(std::string_view caption, std::string_view text);
std::vector<std::string> ZenityQuestionArguments(std::string_view caption, std::string_view text);
std::vector<std::string> ZenityInputArguments(std::string_view caption, std::string_view prompt,
                                              std::string_view default_value);
// The login asks for the name, then the password, each in its own entry.
std::vector<std::string> ZenityUserNameArguments(std::string_view user_name);
std::vector<std::string> ZenityPasswordArguments(std::string_view password);
std::vector<std::string> ZenityFileArguments(const FileDialogRequest& request);

}  // namespace zt::platform
