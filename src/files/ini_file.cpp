// The INI parser and writer.
#include "files/ini_file.h"

#include <algorithm>

#include "core/log.h"
#include "files/file_handle.h"
#include "files/files.h"
#include "sandbox/file_sources.h"

namespace zt {
namespace {

constexpr const char* kSectionRefusal = "a section name cannot hold ']' or a line break";
constexpr const char* kKeyRefusal =
    "a key name cannot hold '=' or a line break, begin with a blank, '#', ';' or '[', or end with a blank, '#' or "
    "';'";
constexpr const char* kValueRefusal = "it holds both quote kinds or a line break";

// Why an entry would read back as something else than was written, or null when it reads back equal. The
// writer quotes every value, so a value may hold anything but both quote kinds and line breaks; names are
// written bare, so they may hold nothing the reader stops at or skips.
const char* UnwritableEntry(std::string_view section, std::string_view key, std::string_view value) {
  constexpr std::string_view kBreaks = "\r\n";
  constexpr std::string_view kSkipped = "\t\r\n #;";
  if (section.find_first_of("]\r\n") != std::string_view::npos) return kSectionRefusal;
  if (key.find_first_of("=\r\n") != std::string_view::npos) return kKeyRefusal;
  if (!key.empty() && (kSkipped.find(key.front()) != std::string_view::npos || key.front() == '[' ||
                       kSkipped.find(key.back()) != std::string_view::npos)) {
    return kKeyRefusal;
  }
  const bool both_quotes = value.find('"') != std::string_view::npos && value.find('\'') != std::string_view::npos;
  if (both_quotes || value.find_first_of(kBreaks) != std::string_view::npos) return kValueRefusal;
  return nullptr;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// What a blank skip stepped over: a line feed means the next thing is on another line.
struct Skipped {
  bool line_feed = false;
  bool comment = false;
};

// One pass over the text; every step moves forward, so a parse is linear in the text's length.
class IniParser {
 public:
  explicit IniParser(std::string_view text) : t_(text) {
    if (t_.size() > 2 && t_.starts_with(kBom)) pos_ = 3;
  }

  bool AtEnd() const { return pos_ >= t_.size(); }
  bool AtSectionStart() const { return !AtEnd() && t_[pos_] == '['; }

  // Anything before the next '[' is passed over; the name runs to the next ']', untrimmed.
  std::optional<std::string_view> Section() {
    SkipBlanks();
    const size_t open = t_.find('[', pos_);
    const size_t close = open == std::string_view::npos ? open : t_.find(']', open + 1);
    if (close == std::string_view::npos) {
      pos_ = t_.size();
      return std::nullopt;
    }
    pos_ = close + 1;
    return t_.substr(open + 1, close - open - 1);
  }

  std::optional<IniKey> Key() {
    SkipBlanks();
    if (AtEnd() || t_[pos_] == '[') return std::nullopt;
    // The name may run over line breaks up to the '='.
    const size_t equals = t_.find('=', pos_);
    if (equals == std::string_view::npos) {
      pos_ = t_.size();
      return std::nullopt;
    }
    std::string_view name = t_.substr(pos_, equals - pos_);
    const size_t last = name.find_last_not_of("\t\n\r #;");
    name = last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
    pos_ = equals + 1;
    // A value on another line, or a comment where the value should be: the key is dropped.
    const Skipped skipped = SkipBlanks();
    if (skipped.line_feed || skipped.comment) return std::nullopt;
    return IniKey{std::string(name), std::string(Value())};
  }

 private:
  Skipped SkipBlanks() {
    Skipped skipped;
    while (!AtEnd()) {
      const char c = t_[pos_];
      if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
        skipped.line_feed |= c == '\n';
        ++pos_;
      } else if (c == '#' || c == ';') {
        skipped.comment = true;
        pos_ = std::min(t_.find_first_of("\r\n", pos_), t_.size());
        // The break after the comment, CR LF counting as one.
        if (!AtEnd() && t_[pos_] == '\r') ++pos_;
        if (!AtEnd() && t_[pos_] == '\n') ++pos_;
      } else {
        break;
      }
    }
    return skipped;
  }

  // A quoted value is kept exactly, up to its closing quote or the line's end; the rest of its line is
  // passed over. Any other value stops before a break or a comment, trailing spaces and tabs cut.
  std::string_view Value() {
    if (AtEnd()) return {};
    const char quote = t_[pos_];
    if (quote == '"' || quote == '\'') {
      const char stops[] = {quote, '\r', '\n', '\0'};
      const size_t start = pos_ + 1;
      const size_t end = std::min(t_.find_first_of(stops, start), t_.size());
      pos_ = end;
      if (end < t_.size() && t_[end] == quote) pos_ = std::min(t_.find_first_of("\r\n", end + 1), t_.size());
      return t_.substr(start, end - start);
    }
    const size_t start = pos_;
    pos_ = std::min(t_.find_first_of("\n\r#;", pos_), t_.size());
    std::string_view value = t_.substr(start, pos_ - start);
    const size_t last = value.find_last_not_of(" \t");
    return last == std::string_view::npos ? std::string_view() : value.substr(0, last + 1);
  }

  std::string_view t_;
  size_t pos_ = 0;
};

template <class List, class Name>
auto FindNamed(List& list, Name name) {
  return std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.name == name; });
}

}  // namespace

std::unique_ptr<IniFile> IniFile::Open(std::string_view name) {
  std::unique_ptr<IniFile> file(new IniFile());
  file->file_name_ = std::string(name);
  uint32_t length = 0;
  const platform::FileBlock bytes = ReadFileFromSources(name, &length);
  if (bytes) file->Parse(std::string_view(reinterpret_cast<const char*>(bytes.get()), length));
  return file;
}

std::unique_ptr<IniFile> IniFile::OpenFromText(std::string_view text) {
  std::unique_ptr<IniFile> file(new IniFile());
  file->Parse(text);
  return file;
}

void IniFile::Parse(std::string_view text) {
  IniParser parser(text);
  std::optional<std::string_view> first = parser.Section();
  if (!first) return;
  sections_.push_front(IniSection{std::string(*first), {}});
  IniSection* current = &sections_.front();
  while (!parser.AtEnd()) {
    if (std::optional<IniKey> key = parser.Key()) {
      current->keys.push_front(std::move(*key));
    } else if (parser.AtSectionStart()) {
      if (std::optional<std::string_view> name = parser.Section()) {
        sections_.push_front(IniSection{std::string(*name), {}});
        current = &sections_.front();
      }
    }
  }
}

const IniSection* IniFile::FindSection(std::string_view section) const {
  const auto found = FindNamed(sections_, section);
  return found == sections_.end() ? nullptr : &*found;
}

IniSection* IniFile::FindSectionMutable(std::string_view section) {
  const auto found = FindNamed(sections_, section);
  return found == sections_.end() ? nullptr : &*found;
}

const IniKey* IniFile::FindKey(std::string_view section, std::string_view key) const {
  const IniSection* found = FindSection(section);
  if (found == nullptr) return nullptr;
  const auto entry = FindNamed(found->keys, key);
  return entry == found->keys.end() ? nullptr : &*entry;
}

bool IniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  if (const char* refusal = UnwritableEntry(section, key, value)) {
    log::GetDefaultLogger()->Log(log::Level::Error, "INI {} of [{}] {} not stored: {}\n",
                                 refusal == kSectionRefusal ? "section" : refusal == kKeyRefusal ? "key" : "value",
                                 section, key, refusal);
    return false;
  }
  dirty_ = true;
  if (section == "SYSTEM_COMMAND") {
    if (key == "INI_FILE_FLUSH" && value == "NOW") Save();
    return true;
  }
  IniSection* target = FindSectionMutable(section);
  if (target == nullptr) {
    sections_.push_front(IniSection{std::string(section), {}});
    target = &sections_.front();
  }
  const auto entry = FindNamed(target->keys, key);
  if (entry != target->keys.end()) {
    entry->value = std::string(value);
  } else {
    target->keys.push_front(IniKey{std::string(key), std::string(value)});
  }
  return true;
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
  IniSection* target = FindSectionMutable(section);
  if (target == nullptr) return false;
  const auto entry = FindNamed(target->keys, key);
  if (entry == target->keys.end()) return false;
  target->keys.erase(entry);
  dirty_ = true;
  return true;
}

bool IniFile::DeleteSection(std::string_view section) {
  const auto found = FindNamed(sections_, section);
  if (found == sections_.end()) return false;
  sections_.erase(found);
  dirty_ = true;
  return true;
}

std::string IniFile::Save() {
  size_t length = 0;
  for (const IniSection& section : sections_) {
    length += section.name.size() + 4;
    for (const IniKey& key : section.keys) length += key.name.size() + key.value.size() + 5;
  }
  std::string text;
  text.reserve(length);
  for (const IniSection& section : sections_) {
    text.append("[").append(section.name).append("]\r\n");
    for (const IniKey& key : section.keys) {
      const char quote = key.value.find('"') == std::string::npos ? '"' : '\'';
      text.append(key.name).append(1, '=').append(1, quote).append(key.value).append(1, quote).append("\r\n");
    }
  }
  if (dirty_ && file_name_) {
    ReadersOfSaveFileLoadWhole(*file_name_);
    // A failed write has logged the path and the system's message and left the old file whole.
    WriteFileToSource(kSaveAreaSource, *file_name_, text.data(), text.size());
    dirty_ = false;
  }
  return text;
}

}  // namespace zt
