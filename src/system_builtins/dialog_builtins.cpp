// The dialog builtins: asynchronous dialogs polled through the async queue and answered with an event of
// subtype 63, the modal dialogs of the core builtins, the file choosers, and the choice of backend.
#include "system_builtins/dialog_builtins.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <variant>

#include "core/boxes.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "platform/dialogs.h"
#include "script/binding.h"
#include "script/registry.h"
#include "jobs/async_queue.h"
#include "system_builtins/core_builtins.h"
#include "timing/date_values.h"
#include "stdlib/ds_structures.h"
#include "extensions/extensions.h"
#include "extensions/external_libraries.h"
#include "sandbox/file_sandbox.h"
#include "sandbox/file_sources.h"
#include "sandbox/filesystem.h"
#include "window/framework.h"
#include "timing/game_timer.h"
#include "hooks/hook_lists.h"
#include "jobs/job_manager.h"
#include "hooks/platform_events.h"
#include "window/runtime_framework.h"
#include "shell/shell.h"
#include "timing/time_sources.h"
#include "timing/timer_builtins.h"
#include "window/window_queries.h"
#include "shell/shell_world.h"

namespace zt {
namespace {

using platform::Dialog;
using platform::DialogForm;
using platform::kDialogConfirmed;
using platform::kDialogOpen;

constexpr int32_t kDialogAsyncSubtype = 63;  // ev_dialog_async

// The dialog resources' names, which the failure lines carry.
constexpr const char* kMessageTemplate = "IDD_MESSAGE_ASYNC";
constexpr const char* kQuestionTemplate = "IDD_QUESTION";
constexpr const char* kInputTemplate = "IDD_INPUTQUERY";
constexpr const char* kLoginTemplate = "IDD_LOGIN_ASYNC";

// An ended dialog that could not be shown says why; the null backend's dialogs (code 0) are silent by design.
void ReportFailure(const Dialog& dialog, const char* template_name) {
  if (dialog.failed() && dialog.error_code() != 0) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Error creating {} dialog (error code {})\n", template_name,
                                 dialog.error_code());
  }
}

// ---- Async handlers: each owns its dialog, finishes once the dialog has ended, then builds its map.

template <class D>
class AsyncDialog : public AsyncHandler {
 public:
  AsyncDialog(std::unique_ptr<D> dialog, const char* template_name)
      : dialog_(std::move(dialog)), template_name_(template_name) {}
  int32_t Process(uint32_t) override { return dialog_->GetStatus() == kDialogOpen ? kAsyncPending : kAsyncFinished; }
  AsyncEventData GetEvent(uint32_t id) override {
    ReportFailure(*dialog_, template_name_);
    CDS_Map* map = NewDSMapSized(SizeHint());
    const ScopedValueRoot keep(MakeTaggedNativeValue(map));  // filling the map allocates
    map->SetReal("id", id);
    Fill(*map, dialog_->GetStatus() == kDialogConfirmed);
    return {kDialogAsyncSubtype, map, true};
  }

 protected:
  virtual int32_t SizeHint() const { return 4; }
  virtual void Fill(CDS_Map& map, bool confirmed) = 0;
  D& dialog() { return *dialog_; }

 private:
  std::unique_ptr<D> dialog_;
  const char* template_name_;
};

class AsyncMessageDialog final : public AsyncDialog<platform::MessageDialog> {
 public:
  using AsyncDialog::AsyncDialog;

 private:
  int32_t SizeHint() const override { return 2; }
  // Seen is seen, however the player closed it; a message that was never shown reports 0.
  void Fill(CDS_Map& map, bool) override { map.SetReal("status", dialog().failed() ? 0 : 1); }
};

class AsyncQuestionDialog final : public AsyncDialog<platform::QuestionDialog> {
 public:
  using AsyncDialog::AsyncDialog;

 private:
  void Fill(CDS_Map& map, bool yes) override {
    map.SetReal("status", yes ? 1 : 0);
    map.SetReal("value", yes ? 1 : 0);
    map.SetString("result", yes ? "1" : "");
  }
};

class AsyncInputDialog final : public AsyncDialog<platform::InputDialog> {
 public:
  using AsyncDialog::AsyncDialog;

 private:
  void Fill(CDS_Map& map, bool confirmed) override {
    const std::string text = confirmed ? dialog().GetText() : std::string();
    map.SetReal("status", confirmed ? 1 : 0);
    map.SetReal("value", confirmed ? ReadLeadingNumber(text) : 0);
    map.SetString("result", text);
  }
};

class AsyncLoginDialog final : public AsyncDialog<platform::LoginDialog> {
 public:
  using AsyncDialog::AsyncDialog;

 private:
  // A confirmed login's status is the name's length in bytes plus one; an empty name gives 0.
  void Fill(CDS_Map& map, bool confirmed) override {
    const std::string name = confirmed ? dialog().GetUserName() : std::string();
    map.SetReal("status", name.empty() ? 0 : static_cast<double>(name.size() + 1));
    map.SetString("username", name);
    map.SetString("password", confirmed ? dialog().GetPassword() : std::string());
  }
};

template <class Handler, class D>
int32_t AddDialogHandler(std::unique_ptr<D> dialog, const char* template_name) {
  return static_cast<int32_t>(AddAsyncHandler(std::make_unique<Handler>(std::move(dialog), template_name)));
}

// Waits for a modal dialog and reports a failure to show it.
template <class D>
std::unique_ptr<D> Answered(std::unique_ptr<D> dialog, const char* template_name) {
  dialog->Wait();
  ReportFailure(*dialog, template_name);
  return dialog;
}

platform::DialogBackend& Backend() { return GetDialogBackend(); }

// get_integer_async and get_string_async: the same dialog, reported the same way.
int32_t OpenInputAsync(std::string_view message, std::string_view placeholder) {
  return AddDialogHandler<AsyncInputDialog>(
      Backend().CreateInputDialog(DialogCaption(), message, placeholder, DialogForm::Modeless), kInputTemplate);
}

// The game window the chooser stays above, when it is an X11 window.
uint64_t OwnerWindow() {
  const platform::PlatformWindow* window = GetPlatformWindowOrNull();
  if (window == nullptr) return 0;
  const platform::PlatformWindowSource source = window->GetNativeSource();
  const auto* x11 = std::get_if<platform::PlatformWindowSourceX11>(&source);
  return x11 ? x11->window : 0;
}

}  // namespace

double ReadLeadingNumber(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  return end == text.c_str() || errno == ERANGE ? 0 : value;
}

std::string DialogCaption() {
  if (const platform::PlatformWindow* window = GetPlatformWindowOrNull()) return window->GetCaption();
  return GetFrameworkOptions().display_name;
}

// ---- Modal dialogs

void ShowMessageModal(std::string_view caption, std::string_view text) {
  Answered(Backend().CreateMessageDialog(caption, text, DialogForm::Modal), kMessageTemplate);
}

bool ShowQuestionModal(std::string_view caption, std::string_view text) {
  return Answered(Backend().CreateQuestionDialog(caption, text, DialogForm::Modal), kQuestionTemplate)->GetStatus() ==
         kDialogConfirmed;
}

std::string ShowInputModal(std::string_view caption, std::string_view prompt, std::string_view default_value) {
  const auto dialog = Answered(Backend().CreateInputDialog(caption, prompt, default_value, DialogForm::Modal), kInputTemplate);
  return dialog->GetStatus() == kDialogConfirmed ? dialog->GetText() : std::string();
}

// ---- Asynchronous dialogs

int32_t show_message_async(ztval format, Rest values) {
  const std::string text = BuildMessageText(format, values.words, static_cast<uint32_t>(values.count));
  return AddDialogHandler<AsyncMessageDialog>(
      Backend().CreateMessageDialog(DialogCaption(), text, DialogForm::Modeless), kMessageTemplate);
}

int32_t show_question_async(std::string_view message) {
  return AddDialogHandler<AsyncQuestionDialog>(
      Backend().CreateQuestionDialog(DialogCaption(), message, DialogForm::Modeless), kQuestionTemplate);
}

int32_t get_integer_async(std::string_view message, std::string_view placeholder) {
  return OpenInputAsync(message, placeholder);
}

int32_t get_string_async(std::string_view message, std::string_view placeholder) {
  return OpenInputAsync(message, placeholder);
}

int32_t get_login_async(std::string_view username, std::string_view password) {
  return AddDialogHandler<AsyncLoginDialog>(Backend().CreateLoginDialog(username, password), kLoginTemplate);
}

// ---- File dialogs

std::optional<std::string> ShowOpenFileDialog(std::string_view filter, std::string_view filename,
                                              std::string_view directory, std::string_view caption) {
  return platform::ShowOpenFileDialog(Backend(), filter, filename, directory, caption, OwnerWindow());
}

std::optional<std::string> ShowSaveFileDialog(std::string_view filter, std::string_view filename,
                                              std::string_view directory, std::string_view caption) {
  return platform::ShowSaveFileDialog(Backend(), filter, filename, directory, caption, OwnerWindow());
}

// ---- Backend choice and registration

platform::DialogBackend& GetDialogBackend() { return *GetShellWorld().dialog_backend; }

void SetDialogBackend(std::unique_ptr<platform::DialogBackend> backend) {
  GetShellWorld().dialog_backend = backend ? std::move(backend) : platform::CreateNullDialogBackend();
}

void EndOpenDialogs() { GetShellWorld().open_dialogs.EndAll(); }

void ChooseDialogBackend() {
  const bool desktop = GetPlatformWindowOrNull() != nullptr && !IsRenderingDisabled() && !IsHeadless() &&
                       platform::HasDesktopDisplay();
  SetDialogBackend(desktop ? platform::CreateDesktopDialogBackend(GetShellWorld().open_dialogs)
                           : platform::CreateNullDialogBackend());
  log::GetDefaultLogger()->Log(log::Level::Verbose,
                               desktop ? "Dialogs: shown on the desktop\n" : "Dialogs: not shown in this run\n");
}

namespace {
// The dialog backend is chosen when the framework starts; dialogs still open end with the loop.
void AddDialogHooks() {
  HookLists& hooks = GetHookLists();
  if (!hooks.framework_start.Contains(ChooseDialogBackend)) hooks.framework_start.Append(ChooseDialogBackend);
  if (!hooks.after_loop.Contains(EndOpenDialogs)) hooks.after_loop.Append(EndOpenDialogs);
}
}  // namespace

extern const BuiltinFamily kDialogFamily = {"Dialog backend", FunctionLanguage::Script, nullptr, {}, AddDialogHooks};

}  // namespace zt
