// A file that replaces another whole or not at all: the new content goes to
// a temporary copy beside the target, which is flushed and renamed over the
// target only once it is complete. Until then the target stays as it was,
// and a process killed half-way leaves it whole.
//
// Every file the system saves (images, templates, records, indexes, user
// databases, reports) is written this way, and ends up 0600 whatever it
// replaced: the folder it lies in is the caller's choice.
//
// The copy is named ".<target's name>.partial-XXXXXX" (six random letters
// or digits) and holds an exclusive lock (flock) for as long as its writer
// lives. A copy whose lock can be taken was left by a writer that died: the
// next save of the same target removes it before it makes its own. Copies
// of other targets, and those of writers still at work, are left alone.
#pragma once

#include <sys/stat.h>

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
  int Fd() const { return fd_; }

  // Appends n bytes at the end of what was written so far; false when they
  // cannot all be written.
  bool Write(const void* data, size_t n);

  // Flushes the copy, renames it over the target and flushes the folder.
  bool Commit();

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

// Replaces the file at target by the n bytes at data, as above. False when
// they could not all be put in place; errno then tells why.
bool ReplacementFile_Write(const std::string& target, const void* data, size_t n);

// The folder part of a path ("." for a bare name, "/" for the root).
std::string Path_Folder(const std::string& path);

// Takes the exclusive lock (flock) of the open file fd without waiting, the
// lock a copy's writer holds, and checks that name, in the folder open as
// the descriptor folder (or AT_FDCWD), still stands for that file (through
// a link unless statFlags, as fstatat takes them, hold
// AT_SYMLINK_NOFOLLOW). False when another open description of the file
// holds the lock or the name now stands for another file. A lock taken
// lasts until every descriptor of its open description is closed
// (descriptors made by dup share it).
bool File_LockNamed(int folder, const char* name, int fd, int statFlags);

// True when the two are the same file (device and inode).
bool File_Same(const struct stat& a, const struct stat& b);

}  // namespace tg::platform
