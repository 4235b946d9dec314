// The dialog layer: the status every dialog keeps, the process's backend, the null and desktop backends,
// the modal forms and the file dialogs' shared steps (filter, initial name, current directory).
#include "platform/dialogs.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/dialog_backends.h"

namespace zt::platform {

// ---- Dialog

int32_t Dialog::GetStatus() {
  // The backend is polled only while the dialog is open, so an ended dialog answers from status_
  // alone.
  if (status_ == kDialogOpen) Finish(Poll());
  return status_;
}

void Dialog::Wait() {
  // Block only reports the outcome; Finish is what stores it, so an override of Block need not
  // touch the status.
  if (status_ == kDialogOpen) Finish(Block());
}

int32_t Dialog::Block() {
  for (;;) {
    // Polling comes before sleeping, so a dialog that has already ended returns without delay;
    // otherwise its end is noticed about 10 ms late at worst.
    if (const int32_t status = Poll(); status != kDialogOpen) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void Dialog::Fail(int32_t error_code) {
  // An outcome already reached is kept: a late failure neither marks an answered dialog as failed
  // nor replaces an earlier error code.
  if (status_ != kDialogOpen) return;
  failed_ = true;
  error_code_ = error_code;
  status_ = kDialogEnded;
}

void Dialog::Finish(int32_t status) {
  // status_ is tested again although the callers did so, because a Poll or Block that calls Fail
  // has already ended the dialog. A poll that still answers open changes nothing.
  if (status_ != kDialogOpen || status == kDialogOpen) return;
  // Any final status other than confirmed is folded into kDialogEnded, so callers see only 1 or 2
  // after the end.
  status_ = status == kDialogConfirmed ? kDialogConfirmed : kDialogEnded;
}

// ---- File dialogs' shared steps

FileFilter ParseFileFilter(std::string_view filter) {
  FileFilter parsed;
  std::vector<std::string_view> parts;
  // An empty filter gives no parts, while a trailing "|" gives an empty last part: "Text|" becomes
  // one entry with an empty pattern.
  for (size_t start = 0; !filter.empty() && start <= filter.size();) {
    size_t end = filter.find('|', start);
    if (end == std::string_view::npos) end = filter.size();
    parts.push_back(filter.substr(start, end - start));
    start = end + 1;
  }
  // A description without a pattern after it is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    parsed.entries.push_back({std::string(parts[i]), std::string(parts[i + 1])});
  }
  // The extension is searched in the raw text, not in the entries. In "Text|*.txt|All|*.*" the bar
  // is at 4, the dot at 6 and the next bar at 10, which leaves the 3 bytes "txt". The dot may also
  // lie in a later pair: "All|*|Text|*.txt" gives "txt" too.
  const size_t bar = filter.find('|');
  const size_t dot = bar == std::string_view::npos ? bar : filter.find('.', bar + 1);
  if (dot != std::string_view::npos) {
    const size_t end = filter.find('|', dot + 1);
    parsed.default_extension = filter.substr(dot + 1, end == std::string_view::npos ? end : end - dot - 1);
  }
  return parsed;
}

std::string CutDialogFileName(std::string_view name) {
  // Without a NUL, find answers npos and substr keeps the whole name.
  name = name.substr(0, name.find('\0'));
  if (name.size() <= kMaxDialogFileNameBytes) return std::string(name);
  // name[cut] is the first byte left out. If it continues a sequence, the cut moves back to that
  // sequence's first byte, so the whole character goes: a two-byte character at 258 and 259 leaves
  // 258 bytes.
  size_t cut = kMaxDialogFileNameBytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

namespace {

// A plain extension is added to a saved name that has none: "txt" is, "*", "txt;*.doc" and "" are not.
void AddDefaultExtension(std::string& path, std::string_view extension) {
  if (extension.empty() || extension.find_first_of("*?;./|") != std::string_view::npos) return;
  // Only the last path component is examined, so the dot in "/home/a.b/save" does not count and
  // the result is "/home/a.b/save.txt". A name such as ".save" already has a dot and stays
  // unchanged.
  const size_t slash = path.rfind('/');
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty() || name.find('.') != std::string_view::npos) return;
  // name is a view into path, and appending may move the text, so name must not be read from here
  // on.
  path += '.';
  path += extension;
}

std::optional<std::string> RunFileDialog(DialogBackend& backend, bool save, std::string_view filter,
                                         std::string_view file_name, std::string_view directory,
                                         std::string_view title, uint64_t owner_window) {
  const FileFilter parsed = ParseFileFilter(filter);
  FileDialogRequest request;
  request.save = save;
  request.filters = parsed.entries;
  request.file_name = CutDialogFileName(file_name);
  request.directory = directory;
  request.title = title;
  request.owner_window = owner_window;

  // Whatever the chooser does to the current directory is undone before the game sees it.
  std::error_code cwd_error;
  // The error_code form does not throw when the current directory cannot be read; in that case
  // there is nothing to go back to and the restore below is skipped.
  const std::filesystem::path cwd = std::filesystem::current_path(cwd_error);
  std::optional<std::string> chosen = backend.RunFileDialog(request);
  if (!cwd_error) {
    std::error_code ignored;
    std::filesystem::current_path(cwd, ignored);
  }
  // An empty path counts as cancelled. This comes before the extension step, so callers never
  // receive an empty path.
  if (chosen && chosen->empty()) chosen.reset();
  // Only saving completes the name; a file to open must keep the exact name that was chosen.
  if (chosen && save) AddDefaultExtension(*chosen, parsed.default_extension);
  return chosen;
}

}  // namespace

std::optional<std::string> ShowOpenFileDialog(DialogBackend& backend, std::string_view filter,
                                              std::string_view file_name, std::string_view directory,
                                              std::string_view title, uint64_t owner_window) {
  return RunFileDialog(backend, false, filter, file_name, directory, title, owner_window);
}

std::optional<std::string> ShowSaveFileDialog(DialogBackend& backend, std::string_view filter,
                                              std::string_view file_name, std::string_view directory,
                                              std::string_view title, uint64_t owner_window) {
  return RunFileDialog(backend, true, filter, file_name, directory, title, owner_window);
}

// ---- Null and desktop backends

namespace {

// A dialog that was never shown: status 2 from the start, failed with the given code.
template <class Base>
class UnshownDialog final : public Base {
 public:
  // Fail runs in the constructor, before anyone can ask for the status. The "this->" is needed
  // because the base depends on the template parameter, where a plain name would not be looked up.
  explicit UnshownDialog(int32_t error_code) { this->Fail(error_code); }

 protected:
  // Needed only to make the class concrete: the status has already ended, so GetStatus and Wait do
  // not get here.
  int32_t Poll() override { return kDialogEnded; }
};

// Code 0 tells callers that dialogs are not shown at all, as opposed to the ENOENT the desktop
// backend gives when a program is lacking.
class NullBackend final : public DialogBackend {
 public:
  std::unique_ptr<MessageDialog> CreateMessageDialog(std::string_view, std::string_view, DialogForm) override {
    return std::make_unique<UnshownDialog<MessageDialog>>(0);
  }
  std::unique_ptr<QuestionDialog> CreateQuestionDialog(std::string_view, std::string_view, DialogForm) override {
    return std::make_unique<UnshownDialog<QuestionDialog>>(0);
  }
  std::unique_ptr<InputDialog> CreateInputDialog(std::string_view, std::string_view, std::string_view,
                                                 DialogForm) override {
    return std::make_unique<UnshownDialog<InputDialog>>(0);
  }
  std::unique_ptr<LoginDialog> CreateLoginDialog(std::string_view, std::string_view) override {
    return std::make_unique<UnshownDialog<LoginDialog>>(0);
  }
  std::optional<std::string> RunFileDialog(const FileDialogRequest&) override { return std::nullopt; }
};

// SDL's box for modal messages and questions; zenity for the rest when it is installed. Without zenity,
// inputs, logins and file choosers fail as a missing program (ENOENT).
class DesktopBackend final : public DialogBackend {
 public:
  explicit DesktopBackend(OpenDialogList& open) {
    // PATH is searched once, here; a zenity installed later is not noticed by this backend. The
    // list is handed on and not kept.
    if (const std::optional<std::string> program = FindZenity()) zenity_ = CreateZenityDialogBackend(*program, open);
  }

  std::unique_ptr<MessageDialog> CreateMessageDialog(std::string_view caption, std::string_view text,
                                                     DialogForm form) override {
    // Without zenity a modeless request also falls through to SDL's box, which blocks, so the
    // dialog returned is already over and the caller's first status query gets the result.
    if (form == DialogForm::Modeless && zenity_) return zenity_->CreateMessageDialog(caption, text, form);
    return CreateSdlMessageDialog(caption, text);
  }
  std::unique_ptr<QuestionDialog> CreateQuestionDialog(std::string_view caption, std::string_view text,
                                                       DialogForm form) override {
    if (form == DialogForm::Modeless && zenity_) return zenity_->CreateQuestionDialog(caption, text, form);
    return CreateSdlQuestionDialog(caption, text);
  }
  std::unique_ptr<InputDialog> CreateInputDialog(std::string_view caption, std::string_view prompt,
                                                 std::string_view default_value, DialogForm form) override {
    // SDL's message box has buttons but no text field, so it cannot stand in here.
    if (!zenity_) return std::make_unique<UnshownDialog<InputDialog>>(ENOENT);
    return zenity_->CreateInputDialog(caption, prompt, default_value, form);
  }
  std::unique_ptr<LoginDialog> CreateLoginDialog(std::string_view user_name, std::string_view password) override {
    if (!zenity_) return std::make_unique<UnshownDialog<LoginDialog>>(ENOENT);
    return zenity_->CreateLoginDialog(user_name, password);
  }
  std::optional<std::string> RunFileDialog(const FileDialogRequest& request) override {
    // A missing zenity looks the same as a cancelled chooser: there is no dialog object to carry
    // an error code.
    return zenity_ ? zenity_->RunFileDialog(request) : std::nullopt;
  }

 private:
  // Null when no zenity was found; every method tests it before use.
  std::unique_ptr<DialogBackend> zenity_;
};

}  // namespace

std::unique_ptr<DialogBackend> CreateNullDialogBackend() { return std::make_unique<NullBackend>(); }
std::unique_ptr<DialogBackend> CreateDesktopDialogBackend(OpenDialogList& open) {
  return std::make_unique<DesktopBackend>(open);
}

std::optional<std::string> FindZenity() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  // The view reads the environment's own string, so PATH must not be changed while the loop runs.
  const std::string_view folders(path);
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string_view::npos) end = folders.size();
    const std::string_view folder = folders.substr(start, end - start);
    // Advanced before the tests below, so that skipping an empty folder cannot loop forever.
    // "/usr/bin::/opt" tries /usr/bin/zenity, skips the gap and tries /opt/zenity.
    start = end + 1;
    if (folder.empty()) continue;  // the current directory is never searched
    const std::string program = std::string(folder) + "/zenity";
    if (access(program.c_str(), X_OK) == 0) return program;
  }
  return std::nullopt;
}

bool HasDesktopDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as absent. No connection is tried, so true means a
  // display is named, not that it can be opened.
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace zt::platform
