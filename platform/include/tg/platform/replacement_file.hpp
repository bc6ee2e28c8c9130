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
//
// A copy asked for unnamed has no name at all (O_TMPFILE) where the
// target's filesystem allows: a writer that dies before its commit leaves
// nothing, the kernel frees the copy. The commit gives it a copy's name
// (locked all the while) and renames it over the target, so only a writer
// killed between those two steps leaves it named. Where the filesystem has
// no unnamed files the copy is named from the start.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace tg::platform {

// How a copy is kept until its commit.
enum class ReplacementCopy {
  Named,    // under its copy's name from the start
  Unnamed,  // unnamed where the filesystem allows, else named
};

class ReplacementFile {
 public:
  explicit ReplacementFile(const std::string& target, ReplacementCopy copy = ReplacementCopy::Named);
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

  // Tests: false makes every copy a named one, as on a filesystem without
  // unnamed files; true (the default) puts that back.
  static void AllowUnnamedCopies(bool allowed);

 private:
  bool NameUnnamedCopy();

  std::string target_;
  std::string name_;  // empty while the copy has no name
  int fd_ = -1;
  bool renamed_ = false;
};

// Replaces the file at target by the n bytes at data, as above. False when
// they could not all be put in place; errno then tells why.
bool ReplacementFile_Write(const std::string& target, const void* data, size_t n);

// Removes from the folder the copies of every target whose writers died
// (those whose lock can be taken, as above).
void ReplacementFile_RemoveDeadCopies(const std::string& folder);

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
