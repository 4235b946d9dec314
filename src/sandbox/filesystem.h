// The file-system calls the file sources make, with the failures they report in the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_files.h"

namespace zt::platform {

struct Filesystem {
  // False for a missing path; a failed system query logs at level 2 and also answers false.
  static bool Exists(std::string_view path);
  // The whole file plus one zero byte; size is the file's length. Null (size 0) when it cannot be opened,
  // silently, or when its size or contents cannot be read, with a level-2 line.
  static FileBlock ReadFile(std::string_view path, uint32_t* size);
  // Creates the missing parent folders and replaces the file atomically (the old file stays whole until the
  // new one is complete on the disk); true when every write succeeded. A failure logs at level 2 with the
  // path and the system's message.
  static bool WriteFile(std::string_view path, const void* data, size_t size);
  // Appends the names of the root's entries that end with the pattern's text after its leading "*".
  static void ListFiles(std::string_view root, std::string_view pattern, std::vector<std::string>* names);
  // Deletes a file; a missing one is no error. Failures log at level 2 and answer false.
  static bool Remove(std::string_view path);

  // ---- Paths as text. '/' and '\' both separate components and runs of them count as one; results use
  // '/'. None of these touch the disk or the process's current directory.

  // The path made absolute against base (itself absolute) and normalised lexically: "." dropped, a name
  // followed by ".." dropped with it, ".." right after the root dropped. A path that ends in "." or ".."
  // ends in a separator. The empty path stays empty.
  static std::string MakeAbsolute(std::string_view path, std::string_view base);
  // Every component of base (its trailing separator adding none) equals the leading component of path at
  // the same place, compared byte for byte: "/A" holds "/A/b" and "/A" but not "/AB". An empty base holds
  // nothing.
  static bool IsUnder(std::string_view path, std::string_view base);
  // The components of path after those it shares with base, joined with '/'; for a path under base.
  static std::string RelativeTo(std::string_view path, std::string_view base);

  // The process's current directory; empty, with a level-2 line, when the system cannot say.
  static std::string GetCurrentDirectory();
  // Creates one directory: true when it exists afterwards as a directory. A refusal, a file of that name
  // included, logs at level 2 and answers false.
  static bool CreateDirectory(std::string_view path);
  // Creates every missing directory along the path; the empty path is true and creates nothing.
  static bool CreateDirectories(std::string_view path);

  // A binary input stream over a file it owns; the failed open sets failbit and is_open() answers false.
  class ifstream : public std::istream {
   public:
    ifstream() : std::istream(nullptr) {}
    ifstream(std::string_view path, std::ios::openmode mode) : std::istream(nullptr) { open(path, mode); }
    ifstream(ifstream&& other) noexcept;
    ~ifstream() override = default;
    void open(std::string_view path, std::ios::openmode mode);
    bool is_open() const { return open_ && !fail() && !bad(); }
    void close();

   private:
    std::unique_ptr<std::filebuf> buffer_;
    bool open_ = false;
  };
};

// JoinPath: an absolute name replaces the base; an empty name gives the base with one trailing separator;
// otherwise base, one '/' unless it is empty or already ends in a separator, and the name.
std::string JoinPath(std::string_view base, std::string_view name);
// The path less its last component and the separators before it, never past the root; one relative
// component gives the empty path; a trailing separator is an empty last component ("/a/" gives "/a").
std::string ParentPath(std::string_view path);

}  // namespace zt::platform

namespace zt {

// The machine's identifier text, or none when the system does not give one.
std::optional<std::string> GetMachineGuid();

}  // namespace zt
