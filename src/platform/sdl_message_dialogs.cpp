// Messages and questions in SDL's message box. The box is modal: it is shown and answered inside the
// factory, so the dialog has ended before the caller first looks at it.
#include <SDL2/SDL.h>

#include <string>

#include "platform/dialog_backends.h"

namespace zt::platform {
namespace {

constexpr int kYesButton = 1;
constexpr int kNoButton = 2;

// SDL draws the texts as plain text.
class SdlMessageDialog final : public MessageDialog {
 public:
  SdlMessageDialog(const std::string& caption, const std::string& text) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), text.c_str(), nullptr) != 0) {
      Fail(-1);
    } else {
      Finish(kDialogConfirmed);
    }
  }

 protected:
  int32_t Poll() override { return kDialogConfirmed; }
};

class SdlQuestionDialog final : public QuestionDialog {
 public:
  SdlQuestionDialog(const std::string& caption, const std::string& text) {
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kYesButton, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kNoButton, "No"},
    };
    const SDL_MessageBoxData data = {SDL_MESSAGEBOX_INFORMATION, nullptr, caption.c_str(), text.c_str(), 2, buttons,
                                     nullptr};
    int button = -1;  // stays -1 when the box is closed without a button
    if (SDL_ShowMessageBox(&data, &button) != 0) {
      Fail(-1);
    } else {
      Finish(button == kYesButton ? kDialogConfirmed : kDialogEnded);
    }
  }

 protected:
  int32_t Poll() override { return kDialogEnded; }
};

}  // namespace

std::unique_ptr<MessageDialog> CreateSdlMessageDialog(std::string_view caption, std::string_view text) {
  return std::make_unique<SdlMessageDialog>(std::string(caption), std::string(text));
}

std::unique_ptr<QuestionDialog> CreateSdlQuestionDialog(std::string_view caption, std::string_view text) {
  return std::make_unique<SdlQuestionDialog>(std::string(caption), std::string(text));
}

}  // namespace zt::platform
