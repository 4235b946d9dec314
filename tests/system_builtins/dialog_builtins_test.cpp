// The dialog builtins through the global object, over a dialog backend the test answers: the async
// payloads of each kind through the async queue, the modal dialogs, and the file dialogs that widen the
// file sandbox.
#include "system_builtins/dialog_builtins.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/conversions.h"
#include "files/files.h"
#include "sandbox/file_test_support.h"
#include "objects/object_test_support.h"
#include "platform/dialogs.h"
#include "jobs/async_queue.h"
#include "timing/date_values.h"
#include "stdlib/ds_structures.h"
#include "extensions/extension_records.h"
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
#include "system_builtins/system_builtins.h"
#include "sandbox/sandbox.h"
#include "timing/time_sources.h"
#include "timing/timer_builtins.h"
#include "window/window_queries.h"
#include "support/log_recorder.h"

namespace zt {
namespace {
namespace fs = std::filesystem;
using namespace platform;

// ---- A backend whose dialogs stay open until the test answers them

struct Shown {
  std::string kind;
  std::string caption;
  // For a login this field holds the user name and default_value the password, since
  // CreateLoginDialog passes them in those two places.
  std::string text;
  std::string default_value;
  DialogForm form = DialogForm::Modeless;
};

struct Answer {
  // The defaults let a row name just a status, and they make the type default constructible, which
  // answers[i] = ... needs. An Answer left at its defaults still counts as an open dialog.
  Answer(int32_t status = kDialogOpen, std::string text = {}, std::string password = {})
      : status(status), text(std::move(text)), password(std::move(password)) {}
  int32_t status;
  std::string text;
  std::string password;
};

// Declared ahead because the dialog keeps a reference to the backend while the backend's Make
// builds dialogs. The dialog's two member bodies follow the backend, whose members they read.
class AnsweredBackend;

// One template serves all four kinds by deriving from the platform class it stands in for. A
// dialog holds no answer itself: it finds one in the backend by index, so the backend has to
// outlive every dialog that can still be polled.
template <class Base>
class AnsweredDialog final : public Base {
 public:
  AnsweredDialog(AnsweredBackend& backend, size_t index, int32_t error_code);

 protected:
  int32_t Poll() override;

 private:
  AnsweredBackend& backend_;
  size_t index_;
};

// Records each dialog request and lets the test decide when it ends. Position i in shown and key i
// in answers refer to the same dialog.
class AnsweredBackend final : public DialogBackend {
 public:
  // Entries are only appended, so the size before a call is the index the next dialog will get,
  // and the size minus one is the latest dialog.
  std::vector<Shown> shown;
  // A missing key means the dialog is still open. A key may also be set before its dialog exists,
  // which the modal tests do because the builtin returns its result directly.
  std::map<size_t, Answer> answers;  // by the order the dialogs were made
  // Make clears this after one use, so a test that wants two failures sets it twice.
  int32_t fail_with = 0;             // the next dialog fails to open with this code
  // Empty stands for a cancelled file dialog. The value is not used up, so repeated calls return
  // the same file.
  std::optional<std::string> chosen_file;
  // When set, the file dialog changes the process's working directory before it returns, so a test
  // can check that the builtin puts it back.
  fs::path wander_to;

  std::unique_ptr<MessageDialog> CreateMessageDialog(std::string_view caption, std::string_view text,
                                                     DialogForm form) override {
    return Make<MessageDialog>({"message", std::string(caption), std::string(text), "", form});
  }
  std::unique_ptr<QuestionDialog> CreateQuestionDialog(std::string_view caption, std::string_view text,
                                                       DialogForm form) override {
    return Make<QuestionDialog>({"question", std::string(caption), std::string(text), "", form});
  }
  std::unique_ptr<InputDialog> CreateInputDialog(std::string_view caption, std::string_view prompt,
                                                 std::string_view default_value, DialogForm form) override {
    return Make<InputDialog>({"input", std::string(caption), std::string(prompt), std::string(default_value), form});
  }
  std::unique_ptr<LoginDialog> CreateLoginDialog(std::string_view user_name, std::string_view password) override {
    return Make<LoginDialog>({"login", "", std::string(user_name), std::string(password), DialogForm::Modeless});
  }
  // File dialogs answer at once and leave no entry in shown, so they do not shift the indices of
  // the other dialogs.
  std::optional<std::string> RunFileDialog(const FileDialogRequest&) override {
    if (!wander_to.empty()) fs::current_path(wander_to);
    return chosen_file;
  }

 private:
  template <class Base>
  std::unique_ptr<Base> Make(Shown what) {
    shown.push_back(std::move(what));
    // The code is copied and cleared before the dialog is built, so exactly one dialog takes the
    // failure.
    const int32_t code = fail_with;
    fail_with = 0;
    return std::make_unique<AnsweredDialog<Base>>(*this, shown.size() - 1, code);
  }
};

template <class Base>
AnsweredDialog<Base>::AnsweredDialog(AnsweredBackend& backend, size_t index, int32_t error_code)
    : backend_(backend), index_(index) {
  // The dialog is marked as failed while it is being constructed, before anything can poll it. The
  // this-> is needed because Fail belongs to a base that depends on the template parameter.
  if (error_code != 0) this->Fail(error_code);
}

// Looks the answer up afresh on every poll, so an answer the test adds between two steps takes
// effect at the next one.
template <class Base>
int32_t AnsweredDialog<Base>::Poll() {
  const auto found = backend_.answers.find(index_);
  if (found == backend_.answers.end()) return kDialogOpen;
  // The constexpr conditions keep each assignment out of the instantiations for the other dialog
  // kinds.
  if constexpr (std::is_same_v<Base, InputDialog>) this->text_ = found->second.text;
  if constexpr (std::is_same_v<Base, LoginDialog>) {
    this->user_name_ = found->second.text;
    this->password_ = found->second.password;
  }
  // The text is handed over even when the status is kDialogEnded, so the cancelled rows show that
  // the builtins themselves drop what was typed.
  return found->second.status;
}

// ---- Fixture: the core family and the dialog family on a VM, the async events recorded

struct FiredEvent {
  int32_t subtype;
  std::map<std::string, std::string> payload;  // every value as text; numbers in %g
};
// RecordEvent is static so that it can be passed to the poll, and it reaches the running test's
// list through this pointer. It is valid from SetUp until after the last Step in TearDown.
std::vector<FiredEvent>* g_fired = nullptr;

// Strings get quotes so that a number and its text stay apart: the real 1 becomes 1, while the
// string "1" becomes "1" with its quotes. The payload tables rely on this for value and result.
std::string ValueText(ztval v) {
  if (const QXString* text = ValueAsString(v)) return "\"" + std::string(text->view()) + "\"";
  char number[32];
  std::snprintf(number, sizeof number, "%g", RealOf(v));
  return number;
}

// Installs the answering backend and drives the async queue by hand. A test opens dialogs through
// Call, fills in backend_->answers, and calls Step to have finished dialogs recorded in fired_.
class DialogBuiltinsTest : public testing_support::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    for (const BuiltinFamily* family : {&kCoreFamily, &kWeakRefFamily, &kGameVariableFamily, &kGameClockFamily, &kDialogFamily,
                                          &kFileSystemFamily, &kFileSystemTailFamily}) {
      RegisterBuiltinFamily(*family);
    }
    auto backend = std::make_unique<AnsweredBackend>();
    // The raw pointer is taken before the move, since ownership then passes to SetDialogBackend.
    backend_ = backend.get();
    SetDialogBackend(std::move(backend));
    g_fired = &fired_;
  }
  // Records every event the poll fires.
  static void RecordEvent(int32_t subtype) {
    FiredEvent event{subtype, {}};
    const std::vector<std::string> keys = {"id", "status", "value", "result", "username", "password"};
    // The payload map is read while the event is being delivered, and its values are turned into
    // text at once, so a FiredEvent keeps nothing of the map.
    const auto* map = static_cast<const CDS_Map*>(ValueAsTaggedNative(async_load()));
    for (const std::string& key : keys) {
      if (const std::optional<ztval> value = map->FindValue(key)) event.payload[key] = ValueText(*value);
    }
    // Only the listed keys are copied, so an extra key in the map makes its size larger than the
    // payload and fails here.
    EXPECT_EQ(static_cast<size_t>(map->Size()), event.payload.size()) << "a key outside the expected ones";
    g_fired->push_back(event);
  }
  void TearDown() override {
    // Dialogs left open are finished, so the process's queue is empty for the next test.
    if (backend_) {
      // try_emplace leaves answers the test has given as they are and ends just the dialogs that
      // have none.
      for (size_t i = 0; i < backend_->shown.size(); ++i) backend_->answers.try_emplace(i, Answer{kDialogEnded});
    }
    // This has to run while g_fired and the backend are still in place: the handler writes through
    // the first, and the open dialogs poll the second.
    Step();
    g_fired = nullptr;
    SetDialogBackend(nullptr);
    ObjectsTest::TearDown();
  }

  static ztval Call(const char* name, std::vector<ztval> args) {
    return CallBuiltin(name, std::move(args));
  }
  static ztval Str(const char* text) { return MakeStringValueFromCString(text); }
  static int32_t Id(ztval v) { return static_cast<int32_t>(ValueToReal(v)); }
  // One pass over the async queue. Events are recorded only here, never during the builtin call
  // that opened the dialog.
  void Step() { PollAsyncHandlers(RecordEvent); }

  // Not owned. A test that replaces the backend must set this to null, because TearDown reads
  // through it otherwise.
  AnsweredBackend* backend_ = nullptr;
  std::vector<FiredEvent> fired_;
  // Being a member, it collects lines over the whole test, so tests look for the lines they care
  // about instead of comparing the full log.
  testing::LogRecorder logs_;
};

using Payload = std::map<std::string, std::string>;

TEST_F(DialogBuiltinsTest, EachKindAnswersWithItsPayloadOnceTheDialogHasEnded) {
  struct Row {
    const char* name;
    const char* builtin;
    std::vector<const char*> args;
    Answer answer;
    Payload payload;  // without "id"
  };
  // A message reports status 1 however it was closed. A question's result is the text "1" or
  // empty. Input keeps its text and parses a leading number, so "12abc" gives 12 and "abc" gives
  // 0. A confirmed login gives 4 only with a user name; without one the status is 0 but the
  // password is still delivered.
  const Row rows[] = {
      {"message confirmed", "show_message_async", {"hello"}, {kDialogConfirmed}, {{"status", "1"}}},
      {"message closed", "show_message_async", {"hello"}, {kDialogEnded}, {{"status", "1"}}},
      {"question yes", "show_question_async", {"sure?"}, {kDialogConfirmed},
       {{"status", "1"}, {"value", "1"}, {"result", "\"1\""}}},
      {"question no", "show_question_async", {"sure?"}, {kDialogEnded},
       {{"status", "0"}, {"value", "0"}, {"result", "\"\""}}},
      {"integer 12abc", "get_integer_async", {"n?", "5"}, {kDialogConfirmed, "12abc"},
       {{"status", "1"}, {"value", "12"}, {"result", "\"12abc\""}}},
      {"integer letters", "get_integer_async", {"n?", "5"}, {kDialogConfirmed, "abc"},
       {{"status", "1"}, {"value", "0"}, {"result", "\"abc\""}}},
      {"string 2.5", "get_string_async", {"s?", ""}, {kDialogConfirmed, "  2.5 apples"},
       {{"status", "1"}, {"value", "2.5"}, {"result", "\"  2.5 apples\""}}},
      {"input cancelled", "get_string_async", {"s?", "x"}, {kDialogEnded, "typed then cancelled"},
       {{"status", "0"}, {"value", "0"}, {"result", "\"\""}}},
      {"login abc", "get_login_async", {"me", "pw"}, {kDialogConfirmed, "abc", "hunter2"},
       {{"status", "4"}, {"username", "\"abc\""}, {"password", "\"hunter2\""}}},
      {"login empty name", "get_login_async", {"me", "pw"}, {kDialogConfirmed, "", "hunter2"},
       {{"status", "0"}, {"username", "\"\""}, {"password", "\"hunter2\""}}},
      {"login cancelled", "get_login_async", {"me", "pw"}, {kDialogEnded, "abc", "hunter2"},
       {{"status", "0"}, {"username", "\"\""}, {"password", "\"\""}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // All rows share one fixture, so the events of the previous row are dropped first.
    fired_.clear();
    std::vector<ztval> args;
    for (const char* arg : row.args) args.push_back(Str(arg));
    const int32_t id = Id(Call(row.builtin, args));
    Step();
    EXPECT_TRUE(fired_.empty()) << "an open dialog fires nothing";
    // Dialogs pile up over the rows, so the one just opened is the last: index 0 for the first row
    // and 10 for the eleventh.
    backend_->answers[backend_->shown.size() - 1] = row.answer;
    Step();
    ASSERT_EQ(fired_.size(), 1u);
    EXPECT_EQ(fired_[0].subtype, 63);
    Payload expected = row.payload;
    // The id is known only once the call has returned, so it is added to the row's payload here.
    expected["id"] = std::to_string(id);
    EXPECT_EQ(fired_[0].payload, expected);
    Step();
    EXPECT_EQ(fired_.size(), 1u) << "one event per dialog";
  }
}

// A failed dialog needs no entry in answers: the failure alone finishes it. The event still waits
// for the next poll, as the empty list before Step shows.
TEST_F(DialogBuiltinsTest, ADialogThatFailsToOpenFiresOneEventInTheNextStep) {
  backend_->fail_with = 7;
  const int32_t message = Id(Call("show_message_async", {Str("hello")}));
  // Set again because opening the message dialog cleared it.
  backend_->fail_with = 7;
  const int32_t input = Id(Call("get_integer_async", {Str("n?"), Str("1")}));
  EXPECT_TRUE(fired_.empty());
  Step();
  ASSERT_EQ(fired_.size(), 2u);
  // A message that was never shown is not reported as seen.
  EXPECT_EQ(fired_[0].payload, (Payload{{"id", std::to_string(message)}, {"status", "0"}}));
  // A failed input looks the same to the script as a cancelled one.
  EXPECT_EQ(fired_[1].payload,
            (Payload{{"id", std::to_string(input)}, {"status", "0"}, {"value", "0"}, {"result", "\"\""}}));
  std::vector<std::string> failures;
  for (const std::string& line : logs_.lines()) {
    if (line.find("Error creating") != std::string::npos) failures.push_back(line);
  }
  // Comparing the whole filtered list also fixes the order and shows that each failure is logged
  // once.
  const std::vector<std::string> expected = {"2: Error creating IDD_MESSAGE_ASYNC dialog (error code 7)\n",
                                             "2: Error creating IDD_INPUTQUERY dialog (error code 7)\n"};
  EXPECT_EQ(failures, expected);
}

TEST_F(DialogBuiltinsTest, DialogsOpenedTogetherHaveConsecutiveIdsAndOneEventEach) {
  const int32_t first = Id(Call("show_question_async", {Str("a?")}));
  const int32_t second = Id(Call("show_question_async", {Str("b?")}));
  EXPECT_EQ(second, first + 1);
  // The second dialog is answered first, so its event has to get past the first one, which is
  // still open.
  backend_->answers[1] = {kDialogConfirmed};
  Step();
  ASSERT_EQ(fired_.size(), 1u);
  EXPECT_EQ(fired_[0].payload["id"], std::to_string(second));
  backend_->answers[0] = {kDialogEnded};
  Step();
  // The extra step would add a third event if a finished dialog stayed in the queue.
  Step();
  ASSERT_EQ(fired_.size(), 2u);
  EXPECT_EQ(fired_[1].payload["id"], std::to_string(first));
}

TEST_F(DialogBuiltinsTest, TextsReachTheDialogAsGiven) {
  Call("show_message_async", {Str("score {0}"), MakeRealValue(12)});
  Call("show_message_async", {Str("score {0}")});
  // Markup, a format specifier, a shell-style substitution and a default that looks like a command
  // option must all arrive unchanged.
  Call("get_string_async", {Str("Name? <b>%s</b> $(x)"), Str("-p")});
  Call("get_login_async", {Str("user"), Str("pass")});
  ASSERT_EQ(backend_->shown.size(), 4u);
  EXPECT_EQ(backend_->shown[0].text, "score 12");
  EXPECT_EQ(backend_->shown[1].text, "score {0}") << "without values the template is the text";
  EXPECT_EQ(backend_->shown[2].text, "Name? <b>%s</b> $(x)");
  EXPECT_EQ(backend_->shown[2].default_value, "-p");
  EXPECT_EQ(backend_->shown[3].text, "user");
  EXPECT_EQ(backend_->shown[3].default_value, "pass");
  // Without a window the caption is the game's display name.
  EXPECT_EQ(backend_->shown[0].caption, "Made in Tessalune");
  for (const Shown& shown : backend_->shown) EXPECT_EQ(shown.form, DialogForm::Modeless);
}

TEST_F(DialogBuiltinsTest, ArgumentErrorsNameTheArguments) {
  EXPECT_THROW(Call("show_message_async", {}), ZTScriptException);
  EXPECT_THROW(Call("get_login_async", {Str("only one")}), ZTScriptException);
  // The argument check comes before the backend is asked for anything, so a bad call opens no
  // dialog.
  EXPECT_TRUE(backend_->shown.empty());
}

TEST_F(DialogBuiltinsTest, ModalDialogsWaitForTheirAnswer) {
  struct Row {
    const char* builtin;
    std::vector<const char*> args;
    Answer answer;
    ztval result;
  };
  // Leading blanks are skipped and trailing letters ignored, so "  12abc" gives 12. "1e999" is
  // beyond the range of a double and gives 0. A cancelled dialog gives 0 whatever was typed.
  const Row rows[] = {
      {"show_question", {"sure?"}, {kDialogConfirmed}, MakeBoolValue(true)},
      {"show_question", {"sure?"}, {kDialogEnded}, MakeBoolValue(false)},
      {"get_integer", {"n?", ""}, {kDialogConfirmed, "  12abc"}, MakeRealValue(12)},
      {"get_integer", {"n?", ""}, {kDialogConfirmed, "1e999"}, MakeRealValue(0)},
      {"get_integer", {"n?", ""}, {kDialogEnded, "5"}, MakeRealValue(0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.builtin);
    // The answer must be in place before the call, as the test gets no turn while a modal dialog
    // waits. The current size of shown is the index this dialog will receive.
    backend_->answers[backend_->shown.size()] = row.answer;
    std::vector<ztval> args;
    for (const char* arg : row.args) args.push_back(Str(arg));
    EXPECT_EQ(Call(row.builtin, args), row.result);
    EXPECT_EQ(backend_->shown.back().form, DialogForm::Modal);
  }
  backend_->answers[backend_->shown.size()] = {kDialogConfirmed, "typed"};
  EXPECT_EQ(ValueAsString(Call("get_string", {Str("s?"), Str("p")}))->view(), "typed");
  // Cancelling gives an empty string, neither the typed text nor the default "p".
  backend_->answers[backend_->shown.size()] = {kDialogEnded, "typed"};
  EXPECT_EQ(ValueAsString(Call("get_string", {Str("s?"), Str("p")}))->view(), "");
}

TEST_F(DialogBuiltinsTest, WithoutAWindowTheFrameworkStartChoosesNoDialogs) {
  ChooseDialogBackend();
  // The old backend is gone at this point, and the null keeps TearDown from reading through the
  // pointer.
  backend_ = nullptr;  // replaced
  const auto question = GetDialogBackend().CreateQuestionDialog("c", "t", DialogForm::Modal);
  EXPECT_EQ(question->GetStatus(), kDialogEnded);
  EXPECT_TRUE(question->failed());
  // Failed with code 0 sets a dialog that was never meant to open apart from one that could not,
  // which carries a nonzero code.
  EXPECT_EQ(question->error_code(), 0);
  EXPECT_EQ(Call("get_integer", {Str("n?"), Str("5")}), MakeRealValue(0));
  EXPECT_EQ(ValueAsString(Call("get_open_filename", {Str("Text|*.txt"), Str("")}))->view(), "");
  // The async form still delivers its one event, with the payload of a cancelled question, so a
  // script waiting for it is not left hanging.
  const int32_t id = Id(Call("show_question_async", {Str("q?")}));
  Step();
  ASSERT_EQ(fired_.size(), 1u);
  EXPECT_EQ(fired_[0].payload,
            (Payload{{"id", std::to_string(id)}, {"status", "0"}, {"value", "0"}, {"result", "\"\""}}));
  EXPECT_NE(std::find(logs_.lines().begin(), logs_.lines().end(), "5: Dialogs: not shown in this run\n"),
            logs_.lines().end());
}

// ---- File dialogs and the sandbox

class FileDialogBuiltinsTest : public DialogBuiltinsTest {
 protected:
  void SetUp() override {
    DialogBuiltinsTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "zt_dialog_test_XXXXXX").string();
    // mkdtemp writes the unique name over the X characters, so it needs the string's own writable
    // buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Symbolic links in the temporary path are resolved so that the tests compare real locations.
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "save");
    fs::create_directories(root_ / "bundle");
    fs::create_directories(root_ / "elsewhere");
    // The process's sources: registered here unless another test of this program did first.
    RegisterFileSource(kSaveAreaSource, ResolveSavePath, root_ / "save");
    RegisterFileSource(kBundleSource, ResolveBundlePath, root_ / "bundle");
    SetSaveLocation(root_ / "save");
    start_ = fs::current_path();
  }
  void TearDown() override {
    SetSaveLocation({});
    // The working directory is restored before the tree is removed, in case a failed test left the
    // process inside it.
    fs::current_path(start_);
    fs::remove_all(root_);
    DialogBuiltinsTest::TearDown();
  }
  static bool Resolves(int32_t source, const std::string& path) {
    char out[kResolvedPathSize];
    const FileSource& file_source = *GetFileSource(source);
    // The buffer is read only after the resolver has returned 0, because it starts uninitialised.
    return file_source.resolver()(file_source, out, sizeof out, path) == 0 && out[0] != '\0';
  }
  fs::path root_;
  fs::path start_;
};

TEST_F(FileDialogBuiltinsTest, AnOpenedFileBecomesReadableThroughBothSources) {
  const std::string level = (root_ / "elsewhere" / "level.txt").string();
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // anything reads the file.
  std::ofstream(level) << "level";
  ASSERT_FALSE(Resolves(kSaveAreaSource, level));
  ASSERT_FALSE(Resolves(kBundleSource, level));
  EXPECT_EQ(Call("file_copy", {Str(level.c_str()), Str("copied.txt")}), MakeRealValue(-1)) << "not chosen yet";
  // The allow lists are reached without an instance and may hold entries already, so the test
  // compares growth against these sizes.
  const size_t read_entries = LoadSave::ReadAllowList().size();
  const size_t write_entries = LoadSave::WriteAllowList().size();

  backend_->chosen_file.reset();
  EXPECT_EQ(ValueAsString(Call("get_open_filename", {Str("Text|*.txt"), Str("level.txt")}))->view(), "");
  EXPECT_EQ(LoadSave::ReadAllowList().size(), read_entries) << "a cancelled dialog changes no list";

  backend_->chosen_file = level;
  // From here on each file dialog moves the working directory, and the check after the call
  // expects it back at start_.
  backend_->wander_to = root_ / "elsewhere";
  EXPECT_EQ(ValueAsString(Call("get_open_filename_ext", {Str("Text|*.txt"), Str(""), Str("/"), Str("Open")}))->view(),
            level);
  EXPECT_EQ(fs::current_path(), start_);
  EXPECT_TRUE(LoadSave::ReadAllowList().IsPathAllowed(level));
  EXPECT_TRUE(Resolves(kSaveAreaSource, level));
  EXPECT_TRUE(Resolves(kBundleSource, level));
  EXPECT_EQ(LoadSave::ReadAllowList().size(), read_entries + 1);
  EXPECT_EQ(LoadSave::WriteAllowList().size(), write_entries) << "opening allows no writing";
  // The same copy that was refused above now succeeds, and the relative target name lands in the
  // save area.
  EXPECT_EQ(Call("file_copy", {Str(level.c_str()), Str("copied.txt")}), MakeRealValue(0));
  std::ifstream copied(root_ / "save" / "copied.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "level");

  Call("get_open_filename", {Str(""), Str("")});
  EXPECT_EQ(LoadSave::ReadAllowList().size(), read_entries + 1) << "a file chosen twice is added once";
}

TEST_F(FileDialogBuiltinsTest, ASavedFileBecomesWritableInTheSaveAreaOnly) {
  const std::string slot = (root_ / "elsewhere" / "slot").string();
  backend_->chosen_file = slot;
  const size_t read_entries = LoadSave::ReadAllowList().size();
  // The filter's default extension is added to a name without one.
  EXPECT_EQ(ValueAsString(Call("get_save_filename", {Str("Saves|*.sav|All|*.*"), Str("slot")}))->view(), slot + ".sav");
  // The allowed path is the one returned to the script, with the extension, not the bare name the
  // dialog gave.
  EXPECT_TRUE(LoadSave::WriteAllowList().IsPathAllowed(slot + ".sav"));
  EXPECT_EQ(LoadSave::ReadAllowList().size(), read_entries);
  EXPECT_TRUE(Resolves(kSaveAreaSource, slot + ".sav"));
  EXPECT_TRUE(WriteFileToSource(kSaveAreaSource, slot + ".sav", "saved", 5));
  EXPECT_TRUE(fs::exists(slot + ".sav"));
  EXPECT_FALSE(GetFileSource(kBundleSource)->IsPathAllowed(slot + ".sav"));
}

}  // namespace
}  // namespace zt
