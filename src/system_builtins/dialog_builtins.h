// Bodies of the dialog builtins (the asynchronous dialogs of the core family), the modal dialogs the core builtins show, and the choice of dialog backend at the framework's start.
// Private to the shell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/ztval.h"

namespace zt {

class QXString;
struct Rest;

namespace platform {
class DialogBackend;
}

// The caption of every dialog: the game window's title, or the game's display name without a window.
std::string DialogCaption();

// The number a typed text starts with, read as strtod reads it (leading white space skipped, the longest
// valid prefix); 0 when there is none or it is out of range.
double ReadLeadingNumber(const std::string& text);

// The modal dialogs: each blocks until answered; one that could not be shown logs why at level 2.
void ShowMessageModal(std::string_view caption, std::string_view text);
bool ShowQuestionModal(std::string_view caption, std::string_view text);
// The typed text, empty when cancelled or not shown.
std::string ShowInputModal(std::string_view caption, std::string_view prompt, std::string_view default_value);

// The asynchronous dialogs: each returns the id its event of subtype 63 carries.
int32_t show_message_async(ztval format, Rest values);
int32_t show_question_async(std::string_view message);
int32_t get_integer_async(std::string_view message, std::string_view placeholder);
int32_t get_string_async(std::string_view message, std::string_view placeholder);
int32_t get_login_async(std::string_view username, std::string_view password);

// Desktop dialogs when the game has a window on a display; otherwise (no display, --norendering,
// --headless) every dialog answers at once as not shown.
void ChooseDialogBackend();

// The runtime's backend: the null one until another is set (null resets it). Dialogs are made through it,
// modeless or modal; a modal one is waited for by its caller.
platform::DialogBackend& GetDialogBackend();
void SetDialogBackend(std::unique_ptr<platform::DialogBackend> backend);
// Ends every dialog the game still has open; run after the last frame.
void EndOpenDialogs();

}  // namespace zt
