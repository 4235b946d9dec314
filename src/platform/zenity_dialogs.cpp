// The zenity backend: every dialog is a zenity process started with an argument vector, never through a
// shell, and polled without blocking; its answer is the exit status and what it printed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dialog_backends.h"

extern char** environ;

namespace zt::platform {

// ---- The child process

void OpenDialogList::EndAll() {
  const std::vector<ChildProcess*> children = children_;
  for (ChildProcess* child : children) child->Terminate();
}

void ChildProcess::Terminate() {
  if (pid_ <= 0 || ended_) return;
  kill(pid_, SIGTERM);
  Wait();
}

ChildProcess::~ChildProcess() {
  Unlist();
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (fd_ >= 0) close(fd_);
}

int ChildProcess::Start(const std::string& program, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // The child reads nothing, writes its answer into the pipe and its warnings nowhere.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    pid_ = -1;
    return spawned;
  }
  fd_ = fds[0];
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  open_.children_.push_back(this);
  return 0;
}

void ChildProcess::Read(bool until_end) {
  if (fd_ < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      output_.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN && until_end) {
      // The child has ended, but something it started may still hold the pipe: wait for the end of it.
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 1000) > 0) continue;
    }
    if (got == 0 || until_end) {
      close(fd_);
      fd_ = -1;
    }
    return;
  }
}

void ChildProcess::Reap(int wait_status) {
  ended_ = true;
  Unlist();
  exit_code_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  Read(true);
}

bool ChildProcess::Poll() {
  if (ended_ || pid_ <= 0) return true;
  Read(false);
  int status = 0;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    Reap(status);
  } else if (done < 0 && errno != EINTR) {
    ended_ = true;  // reaped elsewhere: no status to read
    Unlist();
  }
  return ended_;
}

void ChildProcess::Wait() {
  while (!Poll()) {
    // Read as the child writes, so a long answer never fills the pipe and stalls it.
    pollfd ready{fd_, POLLIN, 0};
    ::poll(&ready, fd_ >= 0 ? 1 : 0, 50);
  }
}

// ---- Argument vectors

namespace {

std::string Option(std::string_view name, std::string_view value) {
  // One element "--name=value": a value that starts with "-" is never read as an option.
  std::string arg = "--";
  arg += name;
  arg += '=';
  arg += value;
  return arg;
}

// The entry dialog's label expands backslash escapes and takes "_" as a mnemonic mark: both are doubled so
// that the label shows the text as given.
std::string EntryLabel(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '_') out += c;
    out += c;
  }
  return out;
}

std::vector<std::string> Sized(std::vector<std::string> args, DialogKind kind, std::string_view text) {
  DialogLayout layout = DefaultDialogLayout(kind);
  FitDialogToText(layout, text, DialogTextControl(kind), DialogMovedControls(kind));
  const DialogPixels size = DialogSizeInPixels(layout);
  args.push_back(Option("width", std::to_string(size.width)));
  args.push_back(Option("height", std::to_string(size.height)));
  return args;
}

// A pattern list as zenity takes it: patterns separated by spaces.
std::string Patterns(std::string_view pattern) {
  std::string out;
  for (const char c : pattern) out += c == ';' ? ' ' : c;
  return out;
}

}  // namespace

std::vector<std::string> ZenityMessageArguments(std::string_view caption, std::string_view text) {
  return Sized({"--info", "--no-markup", Option("title", caption), Option("text", text)}, DialogKind::Message, text);
}

std::vector<std::string> ZenityQuestionArguments(std::string_view caption, std::string_view text) {
  return Sized({"--question", "--no-markup", Option("title", caption), Option("text", text), "--ok-label=Yes",
                "--cancel-label=No"},
               DialogKind::Question, text);
}

std::vector<std::string> ZenityInputArguments(std::string_view caption, std::string_view prompt,
                                              std::string_view default_value) {
  return Sized({"--entry", Option("title", caption), Option("text", EntryLabel(prompt)),
                Option("entry-text", default_value)},
               DialogKind::Input, prompt);
}

std::vector<std::string> ZenityUserNameArguments(std::string_view user_name) {
  return {"--entry", "--title=Login", "--text=Username", Option("entry-text", user_name)};
}

std::vector<std::string> ZenityPasswordArguments(std::string_view password) {
  return {"--entry", "--hide-text", "--title=Login", "--text=Password", Option("entry-text", password)};
}

std::vector<std::string> ZenityFileArguments(const FileDialogRequest& request) {
  std::vector<std::string> args = {"--file-selection"};
  if (request.save) {
    args.push_back("--save");
    args.push_back("--confirm-overwrite");
  }
  if (!request.title.empty()) args.push_back(Option("title", request.title));
  if (request.owner_window != 0) {
    args.push_back("--modal");
    args.push_back(Option("attach", std::to_string(request.owner_window)));
  }
  // zenity takes the folder and the name as one path; a folder alone ends in a separator.
  std::string start = request.directory;
  if (!start.empty() && start.back() != '/') start += '/';
  start += request.file_name;
  if (!start.empty()) args.push_back(Option("filename", start));
  for (const FileFilterEntry& entry : request.filters) {
    args.push_back(Option("file-filter", entry.description + " | " + Patterns(entry.pattern)));
  }
  return args;
}

// ---- Dialogs

namespace {

// The answer of an ended entry: what it printed, without the line feed it ends with.
std::string PrintedText(const ChildProcess& process) {
  std::string text = process.output();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// What an exit status means: 0 confirmed; 1 cancelled or closed, 5 timed out; anything else a zenity that
// could not show the dialog.
enum class Ending { Confirmed, Cancelled, Failed };
Ending EndingOf(int exit_code) {
  if (exit_code == 0) return Ending::Confirmed;
  if (exit_code == 1 || exit_code == 5) return Ending::Cancelled;
  return Ending::Failed;
}

// A dialog that is one zenity process; the subclass reads the answer when it ended with OK.
template <class Base>
class ZenityDialog : public Base {
 public:
  ZenityDialog(OpenDialogList& open, const std::string& program, const std::vector<std::string>& args)
      : process_(open) {
    if (const int error = process_.Start(program, args); error != 0) this->Fail(error);
  }

 protected:
  int32_t Poll() override { return process_.Poll() ? End() : kDialogOpen; }
  int32_t Block() override {
    process_.Wait();
    return End();
  }
  virtual void Confirmed(const ChildProcess&) {}

 private:
  int32_t End() {
    switch (EndingOf(process_.exit_code())) {
      case Ending::Confirmed: Confirmed(process_); return kDialogConfirmed;
      case Ending::Cancelled: return kDialogEnded;
      case Ending::Failed: this->Fail(process_.exit_code()); return kDialogEnded;
    }
    return kDialogEnded;
  }

  ChildProcess process_;
};

class ZenityInputDialog final : public ZenityDialog<InputDialog> {
 public:
  using ZenityDialog::ZenityDialog;

 private:
  void Confirmed(const ChildProcess& process) override { text_ = PrintedText(process); }
};

// Two entries in turn: the name, then the password. Cancelling either cancels the login.
class ZenityLoginDialog final : public LoginDialog {
 public:
  ZenityLoginDialog(OpenDialogList& open, std::string program, std::string_view user_name,
                    std::string_view password)
      : open_(open), program_(std::move(program)), password_default_(password) {
    process_ = std::make_unique<ChildProcess>(open_);
    if (const int error = process_->Start(program_, ZenityUserNameArguments(user_name)); error != 0) Fail(error);
  }

 protected:
  int32_t Poll() override { return process_->Poll() ? Step() : kDialogOpen; }
  int32_t Block() override {
    for (;;) {
      process_->Wait();
      if (const int32_t status = Step(); status != kDialogOpen) return status;
    }
  }

 private:
  int32_t Step() {
    switch (EndingOf(process_->exit_code())) {
      case Ending::Cancelled: return kDialogEnded;
      case Ending::Failed: Fail(process_->exit_code()); return kDialogEnded;
      case Ending::Confirmed: break;
    }
    if (asking_password_) {
      typed_password_ = PrintedText(*process_);
      user_name_ = typed_name_;
      password_ = typed_password_;
      return kDialogConfirmed;
    }
    typed_name_ = PrintedText(*process_);
    asking_password_ = true;
    process_ = std::make_unique<ChildProcess>(open_);
    if (const int error = process_->Start(program_, ZenityPasswordArguments(password_default_)); error != 0) {
      Fail(error);
      return kDialogEnded;
    }
    return kDialogOpen;
  }

  OpenDialogList& open_;
  std::string program_;
  std::string password_default_;
  std::unique_ptr<ChildProcess> process_;
  bool asking_password_ = false;
  std::string typed_name_;
  std::string typed_password_;
};

// Modal and modeless dialogs are the same process; the modal form is waited for by the caller.
class ZenityBackend final : public DialogBackend {
 public:
  ZenityBackend(std::string program, OpenDialogList& open) : program_(std::move(program)), open_(open) {}

  std::unique_ptr<MessageDialog> CreateMessageDialog(std::string_view caption, std::string_view text,
                                                     DialogForm form) override {
    return std::make_unique<ZenityDialog<MessageDialog>>(open_, program_, ZenityMessageArguments(caption, text));
  }
  std::unique_ptr<QuestionDialog> CreateQuestionDialog(std::string_view caption, std::string_view text,
                                                       DialogForm form) override {
    return std::make_unique<ZenityDialog<QuestionDialog>>(open_, program_, ZenityQuestionArguments(caption, text));
  }
  std::unique_ptr<InputDialog> CreateInputDialog(std::string_view caption, std::string_view prompt,
                                                 std::string_view default_value, DialogForm form) override {
    return std::make_unique<ZenityInputDialog>(open_, program_, ZenityInputArguments(caption, prompt, default_value));
  }
  std::unique_ptr<LoginDialog> CreateLoginDialog(std::string_view user_name, std::string_view password) override {
    return std::make_unique<ZenityLoginDialog>(open_, program_, user_name, password);
  }
  std::optional<std::string> RunFileDialog(const FileDialogRequest& request) override {
    ChildProcess process(open_);
    if (process.Start(program_, ZenityFileArguments(request)) != 0) return std::nullopt;
    process.Wait();
    if (process.exit_code() != 0) return std::nullopt;
    return PrintedText(process);
  }

 private:
  std::string program_;
  OpenDialogList& open_;
};

}  // namespace

std::unique_ptr<DialogBackend> CreateZenityDialogBackend(std::string program, OpenDialogList& open) {
  return std::make_unique<ZenityBackend>(std::move(program), open);
}

}  // namespace zt::platform
