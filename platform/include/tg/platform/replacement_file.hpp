// A file that replaces another whole or not at all: the new content goes to
// a temporary file beside the target (0600, in the target's folder), which
// is flushed and renamed over the target only once it is complete. Until
// then the target stays as it was, and a process killed half-way leaves it
// whole; the temporary file is removed unless it was renamed.
#pragma once

#include <cstddef>
#include <string>

namespace tg::platform {

class ReplacementFile {
 public:
  explicit ReplacementFile(const std::string& target);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The temporary file's descriptor; negative when it could not be made.
  int fd() const { return fd_; }

  // Appends n bytes at the end of what was written so far; false when they
  // cannot all be written.
  bool write(const void* data, size_t n);

  // Flushes the copy, renames it over the target and flushes the folder.
  bool commit();

  // Tests: called by every commit once the copy is complete and before it
  // replaces the target, where a test can stop the process.
  using CommitHook = void (*)();
  static void SetCommitHook(CommitHook hook);

 private:
  std::string target_;
  std::string name_;
  int fd_ = -1;
  bool renamed_ = false;
};

// The folder part of a path ("." for a bare name, "/" for the root).
std::string Path_Folder(const std::string& path);

}  // namespace tg::platform
