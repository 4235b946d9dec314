// The file-system builtins: files and folders of the save area and the bundle, the file search, attributes,
// path texts, the command line and environment, the path and name variables, the legacy save builtins and
// the file dialogs; then the family's table, which also lists the open-file, INI, request and CSV bodies
// (file_family.h).
#include <fcntl.h>
#include <stdio.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "core/boxes.h"
#include "core/log.h"
#include "files/file_family.h"
#include "files/files.h"
#include "files/files_world.h"
#include "platform/os_files.h"
#include "script/binding.h"
#include "script/script.h"
#include "sandbox/filesystem.h"
#include "stdlib/ds_arguments.h"
#include "window/runtime_framework.h"
#include "shell/shell.h"

namespace zt {
namespace {

QXString* NewText(std::string_view text) { return QXString::FromStringView(text.data(), text.size()); }

// A folder text as the variables give it: with one trailing '/'.
std::string AsFolder(std::string text) {
  if (!text.empty() && text.back() != '/') text += '/';
  return text;
}

// Where a name is read from: the save area when it has the file, else the bundle when it has it, else none.
std::string ExistingPath(std::string_view name) {
  if (LoadSave::SaveFileExists(name)) return LoadSave::MakeSavePath(name);
  if (LoadSave::BundleFileExists(name)) return LoadSave::MakeBundlePath(name);
  return {};
}

// One line each, as every other log line ends.
void LogNotice(const char* text) { log::GetDefaultLogger()->Log(log::Level::Error, "{}\n", text); }

// ---- Files

bool file_exists(std::string_view filename) {
  return LoadSave::BundleFileExists(filename) || LoadSave::SaveFileExists(filename);
}

// Files of the bundle are never deleted.
bool file_delete(std::string_view filename) {
  return LoadSave::SaveFileExists(filename) && LoadSave::DeleteSaveFile(filename);
}

// An existing target makes the rename fail rather than be replaced.
bool file_rename(std::string_view filename, std::string_view newname) {
  if (!LoadSave::SaveFileExists(filename)) return false;
  const std::string from = LoadSave::MakeSavePath(filename);
  const std::string to = LoadSave::MakeSavePath(newname);
  if (from.empty() || to.empty()) return false;
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

double file_copy(std::string_view sourceName, std::string_view destName) {
  const std::string source = ExistingPath(sourceName);
  const std::string dest = LoadSave::MakeSavePath(destName);
  if (!dest.empty()) CreateMissingParents(dest);
  int32_t size = 0;
  platform::FileBlock bytes = LoadSave::ReadWholeFile(source, &size);
  if (!bytes) bytes = LoadSave::ReadBundleFile(sourceName, &size);
  if (!bytes) {
    log::GetDefaultLogger()->Log(log::Level::Verbose, "Unable to open source file {}\n", sourceName);
    return -1;
  }
  if (dest.empty()) {
    log::GetDefaultLogger()->Log(log::Level::Verbose, "Unable to open destination file {}\n", destName);
    return -1;
  }
  ReadersOfFileLoadWhole(dest);
  // The copy replaces the destination whole or not at all.
  return platform::Filesystem::WriteFile(dest, bytes.get(), static_cast<size_t>(size)) ? 0 : -1;
}

// ---- Folders

bool directory_exists(std::string_view dirName) {
  if (DirectoryExists(LoadSave::MakeSavePath(dirName))) return true;
  const std::string bundled = LoadSave::MakeBundlePath(dirName);
  return !bundled.empty() && DirectoryExists(bundled);
}

bool directory_create(std::string_view dirName) {
  std::string path = LoadSave::MakeSavePath(dirName);
  if (path.empty()) return false;
  CreateDirectoryTree(path);
  return DirectoryExists(path);
}

void directory_destroy(std::string_view dirName) {
  if (dirName.empty()) return;
  const std::string path = LoadSave::MakeSavePath(dirName);
  if (!path.empty()) DeleteDirectoryTree(path);
}

// ---- The file search

QXString* file_find_first(std::string_view pattern, double attrib) {
  FileFindList& list = GetFilesWorld().find_list;
  list.Clear();
  CollectFileFindList(LoadSave::MakeSavePath(pattern), LoadSave::MakeBundlePath(pattern), attrib);
  if (list.entries.empty()) return NewText("");
  list.listing = true;
  return NewText(list.entries.front());
}

QXString* file_find_next() {
  FileFindList& list = GetFilesWorld().find_list;
  if (!list.listing) return NewText("");
  if (static_cast<size_t>(list.index) < list.entries.size()) ++list.index;
  return NewText(static_cast<size_t>(list.index) < list.entries.size() ? list.entries[list.index] : "");
}

void file_find_close() { GetFilesWorld().find_list.Clear(); }

// Whether the mask shares a bit with the file's attributes: fa_none never matches, nor does fa_volumeid.
bool file_attributes(std::string_view filename, int32_t mask) {
  const std::string path = ExistingPath(filename);
  if (path.empty()) return false;
  return (LoadSave::GetFileAttributes(path) & mask) != 0;
}

// ---- Path texts

QXString* filename_name(std::string_view dirName) { return NewText(GetPathFileName(dirName)); }

QXString* filename_ext(std::string_view filename) { return NewText(GetPathExtension(filename)); }

QXString* filename_drive(std::string_view filename) { return NewText(GetPathDrive(filename)); }

// The folder of a bare name that exists in the save area or the bundle.
std::string FolderOfExisting(std::string_view name) {
  const std::string path = ExistingPath(name);
  return path.empty() ? std::string() : platform::ParentPath(path);
}

// A path with a separator gives its directory with the separator; a bare name that exists in the save area
// or the bundle, that file's folder with a '/'.
QXString* filename_path(std::string_view dirName) {
  if (dirName.empty()) return NewText("");
  PathDirectoryText dir;
  GetPathDirectory(dir, dirName, true);
  if (dir.length() > 1) return NewText(dir.view());
  return NewText(AsFolder(FolderOfExisting(dirName)));
}

// The directory without its last separator; a name directly under the root ("/c.txt") gives "".
QXString* filename_dir(std::string_view dirName) {
  if (dirName.empty()) return NewText("");
  PathDirectoryText with_separator;
  GetPathDirectory(with_separator, dirName, true);
  if (with_separator.length() <= 1) return NewText(FolderOfExisting(dirName));
  if (with_separator.length() == 2) return NewText("");
  PathDirectoryText dir;
  GetPathDirectory(dir, dirName, false);
  std::string_view text = dir.view();
  if (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
  return NewText(text);
}

// The new extension brings its own dot where the name has one: "a.txt" with "png" gives "apng".
QXString* filename_change_ext(std::string_view filename, std::string_view newExt) {
  if (filename.empty()) return NewText("");
  const size_t dot = filename.rfind('.');
  std::string out(dot != std::string_view::npos ? filename.substr(0, dot) : filename);
  if (dot == std::string_view::npos && !newExt.empty() && newExt.front() != '.') out += '.';
  out += newExt;
  return NewText(out);
}

// ---- The command line and the environment

double parameter_count() { return static_cast<double>(GetCommandLineArgumentCount()); }

QXString* parameter_string(int32_t p) {
  const std::span<const char* const> words = GetCommandLineArguments();
  if (p < 0 || static_cast<size_t>(p) >= words.size() || words[p] == nullptr) return NewText("");
  return NewText(words[p]);
}

QXString* environment_get_variable(std::string_view str) { return NewText(GetEnvironmentVariableUtf8(str)); }

// ---- The read-only path and name variables

QXString* working_directory() { return NewText(LoadSave::GetAssetsDirectory()); }

QXString* temp_directory() {
  const std::string tmp = GetEnvironmentVariableUtf8("TMPDIR");
  return NewText(AsFolder(tmp.empty() ? std::string("/tmp") : tmp));
}

QXString* program_directory() { return NewText(AsFolder(platform::ProgramFilePath().parent_path().string())); }

// The user's cache folder with the project's own folder in it.
QXString* cache_directory() {
  std::string root = GetEnvironmentVariableUtf8("XDG_CACHE_HOME");
  if (root.empty() || root.front() != '/') {
    const std::string home = GetEnvironmentVariableUtf8("HOME");
    root = home.empty() ? std::string() : platform::JoinPath(home, ".cache");
  }
  if (root.empty()) return NewText("");
  return NewText(AsFolder(platform::JoinPath(root, GetProjectName())));
}

// The archives carry no game id: every game answers 0.
double game_id() { return 0; }

QXString* game_display_name() { return NewText(GetFrameworkOptions().display_name); }

QXString* game_project_name() { return NewText(GetProjectName()); }

QXString* game_save_id() { return NewText(LoadSave::GetSaveDirectory()); }

// ---- Legacy builtins: a notice, nothing else

void game_save(std::string_view) { LogNotice("game_save is a legacy ztk2 function and not available in ZTRT"); }
void game_save_buffer(int32_t) { LogNotice("game_save_buffer is a legacy ztk2 function and not available in ZTRT"); }
void game_load(std::string_view) { LogNotice("game_load is a legacy ztk2 function and not available in ZTRT"); }
void game_load_buffer(int32_t) { LogNotice("game_load_buffer is a legacy ztk2 function and not available in ZTRT"); }

// ---- File dialogs: the chosen path may be read (open) or written (save) from then on.

QXString* Chosen(const std::optional<std::string>& path, bool for_writing) {
  if (!path || path->empty()) return NewText("");
  LoadSave::AllowChosenPath(*path, for_writing);
  return NewText(*path);
}

QXString* get_open_filename(std::string_view filter, std::string_view filename) {
  return Chosen(ShowOpenFileDialog(filter, filename, {}, {}), false);
}

QXString* get_open_filename_ext(std::string_view filter, std::string_view filename, std::string_view directory,
                                std::string_view caption) {
  return Chosen(ShowOpenFileDialog(filter, filename, directory, caption), false);
}

QXString* get_save_filename(std::string_view filter, std::string_view filename) {
  return Chosen(ShowSaveFileDialog(filter, filename, {}, {}), true);
}

QXString* get_save_filename_ext(std::string_view filter, std::string_view filename, std::string_view directory,
                                std::string_view caption) {
  return Chosen(ShowSaveFileDialog(filter, filename, directory, caption), true);
}

// ---- Registration

constexpr EnumMember kFileAttributes[] = {
    {"fa_none", 0},      {"fa_readonly", 1},   {"fa_hidden", 2},   {"fa_sysfile", 4},
    {"fa_volumeid", 8},  {"fa_directory", 16}, {"fa_archive", 32},
};

void DefineFileAttributes() { DefineEnumGroup({"ZTFileAttribute", kFileAttributes, true}); }

constexpr Builtin kFileSystemBuiltins[] = {
    BindAccessor<working_directory, nullptr, "working_directory">(),
    BindAccessor<temp_directory, nullptr, "temp_directory">(),
    BindAccessor<program_directory, nullptr, "program_directory">(),
    BindAccessor<cache_directory, nullptr, "cache_directory">(),
    BindAccessor<game_id, nullptr, "game_id">(),
    BindAccessor<game_display_name, nullptr, "game_display_name">(),
    BindAccessor<game_project_name, nullptr, "game_project_name">(),
    BindAccessor<game_save_id, nullptr, "game_save_id">(),
    Bind<file_bin_open, "file_bin_open", "filename", "mode">(),
    Bind<file_bin_rewrite, "file_bin_rewrite", "ind">(),
    Bind<file_bin_close, "file_bin_close", "ind">(),
    Bind<file_bin_position, "file_bin_position", "ind">(),
    Bind<file_bin_size, "file_bin_size", "ind">(),
    Bind<file_bin_seek, "file_bin_seek", "ind", "offset">(),
    Bind<file_bin_read_byte, "file_bin_read_byte", "ind">(),
    Bind<file_bin_write_byte, "file_bin_write_byte", "ind", "byte">(),
    Bind<file_text_open_from_string, "file_text_open_from_string", "filename">(),
    Bind<file_text_open_read, "file_text_open_read", "filename">(),
    Bind<file_text_open_write, "file_text_open_write", "filename">(),
    Bind<file_text_open_append, "file_text_open_append", "originalName">(),
    Bind<file_text_close, "file_text_close", "n">(),
    Bind<file_text_read_string, "file_text_read_string", "ind">(),
    Bind<file_text_read_real, "file_text_read_real", "ind">(),
    Bind<file_text_readln, "file_text_readln", "ind">(),
    Bind<file_text_eof, "file_text_eof", "ind">(),
    Bind<file_text_eoln, "file_text_eoln", "ind">(),
    Bind<file_text_write_string, "file_text_write_string", "ind", "str">(),
    Bind<file_text_write_real, "file_text_write_real", "ind", "db">(),
    Bind<file_text_writeln, "file_text_writeln", "ind">(),
    Bind<file_exists, "file_exists", "filename">(),
    Bind<file_delete, "file_delete", "filename">(),
    Bind<file_rename, "file_rename", "filename", "newname">(),
    Bind<file_copy, "file_copy", "sourceName", "destName">(),
    Bind<directory_exists, "directory_exists", "dirName">(),
    Bind<directory_create, "directory_create", "dirName">(),
    Bind<directory_destroy, "directory_destroy", "dirName">(),
    Bind<file_find_first, "file_find_first", "pattern", "attrib">(),
    Bind<file_find_next, "file_find_next">(),
    Bind<file_find_close, "file_find_close">(),
    Bind<file_attributes, "file_attributes", "filename", "mask">(),
    Bind<filename_name, "filename_name", "dirName">(),
    Bind<filename_path, "filename_path", "dirName">(),
    Bind<filename_dir, "filename_dir", "dirName">(),
    Bind<filename_drive, "filename_drive", "filename">(),
    Bind<filename_ext, "filename_ext", "filename">(),
    Bind<filename_change_ext, "filename_change_ext", "filename", "newExt">(),
    Bind<parameter_count, "parameter_count">(),
    Bind<parameter_string, "parameter_string", "p">(),
    Bind<environment_get_variable, "environment_get_variable", "str">(),
    Bind<ini_open, "ini_open", "filename">(),
    Bind<ini_open_from_string, "ini_open_from_string", "string">(),
    Bind<ini_close, "ini_close">(),
    Bind<ini_read_string, "ini_read_string", "section", "keyName", "default">(),
    Bind<ini_read_real, "ini_read_real", "section", "keyName", "db">(),
    Bind<ini_write_string, "ini_write_string", "section", "keyName", "val">(),
    Bind<ini_write_real, "ini_write_real", "section", "keyName", "db">(),
    Bind<ini_key_exists, "ini_key_exists", "section", "keyName">(),
    Bind<ini_section_exists, "ini_section_exists", "sectionName">(),
    Bind<ini_key_delete, "ini_key_delete", "section", "key">(),
    Bind<ini_section_delete, "ini_section_delete", "section">(),
    Bind<url_open, "url_open", "url">(),
    Bind<url_open_ext, "url_open_ext", "url", "target">(),
    Bind<url_open_full, "url_open_full", "url", "target", "options">(),
    Bind<url_get_domain, "url_get_domain">(),
};

// After the HTTP layer's four request rows (kHttpRequestFamily), which sit between url_get_domain and these.
constexpr Builtin kFileSystemTailBuiltins[] = {
    Bind<http_get_request_crossorigin, "http_get_request_crossorigin">(),
    Bind<http_set_request_crossorigin, "http_set_request_crossorigin", "val">(),
    Bind<http_get_connect_timeout, "http_get_connect_timeout">(),
    Bind<http_set_connect_timeout, "http_set_connect_timeout", "val">(),
    Bind<zip_unzip, "zip_unzip", "zipFilename", "dest">(),
    Bind<zip_unzip_async, "zip_unzip_async", "zipFilename", "dest">(),
    Bind<zip_create, "zip_create">(),
    Bind<zip_add_file, "zip_add_file", "zip", "dst", "src">(),
    Bind<zip_save, "zip_save", "zip", "path">(),
    Bind<load_csv, "load_csv", "filename">(),
    Bind<game_save, "game_save", "filename">(),
    Bind<game_save_buffer, "game_save_buffer", "buffer">(),
    Bind<game_load, "game_load", "filename">(),
    Bind<game_load_buffer, "game_load_buffer", "buffer">(),
    Bind<get_open_filename, "get_open_filename", "filter", "filename">(),
    Bind<get_open_filename_ext, "get_open_filename_ext", "filter", "filename", "directory", "caption">(),
    Bind<get_save_filename, "get_save_filename", "filter", "filename">(),
    Bind<get_save_filename_ext, "get_save_filename_ext", "filter", "filename", "directory", "caption">(),
};

}  // namespace

extern const BuiltinFamily kFileSystemFamily = {"File system", FunctionLanguage::Script, DefineFileAttributes,
                                                kFileSystemBuiltins};
extern const BuiltinFamily kFileSystemTailFamily = {"File system (after the HTTP requests)", FunctionLanguage::Script,
                                                    nullptr, kFileSystemTailBuiltins, InitFileBuiltins};

}  // namespace zt
