// INI files: sections of keys parsed from a file of the save area or the bundle (or a text), changed in
// memory and written to the save area.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zt {

struct IniKey {
  std::string name;
  std::string value;  // never absent: an absent value is the empty text
};

// Names compare byte for byte. Both lists are newest first, and every lookup takes the first match, which
// is the last one in file order; a file read and written again comes out with sections and keys reversed.
struct IniSection {
  std::string name;
  std::list<IniKey> keys;
};

class IniFile {
 public:
  // Remembers the name as given and parses the file (the save area's, else the bundle's); a file found in
  // neither gives no sections, and is made at the first write.
  static std::unique_ptr<IniFile> Open(std::string_view name);
  // Parses a copy of the text; without a name, the file is never written.
  static std::unique_ptr<IniFile> OpenFromText(std::string_view text);

  const IniSection* FindSection(std::string_view section) const;
  // In the first section of that name only.
  const IniKey* FindKey(std::string_view section, std::string_view key) const;
  // "SYSTEM_COMMAND" stores nothing: its key "INI_FILE_FLUSH" with "NOW" writes the file at once. An entry
  // the written file could not give back as it is (a section name with ']' or a line break; a key name with
  // '=' or a line break, or with a first or last character the reader skips; a value with both quote kinds
  // or a line break) is refused with a level-2 line and false.
  bool SetValue(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);

  // The whole text: "[name]" lines, each followed by its keys as name="value" (or name='value' when the
  // value holds '"'), every line ended by CR LF. When dirty and named, the text is also written to the save
  // area; a write that fails has logged the path and the system's message, and the old file stays whole.
  std::string Save();

  bool dirty() const { return dirty_; }
  const std::optional<std::string>& file_name() const { return file_name_; }

 private:
  IniFile() = default;
  void Parse(std::string_view text);
  IniSection* FindSectionMutable(std::string_view section);

  std::optional<std::string> file_name_;
  std::list<IniSection> sections_;
  bool dirty_ = false;
};

}  // namespace zt
