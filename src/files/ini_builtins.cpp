// The INI builtins over the one current INI file: opening replaces (and writes back) the previous one,
// closing writes it back and gives its text.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/script_errors.h"
#include "files/file_family.h"
#include "files/file_handle.h"
#include "files/files_world.h"
#include "files/ini_file.h"

namespace zt {
namespace {

std::unique_ptr<IniFile>& Current() { return GetFilesWorld().open_files.ini; }

QXString* NewText(std::string_view text) { return QXString::FromStringView(text.data(), text.size()); }

// Writes the open file back when it changed and forgets it; its text, or nothing when none was open.
std::optional<std::string> CloseCurrent() {
  std::unique_ptr<IniFile> file = std::move(Current());
  if (!file) return std::nullopt;
  return file->Save();
}

IniFile& ForReading() {
  if (!Current()) RaiseErrorFormat("Trying to read from undefined INI file");
  return *Current();
}

IniFile& ForWriting() {
  if (!Current()) RaiseErrorFormat("Trying to write to undefined INI file");
  return *Current();
}

IniFile& ForChanging() {
  if (!Current()) RaiseErrorFormat("Trying to change undefined INI file");
  return *Current();
}

}  // namespace

void ini_open(std::string_view filename) {
  if (filename.empty()) return;
  CloseCurrent();
  Current() = IniFile::Open(filename);
}

void ini_open_from_string(std::string_view string) {
  CloseCurrent();
  Current() = IniFile::OpenFromText(string);
}

QXString* ini_close() { return NewText(CloseCurrent().value_or(std::string())); }

// The default is converted only when the key is missing.
QXString* ini_read_string(std::string_view section, std::string_view keyName, ztval default_value) {
  const IniKey* key = ForReading().FindKey(section, keyName);
  return key ? NewText(key->value) : ValueToString(default_value);
}

// '.' is the decimal point whatever the locale; a value that does not start with a number reads as 0.
double ini_read_real(std::string_view section, std::string_view keyName, double db) {
  const IniKey* key = ForReading().FindKey(section, keyName);
  if (key == nullptr) return db;
  std::string_view text = key->value;
  text.remove_prefix(std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size()));
  double value = 0;
  ParseRealPrefix(text, &value);
  return value;
}

void ini_write_string(std::string_view section, std::string_view keyName, std::string_view val) {
  ForWriting().SetValue(section, keyName, val);
}

void ini_write_real(std::string_view section, std::string_view keyName, double db) {
  IniFile& file = ForWriting();
  // Sized to the text: "%f" of a large number runs to hundreds of digits, which a fixed buffer would cut.
  std::string text(static_cast<size_t>(std::snprintf(nullptr, 0, "%f", db)), '\0');
  std::snprintf(text.data(), text.size() + 1, "%f", db);
  file.SetValue(section, keyName, text);
}

bool ini_key_exists(std::string_view section, std::string_view keyName) {
  return ForReading().FindKey(section, keyName) != nullptr;
}

bool ini_section_exists(std::string_view sectionName) { return ForReading().FindSection(sectionName) != nullptr; }

void ini_key_delete(std::string_view section, std::string_view key) { ForChanging().DeleteKey(section, key); }

void ini_section_delete(std::string_view section) { ForChanging().DeleteSection(section); }

}  // namespace zt
