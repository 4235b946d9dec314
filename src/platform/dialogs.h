// Small native dialogs: a message, a yes/no question, a one-line input, a login, and the open and save file
// choosers. One backend shows them, chosen at run time: SDL's message box and zenity on a desktop, or the
// null backend, which answers every dialog at once as not shown (no display, --norendering, tests).
// Main thread only. Texts are UTF-8 and always reach the dialog as data, never as markup or commands.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zt::platform {

// ---- Dialogs and their status

// What Dialog::GetStatus answers. It leaves kDialogOpen once and then never changes.
enum DialogStatus : int32_t {
  kDialogOpen = 0,
  kDialogConfirmed = 1,  // OK, or Yes
  kDialogEnded = 2,      // Cancel, No, closed without an answer, or the window never opened
};

class Dialog {
 public:
  virtual ~Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  int32_t GetStatus();
  // Blocks until the dialog has ended; the status is then 1 or 2.
  void Wait();
  // The window never opened: the status is 2 from the start. The code is the system's reason (errno, an
  // exit code, -1 for a refusal without one); 0 when the backend shows no dialogs at all.
  bool failed() const { return failed_; }
  int32_t error_code() const { return error_code_; }

 protected:
  Dialog() = default;
  // One look at the dialog without blocking: its status now.
  virtual int32_t Poll() = 0;
  // Blocks until Poll would answer 1 or 2, and answers that. The default polls every few milliseconds.
  virtual int32_t Block();
  void Fail(int32_t error_code);
  void Finish(int32_t status);

 private:
  int32_t status_ = kDialogOpen;
  bool failed_ = false;
  int32_t error_code_ = 0;
};

class MessageDialog : public Dialog {};
class QuestionDialog : public Dialog {};

class InputDialog : public Dialog {
 public:
  // The typed text once the dialog was confirmed; empty otherwise.
  std::string GetText() const { return text_; }

 protected:
  std::string text_;
};

class LoginDialog : public Dialog {
 public:
  // The typed name and password once the dialog was confirmed; empty otherwise.
  std::string GetUserName() const { return user_name_; }
  std::string GetPassword() const { return password_; }

 protected:
  std::string user_name_;
  std::string password_;
};

class ChildProcess;

// The processes of the dialogs a game has open, so that the game's end can close them. The game owns one
// (the system builtins keep it with the game's state) and hands it to the backends it makes; it outlives them and
// their dialogs. Main thread only.
class OpenDialogList {
 public:
  OpenDialogList() = default;
  OpenDialogList(const OpenDialogList&) = delete;
  OpenDialogList& operator=(const OpenDialogList&) = delete;

  // Ends every dialog still open (their status becomes 2): the game is over, its dialogs go with it.
  void EndAll();
  size_t size() const { return children_.size(); }

 private:
  friend class ChildProcess;
  std::vector<ChildProcess*> children_;
};

// ---- File dialogs

// A script filter such as "Text|*.txt|All|*.*": descriptions and patterns alternating.
struct FileFilterEntry {
  std::string description;
  std::string pattern;  // one or more patterns separated by ";"
  bool operator==(const FileFilterEntry&) const = default;
};
struct FileFilter {
  std::vector<FileFilterEntry> entries;
  // From the first "." after the first "|" up to the next "|": "txt" for "Text|*.txt", "*" for
  // "All|*.*"; empty when there is no such ".".
  std::string default_extension;
};
FileFilter ParseFileFilter(std::string_view filter);

// The initial file name keeps at most this many bytes, never ending inside a UTF-8 sequence.
inline constexpr size_t kMaxDialogFileNameBytes = 259;
std::string CutDialogFileName(std::string_view name);

// What a backend's file chooser is asked; empty texts are absent.
struct FileDialogRequest {
  bool save = false;
  std::vector<FileFilterEntry> filters;
  std::string file_name;
  std::string directory;
  std::string title;
  uint64_t owner_window = 0;  // the game's X11 window, kept below the chooser; 0 for none
};

// ---- Backends

// Modeless dialogs run beside the game and are polled; modal ones are waited for at once.
enum class DialogForm { Modeless, Modal };

// Every factory returns a dialog, open or already ended; one that could not be shown has failed.
class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  virtual std::unique_ptr<MessageDialog> CreateMessageDialog(std::string_view caption, std::string_view text,
                                                             DialogForm form) = 0;
  virtual std::unique_ptr<QuestionDialog> CreateQuestionDialog(std::string_view caption, std::string_view text,
                                                               DialogForm form) = 0;
  virtual std::unique_ptr<InputDialog> CreateInputDialog(std::string_view caption, std::string_view prompt,
                                                         std::string_view default_value, DialogForm form) = 0;
  virtual std::unique_ptr<LoginDialog> CreateLoginDialog(std::string_view user_name, std::string_view password) = 0;
  // Blocks; the chosen path, or none when cancelled or when no chooser could be shown.
  virtual std::optional<std::string> RunFileDialog(const FileDialogRequest& request) = 0;
};

// Shows nothing: every dialog has failed with error code 0 and every file dialog is cancelled.
std::unique_ptr<DialogBackend> CreateNullDialogBackend();
// SDL's message box for messages and questions (zenity for the modeless ones when it is installed, so the
// game keeps running), zenity for inputs, logins and files; without zenity those are not shown. The
// zenity processes are kept on the list while they run.
std::unique_ptr<DialogBackend> CreateDesktopDialogBackend(OpenDialogList& open);
// zenity at the given path for every kind of dialog.
std::unique_ptr<DialogBackend> CreateZenityDialogBackend(std::string program, OpenDialogList& open);
// The zenity program on PATH; none when it is not installed.
std::optional<std::string> FindZenity();
// Whether an X11 or Wayland display is named in the environment.
bool HasDesktopDisplay();

// A file chooser of the backend. Blocks until the player chose (the path) or cancelled (none). The
// process's current directory is the same afterwards, whatever the chooser did. A saved name without an
// extension gets the filter's default one when that is a plain extension ("txt", not "*" or "txt;*.doc").
std::optional<std::string> ShowOpenFileDialog(DialogBackend& backend, std::string_view filter,
                                              std::string_view file_name, std::string_view directory,
                                              std::string_view title, uint64_t owner_window = 0);
std::optional<std::string> ShowSaveFileDialog(DialogBackend& backend, std::string_view filter,
                                              std::string_view file_name, std::string_view directory,
                                              std::string_view title, uint64_t owner_window = 0);

// ---- Sizing to the text

// A dialog's outline in dialog units (a quarter of the average character's width, an eighth of its height).
struct DialogRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const DialogRect&) const = default;
};
struct DialogControl {
  int32_t id = 0;
  DialogRect rect;
};
struct DialogLayout {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<DialogControl> controls;
  const DialogControl* Find(int32_t id) const;
};

enum class DialogKind { Message, Question, Input, Login };
// The kind's layout before any sizing, and the control that holds its text (0 for the login dialog).
DialogLayout DefaultDialogLayout(DialogKind kind);
int32_t DialogTextControl(DialogKind kind);
// The controls that move down when the text control grows.
std::span<const int32_t> DialogMovedControls(DialogKind kind);

// Makes the text control exactly as tall as the text wrapped at its width (a line per paragraph at
// least, none for an empty text), grows or shrinks the dialog by the same amount, and moves the listed
// controls by it. Ids that the layout lacks are skipped.
void FitDialogToText(DialogLayout& layout, std::string_view text, int32_t text_control_id,
                     std::span<const int32_t> moved_ids);
// The layout's size in pixels for a backend that takes one.
struct DialogPixels {
  int32_t width = 0;
  int32_t height = 0;
};
DialogPixels DialogSizeInPixels(const DialogLayout& layout);

}  // namespace zt::platform
