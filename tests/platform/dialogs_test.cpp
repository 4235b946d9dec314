// The dialog layer: status, filters, the initial name, the current directory around a chooser, sizing to
// the text, the null backend, and the zenity backend run against a stand-in program that records its
// arguments.
#include "platform/dialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialog_backends.h"

namespace zt::platform {
namespace {
namespace fs = std::filesystem;

// ---- Status

class ScriptedDialog final : public QuestionDialog {
 public:
  explicit ScriptedDialog(std::vector<int32_t> answers) : answers_(std::move(answers)) {}
  int polls = 0;

 protected:
  // Gives the scripted answers in turn and then repeats the last one, so polling more often than
  // the script is long stays inside the vector. The script needs at least one answer: with none,
  // size() - 1 would wrap to a huge index.
  int32_t Poll() override { return answers_[std::min<size_t>(polls++, answers_.size() - 1)]; }

 private:
  std::vector<int32_t> answers_;
};

// Three status reads cost only two polls: the first ending is stored, and the third read comes
// from the stored value. The scripted kDialogEnded is therefore never fetched.
TEST(DialogStatus, LeavesOpenOnceAndKeepsItsFirstEnding) {
  ScriptedDialog dialog({kDialogOpen, kDialogConfirmed, kDialogEnded});
  EXPECT_EQ(dialog.GetStatus(), kDialogOpen);
  EXPECT_EQ(dialog.GetStatus(), kDialogConfirmed);
  EXPECT_EQ(dialog.GetStatus(), kDialogConfirmed);  // a later close does not change an answer
  EXPECT_EQ(dialog.polls, 2);
  EXPECT_FALSE(dialog.failed());

  // Wait has to poll past both open answers and return by itself once the third one ends the
  // dialog.
  ScriptedDialog waited({kDialogOpen, kDialogOpen, kDialogEnded});
  waited.Wait();
  EXPECT_EQ(waited.GetStatus(), kDialogEnded);
}

// ---- Filters and the initial name

TEST(FileFilterText, PairsAndDefaultExtension) {
  struct Row {
    const char* filter;
    std::vector<FileFilterEntry> entries;
    const char* extension;
  };
  // The text splits at each "|" into name and pattern pairs, and a last name without a pattern is
  // dropped. The default extension runs from the chosen "." to the next "|", not to the next ";",
  // which is why the Docs row gives "txt;*.doc" rather than "txt".
  const Row rows[] = {
      {"Text|*.txt|All|*.*", {{"Text", "*.txt"}, {"All", "*.*"}}, "txt"},
      {"", {}, ""},
      {"Docs|*.txt;*.doc|All|*.*", {{"Docs", "*.txt;*.doc"}, {"All", "*.*"}}, "txt;*.doc"},
      {"All|*.*", {{"All", "*.*"}}, "*"},
      {"Readme|README", {{"Readme", "README"}}, ""},
      // The first "." after the first "|", wherever it is: here in the second pattern.
      {"Readme|README|All|*.*", {{"Readme", "README"}, {"All", "*.*"}}, "*"},
      {"Text|*.txt|Lonely", {{"Text", "*.txt"}}, "txt"},
      {"No patterns at all", {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.filter);
    const FileFilter parsed = ParseFileFilter(row.filter);
    EXPECT_EQ(parsed.entries, row.entries);
    EXPECT_EQ(parsed.default_extension, row.extension);
  }
}

TEST(FileDialogName, CutTo259BytesOnACharacterBoundary) {
  EXPECT_EQ(CutDialogFileName(std::string(300, 'a')), std::string(259, 'a'));
  EXPECT_EQ(CutDialogFileName(std::string(259, 'b')), std::string(259, 'b'));
  // "é" is two bytes at 258 and 259: keeping one of them would leave half a character.
  EXPECT_EQ(CutDialogFileName(std::string(258, 'c') + "\xC3\xA9" + "tail"), std::string(258, 'c'));
  // The length 9 (4 + 1 + 4) is passed because a string built from the bare literal would already
  // stop at the NUL. The cut itself must be what ends the name there.
  EXPECT_EQ(CutDialogFileName(std::string("name\0rest", 9)), "name");
}

// ---- File dialogs over a stand-in backend

class ChooserBackend final : public DialogBackend {
 public:
  // What the chooser returns; an unset value plays a user who cancelled.
  std::optional<std::string> answer;
  fs::path wander_to;  // where the chooser leaves the current directory
  FileDialogRequest seen;
  int runs = 0;

  // The four creators return null because the tests using this backend only go through
  // RunFileDialog.
  std::unique_ptr<MessageDialog> CreateMessageDialog(std::string_view, std::string_view, DialogForm) override {
    return nullptr;
  }
  std::unique_ptr<QuestionDialog> CreateQuestionDialog(std::string_view, std::string_view, DialogForm) override {
    return nullptr;
  }
  std::unique_ptr<InputDialog> CreateInputDialog(std::string_view, std::string_view, std::string_view,
                                                 DialogForm) override {
    return nullptr;
  }
  std::unique_ptr<LoginDialog> CreateLoginDialog(std::string_view, std::string_view) override { return nullptr; }
  // Keeps a copy of the request for the test to inspect, then may change the directory of the
  // whole process before answering, as a real chooser can do while the user browses.
  std::optional<std::string> RunFileDialog(const FileDialogRequest& request) override {
    ++runs;
    seen = request;
    if (!wander_to.empty()) fs::current_path(wander_to);
    return answer;
  }
};

class FileDialogTest : public ::testing::Test {
 protected:
  // The current directory belongs to the process, not to the test, so it is saved here and put
  // back in TearDown. Otherwise a failed check would leave the later tests running in the
  // wandered-to folder.
  void SetUp() override { start_ = fs::current_path(); }
  void TearDown() override { fs::current_path(start_); }
  ChooserBackend chooser_;
  fs::path start_;
};

TEST_F(FileDialogTest, TheCurrentDirectoryIsTheSameAfterwards) {
  chooser_.wander_to = fs::temp_directory_path();
  chooser_.answer = "/somewhere/picked.txt";
  // If the tests were started in the temporary folder, wandering there would change nothing and
  // the check below would pass without proving anything.
  ASSERT_NE(fs::current_path(), chooser_.wander_to);
  EXPECT_EQ(ShowOpenFileDialog(chooser_, "Text|*.txt|All|*.*", "start.txt", "/tmp", "Pick"), "/somewhere/picked.txt");
  EXPECT_EQ(fs::current_path(), start_);
  // The directory must also come back when the chooser gives no answer, not just after a
  // successful pick.
  chooser_.answer.reset();
  EXPECT_EQ(ShowSaveFileDialog(chooser_, "", "", "", ""), std::nullopt);
  EXPECT_EQ(fs::current_path(), start_);
}

TEST_F(FileDialogTest, TheChooserIsAskedWithTheParsedFilterAndTheCutName) {
  chooser_.answer = "";
  EXPECT_EQ(ShowOpenFileDialog(chooser_, "Text|*.txt|All|*.*", std::string(300, 'n'), "/data", "Open a level"), std::nullopt)
      << "an empty answer is no answer";
  EXPECT_FALSE(chooser_.seen.save);
  EXPECT_EQ(chooser_.seen.filters, (std::vector<FileFilterEntry>{{"Text", "*.txt"}, {"All", "*.*"}}));
  EXPECT_EQ(chooser_.seen.file_name, std::string(259, 'n'));
  EXPECT_EQ(chooser_.seen.directory, "/data");
  EXPECT_EQ(chooser_.seen.title, "Open a level");
}

TEST_F(FileDialogTest, ASavedNameWithoutExtensionGetsThePlainDefaultOne) {
  struct Row {
    const char* filter;
    const char* chosen;
    const char* result;
  };
  // An extension is added only when the file name has none and the default is a plain one. The dot
  // in the folder "p.d" does not count as the name's, while the defaults "*", "txt;*.doc" and ""
  // leave the name as it was chosen.
  const Row rows[] = {
      {"Text|*.txt|All|*.*", "/home/p/notes", "/home/p/notes.txt"},
      {"Text|*.txt|All|*.*", "/home/p/notes.md", "/home/p/notes.md"},
      {"Text|*.txt|All|*.*", "/home/p.d/notes", "/home/p.d/notes.txt"},
      {"All|*.*", "/home/p/notes", "/home/p/notes"},
      {"Docs|*.txt;*.doc", "/home/p/notes", "/home/p/notes"},
      {"", "/home/p/notes", "/home/p/notes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.filter) + " " + row.chosen);
    chooser_.answer = row.chosen;
    EXPECT_EQ(ShowSaveFileDialog(chooser_, row.filter, "", "", ""), row.result);
    EXPECT_TRUE(chooser_.seen.save);
  }
  chooser_.answer = "/home/p/notes";
  EXPECT_EQ(ShowOpenFileDialog(chooser_, "Text|*.txt", "", "", ""), "/home/p/notes") << "open dialogs add nothing";
}

// ---- The null backend

TEST(NullDialogs, EveryDialogHasEndedUnshownAtOnce) {
  // The null backend still returns real dialog objects, so callers can wait on them and ask for
  // the status without testing for null. failed() with error code 0 tells "never shown" from a
  // user's refusal, where failed() is false.
  const std::unique_ptr<DialogBackend> backend = CreateNullDialogBackend();
  std::vector<std::unique_ptr<Dialog>> dialogs;
  dialogs.push_back(backend->CreateMessageDialog("c", "t", DialogForm::Modeless));
  dialogs.push_back(backend->CreateQuestionDialog("c", "t", DialogForm::Modal));
  dialogs.push_back(backend->CreateInputDialog("c", "p", "d", DialogForm::Modeless));
  dialogs.push_back(backend->CreateLoginDialog("u", "p"));
  for (const auto& dialog : dialogs) {
    dialog->Wait();
    EXPECT_EQ(dialog->GetStatus(), kDialogEnded);
    EXPECT_TRUE(dialog->failed());
    EXPECT_EQ(dialog->error_code(), 0);
  }
  EXPECT_EQ(backend->RunFileDialog({}), std::nullopt);
}

// ---- Sizing to the text

TEST(FitDialogToText, TheTextControlHoldsTheWrappedLinesAndTheButtonsFollow) {
  struct Row {
    const char* name;
    std::string text;
    int32_t lines;
  };
  std::string thirty_words;
  // Gives 30 * 4 + 29 = 149 characters. Fourteen words with the 13 spaces between them fill 69
  // characters exactly, so the rows hold 14, 14 and 2 words. The 150-letter word below is broken
  // inside: 69 + 69 + 12, also three rows.
  for (int i = 0; i < 30; ++i) thirty_words += i ? " abcd" : "abcd";
  const Row rows[] = {
      {"two words on two lines", "one\ntwo", 2},
      {"empty", "", 0},
      {"one line", "hello", 1},
      // The text control is 279 units wide: 69 characters a row, so 14 four-letter words and their spaces.
      {"thirty words wrap into three rows", thirty_words, 3},
      {"a word wider than the row", std::string(150, 'w'), 3},
      {"an empty paragraph still takes its line", "a\n\nb", 3},
  };
  const DialogLayout before = DefaultDialogLayout(DialogKind::Message);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DialogLayout layout = before;
    FitDialogToText(layout, row.text, DialogTextControl(DialogKind::Message), DialogMovedControls(DialogKind::Message));
    // A line is 8 units high. The delta is negative when the text needs less room than the default
    // layout gives it; with no lines it is minus the control's whole default height. The dialog's
    // height and the y of control 1 must change by the same amount, while x and the width stay.
    const int32_t delta = row.lines * 8 - before.Find(1084)->rect.height;
    EXPECT_EQ(layout.Find(1084)->rect.height, row.lines * 8);
    EXPECT_EQ(layout.height, before.height + delta);
    EXPECT_EQ(layout.Find(1)->rect.y, before.Find(1)->rect.y + delta);
    EXPECT_EQ(layout.Find(1)->rect.x, before.Find(1)->rect.x);
    EXPECT_EQ(layout.width, before.width);
  }
}

TEST(FitDialogToText, MissingControlsAreSkipped) {
  DialogLayout layout = DefaultDialogLayout(DialogKind::Question);
  // 4242 is not in the layout and stands between two controls that are, so a fit that stopped at
  // the first missing one would leave 1067 where it was.
  const int32_t moved[] = {1066, 4242, 1067};
  FitDialogToText(layout, "yes or no?", 1068, moved);
  // The short text takes a single row, so the text control shrinks by 22 and both controls go up
  // from 53 to 31.
  EXPECT_EQ(layout.Find(1066)->rect.y, 53 - 22);
  EXPECT_EQ(layout.Find(1067)->rect.y, 53 - 22);

  // Here the text control itself is missing, so there is nothing to measure against and the dialog
  // keeps its height.
  DialogLayout untouched = DefaultDialogLayout(DialogKind::Login);
  FitDialogToText(untouched, "text", 9999, moved);
  EXPECT_EQ(untouched.height, 82);
}

// ---- zenity, played by a stand-in program

class ZenityStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    // Leftovers under the same id are removed first, because stray files in calls would shift the
    // numbers that the script gives its calls.
    folder_ = fs::temp_directory_path() / ("zt_zenity_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "calls");
    program_ = (folder_ / "zenity").string();
    // Each call leaves its arguments, NUL-separated, in calls/<n>; the answer comes from the environment,
    // the password entry's from its own variable.
    std::ofstream(program_) << "#!/bin/sh\n"
                               "n=$(ls \"$STANDIN_DIR/calls\" | wc -l)\n"
                               "printf '%s\\0' \"$@\" > \"$STANDIN_DIR/calls/$n\"\n"
                               "case \" $* \" in *' --hide-text '*) printf '%s\\n' \"$STANDIN_PASSWORD\";;\n"
                               "  *) printf '%s\\n' \"$STANDIN_ANSWER\";; esac\n"
                               "[ \"${STANDIN_SLEEP:-0}\" = 0 ] || exec sleep \"$STANDIN_SLEEP\"\n"
                               "exit \"${STANDIN_EXIT:-0}\"\n";
    // The stream was a temporary, so the script is already flushed and closed here. Without the
    // execute permission it could not be started as a program.
    fs::permissions(program_, fs::perms::owner_all);
    // The script inherits these variables when it starts, so a test must set them before it
    // creates a dialog. All five are set again for each test, since a value left by one test would
    // otherwise reach the next.
    setenv("STANDIN_DIR", folder_.c_str(), 1);
    setenv("STANDIN_ANSWER", "", 1);
    setenv("STANDIN_PASSWORD", "", 1);
    setenv("STANDIN_EXIT", "0", 1);
    // With another value the script prints its answer first and then replaces itself by sleep
    // through exec. The sleeper keeps the script's process id, so ending that process leaves no
    // child behind.
    setenv("STANDIN_SLEEP", "0", 1);
    backend_ = CreateZenityDialogBackend(program_, open_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Returns the arguments of the n-th call, counted from 0 because the script counts the files
  // before it writes its own. Each NUL closes one argument, so empty arguments and line breaks
  // inside one survive. A call that never happened gives an empty list, hence the size checks
  // before indexing.
  std::vector<std::string> Call(int n) const {
    std::ifstream in(folder_ / "calls" / std::to_string(n), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::vector<std::string> args;
    std::string arg;
    for (const char c : bytes.str()) {
      if (c == '\0') {
        args.push_back(arg);
        arg.clear();
      } else {
        arg += c;
      }
    }
    return args;
  }
  size_t Calls() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder_ / "calls"), fs::directory_iterator()));
  }
  // Polls as the game does, one look per step, until the dialog ends.
  static int32_t PollUntilEnded(Dialog& dialog) {
    // Bounded at 2000 looks of 5 ms, about 10 seconds. A dialog that never ends then returns
    // kDialogOpen and fails the caller's comparison instead of hanging the run.
    for (int i = 0; i < 2000 && dialog.GetStatus() == kDialogOpen; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return dialog.GetStatus();
  }

  fs::path folder_;
  std::string program_;
  // Declared before backend_, so it is destroyed after the backend that was created with it.
  OpenDialogList open_;
  std::unique_ptr<DialogBackend> backend_;
};

TEST_F(ZenityStandIn, TextsReachTheProgramAsDataNeverThroughAShell) {
  setenv("STANDIN_ANSWER", "12abc", 1);
  // A shell would run touch through any of the substitution, the backticks or the ";". The title
  // and the default text look like options themselves, so they must stay attached to --title= and
  // --entry-text= to be taken as values.
  const std::string prompt = "Name? $(touch pwned) `touch pwned` ; touch pwned & a_b \\n <b>x</b>";
  const auto dialog = backend_->CreateInputDialog("--title=evil", prompt, "-x", DialogForm::Modeless);
  EXPECT_EQ(PollUntilEnded(*dialog), kDialogConfirmed);
  // The script ends its answer with a newline, which is not part of the text.
  EXPECT_EQ(dialog->GetText(), "12abc");
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(folder_ / "pwned"));
  const std::vector<std::string> args = Call(0);
  ASSERT_GE(args.size(), 4u);
  EXPECT_EQ(args[0], "--entry");
  EXPECT_EQ(args[1], "--title=--title=evil");
  // The entry label expands backslash escapes and takes "_" as a mnemonic: both arrive doubled.
  EXPECT_EQ(args[2], "--text=Name? $(touch pwned) `touch pwned` ; touch pwned & a__b \\\\n <b>x</b>");
  EXPECT_EQ(args[3], "--entry-text=-x");
}

TEST_F(ZenityStandIn, MessagesAndQuestionsAreShownWithoutMarkupAndSized) {
  const auto message = backend_->CreateMessageDialog("Game", "a <b>bold</b> & \\n claim", DialogForm::Modeless);
  EXPECT_EQ(PollUntilEnded(*message), kDialogConfirmed);
  std::vector<std::string> args = Call(0);
  // With --no-markup the tags and the "&" are plain characters, and the backslash goes through
  // single, unlike in the entry label, where it has to be doubled.
  EXPECT_EQ(args, (std::vector<std::string>{"--info", "--no-markup", "--title=Game", "--text=a <b>bold</b> & \\n claim",
                                            "--width=474", "--height=79"}));

  setenv("STANDIN_EXIT", "1", 1);  // No
  const auto question = backend_->CreateQuestionDialog("Game", "Quit?", DialogForm::Modal);
  question->Wait();
  EXPECT_EQ(question->GetStatus(), kDialogEnded);
  // Exit status 1 is the user's No, an ordinary ending. Other statuses, such as the 3 used further
  // down, count as failures.
  EXPECT_FALSE(question->failed());
  args = Call(1);
  ASSERT_GE(args.size(), 6u);
  EXPECT_EQ(args[0], "--question");
  EXPECT_EQ(args[4], "--ok-label=Yes");
  EXPECT_EQ(args[5], "--cancel-label=No");
}

TEST_F(ZenityStandIn, ALoginAsksForTheNameThenThePassword) {
  setenv("STANDIN_ANSWER", "abc", 1);
  setenv("STANDIN_PASSWORD", "s3cret pass", 1);
  const auto login = backend_->CreateLoginDialog("player", "old");
  // One login runs two programs, one after the other, and stays open between them. The script
  // tells them apart by --hide-text, so a swapped order or a mixed-up answer would show in the
  // name and the password.
  EXPECT_EQ(PollUntilEnded(*login), kDialogConfirmed);
  EXPECT_EQ(login->GetUserName(), "abc");
  EXPECT_EQ(login->GetPassword(), "s3cret pass");
  EXPECT_EQ(Call(0), (std::vector<std::string>{"--entry", "--title=Login", "--text=Username", "--entry-text=player"}));
  EXPECT_EQ(Call(1), (std::vector<std::string>{"--entry", "--hide-text", "--title=Login", "--text=Password",
                                               "--entry-text=old"}));

  setenv("STANDIN_EXIT", "1", 1);
  const auto cancelled = backend_->CreateLoginDialog("player", "old");
  cancelled->Wait();
  EXPECT_EQ(cancelled->GetStatus(), kDialogEnded);
  // The script prints "abc" even when it exits with 1, so the empty name shows that the output of
  // a cancelled prompt is dropped.
  EXPECT_EQ(cancelled->GetUserName(), "");
  EXPECT_EQ(cancelled->GetPassword(), "");
  EXPECT_EQ(Calls(), 3u) << "a cancelled name asks for no password";
}

TEST_F(ZenityStandIn, AProgramThatCannotShowTheDialogFails) {
  setenv("STANDIN_EXIT", "3", 1);
  const auto input = backend_->CreateInputDialog("c", "p", "", DialogForm::Modeless);
  EXPECT_EQ(PollUntilEnded(*input), kDialogEnded);
  EXPECT_TRUE(input->failed());
  EXPECT_EQ(input->error_code(), 3);

  // A program that cannot be started is reported through the same calls as one that exits badly:
  // the dialog has ended by the first look, and the error code is the system's error number
  // instead of an exit status.
  const std::unique_ptr<DialogBackend> missing = CreateZenityDialogBackend((folder_ / "no-such-zenity").string(), open_);
  const auto message = missing->CreateMessageDialog("c", "t", DialogForm::Modeless);
  EXPECT_EQ(message->GetStatus(), kDialogEnded);
  EXPECT_TRUE(message->failed());
  EXPECT_EQ(message->error_code(), ENOENT);
  EXPECT_EQ(missing->RunFileDialog({}), std::nullopt);
}

TEST_F(ZenityStandIn, DialogsStillOpenWhenTheGameEndsAreClosed) {
  setenv("STANDIN_SLEEP", "60", 1);
  const auto question = backend_->CreateQuestionDialog("Game", "Still there?", DialogForm::Modeless);
  const auto login = backend_->CreateLoginDialog("me", "pw");
  EXPECT_EQ(question->GetStatus(), kDialogOpen);
  EXPECT_EQ(login->GetStatus(), kDialogOpen);
  // Both programs would sleep for 60 seconds. EndAll ends them at once, while the dialog objects
  // stay valid and go on answering; the name the script prints before sleeping is not taken as an
  // answer.
  open_.EndAll();
  EXPECT_EQ(question->GetStatus(), kDialogEnded);
  EXPECT_EQ(login->GetStatus(), kDialogEnded);
  EXPECT_EQ(login->GetUserName(), "");
}

TEST_F(ZenityStandIn, FileChoosersTakeTheFiltersTheFolderAndTheName) {
  setenv("STANDIN_ANSWER", "/home/player/saves/slot 1", 1);
  FileDialogRequest request;
  request.save = true;
  // The patterns are separated by ";" here but by spaces in the program's argument, after the name
  // and a "|".
  request.filters = {{"Save games", "*.sav;*.bak"}, {"All", "*.*"}};
  request.file_name = "slot 1";
  request.directory = "/home/player/saves";
  request.title = "Save the game";
  request.owner_window = 4194307;
  EXPECT_EQ(backend_->RunFileDialog(request), "/home/player/saves/slot 1");
  // The folder and the name travel joined in a single --filename, and the owner window adds both
  // --modal and --attach. The space in "slot 1" needs no quoting, since each argument is passed
  // whole.
  EXPECT_EQ(Call(0), (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                               "--title=Save the game", "--modal", "--attach=4194307",
                                               "--filename=/home/player/saves/slot 1",
                                               "--file-filter=Save games | *.sav *.bak", "--file-filter=All | *.*"}));
  setenv("STANDIN_EXIT", "1", 1);
  EXPECT_EQ(backend_->RunFileDialog({}), std::nullopt);
  // A default request adds no option for its empty fields. The script still prints a path on this
  // call, but exit status 1 makes the result no answer.
  EXPECT_EQ(Call(1), (std::vector<std::string>{"--file-selection"}));
}

}  // namespace
}  // namespace zt::platform
